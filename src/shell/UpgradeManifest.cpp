/*
 * Checks a downloaded upgrade before it may replace the program. ReadSignedManifest verifies the
 * Ed25519 signature over every byte before the last "signature=" line, and only then parses the
 * key=value lines strictly. ManifestFitsUpgrade compares the parsed fields with this program's
 * product, architecture and builds. Sha256 hashes a download piece by piece so its digest can be
 * compared with the manifest's, and IsNativeExecutable compares a file's ELF header with the
 * running program's. libsodium is initialised lazily through sodiumReady before the first
 * signature check or hash.
 */
#include "UpgradeManifest.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

#include <cstring>
#include <elf.h>
#include <sodium.h>

namespace {

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// sodium_init runs once per process and the static keeps its outcome, so later calls only return
// it; a failed init makes every signature check fail.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// True only for 1 to maxDigits ASCII digits, with no sign or space, so "007" passes. The cap keeps
// the later toInt and toLongLong in range: 9 digits stay below 2^31 and 15 below 2^63.
bool isDecimal(const QByteArray &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The ELF header's identification, type and machine; empty when the file is
// not ELF.
QByteArray elfKind(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // EI_NIDENT identification bytes followed by the 16-bit e_type and e_machine fields; a shorter
    // file counts as not ELF.
    const QByteArray head = f.read(EI_NIDENT + 4);
    if (head.size() < EI_NIDENT + 4 || std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0)
        return {};
    return head;
}

}  // namespace

std::optional<TUpgManifest> ReadSignedManifest(const QByteArray &bytes, const QByteArray &publicKey, QString *why)
{
    if (bytes.size() > MaxManifestBytes) {
        setWhy(why, QStringLiteral("manifest too large"));
        return std::nullopt;
    }
    static const QByteArray sigKey("signature=");
    // lastIndexOf takes the final signature line, so an earlier "signature=" line is part of the
    // signed bytes; the required newline before it means the signature can never be the first
    // line.
    const qsizetype newline = bytes.lastIndexOf("\n" + sigKey);
    if (newline < 0) {
        setWhy(why, QStringLiteral("manifest without signature"));
        return std::nullopt;
    }
    // The signed part ends with the newline before the signature line, so in a six-line manifest
    // the first five lines, line ends included, are signed.
    const qsizetype lineStart = newline + 1;
    // Everything after the key is signature text; only one trailing LF and one CR are removed, and
    // any other trailing bytes stay and must pass the strict base64 decoding.
    QByteArray sigText = bytes.mid(lineStart + sigKey.size());
    if (sigText.endsWith('\n'))
        sigText.chop(1);
    if (sigText.endsWith('\r'))
        sigText.chop(1);
    const auto sig = QByteArray::fromBase64Encoding(sigText, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signedPart = bytes.left(lineStart);
    // The key length is checked before libsodium reads exactly crypto_sign_PUBLICKEYBYTES from it,
    // so an empty key from an unusable setting refuses every manifest.
    if (!sig || sig.decoded.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES
        || !sodiumReady()
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                       static_cast<unsigned long long>(signedPart.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
               != 0) {
        setWhy(why, QStringLiteral("manifest signature does not verify"));
        return std::nullopt;
    }

    // Signed by the maker from here on; still read strictly.
    QByteArray product, build, arch, size, sha;
    QList<QByteArray *> seen;
    // Only the verified bytes are parsed; the piece after the final newline is empty and skipped
    // like any blank line.
    for (QByteArray line : signedPart.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A line without '=' gives eq = -1, so left(-1) returns the whole line as key; eq <= 0
        // then refuses it, as well as lines that start with '='.
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        QByteArray *field = key == "product" ? &product
                            : key == "build" ? &build
                            : key == "arch"  ? &arch
                            : key == "size"  ? &size
                            : key == "sha256" ? &sha
                                              : nullptr;
        // The seen list makes a repeated key fail instead of letting a later value win; the quoted
        // line is cut to 60 bytes.
        if (eq <= 0 || !field || seen.contains(field)) {
            setWhy(why, QStringLiteral("manifest line not understood: ") + QString::fromUtf8(line.left(60)));
            return std::nullopt;
        }
        seen << field;
        *field = value;
    }
    // fromHex skips characters that are not hexadecimal, so only the round trip digest.toHex() ==
    // sha.toLower() proves all 64 characters are hex digits; upper-case digits are accepted.
    const QByteArray digest = QByteArray::fromHex(sha);
    if (product.isEmpty() || arch.isEmpty() || !isDecimal(build, 9) || !isDecimal(size, 15) || sha.size() != 64
        || digest.size() != 32 || digest.toHex() != sha.toLower()) {
        setWhy(why, QStringLiteral("manifest field missing or malformed"));
        return std::nullopt;
    }
    TUpgManifest m;
    m.product = QString::fromUtf8(product);
    // No overflow here: isDecimal capped build at 9 digits and size at 15.
    m.build = build.toInt();
    m.arch = QString::fromUtf8(arch);
    m.size = size.toLongLong();
    m.sha256 = digest;
    return m;
}

QString UpgradeProduct()
{
    return QStringLiteral("MhDesktop");
}

QString UpgradeArch()
{
    return QSysInfo::buildCpuArchitecture();
}

// The checks run in this order and only the first failure is reported; an empty reason means the
// manifest fits, and why is then set to empty. Example: build 161 with ownBuild 160 and
// announcedBuild 161 passes both build checks, while build 160 fails as not newer.
bool ManifestFitsUpgrade(const TUpgManifest &m, int ownBuild, int announcedBuild, QString *why)
{
    QString reason;
    if (m.product != UpgradeProduct())
        reason = QStringLiteral("another product: ") + m.product;
    else if (m.arch != UpgradeArch())
        reason = QStringLiteral("another architecture: ") + m.arch;
    else if (m.build <= ownBuild)
        reason = QStringLiteral("build %1 not newer than %2").arg(m.build).arg(ownBuild);
    else if (m.build != announcedBuild)
        reason = QStringLiteral("build %1 is not the announced %2").arg(m.build).arg(announcedBuild);
    else if (m.size < MinProgramBytes || m.size > MaxProgramBytes)
        reason = QStringLiteral("program size %1 out of bounds").arg(m.size);
    setWhy(why, reason);
    return reason.isEmpty();
}

// m_state is owned here and deleted in the destructor; copying is deleted so it is never freed
// twice. sodiumReady runs before the state is initialised.
Sha256::Sha256() : m_state(new crypto_hash_sha256_state)
{
    sodiumReady();
    crypto_hash_sha256_init(m_state);
}

Sha256::~Sha256()
{
    delete m_state;
}

void Sha256::add(const char *data, qint64 size)
{
    crypto_hash_sha256_update(m_state, reinterpret_cast<const unsigned char *>(data),
                              static_cast<unsigned long long>(size));
}

// Finishes the hash of everything added into 32 bytes; the header allows one call per object.
QByteArray Sha256::result()
{
    QByteArray out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(m_state, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

bool IsNativeExecutable(const QString &path)
{
    // The running program's header is read once and kept; if it cannot be read, every file is
    // refused.
    static const QByteArray own = elfKind(QStringLiteral("/proc/self/exe"));
    const QByteArray kind = elfKind(path);
    if (own.isEmpty() || kind.isEmpty())
        return false;
    // Class, byte order and version; then the machine. Both headers have the
    // running program's byte order once the identification matches.
    if (kind[EI_CLASS] != own[EI_CLASS] || kind[EI_DATA] != own[EI_DATA] || kind[EI_VERSION] != own[EI_VERSION])
        return false;
    // memcpy reads the 16-bit fields in host byte order, which is the file's order because EI_DATA
    // matched; ET_EXEC or ET_DYN admits plain and position-independent executables.
    uint16_t type = 0, machine = 0, ownMachine = 0;
    std::memcpy(&type, kind.constData() + EI_NIDENT, 2);
    std::memcpy(&machine, kind.constData() + EI_NIDENT + 2, 2);
    std::memcpy(&ownMachine, own.constData() + EI_NIDENT + 2, 2);
    return (type == ET_EXEC || type == ET_DYN) && machine == ownMachine;
}
