/*
 * Reads the site from the program INI file, dropping trailing slashes so help paths join with a
 * single slash.
 */
#include "MakerSite.h"

#include "IniFile.h"
#include "TavuConsts.h"

QString MakerSite()
{
    QString site = IniFile(AppIniFile).readString(QStringLiteral("RUN"), QStringLiteral("webSite")).trimmed();
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

QString HelpPageUrl(const QString &page)
{
    return MakerSite() + QStringLiteral("/TavuHelp/") + page;
}
