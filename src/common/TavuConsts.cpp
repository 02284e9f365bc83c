/*
 * Defines the global path strings and the two conversions between a trade and the text stored for
 * it.
 */
#include "TavuConsts.h"

QString AppDir;
QString AppIniFile;
QString CurDBFile;
QString DBSetDir;
QString DBSetIni;

TIndustry ParseIndustry(const QString &stored)
{
    // Upper-cased first, so "food", "Food" and "FOOD" all give Food.
    const QString up = stored.toUpper();
    if (up == QLatin1String("SPARES"))
        return TIndustry::Spares;
    if (up == QLatin1String("FOOD"))
        return TIndustry::Food;
    return TIndustry::Garment;
}

QString IndustryText(TIndustry industry)
{
    switch (industry) {
    case TIndustry::Spares:
        return QStringLiteral("Spares");
    case TIndustry::Food:
        return QStringLiteral("Food");
    case TIndustry::Garment:
        break;
    }
    // Garment leaves the switch by break and ends here.
    return QStringLiteral("Garment");
}
