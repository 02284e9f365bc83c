#pragma once
// GET requests to the maker's site with the program's client settings: no
// cookies, redirects followed but never from https to http, a time-out while
// no byte arrives, an optional bound on the whole request and a size cap.
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

struct HttpLimits {
    qint64 maxBytes = 4 * 1024 * 1024;  // a larger reply is aborted
    int idleTimeoutMs = 15000;          // no byte for this long ends the request
    int totalTimeoutMs = 0;             // the whole request; 0 for no bound
    // Trusted besides the system's certificate authorities (a test's own server).
    QList<QSslCertificate> extraCaCertificates;
};

// A request for url with the client settings above; callers add their headers.
QNetworkRequest HttpRequest(const QUrl &url, const HttpLimits &limits);

// Starts the GET and aborts it when it outgrows limits or runs out of time.
QNetworkReply *HttpGet(QNetworkAccessManager &net, const QNetworkRequest &request, const HttpLimits &limits);

// A finished reply that carries the page: no error, within the size cap,
// status 2xx, an http or https address at the end of any redirects (https
// only when requireHttps).
bool HttpReplyOk(const QNetworkReply *reply, bool requireHttps = false);
