#include "CupsJob.h"

#include <cups/cups.h>

#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>

namespace {

// The spooler's last status, or the given one when the spooler answered
// without an error of its own (it has no such queue, say).
int lastError(ipp_status_t fallback)
{
    const ipp_status_t e = cupsLastError();
    return int(e < IPP_STATUS_REDIRECTION_OTHER_SITE ? fallback : e);
}

// Our own connection, so that an unreachable server costs at most the time-out.
class Connection {
public:
    explicit Connection(int timeoutMs)
        : m_http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr))
    {
        if (m_http)
            httpSetTimeout(m_http, timeoutMs / 1000.0, nullptr, nullptr);
    }
    ~Connection()
    {
        if (m_http)
            httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    http_t *get() const { return m_http; }

private:
    http_t *m_http;
};

class Destinations {
public:
    explicit Destinations(http_t *http) : m_count(cupsGetDests2(http, &m_dests)) {}
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations &) = delete;
    Destinations &operator=(const Destinations &) = delete;

    const cups_dest_t *onlyOrNamed(const QString &name) const
    {
        if (m_count == 1)
            return m_dests;
        if (name.isEmpty())
            return nullptr;
        return cupsGetDest(name.toUtf8().constData(), nullptr, m_count, m_dests);
    }

private:
    cups_dest_t *m_dests = nullptr;
    int m_count;
};

// The job's state as the spooler tells it; 0 when it does not answer.
int jobState(http_t *http, int job)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t *response = cupsDoRequest(http, request, "/");
    ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
}

// A receipt printer's job is done when the queue has passed it on: a spooler
// that still holds it (the printer switched off, out of paper) has printed
// nothing, and a job left there would come out later beside a reprint.
bool waitUntilPrinted(http_t *http, const QByteArray &queue, int job, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int state = jobState(http, job);
        if (state == IPP_JSTATE_COMPLETED)
            return true;
        if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
            return false;
        if (clock.elapsed() >= timeoutMs) {
            cupsCancelJob2(http, queue.constData(), job, 0);
            return false;
        }
        QThread::msleep(50);
    }
}

void send(CupsJob::Outcome &out, http_t *http, const QByteArray &queue, const QString &title, const char *format,
          const QByteArray &document, const CupsJob::Options &options, int waitMs = -1)
{
    using CupsJob::Outcome;
    out.printer = QString::fromUtf8(queue);
    cups_option_t *opts = nullptr;
    int count = 0;
    for (const auto &o : options)
        count = cupsAddOption(o.first.constData(), o.second.constData(), count, &opts);
    const QByteArray name = title.toUtf8();
    const int job = cupsCreateJob(http, queue.constData(), name.constData(), count, opts);
    cupsFreeOptions(count, opts);
    if (job <= 0) {
        out.error = lastError(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
        return;
    }
    const bool sent = cupsStartDocument(http, queue.constData(), job, name.constData(), format, 1) == HTTP_STATUS_CONTINUE
                      && cupsWriteRequestData(http, document.constData(), size_t(document.size())) == HTTP_STATUS_CONTINUE
                      && cupsFinishDocument(http, queue.constData()) == IPP_STATUS_OK;
    if (!sent) {
        out.status = Outcome::Failed;
        out.error = lastError(IPP_STATUS_ERROR_INTERNAL);
        // Half a document must not come out later: the job goes.
        cupsCancelJob2(http, queue.constData(), job, 0);
        return;
    }
    if (waitMs >= 0 && !waitUntilPrinted(http, queue, job, waitMs)) {
        out.status = Outcome::Failed;
        out.error = IPP_STATUS_ERROR_DEVICE;
        return;
    }
    out.status = Outcome::Sent;
}

}  // namespace

namespace CupsJob {

Outcome sendRaw(const QString &printerName, const QString &title, const QByteArray &bytes, int timeoutMs)
{
    Outcome out;
    Connection http(timeoutMs);
    if (!http.get()) {
        out.error = lastError(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
        return out;
    }
    const Destinations dests(http.get());
    const cups_dest_t *dest = dests.onlyOrNamed(printerName);
    if (!dest) {
        out.error = lastError(IPP_STATUS_ERROR_NOT_FOUND);
        return out;
    }
    send(out, http.get(), QByteArray(dest->name), title, CUPS_FORMAT_RAW, bytes, {}, timeoutMs);
    return out;
}

Outcome sendPdf(const QString &queue, const QString &title, const QByteArray &pdf, const Options &options,
                int timeoutMs)
{
    Outcome out;
    Connection http(timeoutMs);
    if (!http.get()) {
        out.error = lastError(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
        return out;
    }
    send(out, http.get(), queue.section(u'/', 0, 0).toUtf8(), title, CUPS_FORMAT_PDF, pdf, options);
    return out;
}

}  // namespace CupsJob
