/*
 * Builds SQLite column definitions from Jet types. parseDeclType classifies the declared type, and
 * a switch rewrites counters, texts and Booleans; BYTE and TINYINT get a range check. The parts
 * are joined with single spaces after any empty part is dropped.
 */
#include "DbDdl.h"

#include "DbConnection.h"
#include "DbEngine.h"
#include "DbTypes.h"

#include <QRegularExpression>

namespace DbDdl {

QString quoteName(const QString &name)
{
    QString q = name;
    // For example, a"b becomes "a""b".
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString columnDef(const QString &name, const QString &jetType, const QString &constraints)
{
    const QString q = quoteName(name);
    const QString type = jetType.simplified();
    QString extra = constraints.simplified();
    DbColumnInfo info;
    DbTypes::parseDeclType(type, info);
    auto join = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(u' ');
    };
    switch (info.type) {
    case DbType::AutoInc: {
        // The counter is the rowid: it must be "INTEGER PRIMARY KEY" literally.
        static const QRegularExpression pk(QStringLiteral(R"((CONSTRAINT\s+\S+\s+)?PRIMARY\s+KEY)"),
                                           QRegularExpression::CaseInsensitiveOption);
        // A PRIMARY KEY in the constraints, with its CONSTRAINT name if it has one, is cut out and
        // its name placed before the generated key. "CONSTRAINT PK_cargo PRIMARY KEY NOT NULL"
        // thus yields INTEGER CONSTRAINT PK_cargo PRIMARY KEY AUTOINCREMENT NOT NULL.
        const QRegularExpressionMatch m = pk.match(extra);
        const QString named = m.captured(1).trimmed();
        if (m.hasMatch())
            extra.remove(m.capturedStart(), m.capturedLength());
        return join({q, QStringLiteral("INTEGER"), named, QStringLiteral("PRIMARY KEY AUTOINCREMENT"), extra.simplified()});
    }
    case DbType::Text:
        // The width check is a named constraint whose name comes from DbEngine::widthCheckName. A
        // width of 0 or less adds no check.
        return join({q, type, extra, QStringLiteral("COLLATE NOCASE"),
                     info.width > 0 ? QStringLiteral("CONSTRAINT %1 CHECK(length(%2)<=%3)")
                                          .arg(quoteName(DbEngine::widthCheckName(name, info.width)), q)
                                          .arg(info.width)
                                    : QString()});
    case DbType::Boolean: {
        static const QRegularExpression notNull(QStringLiteral(R"(\bNOT\s+NULL\b)"), QRegularExpression::CaseInsensitiveOption);
        // A NOT NULL in the constraints is removed because the definition adds its own.
        extra.remove(notNull);
        return join({q, type, QStringLiteral("NOT NULL DEFAULT 0"), extra.simplified()});
    }
    default:
        break;
    }
    if (type.compare(u"BYTE", Qt::CaseInsensitive) == 0 || type.compare(u"TINYINT", Qt::CaseInsensitive) == 0)
        return join({q, type, extra,
                     QStringLiteral("CONSTRAINT %1 CHECK(%2 BETWEEN 0 AND 255)").arg(quoteName(DbEngine::byteCheckName(name)), q)});
    return join({q, type, extra});
}

}  // namespace DbDdl
