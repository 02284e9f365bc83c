#include "HttpGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <memory>

QNetworkRequest HttpRequest(const QUrl &url, const HttpLimits &limits)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(limits.idleTimeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(10);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!limits.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(limits.extraCaCertificates);
        req.setSslConfiguration(ssl);
    }
    return req;
}

namespace {
const char kOverLimit[] = "mhOverLimit";
const char kTooSlow[] = "mhTooSlow";
}  // namespace

QNetworkReply *HttpGet(QNetworkAccessManager &net, const QNetworkRequest &request, const HttpLimits &limits)
{
    QNetworkReply *reply = net.get(request);
    const qint64 cap = limits.maxBytes;
    // The announced length and the bytes so far are both held to the cap, so
    // a server cannot fill memory or disk beyond it. A small reply may be
    // complete before any progress is told, hence the same test at the end.
    auto overLimit = [reply, cap](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            reply->setProperty(kOverLimit, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, overLimit);
    // The headers alone may announce too much: refused before any body byte.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, overLimit] {
        overLimit(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, overLimit] {
        overLimit(reply->bytesAvailable(), reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    if (limits.totalTimeoutMs > 0)
        QTimer::singleShot(limits.totalTimeoutMs, reply, [reply] {
            if (reply->isRunning())
                reply->abort();
        });
    if (limits.floorBytes > 0 && limits.floorWindowMs > 0) {
        // Bytes received in the current window, counted by the progress reports.
        auto window = std::make_shared<std::pair<qint64, qint64>>(0, 0);  // received at the window's start, now
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [window](qint64 received, qint64) { window->second = received; });
        auto *floor = new QTimer(reply);
        floor->setInterval(limits.floorWindowMs);
        QObject::connect(floor, &QTimer::timeout, reply, [reply, window, need = limits.floorBytes] {
            if (reply->isRunning() && window->second - window->first < need) {
                reply->setProperty(kTooSlow, true);
                reply->abort();
            }
            window->first = window->second;
        });
        floor->start();
    }
    return reply;
}

bool HttpReplyTooSlow(const QNetworkReply *reply) { return reply->property(kTooSlow).toBool(); }

bool HttpReplyOk(const QNetworkReply *reply, bool requireHttps)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString scheme = reply->url().scheme().toLower();
    const bool schemeOk = scheme == u"https" || (!requireHttps && scheme == u"http");
    return reply->error() == QNetworkReply::NoError && !reply->property(kOverLimit).toBool() && schemeOk
           && status >= 200 && status < 300;
}
