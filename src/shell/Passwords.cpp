#include "Passwords.h"

#include <QByteArray>
#include <sodium.h>
#include <stdexcept>

namespace Passwords {
namespace {

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot start");
}

const QLatin1String kPrefix("$argon2id$");

// The password's UTF-8 bytes, wiped when the holder goes.
struct Utf8Secret {
    explicit Utf8Secret(const QString &s) : bytes(s.toUtf8()) {}
    ~Utf8Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};

}  // namespace

QString Hash(const QString &typed)
{
    ensureSodium();
    Utf8Secret secret(typed);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.bytes.constData(), quint64(secret.bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hash failed");
    return QString::fromLatin1(out);
}

bool IsHashed(const QString &stored)
{
    if (!stored.startsWith(kPrefix))
        return false;
    // A typed password may begin with the prefix too; only a well-formed string counts.
    ensureSodium();
    const QByteArray s = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(s.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
           != -1;
}

bool Verify(const QString &stored, const QString &typed, bool &needsRehash)
{
    ensureSodium();
    needsRehash = false;
    Utf8Secret secret(typed);
    if (IsHashed(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(), quint64(secret.bytes.size())) == 0;
    }
    // A typed password of an earlier version: compared through digests of equal
    // length so the time does not tell how much of it matched.
    Utf8Secret old(stored);
    unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char *>(old.bytes.constData()),
                       quint64(old.bytes.size()), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char *>(secret.bytes.constData()),
                       quint64(secret.bytes.size()), nullptr, 0);
    const bool same = sodium_memcmp(a, b, sizeof a) == 0;
    needsRehash = same;
    return same;
}

void Wipe(QString &typed)
{
    // Only a buffer this string alone holds can be overwritten in place.
    if (typed.isDetached())
        std::fill(typed.data(), typed.data() + typed.size(), QChar(u'\0'));
    typed.clear();
}

}  // namespace Passwords
