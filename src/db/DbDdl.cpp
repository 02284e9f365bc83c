/*
 * Turns the Jet column types of the schema into SQLite column definitions and builds the Jet ALTER
 * statements SQLite lacks out of SQLite's own. columnDefChecked reads the declared type through
 * DbTypes::parseDeclType and chooses a form by its kind. The CHECK constraints it names through
 * DbEngine are the names that DbEngine later reads back from a failed check. alterTextWidth finds
 * a column in the stored CREATE TABLE text with tableItems and withTextWidth, then writes the
 * edited text back into sqlite_schema. addColumns, alterTextWidth and dropColumn do their work
 * under a DbTransaction that commits only at their end.
 */
#include "DbDdl.h"

#include "DbConnection.h"
#include "DbEngine.h"
#include "DbTransaction.h"
#include "DbTypes.h"

#include <QRegularExpression>

namespace DbDdl {

// Inner quotes are doubled: a"b becomes "a""b".
QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

namespace {

// With checks false, the width and byte CHECK constraints are left out. The other parts are kept.
QString columnDefChecked(const QString &name, const QString &jetType, const QString &constraints, bool checks)
{
    const QString q = quoteName(name);
    const QString type = jetType.simplified();
    QString extra = constraints.simplified();
    DbColumnInfo info;
    DbTypes::parseDeclType(type, info);
    // Drops empty parts, so a piece that is absent (no constraints, no name, no check) leaves no
    // doubled space in the definition.
    auto join = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(u' ');
    };
    switch (info.type) {
    case DbType::AutoInc: {
        // The counter is the rowid: it must be "INTEGER PRIMARY KEY" literally.
        static const QRegularExpression pk(QStringLiteral(R"((CONSTRAINT\s+\S+\s+)?PRIMARY\s+KEY)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = pk.match(extra);
        const QString named = m.captured(1).trimmed();
        if (m.hasMatch())
            extra.remove(m.capturedStart(), m.capturedLength());
        return join({q, QStringLiteral("INTEGER"), named, QStringLiteral("PRIMARY KEY AUTOINCREMENT"), extra.simplified()});
    }
    case DbType::Text:
        // For NVARCHAR(20) on memo this adds CONSTRAINT "width:20:memo" CHECK(length("memo")<=20).
        // A width of 0 adds no check.
        return join({q, type, extra, QStringLiteral("COLLATE NOCASE"),
                     checks && info.width > 0 ? QStringLiteral("CONSTRAINT %1 CHECK(length(%2)<=%3)")
                                          .arg(quoteName(DbEngine::widthCheckName(name, info.width)), q)
                                          .arg(info.width)
                                    : QString()});
    case DbType::Boolean: {
        // Every NOT NULL in the constraints is removed, because this form always adds NOT NULL
        // DEFAULT 0 and the clause would otherwise appear twice.
        static const QRegularExpression notNull(QStringLiteral(R"(\bNOT\s+NULL\b)"), QRegularExpression::CaseInsensitiveOption);
        extra.remove(notNull);
        return join({q, type, QStringLiteral("NOT NULL DEFAULT 0"), extra.simplified()});
    }
    default:
        break;
    }
    // BYTE and TINYINT get a 0..255 check named byte:<column>, which DbEngine reports as
    // OutOfRange.
    if (checks && (type.compare(u"BYTE", Qt::CaseInsensitive) == 0 || type.compare(u"TINYINT", Qt::CaseInsensitive) == 0))
        return join({q, type, extra,
                     QStringLiteral("CONSTRAINT %1 CHECK(%2 BETWEEN 0 AND 255)").arg(quoteName(DbEngine::byteCheckName(name)), q)});
    return join({q, type, extra});
}

}  // namespace

QString columnDef(const QString &name, const QString &jetType, const QString &constraints)
{
    return columnDefChecked(name, jetType, constraints, true);
}

QString workColumnDef(const QString &name, const QString &jetType)
{
    return columnDefChecked(name, jetType, {}, false);
}

}  // namespace DbDdl

// ----- the Jet statements SQLite lacks -------------------------------------------

namespace {

QString quotedList(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << DbDdl::quoteName(n);
    return q.join(u',');
}

// Top-level comma-separated items between the outer parentheses of a CREATE
// TABLE text, as [start, end) ranges; quotes and nested parentheses respected.
QList<std::pair<int, int>> tableItems(const QString &sql)
{
    // Text inside quotes, including [..] names, is skipped whole; a doubled "" closes the quote
    // and opens it again. The scan stops at the outer closing parenthesis. In "t(a INT, b
    // NUMERIC(19,4))" the comma at depth 2 does not split, so the items are "a INT" and " b
    // NUMERIC(19,4)".
    QList<std::pair<int, int>> items;
    int depth = 0, start = -1;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`') {
            quote = ch;
        } else if (ch == u'[') {
            quote = u']';
        } else if (ch == u'(') {
            if (++depth == 1)
                start = i + 1;
        } else if (ch == u')') {
            if (--depth == 0) {
                items.append({start, i});
                break;
            }
        } else if (ch == u',' && depth == 1) {
            items.append({start, i});
            start = i + 1;
        }
    }
    return items;
}

QString unquote(QString name)
{
    // Strips the first and last characters whatever they are, and undoes only doubled double
    // quotes.
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'[' || name.front() == u'`')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return name;
}

}  // namespace

namespace DbDdl {

void addPrimaryKey(DbConnection &c, const QString &table, const QString &constraintName, const QStringList &columns)
{
    // Emulated as a unique index under the constraint's name, made in one statement.
    c.execute(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2(%3)")
                  .arg(quoteName(constraintName), quoteName(table), quotedList(columns)));
}

void addColumns(DbConnection &c, const QString &table, const QList<Column> &columns)
{
    // Every ALTER runs before the commit, so a failing column throws before any commit and the
    // columns are meant to arrive together or not at all.
    DbTransaction tx(c);
    for (const Column &col : columns)
        c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                      .arg(quoteName(table), columnDef(col.name, col.jetType, col.constraints)));
    tx.commit();
}

namespace {

// The table's CREATE text with `column` declared `width` wide and its width
// check set so; empty when the table has no such text column.
QString withTextWidth(const QString &sql, const QString &column, int width)
{
    // Group 1 is the leading space, the name and the space after it; group 2 is the name; group 3
    // is the type word, followed by its (n).
    static const QRegularExpression head(
        QStringLiteral(R"(^(\s*("(?:[^"]|"")*"|\[[^\]]*\]|`[^`]*`|[^\s(]+)\s+)(N?VARCHAR|N?CHAR)\s*\(\s*\d+\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    // Finds the width check only by its "width:" name prefix, whatever width it currently states.
    static const QRegularExpression check(QStringLiteral(R"(CONSTRAINT\s+"width:\d+:[^"]*"\s+CHECK\s*\(\s*length\(([^)]*)\)\s*<=\s*\d+\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const auto &[start, end] : tableItems(sql)) {
        const QString item = sql.mid(start, end - start);
        QRegularExpressionMatch m = head.match(item);
        // Compares names case-insensitively.
        if (!m.hasMatch() || unquote(m.captured(2)).compare(column, Qt::CaseInsensitive) != 0)
            continue;
        const QString colName = unquote(m.captured(2));
        // With width 40, ` "memo" NVARCHAR(20) ... CONSTRAINT "width:20:memo"
        // CHECK(length("memo")<=20)` becomes NVARCHAR(40), and its check becomes "width:40:memo"
        // with <=40.
        QString rewritten = m.captured(1) + m.captured(3) + QStringLiteral("(%1)").arg(width) + item.mid(m.capturedEnd());
        const QString newCheck = QStringLiteral("CONSTRAINT %1 CHECK(length(%2)<=%3)")
                                     .arg(quoteName(DbEngine::widthCheckName(colName, width)), quoteName(colName))
                                     .arg(width);
        m = check.match(rewritten);
        if (m.hasMatch())
            rewritten.replace(m.capturedStart(), m.capturedLength(), newCheck);
        else
            rewritten += u' ' + newCheck;
        // When the width and check already agree, this returns the text unchanged; alterTextWidth
        // relies on that to skip the write.
        return sql.left(start) + rewritten + sql.mid(end);
    }
    return {};
}

QString tableSql(DbConnection &c, const QString &table)
{
    const QString sql = c.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type='table' AND name=:t COLLATE NOCASE"),
                                 {{":t", table}})
                            .toString();
    if (sql.isEmpty())
        throw DbError(DbError::Generic, QStringLiteral("没有表 %1。").arg(table));
    return sql;
}

}  // namespace

void alterTextWidth(DbConnection &c, const QString &table, const QString &column, int width)
{
    // Widths outside 1..255 are refused before anything is read.
    if (width <= 0 || width > 255)
        throw DbError(DbError::Generic, QStringLiteral("文字字段的宽度必须在 1 到 255 之间。"));
    // A column that already has the width changes nothing: no write, no new
    // schema for every other computer's connection to load.
    {
        const QString sql = tableSql(c, table);
        if (withTextWidth(sql, column, width) == sql)
            return;
    }
    DbTransaction tx(c);
    // Read again under the transaction, so the text edited is the one current once the write lock
    // is held.
    const QString sql = tableSql(c, table);
    const QString newSql = withTextWidth(sql, column, width);
    if (newSql.isEmpty())
        throw DbError(DbError::Generic, QStringLiteral("表 %1 没有文字字段 %2。").arg(table, column));

    // Counts the stored values longer than the new width; any such value refuses the change.
    const qint64 longer = c.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE length(%2) > :w").arg(quoteName(table), quoteName(column)),
                                   {{":w", width}})
                              .toLongLong();
    if (longer > 0)
        throw DbError(DbError::TooLong, QStringLiteral("“%1”中已有 %2 行的内容超过 %3 个字，不能改为 %3 个字。")
                                            .arg(column)
                                            .arg(longer)
                                            .arg(width));

