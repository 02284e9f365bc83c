#pragma once
// Where the start window asks for a newer build and what it trusts: the
// maker's site (always over https), the public key that signs the upgrade
// manifests, the program file an upgrade replaces, and the time-outs.
#include "HttpGet.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The build of this program (the About page shows it too).
inline constexpr int TavuBuildNo = 160;

struct TUpgradeSite {
    QUrl base;             // "https://host[:port][/path]"; empty: no check
    QByteArray publicKey;  // Ed25519, 32 bytes; empty when the setting is unusable
    QString programPath;   // the program file an upgrade replaces
    int ownBuild = TavuBuildNo;
    int idleTimeoutMs = 15000;  // every request: no byte for this long ends it
    int pageTimeoutMs = 30000;  // the whole request for the pages and the manifest
    int fileTimeoutMs = 30 * 60 * 1000;  // the whole program download
    // A request receiving fewer bytes than this in a minute (floorWindowMs) ends as failed.
    qint64 floorBytes = 60 * 1024;
    int floorWindowMs = 60000;
    QList<QSslCertificate> extraCaCertificates;

    bool isSet() const { return !base.isEmpty(); }
    QUrl url(const QString &path) const;  // path under base, e.g. "/download/TavuQeVerNo.asp"
    HttpLimits limits(qint64 maxBytes, int totalTimeoutMs) const;
};

// The maker's site setting turned into an https address: "http://" becomes
// "https://", a bare host gets "https://"; empty, without a host or with any
// other scheme it is not set.
QUrl UpgradeBaseUrl(const QString &site);

// The built-in key, or [RUN] "upgradeKey" of the program INI file (base64 of
// the 32 key bytes) when present; a present key that does not decode gives an
// empty key, so that no download verifies.
QByteArray UpgradePublicKey();
QByteArray DefaultUpgradePublicKey();

// From the settings: the maker's site, the key, the running program's file.
TUpgradeSite UpgradeSiteFromSettings();
