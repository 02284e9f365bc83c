/*
 * Builds the upgrade site description from the settings. UpgradeBaseUrl forces the maker's site
 * onto https, UpgradePublicKey picks the built-in or the configured verification key, and
 * TUpgradeSite turns its time-outs and floors into per-request HttpLimits.
 */
#include "UpgradeSite.h"

#include "IniFile.h"
#include "MakerSite.h"
#include "TavuConsts.h"

#include <QCoreApplication>

namespace {
// Public half of the maker's signing key; the private half never leaves the
// maker's signing computer.
constexpr char kBuiltInKey[] = "0azO9T1EkMz6asikN31BIASNVrUImXbSSjhUgzpJv6Y=";
constexpr int kKeyBytes = 32;

// Trims, then decodes strict base64; a result that is not exactly kKeyBytes long gives an empty
// key, which makes every manifest check fail.
QByteArray decodeKey(const QByteArray &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == kKeyBytes ? decoded.decoded : QByteArray();
}
}  // namespace

QUrl TUpgradeSite::url(const QString &path) const
{
    return QUrl(base.toString(QUrl::StripTrailingSlash) + path);
}

HttpLimits TUpgradeSite::limits(qint64 maxBytes, int totalTimeoutMs) const
{
    HttpLimits l;
    l.maxBytes = maxBytes;
    l.idleTimeoutMs = idleTimeoutMs;
    l.totalTimeoutMs = totalTimeoutMs;
    l.floorBytes = floorBytes;
    l.floorWindowMs = floorWindowMs;
    l.extraCaCertificates = extraCaCertificates;
    return l;
}

QUrl UpgradeBaseUrl(const QString &site)
{
    QString text = site.trimmed();
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http")
        url.setScheme(QStringLiteral("https"));
    else if (scheme != u"https")
        return {};
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // Query and fragment are dropped so that url() can append paths to the base.
    url.setQuery(QString());
    url.setFragment(QString());
    return url.adjusted(QUrl::StripTrailingSlash);
}

QByteArray DefaultUpgradePublicKey()
{
    return decodeKey(kBuiltInKey);
}

QByteArray UpgradePublicKey()
{
    const IniFile ini(AppIniFile);
    if (!ini.valueExists(QStringLiteral("RUN"), QStringLiteral("upgradeKey")))
        return DefaultUpgradePublicKey();
    return decodeKey(ini.readString(QStringLiteral("RUN"), QStringLiteral("upgradeKey")).toLatin1());
}

TUpgradeSite UpgradeSiteFromSettings()
{
    TUpgradeSite site;
    site.base = UpgradeBaseUrl(MakerSite());
    site.publicKey = UpgradePublicKey();
    site.programPath = QCoreApplication::applicationFilePath();
    return site;
}
