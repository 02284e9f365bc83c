#pragma once
// A real account book of one trade and n size columns in its own temporary
// folder, made by CreateAccountBook and, for the Opened stage, upgraded as its
// first open does. `conn` is open on it (close it where a test needs the book
// free); helpers read rows and files the way the tests compare them.
#include "Currency.h"
#include "DbConnection.h"
#include "GbkCodec.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"
#include "TestFiles.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class BookFixture {
public:
    enum Stage { New, Opened };

    explicit BookFixture(TIndustry industry, int sizes = 1, Stage stage = New,
                         const QString &fileName = QStringLiteral("book.MHTV"))
        : m_path(m_dir.filePath(fileName)), m_industry(industry), m_sizes(sizes)
    {
        RegisterViewColumnTypes();   // as at program start: the views' computed columns read typed
        ok = m_dir.isValid() && CreateAccountBook(m_path, industry, uint8_t(sizes));
        if (!ok)
            return;
        conn.open(m_path);
        if (stage == Opened)
            upgrade();
    }

    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    TIndustry industry() const { return m_industry; }
    int sizes() const { return m_sizes; }

    // What a first (or a further) open of the book does to it.
    void upgrade()
    {
        if (!conn.isOpen())
            conn.open(m_path);
        UpgradeBook(m_industry, m_sizes, conn);
    }

    // The tables a book gets when it becomes multi-user.
    void addMultiUserTables()
    {
        run({SqlCreateSysDesktopLoginer(), SqlCreateRightDesktopBill(), SqlCreateRightDesktopQuery(),
             SqlCreateRightDesktopOption()});
    }

    void run(const QStringList &statements)
    {
        for (const QString &sql : statements)
            conn.execute(sql);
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

    // Each row of a statement as its values joined by blanks.
    QStringList lines(const QString &sql, const DbParams &params = {})
    {
        QStringList out;
        for (const QStringList &row : rows(sql, params))
            out << row.join(QLatin1Char(' '));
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

    bool ok = false;

private:
    QTemporaryDir m_dir;
    QString m_path;
    TIndustry m_industry;
    int m_sizes;

public:
    DbConnection conn;   // declared last: closed before the folder goes
};

// The trades and widths the schema tests run over: columns "industry" and "sizes".
inline void addTradeRows()
{
    QTest::addColumn<int>("industry");
    QTest::addColumn<int>("sizes");
    QTest::newRow("Garment 2") << int(TIndustry::Garment) << 2;
    QTest::newRow("Garment 5") << int(TIndustry::Garment) << 5;
    QTest::newRow("Garment 30") << int(TIndustry::Garment) << 30;
    QTest::newRow("Spares") << int(TIndustry::Spares) << 1;
    QTest::newRow("Food") << int(TIndustry::Food) << 1;
}

// Column lists of the tests: the non-empty parts joined by ", ".
inline QString joinNonEmpty(const QStringList &parts)
{
    QStringList nonEmpty;
    for (const QString &p : parts)
        if (!p.isEmpty())
            nonEmpty << p;
    return nonEmpty.join(QStringLiteral(", "));
}

// Column names of a table or view, in order.
inline QStringList columnNames(DbConnection &conn, const QString &table)
{
    QStringList names;
    DbStatement st(conn, QStringLiteral("SELECT name FROM pragma_table_info(:t)"));
    st.bind(QStringLiteral(":t"), table);
    while (st.next())
        names << st.value(0).toString();
    return names;
}

// The schema's own text, for comparing a book before and after a change.
inline QStringList schemaDump(DbConnection &conn)
{
    QStringList rows;
    DbStatement st(conn, QStringLiteral("SELECT type || ' ' || name || ' ' || coalesce(sql,'') FROM sqlite_master "
                                        "ORDER BY type, name"));
    while (st.next())
        rows << st.value(0).toString();
    return rows;
}

// Every row of a statement on any connection, its values as BookFixture::text
// gives them (NULL as "NULL") joined by " | ", in the statement's order.
inline QStringList statementLines(DbConnection &conn, const QString &sql)
{
    DbStatement st(conn, sql);
    QStringList out;
    while (st.next()) {
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << (st.isNull(i) ? QStringLiteral("NULL") : BookFixture::text(st, i));
        out << row.join(QStringLiteral(" | "));
    }
    return out;
}

// The lines of "Errlog.txt" in a program folder.
inline QStringList errLogLines(const QString &programDir)
{
    return Gbk::decode(readFileBytes(programDir + QStringLiteral("/Errlog.txt")))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
