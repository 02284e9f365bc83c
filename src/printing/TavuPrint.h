#pragma once
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QPrinter;
class QWidget;

// The printer routines below the page layouts: the current page printer, its
// paper and resolution, and raw output to receipt printers.

// A printer routine cannot go on. The message is for the user as it stands.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// ---- page printers --------------------------------------------------------
// One printer choice for the whole program. The page printers are the CUPS
// queues, or, when a PDF target is set, that file alone: it takes any paper.
// The PDF target is read once from [PRINTER] PdfFile of "MhQeSet.ini";
// SetPdfTarget overrides it ("" for the installed printers).

QStringList PrinterNames();
// The current printer: the one chosen when it is installed, else the default
// printer (the first one when none is marked default); "" when there is none.
QString CurrentPrinterName();
void SetCurrentPrinter(const QString &name);   // an unknown name means the default
void SetCurrentPrinterIndex(int index);        // into PrinterNames(); -1 the default
void SetPdfTarget(const QString &file);
QString PdfTarget();

// Remembers the paper form (width × height mm) for the current printer, for
// this run of the program only. True when the printer can take it: an equal
// size it lists, or a custom size within its limits. Throws PrintError
// "联接打印机失败!" when there is no printer.
bool RegisterPaperForm(const QString &formName, int widthMm, int heightMm);
// Makes the named printer current (the default when it is not installed) and
// chooses its paper: the form registered for it under that name, else the
// first size it lists. True when the printer took that paper. Throws
// PrintError "初始化打印机失败。" when there is no printer.
bool SelectPaperForm(QWidget *owner, const QString &printerName, const QString &formName);
// Dots per inch of the current printer. Throw PrintError "联接打印机失败!"
// when there is no printer.
int PrinterDpiX();
int PrinterDpiY();

// The paper jobs on the current printer use (the one SelectPaperForm chose).
QPageSize CurrentPaper();
// The printable area of the current paper (portrait) in dots: its offset from
// the paper's corner and its size. A job's (0, 0) is its top-left corner.
QRect PrinterPrintableRect();

// The current printer, ready for one job. Qt draws the job into a PDF: the
// PDF target itself, or a spool file that goes to the CUPS queue only when
// the job is finished, so an aborted job prints nothing.
class PagePrinter {
public:
    ~PagePrinter();
    PagePrinter(const PagePrinter &) = delete;
    PagePrinter &operator=(const PagePrinter &) = delete;

    QPrinter &device() { return *m_device; }
    // The paper and orientation with the printer's minimum margins. True when
    // the printer takes that paper.
    bool setPaper(const QPageSize &paper, QPageLayout::Orientation orientation);
    // After the painter has ended: hands the job to the queue. Throws
    // PrintError when the spooler does not take it.
    void finish();
    // Throws the job away.
    void discard();

private:
    friend std::unique_ptr<PagePrinter> MakeCurrentPrinter();
    PagePrinter() = default;

    std::unique_ptr<QPrinter> m_device;   // draws the PDF
    std::unique_ptr<QPrinter> m_queue;    // the CUPS queue's own metrics; none for the PDF target
    QString m_queueName;
    QString m_spoolFile;
};

// The current printer with the current paper. Throws PrintError
// "联接打印机失败!" when there is no printer.
std::unique_ptr<PagePrinter> MakeCurrentPrinter();

// ---- receipt printers -----------------------------------------------------
// Ports "LPT1".."LPT3" are device files, named in [RAWPORTS] of "MhQeSet.ini"
// (LPT1=/dev/usb/lp0; /dev/lp0..2 when absent); a port text holding "USB"
// means a raw job on a CUPS queue. [RAWPORTS] Timeout: seconds a printer may
// take no data before the write fails (10).

// The bytes of a control-code text: each "(n)" with one to three characters
// inside gives byte n mod 256, except 255; everything else is ignored.
QByteArray DecodeCtrlCodes(const QString &text);

// Sends the ticket file's bytes (already in the printer's code page) with the
// printer's reset, the drawer command and, per copy, the blank lines before,
// the lines, the blank lines after and the cut command. True when sent; false
// when the port is unknown or the queue cannot be used (a warning says why).
// Throws PrintError naming the path when the file cannot be read or the
// device cannot be written.
bool PrintTicketFile(const QString &drawerCmd, const QString &cutCmd, const QString &fileName, const QString &port,
                     const QString &printerName, int linesBefore, int linesAfter, int copies);
// Sends one command (the cash drawer). True when sent, as above.
bool SendPrinterCmd(const QString &cmd, const QString &port, const QString &printerName);
