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
    // Fewer than floorBytes in any floorWindowMs ends the request (a trickle
    // that keeps the idle time-out away); 0 for no floor.
    qint64 floorBytes = 0;
    int floorWindowMs = 60000;
    // Trusted besides the system's certificate authorities (a test's own server).
    QList<QSslCertificate> extraCaCertificates;
};

// A request for url with the client settings above; callers add their headers.
QNetworkRequest HttpRequest(const QUrl &url, const HttpLimits &limits);

// Starts the GET and aborts it when it outgrows limits (an announced length
// above the cap as soon as the headers arrive), runs out of time or falls
// below the floor rate.
QNetworkReply *HttpGet(QNetworkAccessManager &net, const QNetworkRequest &request, const HttpLimits &limits);

// Whether the reply was ended for being slower than the floor rate.
bool HttpReplyTooSlow(const QNetworkReply *reply);

// A finished reply that carries the page: no error, within the size cap,
// status 2xx, an http or https address at the end of any redirects (https
// only when requireHttps).
bool HttpReplyOk(const QNetworkReply *reply, bool requireHttps = false);
