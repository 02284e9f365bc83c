#include "DbEngine.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// "UNIQUE constraint failed: tCargo.cargo" or "...: t.a, t.b" names the key's
// columns; an index on an expression is named instead ("...: index 'PK_x'").
DbError duplicate(const QString &engine, int rc)
{
    static const QRegularExpression failed(QStringLiteral(R"(constraint failed: (.+)$)"));
    static const QRegularExpression index(QStringLiteral(R"(^index '(.+)'$)"));
    const QString list = failed.match(engine).captured(1);
    QStringList keys;
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        const QRegularExpressionMatch named = index.match(t);
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        if (named.hasMatch()) {
            keys << named.captured(1);
        } else if (dot > 0) {
            keys << t.mid(dot + 1);
        }
    }
    // The box says no table or column name; a dataset that knows the key's
    // captions names them (Dataset::Post), the log keeps the engine's words.
    DbError e(DbError::Duplicate, QStringLiteral("已经有相同的记录，不能重复。"), rc);
    e.withKeyColumns(keys).withDetail(engine);
    return e;
}

DbError classify(sqlite3 *db, int rc)
{
    const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY:
        // Readers hold the book as often as writers do: no one is said to be saving.
        return DbError(DbError::Busy, QStringLiteral("账本正忙（其他电脑正在使用），请稍后再试。"), rc);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbError(DbError::NotABook, QStringLiteral("该文件无法使用！\n(%1)").arg(engine), rc);
    case SQLITE_FULL:
        return DbError(DbError::Generic, QStringLiteral("磁盘空间不足，无法写入。\n(%1)").arg(engine), rc);
    case SQLITE_CANTOPEN:
        return DbError(DbError::CannotOpen, QStringLiteral("无法打开账本文件。\n(%1)").arg(engine), rc);
    default:
        break;
    }
    // A connection without extended codes reports the constraint's kind through the handle.
    if (rc == SQLITE_CONSTRAINT && db)
        rc = sqlite3_extended_errcode(db);
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        return duplicate(engine, rc);
    if (rc == SQLITE_CONSTRAINT_CHECK) {
        static const QRegularExpression width(QStringLiteral(R"(CHECK constraint failed: width:(\d+):(\S+))"));
        static const QRegularExpression byte(QStringLiteral(R"(CHECK constraint failed: byte:(\S+))"));
        QRegularExpressionMatch m = width.match(engine);
        if (m.hasMatch())
            return DbError(DbError::TooLong,
                           QStringLiteral("“%1”的内容太长，最多只能有 %2 个字。").arg(m.captured(2), m.captured(1)), rc);
        m = byte.match(engine);
        if (m.hasMatch())
            return DbError(DbError::OutOfRange,
                           QStringLiteral("“%1”只能是 0 到 255 之间的整数。").arg(m.captured(1)), rc);
    }
    return DbError(DbError::Generic, engine, rc);
}

}  // namespace

namespace DbEngine {

QString widthCheckName(const QString &column, int width)
{
    return QStringLiteral("width:%1:%2").arg(width).arg(column);
}

QString byteCheckName(const QString &column) { return QStringLiteral("byte:%1").arg(column); }

DbError error(sqlite3 *db, int rc, const QString &sql)
{
    return classify(db, rc).withSql(sql);
}

void check(sqlite3 *db, int rc, const QString &sql)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw error(db, rc, sql);
}

}  // namespace DbEngine
