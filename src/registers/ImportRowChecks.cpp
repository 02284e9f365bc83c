/*
 * Turns an exception caught on an import row into the reason the error list shows, and finds
 * control characters in imported text.
 */
#include "ImportRowChecks.h"

#include "DbError.h"

QString ImportRowMessages::reason(const std::exception &e) const
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (dynamic_cast<const StopSilently *>(&e)) {
        QString said = m_sink.texts().join(u' ');
        // Line breaks become blanks so that the reason stays on one line of the error list.
        said.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        said.replace(u'\r', u' ');
        said.replace(u'\n', u' ');
        said = said.simplified();
        return said.isEmpty() ? QStringLiteral("该行被拒绝") : said;
    }
    return QString::fromStdString(e.what());
}

bool HasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            return true;
    return false;
}
