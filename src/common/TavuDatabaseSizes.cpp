// Adding or removing one size column of a Garment book: the five row tables,
// the size series table and the views that list the size columns.
//
// Order that keeps other computers' bills safe: take the book exclusively
// first, then the ".TMP" safety copy, then the whole change in one
// transaction. SQLite refuses to drop a column while any view fails to
// compile, so every view is dropped first and made again afterwards; the views
// without size columns get back their own stored text.
#include "TavuBook.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "DbError.h"
#include "TavuDBSQL.h"
#include "TavuBookLayer.h"

#include <QList>

#include <algorithm>

namespace {

const char *const kRowTables[] = {"JHDdtl", "DBDdtl", "XSDdtl", "SPSdtl", "SPStmp"};

struct StoredView {
    QString name;
    QString sql;
};

// The views that name size columns, made for a Garment book with n columns.
QList<StoredView> sizeViews(int sizes)
{
    const TIndustry g = TIndustry::Garment;
    return {{QStringLiteral("qJHD"), SqlCreateQJHD(g, sizes)},       {QStringLiteral("qDBD"), SqlCreateQDBD(g, sizes)},
            {QStringLiteral("qDRD"), SqlCreateQDRD(g, sizes)},       {QStringLiteral("qXSD"), SqlCreateQXSD(g, sizes)},
            {QStringLiteral("qUKCnoDB"), SqlCreateQUKCnoDB(g, sizes)}, {QStringLiteral("qUKCbyDB"), SqlCreateQUKCbyDB(g, sizes)}};
}

QList<StoredView> storedViews(DbConnection &conn)
{
    QList<StoredView> views;
    DbStatement st(conn, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view' ORDER BY rowid"));
    while (st.next())
        views.append({st.value(0).toString(), st.value(1).toString()});
    return views;
}

void changeColumns(DbConnection &conn, int sizes, bool add)
{
    const int k = add ? sizes : sizes + 1;
    const QString sz = SizeColumnName(k);
    const QString bc = QString::asprintf("BC%.2d", k);

    QList<StoredView> others;
    const QList<StoredView> fresh = sizeViews(sizes);
    for (const StoredView &view : storedViews(conn)) {
        conn.execute(QStringLiteral("DROP VIEW [%1]").arg(view.name));
        const bool isSizeView = std::any_of(fresh.begin(), fresh.end(), [&](const StoredView &f) {
            return f.name.compare(view.name, Qt::CaseInsensitive) == 0;
        });
        if (!isSizeView)
            others.append(view);
    }

    for (const char *table : kRowTables) {
        if (add)
            BookLayer::addColumns(conn, QLatin1String(table), {{sz, QStringLiteral("INT")}});
        else
            conn.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QLatin1String(table), sz));
    }
    if (add)
        for (const char *table : kRowTables)
            conn.execute(QStringLiteral("UPDATE %1 SET %2=0").arg(QLatin1String(table), sz));
    if (add) {
        BookLayer::addColumns(conn, QStringLiteral("sysSizeType"), {{sz, QStringLiteral("VARCHAR(6)")}});
        BookLayer::addColumns(conn, QStringLiteral("sysSizeType"), {{bc, QStringLiteral("VARCHAR(6)")}});
    } else {
        conn.execute(QStringLiteral("ALTER TABLE sysSizeType DROP COLUMN %1").arg(sz));
        conn.execute(QStringLiteral("ALTER TABLE sysSizeType DROP COLUMN %1").arg(bc));
    }

    for (const StoredView &view : fresh)
        conn.execute(view.sql);
    for (const StoredView &view : others)
        conn.execute(view.sql);
}

}  // namespace

void AlterSizeColumn(const QString &book, int sizes, bool add, QString &message)
{
    message.clear();
    DbConnection conn;
    try {
        conn.open(book, DbConnection::Mode::Exclusive);
    } catch (const DbError &) {
        message = QStringLiteral("该数据库文件仍在使用中，请确保没有其它电脑的沐禾服务器程序在运行。");
        return;
    }
    const QString copy = book + QStringLiteral(".TMP");
    try {
        BookLayer::copyBookTo(conn, copy);
    } catch (const DbError &) {
        message = QStringLiteral("备份文件不成功！");
        return;
    }
    try {
        conn.beginTrans();
        changeColumns(conn, sizes, add);
        conn.commitTrans();
    } catch (const DbError &e) {
        message = e.message();
        bool restored = false;
        try {
            if (conn.inTransaction())
                conn.rollbackTrans();
            restored = true;
        } catch (const DbError &) {
        }
        if (!restored) {
            try {
                BookLayer::restoreBookFrom(conn, copy);
                restored = true;
            } catch (const DbError &) {
            }
        }
        if (!restored)
            message += QStringLiteral("\n\n数据库文件未能恢复到修改前的状态，请用备份文件“%1”恢复。").arg(copy);
    }
    conn.close();
}
