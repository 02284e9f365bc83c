/*
 * Downloads and installs a new program in one chain of callbacks. start() checks the scheme, takes
 * the UpgradeLock on the program and removes old leftovers before asking for the manifest.
 * manifestDone verifies the manifest, creates the ".new" file and starts the program GET.
 * programData streams the body to that file and into a SHA-256, and programDone checks size, hash
 * and executable format before calling InstallNewProgram. Every outcome goes through finish(),
 * which releases the lock, emits done() and deletes the object.
 */
#include "UpgradeDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

TThDownload::TThDownload(const TUpgradeSite &site, int announcedBuild, QObject *parent)
    : QObject(parent), IdHttpD(new QNetworkAccessManager(this)), m_site(site), m_announced(announcedBuild)
{
}

void TThDownload::start()
{
    // Failures before any request are handed over after start() returns, as
    // every other result is.
    auto failLater = [this](const QString &why) {
        QMetaObject::invokeMethod(this, [this, why] { finish(false, why); }, Qt::QueuedConnection);
    };
    if (m_site.base.scheme() != u"https")
        return failLater(QStringLiteral("the site is not https"));
    // The lock stays in m_lock until finish(); a second download for the same program fails here.
    m_lock = UpgradeLock::tryAcquire(m_site.programPath);
    if (!m_lock.isHeld())
        return failLater(QStringLiteral("another program is upgrading"));
    // Leftovers must go first: the ".new" file is later opened with NewOnly, which fails when it
    // exists.
    if (!RemoveUpgradeLeftovers(m_site.programPath))
        return failLater(QStringLiteral("cannot delete the files of the last upgrade"));

    const HttpLimits limits = m_site.limits(MaxManifestBytes, m_site.pageTimeoutMs);
    QNetworkReply *reply = HttpGet(*IdHttpD, HttpRequest(m_site.url(QStringLiteral("/download/MhDesktop.manifest")), limits),
                                   limits);
    // Kept so that cancel() can abort it; manifestDone clears it.
    m_manifestReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { manifestDone(reply); });
}

void TThDownload::cancel()
{
    // The flag makes the handlers report the cancel rather than the abort's network error; a reply
    // that is null or has finished is not touched.
    m_cancelled = true;
    // The reply's finished() then ends the download as failed.
    for (QNetworkReply *r : {m_manifestReply, m_program})
        if (r && r->isRunning())
            r->abort();
}

namespace {

// The user's cancel is reported before a slow-rate timeout, and a timeout before the network error
// text.
QString replyFailure(const QString &what, const QNetworkReply *reply, bool cancelled)
{
    if (cancelled)
        return what + QStringLiteral(": cancelled by the user");
    if (HttpReplyTooSlow(reply))
        return what + QStringLiteral(": slower than the floor rate");
    return what + QStringLiteral(": ") + reply->errorString();
}

}  // namespace

void TThDownload::manifestDone(QNetworkReply *reply)
{
    reply->deleteLater();
    m_manifestReply = nullptr;
    // A cancel is reported as such even when the manifest reply had completed.
    if (m_cancelled || !HttpReplyOk(reply, true))
        return finish(false, replyFailure(QStringLiteral("manifest"), reply, m_cancelled));
    QString why;
    // The manifest must pass the signature check with the site's public key, then
    // ManifestFitsUpgrade against ownBuild and the announced build; either failure brings its
    // reason in why.
    const std::optional<TUpgManifest> m = ReadSignedManifest(reply->readAll(), m_site.publicKey, &why);
    if (!m)
        return finish(false, why);
    if (!ManifestFitsUpgrade(*m, m_site.ownBuild, m_announced, &why))
        return finish(false, why);
    m_manifest = *m;

    m_file.setFileName(NewProgramFile(m_site.programPath));
    // NewOnly refuses an existing file, so a ".new" made after start() stops the download instead
    // of being overwritten.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return finish(false, QStringLiteral("cannot create the new program file: ") + m_file.errorString());
    m_hash = std::make_unique<Sha256>();
    // The manifest's size is both the progress maximum and the byte cap in the program reply's
    // limits.
    emit workBegin(m_manifest.size);
    const HttpLimits limits = m_site.limits(m_manifest.size, m_site.fileTimeoutMs);
    m_program = HttpGet(*IdHttpD, HttpRequest(m_site.url(QStringLiteral("/download/MhDesktop")), limits), limits);
    // readyRead handles each arrival; finished runs programDone, which drains what is left.
    connect(m_program, &QNetworkReply::readyRead, this, &TThDownload::programData);
    connect(m_program, &QNetworkReply::finished, this, &TThDownload::programDone);
}

void TThDownload::programData()
{
    // Streamed to disk and hashed on the way; never more than the manifest's size.
    while (m_program->bytesAvailable() > 0) {
        // Reads 256 KiB at a time and checks the total before writing, so at most the manifest's
        // size reaches the file: with a size of 1,000 bytes, a chunk that takes the total to 1,200
        // is not written.
        const QByteArray chunk = m_program->read(256 * 1024);
        m_received += chunk.size();
        if (m_received > m_manifest.size) {
            m_writeError = QStringLiteral("the program file is longer than the manifest says");
            // The abort leads to finished(), and programDone then reports m_writeError ahead of
            // the reply's error.
            m_program->abort();
            return;
        }
        if (m_file.write(chunk) != chunk.size()) {
            m_writeError = QStringLiteral("cannot write the new program file: ") + m_file.errorString();
            m_program->abort();
            return;
        }
        m_hash->add(chunk.constData(), chunk.size());
    }
    // work() is emitted once per drained arrival, not once per chunk.
    emit work(m_received);
}

void TThDownload::programDone()
{
    // deleteLater only schedules deletion, so m_program stays usable for the rest of this call.
    m_program->deleteLater();
    if (m_writeError.isEmpty() && m_program->error() == QNetworkReply::NoError)
        programData();
    // flush's result is taken before close, and reported only after the write and network errors.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!m_writeError.isEmpty())
        return finish(false, m_writeError);
    // A cancel that aborted the reply ends here and is reported as cancelled.
    if (m_cancelled || !HttpReplyOk(m_program, true))
        return finish(false, replyFailure(QStringLiteral("program file"), m_program, m_cancelled));
    if (!flushed)
        return finish(false, QStringLiteral("cannot write the new program file"));
    // A refused ".new" file stays until the next download deletes it.
    if (m_received != m_manifest.size)
        return finish(false, QStringLiteral("the program file has %1 bytes, the manifest says %2")
                                 .arg(m_received)
                                 .arg(m_manifest.size));
    // Compared only once the size matches, so the hash covers exactly the manifest's bytes.
    if (m_hash->result() != m_manifest.sha256)
        return finish(false, QStringLiteral("the program file's SHA-256 differs from the manifest's"));
    if (!IsNativeExecutable(m_file.fileName()))
        return finish(false, QStringLiteral("the program file is not an executable of this machine"));
    QString why;
    // On failure the ".new" file is deleted by the leftover cleanup at the next start().
    if (!InstallNewProgram(m_site.programPath, &why))
        return finish(false, why);
    finish(true);
}

void TThDownload::finish(bool ok, const QString &failure)
{
    // failure() is set before done() is emitted, and the lock is already released when receivers
    // run.
    m_failure = failure;
    m_lock.release();
    emit done(ok);
    deleteLater();
}