    // SQLite's documented way for a change that leaves stored content alone:
    // edit the schema text and bump schema_version, inside the transaction.
    // RESET switches writable_schema off and reloads this connection's schema.
    const qint64 version = c.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    c.execute(QStringLiteral("PRAGMA writable_schema=ON"));
    try {
        c.execute(QStringLiteral("UPDATE sqlite_schema SET sql=:s WHERE type='table' AND name=:t COLLATE NOCASE"),
                  {{":s", newSql}, {":t", table}});
        c.execute(QStringLiteral("PRAGMA schema_version=%1").arg(version + 1));
    } catch (const DbError &) {
        // writable_schema is reset before the error goes on, so the connection is not left in that
        // mode; the transaction is not committed.
        c.execute(QStringLiteral("PRAGMA writable_schema=RESET"));
        throw;
    }
    c.execute(QStringLiteral("PRAGMA writable_schema=RESET"));
    tx.commit();
}

void dropColumn(DbConnection &c, const QString &table, const QString &column,
                const QList<std::pair<QString, QString>> &newViews)
{
    DbTransaction tx(c);
    QList<std::pair<QString, QString>> views;
    {
        // Reads the views in rowid order so they are made again in the order they are stored. Its
        // scope ends the reading statement before any view is dropped.
        DbStatement st(c, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type='view' ORDER BY rowid"));
        while (st.next())
            views.append({st.value(0).toString(), st.value(1).toString()});
    }
    for (const auto &v : views)
        c.execute(QStringLiteral("DROP VIEW %1").arg(quoteName(v.first)));
    c.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteName(table), quoteName(column)));
    // Returns a pointer into newViews, which outlives every use of it; the name match is
    // case-insensitive.
    auto replacement = [&newViews](const QString &name) -> const QString * {
        for (const auto &n : newViews)
            if (n.first.compare(name, Qt::CaseInsensitive) == 0)
                return &n.second;
        return nullptr;
    };
    for (const auto &v : views) {
        const QString *text = replacement(v.first);
        c.execute(text ? *text : v.second);
    }
    // Names in newViews that were not views before are created last, after all the existing views
    // are back.
    for (const auto &n : newViews) {
        const bool existed = std::any_of(views.begin(), views.end(), [&n](const auto &v) {
            return v.first.compare(n.first, Qt::CaseInsensitive) == 0;
        });
        if (!existed)
            c.execute(n.second);
    }
    tx.commit();
}

}  // namespace DbDdl
