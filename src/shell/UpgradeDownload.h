#pragma once
// The download of a new program file on asynchronous replies: the signed
// manifest first, then the program file streamed into "<program>.new" and
// checked against it, then put in the program's place. Emits done() once and
// then deletes itself; failure() tells why it failed (for the error log).
#include "UpgradeManifest.h"
#include "UpgradeInstall.h"
#include "UpgradeSite.h"

#include <QFile>
#include <QObject>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class TThDownload : public QObject {
    Q_OBJECT
public:
    // announcedBuild: the build the version page named.
    TThDownload(const TUpgradeSite &site, int announcedBuild, QObject *parent = nullptr);
    void start();
    // Ends the download as failed (the user's "取消"); done(false) follows.
    void cancel();
    QString failure() const { return m_failure; }

    QNetworkAccessManager *IdHttpD;

signals:
    void workBegin(qint64 workCountMax);  // the program file's expected bytes
    void work(qint64 workCount);          // bytes received so far
    void done(bool ok);

private:
    void manifestDone(QNetworkReply *reply);
    void programData();
    void programDone();
    void finish(bool ok, const QString &failure = {});

    TUpgradeSite m_site;
    int m_announced;
    UpgradeLock m_lock;
    TUpgManifest m_manifest;
    QNetworkReply *m_manifestReply = nullptr;
    QNetworkReply *m_program = nullptr;
    bool m_cancelled = false;
    QFile m_file;
    std::unique_ptr<Sha256> m_hash;
    qint64 m_received = 0;
    QString m_writeError;
    QString m_failure;
};
