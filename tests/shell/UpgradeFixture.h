#pragma once
// A maker's site of the test's own: a throw-away Ed25519 key pair, signed
// manifests, fake program files (this machine's ELF header, then filler) and
// a fake installed program in a temporary folder that an upgrade may replace.
#include "TestFiles.h"
#include "TestWebServer.h"
#include "UpgradeManifest.h"
#include "UpgradeSite.h"

#include <QFile>
#include <QTemporaryDir>
#include <sodium.h>

struct TestKeys {
    QByteArray publicKey, secretKey;
    TestKeys() : publicKey(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey(crypto_sign_SECRETKEYBYTES, '\0')
    {
        if (sodium_init() < 0)
            qFatal("libsodium does not start");
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    // body followed by its signature line.
    QByteArray sign(const QByteArray &body) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(body.constData()),
                             static_cast<unsigned long long>(body.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return body + "signature=" + sig.toBase64() + "\n";
    }
};

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    Sha256 h;
    h.add(bytes.constData(), bytes.size());
    return h.result().toHex();
}

inline QByteArray manifestBody(int build, qint64 size, const QByteArray &shaHex, const QString &arch = UpgradeArch(),
                               const QString &product = UpgradeProduct())
{
    return "product=" + product.toUtf8() + "\nbuild=" + QByteArray::number(build) + "\narch=" + arch.toUtf8()
           + "\nsize=" + QByteArray::number(size) + "\nsha256=" + shaHex + "\n";
}

// A file this machine would run: the test program's own ELF header, then filler.
inline QByteArray fakeProgram(qint64 size, char filler = 'n')
{
    QFile self(QStringLiteral("/proc/self/exe"));
    self.open(QIODevice::ReadOnly);
    QByteArray bytes = self.read(64);
    bytes += QByteArray(size - bytes.size(), filler);
    return bytes;
}

// The site with a new build 161 for an installed program of build 160.
struct UpgradeSiteFixture {
    TestKeys keys;
    TestWebServer server;
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("MhDesktop"));
    QByteArray oldProgram = QByteArrayLiteral("#!/bin/sh\necho build 160\n");
    TUpgradeSite site;

    explicit UpgradeSiteFixture(TestWebServer::Mode mode = TestWebServer::Https) : server(mode)
    {
        writeFileBytes(program, oldProgram);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        site.base = server.base();
        site.publicKey = keys.publicKey;
        site.programPath = program;
        site.idleTimeoutMs = 2000;
        site.pageTimeoutMs = 3000;
        site.fileTimeoutMs = 10000;
        site.extraCaCertificates = {TestWebServer::certificate()};
    }
    QString skipReason() const { return server.skipReason(); }

    // The version page, the history and a signed offer of newProgram as build.
    void offer(int build, const QByteArray &newProgram)
    {
        server.replies["/download/TavuQeVerNo.asp"] = {200, "BuildNo:16" + QByteArray::number(build)};
        server.replies["/download/TavuQeVerHis.asp"] = {200, "[16.160]old<BR/>[16.161]new things<BR/>more"};
        server.replies["/download/MhDesktop.manifest"] = {
            200, keys.sign(manifestBody(build, newProgram.size(), sha256Hex(newProgram)))};
        server.replies["/download/MhDesktop"] = {200, newProgram};
    }
};

#define SKIP_WITHOUT_SERVER(fixture)                                                                             \
    do {                                                                                                         \
        if (!(fixture).skipReason().isEmpty())                                                                   \
            QSKIP(qPrintable((fixture).skipReason()));                                                           \
    } while (0)
