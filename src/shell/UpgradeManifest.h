#pragma once
// The signed manifest the site serves beside the program file, and the checks
// a downloaded program file must pass before it may replace ours.
//
// The manifest is text, one "key=value" line each, the signature line last:
//   product=MhDesktop
//   build=161
//   arch=x86_64
//   size=23456789
//   sha256=<64 lower-case hexadecimal digits of the program file>
//   signature=<base64 of the Ed25519 signature of every byte before this line>
// The maker signs it with the private key kept on their signing computer; the
// program holds only the public key.
#include <QByteArray>
#include <QString>
#include <optional>

struct crypto_hash_sha256_state;

inline constexpr qint64 MinProgramBytes = 1000000;
inline constexpr qint64 MaxProgramBytes = 512LL * 1024 * 1024;
inline constexpr qint64 MaxManifestBytes = 64 * 1024;

struct TUpgManifest {
    QString product;
    int build = 0;
    QString arch;
    qint64 size = 0;
    QByteArray sha256;  // 32 bytes
};

// The manifest's fields once its signature verifies with publicKey; none when
// it does not, or a field is missing, repeated or malformed (why says which).
std::optional<TUpgManifest> ReadSignedManifest(const QByteArray &bytes, const QByteArray &publicKey,
                                               QString *why = nullptr);

// This program's product name and the architecture it was built for, as
// manifests name them.
QString UpgradeProduct();
QString UpgradeArch();

// Whether the manifest offers an upgrade for this program: our product and
// architecture, a build newer than ownBuild that equals the one the version
// page announced, a size between MinProgramBytes and MaxProgramBytes.
bool ManifestFitsUpgrade(const TUpgManifest &m, int ownBuild, int announcedBuild, QString *why = nullptr);

// SHA-256 fed piece by piece (a download on its way to disk).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const char *data, qint64 size);
    QByteArray result();  // 32 bytes; once

private:
    crypto_hash_sha256_state *m_state;
};

// Whether the file is an ELF executable (plain or position-independent) of
// the running program's class, byte order and machine.
bool IsNativeExecutable(const QString &path);
