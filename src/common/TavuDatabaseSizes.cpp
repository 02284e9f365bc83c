// Adding or removing one size column of a Garment book: the five row tables,
// the size series table and the views that list the size columns.
//
// Order that keeps other computers' bills safe: take the book exclusively
// first, then the safety copy, then the whole change in one transaction
// (SQLite refuses to drop a column while a view names its table, so the layer
// drops the views around each drop and makes them again; the stock table's
// triggers are made again for the new number of columns). The copy is made
// under a name of its own and takes the place of the ".TMP" copy only once the
// change is made, before it is committed: a refused change (run again, say)
// keeps the copy of the previous change.
#include "TavuBook.h"

#include "BookFiles.h"
#include "DbConnection.h"
#include "DbDdl.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"

#include <QFileInfo>
#include <QList>
#include <optional>
#include <utility>

namespace {

const char *const kRowTables[] = {"JHDdtl", "DBDdtl", "XSDdtl", "SPSdtl", "SPStmp"};

using ViewTexts = QList<std::pair<QString, QString>>;

// The views that name size columns, made for a Garment book with n columns.
ViewTexts sizeViews(int sizes)
{
    const TIndustry g = TIndustry::Garment;
    return {{QStringLiteral("qJHD"), SqlCreateQJHD(g, sizes)},       {QStringLiteral("qDBD"), SqlCreateQDBD(g, sizes)},
            {QStringLiteral("qDRD"), SqlCreateQDRD(g, sizes)},       {QStringLiteral("qXSD"), SqlCreateQXSD(g, sizes)},
            {QStringLiteral("qUKCnoDB"), SqlCreateQUKCnoDB(g, sizes)}, {QStringLiteral("qUKCbyDB"), SqlCreateQUKCbyDB(g, sizes)}};
}

void addColumn(DbConnection &conn, const QString &table, const QString &column, const QString &jetType)
{
    DbDdl::addColumns(conn, table, {{column, jetType, QString()}});
}

// Runs inside the caller's transaction.
void changeColumns(DbConnection &conn, int sizes, bool add)
{
    const int k = add ? sizes : sizes + 1;
    const QString sz = SizeColumnName(k);
    const QString bc = QString::asprintf("BC%.2d", k);
    const ViewTexts views = sizeViews(sizes);
    // The stock table's triggers name every size column (and SQLite refuses to
    // drop a column a trigger names): they go first and come back for the new n.
    const bool stockTable = TableExists(QStringLiteral("tStockQty"), conn);
    for (const QString &sql : SqlDropStockTriggers())
        conn.execute(sql);

    if (add) {
        for (const char *table : kRowTables)
            addColumn(conn, QLatin1String(table), sz, QStringLiteral("INT"));
        for (const char *table : kRowTables)
            conn.execute(QStringLiteral("UPDATE %1 SET %2=0").arg(QLatin1String(table), sz));
        addColumn(conn, QStringLiteral("sysSizeType"), sz, QStringLiteral("VARCHAR(6)"));
        addColumn(conn, QStringLiteral("sysSizeType"), bc, QStringLiteral("VARCHAR(6)"));
        // Stock queries first, then the bill views they read.
        for (const char *view : {"qUKCnoDB", "qUKCbyDB", "qJHD", "qDBD", "qDRD", "qXSD"})
            conn.execute(QStringLiteral("DROP VIEW %1").arg(QLatin1String(view)));
        for (const auto &view : views)
            conn.execute(view.second);
        if (stockTable)
            AddStockSizeColumn(conn, k);
    } else {
        // The first drop already puts the views without the column in place; the
        // new texts name no column the later drops remove.
        bool first = true;
        for (const char *table : kRowTables) {
            DbDdl::dropColumn(conn, QLatin1String(table), sz, first ? views : ViewTexts());
            first = false;
        }
        DbDdl::dropColumn(conn, QStringLiteral("sysSizeType"), sz);
        DbDdl::dropColumn(conn, QStringLiteral("sysSizeType"), bc);
        if (stockTable)
            DropStockSizeColumn(conn, k);
    }
    if (stockTable)
        for (const QString &sql : SqlCreateStockTriggers(TIndustry::Garment, sizes))
            conn.execute(sql);
}

}  // namespace

void AlterSizeColumn(const QString &book, int sizes, bool add, QString &message)
{
    message.clear();
    DbConnection conn;
    try {
        conn.open(book, DbConnection::Mode::Exclusive);
    } catch (const DbError &e) {
        // Only other users make the book "in use"; a missing or damaged file says what it is.
        message = e.kind() == DbError::Exclusive || e.isBusy()
                      ? QStringLiteral("该数据库文件仍在使用中，请确保没有其它电脑的沐禾服务器程序在运行。")
                      : e.message();
        return;
    }
    const QString copy = book + QStringLiteral(".TMP");
    const QString fresh = copy + QStringLiteral(".new");
    try {
        BookFiles::deleteBook(fresh);  // left by an interrupted change
        BookFiles::backupTo(conn, fresh);
    } catch (const DbError &) {
        message = QStringLiteral("备份文件不成功！");
        return;
    }
    std::optional<DbTransaction> tx;
    bool placed = false;  // the copy of the book before this change is the ".TMP" now
    auto undo = [&](const QString &why) {
        message = why;
        bool restored = false;
        try {
            if (tx)
                tx->rollback();
            restored = true;
        } catch (const DbError &) {
        }
        if (!restored) {
            try {
                BookFiles::writeBack(placed ? copy : fresh, conn);
                restored = true;
            } catch (const DbError &) {
            }
        }
        // The ".TMP" stays beside the book in every case; an older one is kept
        // unless this change's copy is needed to restore the book.
        if (!placed) {
            try {
                if (!restored || !QFileInfo::exists(copy)) {
                    BookFiles::replaceBook(fresh, copy);
                    placed = true;
                } else {
                    BookFiles::deleteBook(fresh);
                }
            } catch (const DbError &) {
            }
        }
        if (!restored)
            message += QStringLiteral("\n\n数据库文件未能恢复到修改前的状态，请用备份文件“%1”恢复。").arg(placed ? copy : fresh);
    };
    try {
        tx.emplace(conn);
        changeColumns(conn, sizes, add);
    } catch (const DbError &e) {
        undo(e.message());
        conn.close();
        return;
    }
    try {
        BookFiles::replaceBook(fresh, copy);
        placed = true;
    } catch (const DbError &) {
        undo(QStringLiteral("备份文件不成功！"));
        conn.close();
        return;
    }
    try {
        tx->commit();
    } catch (const DbError &e) {
        undo(e.message());
    }
    conn.close();
}
