#pragma once
// The version check: the site's version page names its newest build, and
// when that is newer than ours the change history gives the list to show.
#include "UpgradeSite.h"

#include <QObject>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The build a version page names: none when it holds no "BuildNo:"; else the
// third to fifth of the five characters after it as a decimal number, or
// ownBuild when they are not one.
std::optional<int> ParseVersionPage(const QByteArray &page, int ownBuild);

// "[16.161]": the marker that begins a build's entry in the change history.
QString BuildMarker(int build);

// The change list for builds ownBuild+1 .. remoteBuild: from the first place
// of the lowest such build's marker to the end of the history (at most
// 999,999 characters), "<BR/>" turned into line breaks. Empty when none of
// those markers occurs.
QString ChangeList(const QString &history, int ownBuild, int remoteBuild);

// One version check on asynchronous replies; emits done() once and then
// deletes itself.
class TThUpgCheck : public QObject {
    Q_OBJECT
public:
    enum Result { NewerBuild, CheckFailed, UpToDate };

    TThUpgCheck(const TUpgradeSite &site, QObject *parent = nullptr);
    void start();

    QString NewVerInfo;   // the change list, read in the hand-over
    int RemoteBuild = 0;  // the build the version page names

signals:
    void done(int result);

private:
    QNetworkReply *getPage(const QString &path, qint64 maxBytes);
    void versionPageDone(QNetworkReply *reply);
    void historyDone(QNetworkReply *reply);
    void finish(Result result);

    TUpgradeSite m_site;
    QNetworkAccessManager *m_net;
};
