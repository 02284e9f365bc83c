/*
 * Runs the version check as a chain of two GETs on one QNetworkAccessManager. start() asks for the
 * version page, and versionPageDone parses it with ParseVersionPage. Only when the named build is
 * above ownBuild does it ask for the history page, whose handler builds NewVerInfo with
 * ChangeList. Every path ends in finish(), which emits done() with a Result and schedules the
 * object's deletion, so NewVerInfo and RemoteBuild must be read in the slot connected to done().
 */
#include "UpgradeCheck.h"

#include "GbkCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Size caps passed to the site's limits for each page; kChangeListChars caps the returned change
// list.
constexpr qint64 kVersionPageBytes = 64 * 1024;
constexpr qint64 kHistoryPageBytes = 4 * 1024 * 1024;
constexpr qsizetype kChangeListChars = 999999;

// Sent exactly so, runs of three blanks included: the site's pages expect it.
constexpr char kUserAgent[] = "   Mozilla/4.0   (compatible;   MSIE   6.0;)";

bool allDigits(QStringView text)
{
    // Empty text is not digits, so a page that ends right after the key falls back to ownBuild.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace

std::optional<int> ParseVersionPage(const QByteArray &page, int ownBuild)
{
    // Characters, not bytes: the page is UTF-8 text.
    const QString text = QString::fromUtf8(page);
    static const QString key = QStringLiteral("BuildNo:");
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    // Takes the five characters after the key and keeps the third to fifth. For "BuildNo:ab161"
    // they are "ab161" and "161", giving 161; a non-digit among them, or fewer than three, gives
    // ownBuild instead.
    const QStringView digits = QStringView(text).mid(at + key.size(), 5).mid(2, 3);
    return allDigits(digits) ? digits.toInt() : ownBuild;
}

QString BuildMarker(int build)
{
    // %.3d pads to at least three digits: 7 gives "[16.007]", 161 gives "[16.161]", 1234 gives
    // "[16.1234]".
    return QString::asprintf("[16.%.3d]", build);
}

QString ChangeList(const QString &history, int ownBuild, int remoteBuild)
{
    // One pass over the history for every marker, keeping the lowest wanted
    // build at its first place: the same as searching each build's marker from
    // ownBuild+1 upward, without one search of the whole page per build.
    static const QString head = QStringLiteral("[16.");
    int best = -1;
    qsizetype bestAt = -1;
    // The next search starts one past the current hit, so every "[16." occurrence is visited.
    for (qsizetype i = history.indexOf(head); i >= 0; i = history.indexOf(head, i + 1)) {
        qsizetype end = i + head.size();
        // Only ASCII digits are collected, because QChar::isDigit also accepts digits of other
        // scripts.
        while (end < history.size() && history.at(end).isDigit() && history.at(end).unicode() < 128)
            ++end;
        // Runs not closed by ']' are skipped, and so are runs over nine digits, which keeps toInt
        // within int.
        if (end >= history.size() || history.at(end) != u']' || end - (i + head.size()) > 9)
            continue;
        const int build = QStringView(history).mid(i + head.size(), end - i - head.size()).toInt();
        // Only builds in ownBuild+1..remoteBuild count, and only one below the best so far; an
        // equal build is skipped, so the lowest build's first place wins. With own 158, remote 161
        // and markers 161, 160, 159 in that order, best moves 161, 160, 159 and the list starts at
        // the 159 marker.
        if (build <= ownBuild || build > remoteBuild || (best >= 0 && build >= best))
            continue;
        // The same test rejects "[16.07]", since build 7's marker is "[16.007]".
        if (history.mid(i, end + 1 - i) != BuildMarker(build))
            continue;  // "[16.0161]" is not the marker of 161
        best = build;
        bestAt = i;
    }
    if (best < 0)
        return {};
    return history.mid(bestAt, kChangeListChars).replace(QStringLiteral("<BR/>"), QStringLiteral("\n"));
}

TThUpgCheck::TThUpgCheck(const TUpgradeSite &site, QObject *parent)
    : QObject(parent), m_site(site), m_net(new QNetworkAccessManager(this))
{
}

void TThUpgCheck::start()
{
    NewVerInfo.clear();
    // Any scheme but https fails the check without sending a request.
    if (m_site.base.scheme() != u"https") {
        // Never ask the site in the clear; deferred so that done() follows start().
        QMetaObject::invokeMethod(this, [this] { finish(CheckFailed); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply *reply = getPage(QStringLiteral("/download/TavuQeVerNo.asp"), kVersionPageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { versionPageDone(reply); });
}

QNetworkReply *TThUpgCheck::getPage(const QString &path, qint64 maxBytes)
{
    const HttpLimits limits = m_site.limits(maxBytes, m_site.pageTimeoutMs);
    QNetworkRequest req = HttpRequest(m_site.url(path), limits);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    return HttpGet(*m_net, req, limits);
}

void TThUpgCheck::versionPageDone(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!HttpReplyOk(reply, true))
        return finish(CheckFailed);
    const std::optional<int> remote = ParseVersionPage(reply->readAll(), m_site.ownBuild);
    // A page without the key yields ownBuild here, as non-digits do, so either case reports
    // UpToDate rather than CheckFailed.
    RemoteBuild = remote.value_or(m_site.ownBuild);
    if (RemoteBuild <= m_site.ownBuild)
        return finish(UpToDate);
    QNetworkReply *history = getPage(QStringLiteral("/download/TavuQeVerHis.asp"), kHistoryPageBytes);
    connect(history, &QNetworkReply::finished, this, [this, history] { historyDone(history); });
}

void TThUpgCheck::historyDone(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!HttpReplyOk(reply, true))
        return finish(CheckFailed);
    const QByteArray bytes = reply->readAll();
    // History bytes that Gbk::isValidUtf8 rejects fail the whole check, even though a newer build
    // was found.
    if (!Gbk::isValidUtf8(bytes))
        return finish(CheckFailed);
    NewVerInfo = ChangeList(QString::fromUtf8(bytes), m_site.ownBuild, RemoteBuild);
    // NewerBuild is reported even when ChangeList finds no marker and NewVerInfo is empty.
    finish(NewerBuild);
}

void TThUpgCheck::finish(Result result)
{
    // done() is emitted before deleteLater, so receivers can still read the public fields;
    // deletion happens after control returns to the event loop.
    emit done(result);
    deleteLater();
}
