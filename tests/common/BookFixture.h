#pragma once
#include "DbConnection.h"
#include "GbkCodec.h"
#include "TavuBook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A new account book of one trade and n size columns in its own temporary
// folder, made by CreateAccountBook. `ok` says whether creation succeeded.
class BookFixture {
public:
    explicit BookFixture(TIndustry industry, int sizes = 1, const QString &fileName = QStringLiteral("book.MHTV"))
        : m_path(m_dir.filePath(fileName)), m_industry(industry), m_sizes(sizes)
    {
        ok = m_dir.isValid() && CreateAccountBook(m_path, industry, uint8_t(sizes));
    }

    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    TIndustry industry() const { return m_industry; }
    int sizes() const { return m_sizes; }

    // The book as it is after its first open: created, then upgraded.
    void upgrade()
    {
        DbConnection conn;
        conn.open(m_path);
        UpgradeBook(m_industry, m_sizes, conn);
    }

    bool ok = false;

private:
    QTemporaryDir m_dir;
    QString m_path;
    TIndustry m_industry;
    int m_sizes;
};

// SHA-256 of a file's bytes: shows that an operation left a book untouched.
inline QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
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

// The lines of "Errlog.txt" in a program folder.
inline QStringList errLogLines(const QString &programDir)
{
    QFile f(programDir + QStringLiteral("/Errlog.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return Gbk::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
