#pragma once
// A new account book in a temporary folder, made from the schema builders in
// creation order and left open. Helpers add the pieces a first open brings
// (the money bills' accounts and SZD with qUYK) and the multi-user tables.
#include "Currency.h"
#include "DbConnection.h"
#include "DbDdl.h"
#include "TavuDBSQL.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Column lists of the tests: the non-empty parts joined by ", ".
inline QString joinNonEmpty(const QStringList &parts)
{
    QStringList nonEmpty;
    for (const QString &p : parts)
        if (!p.isEmpty())
            nonEmpty << p;
    return nonEmpty.join(QStringLiteral(", "));
}

class SchemaFixture {
public:
    SchemaFixture(TIndustry industry, int sizes) : industry(industry), sizes(sizes)
    {
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("test.MHTV"));
        DbConnection::createBookFile(path);
        conn.open(path);
        CreateBookSchema(conn, industry, sizes);
    }

    void run(const QStringList &statements)
    {
        for (const QString &sql : statements)
            conn.execute(sql);
    }

    void addRightNeter()
    {
        conn.execute(SqlCreateRightNeter());
        const TableKey key = RightNeterKey();
        DbDdl::addPrimaryKey(conn, key.table, key.name, key.columns);
    }

    // What a first open adds for the money views: SZD, the account column, qUYK.
    void addMoneyAccounts()
    {
        run({SqlCreateMoneyBill(QStringLiteral("SZD")), SqlCreateTBanker()});
        for (const char *bill : {"FKD", "SZD", "SKD"})
            DbDdl::addColumns(conn, QLatin1String(bill), {{QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)"), {}}});
        run(SqlCreateMoneyStockIndexes());
        conn.execute(SqlCreateQUYK());
    }

    void addMultiUserTables()
    {
        run({SqlCreateSysDesktopLoginer(), SqlCreateRightDesktopBill(), SqlCreateRightDesktopQuery(),
             SqlCreateRightDesktopOption()});
    }

    // Rows of one statement as text lists (NULL as a null QString).
    QList<QStringList> rows(const QString &sql, const DbParams &params = {})
    {
        DbStatement st(conn, sql);
        st.bindAll(params);
        QList<QStringList> out;
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << text(st, i);
            out << row;
        }
        return out;
    }

    // A value as the tests compare it: amounts without trailing zeros, dates as ISO text.
    static QString text(const DbStatement &st, int i)
    {
        if (st.isNull(i))
            return {};
        const QVariant v = st.value(i);
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toPlainString();
        if (v.metaType() == QMetaType::fromType<QDate>())
            return v.toDate().toString(Qt::ISODate);
        if (v.metaType() == QMetaType::fromType<QDateTime>())
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (v.metaType() == QMetaType::fromType<bool>())
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        if (v.metaType() == QMetaType::fromType<double>())
            return QString::number(v.toDouble());
        return v.toString();
    }

    const TIndustry industry;
    const int sizes;
    QTemporaryDir dir;
    QString path;
    DbConnection conn;
};
