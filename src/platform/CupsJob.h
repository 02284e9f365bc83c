#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Jobs on CUPS queues: raw bytes for receipt printers (they reach the printer
// as they are) and PDF documents for page printers.
namespace CupsJob {

struct Outcome {
    enum Status {
        Sent,       // the spooler has the whole job (a raw job: and has passed it to the printer)
        NoPrinter,  // no such queue, the spooler cannot be reached, or the queue takes no job
        Failed      // the job broke off while sending, or a raw job was not printed in time; it was cancelled
    };
    Status status = NoPrinter;
    int error = 0;     // the spooler's status (cupsLastError) when not sent
    QString printer;   // the queue used
};

using Options = QList<QPair<QByteArray, QByteArray>>;

// One raw job named title: on the only queue when exactly one exists,
// whatever printerName says, else on the queue named printerName. Sent once
// the queue has printed it; a job still queued after timeoutMs (the printer
// off) is cancelled and Failed with IPP_STATUS_ERROR_DEVICE.
Outcome sendRaw(const QString &printerName, const QString &title, const QByteArray &bytes, int timeoutMs);

// One PDF job named title on the queue (a "queue/instance" name goes to the
// queue) with the given job options ("media", "landscape" ...).
Outcome sendPdf(const QString &queue, const QString &title, const QByteArray &pdf, const Options &options,
                int timeoutMs);

}  // namespace CupsJob
