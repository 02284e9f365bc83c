/*
 * Keeps the program-wide printer choice and its papers, and builds the PagePrinter each job draws
 * on. All state sits in one PrinterState made on first use. It holds the PDF target read once from
 * the settings, the chosen name, the forms registered per printer, and the paper SelectPaperForm
 * last picked along with the printer it was picked for. MakeCurrentPrinter resolves the choice
 * into a PDF-drawing QPrinter aimed at the PDF target or at a temporary spool file, plus, for a
 * CUPS queue, a second QPrinter that supplies the queue's resolution and margins. finish() sends
 * the spool through CupsJob; discard() deletes it.
 */
#include "TavuPrint.h"

#include "AppInfo.h"
#include "CupsJob.h"
#include "IniFile.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuPrintTexts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

namespace {

struct PrinterState {
    bool settingsRead = false;
    QString pdfTarget;
    QString chosen;                                    // as asked; resolved on use
    QHash<QString, QHash<QString, QPageSize>> forms;   // printer -> form name -> paper
    QString paperPrinter;                              // the printer `paper` was chosen for
    QPageSize paper;
};

PrinterState &state()
{
    static PrinterState s;
    // The settings are read on the first call into any routine here, and SetPdfTarget also goes
    // through state(), so its value overrides the file's instead of being overwritten by it.
    if (!s.settingsRead) {
        s.settingsRead = true;
        const IniFile ini(JoinPath(ProgramDir::path(), QStringLiteral("MhQeSet.ini")));
        s.pdfTarget = ini.readString(QStringLiteral("PRINTER"), QStringLiteral("PdfFile")).trimmed();
    }
    return s;
}

bool isPdf()
{
    return !state().pdfTarget.isEmpty();
}

// Qt gives 0 x 0 for a limit the printer description does not state.
QSizeF sizeMm(const QPageSize &size, const QSizeF &unknown)
{
    const QSizeF mm = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF();
    return mm.width() > 0 && mm.height() > 0 ? mm : unknown;
}

// The paper the printer can take for the form, or an invalid size.
QPageSize takenPaper(const QString &printer, const QString &formName, int widthMm, int heightMm)
{
    if (widthMm <= 0 || heightMm <= 0)
        return {};
    const QPageSize form(QSizeF(widthMm, heightMm), QPageSize::Millimeter, formName, QPageSize::ExactMatch);
    if (isPdf())
        return form;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    // A listed size equal to the form is returned in place of the form, so the printer gets a
    // paper it names itself; a 210 × 297 mm form matches a listed A4, for example.
    for (const QPageSize &listed : info.supportedPageSizes())
        if (listed.isEquivalentTo(form))
            return listed;
    if (!info.supportsCustomPageSizes())
        return {};
    const QSizeF want = form.size(QPageSize::Millimeter);
    // An unstated minimum becomes 0 × 0 mm and an unstated maximum 1e9 × 1e9 mm, so neither limit
    // rejects the form.
    const QSizeF min = sizeMm(info.minimumPhysicalPageSize(), QSizeF(0, 0));
    const QSizeF max = sizeMm(info.maximumPhysicalPageSize(), QSizeF(1e9, 1e9));
    const bool fits = want.width() >= min.width() && want.height() >= min.height() && want.width() <= max.width()
                      && want.height() <= max.height();
    return fits ? form : QPageSize();
}

// "Paper number 1": the first size the printer lists.
QPageSize firstListedPaper(const QString &printer)
{
    if (isPdf())
        return QPageSize(QPageSize::A4);
    // value(0) gives an invalid QPageSize when the printer lists no size.
    return QPrinterInfo::printerInfo(printer).supportedPageSizes().value(0);
}

constexpr int kPageJobTimeoutMs = 30000;

}  // namespace

// ---- the printer of one job

PagePrinter::~PagePrinter()
{
    // The spool file outlives the QTemporaryFile that made it, so the PagePrinter removes whatever
    // finish() or discard() left behind.
    if (!m_spoolFile.isEmpty())
        QFile::remove(m_spoolFile);
}

bool PagePrinter::setPaper(const QPageSize &paper, QPageLayout::Orientation orientation)
{
    if (!m_queue) {
        if (!paper.isValid())
            return false;
        // The PDF target gets the paper with zero margins, so the whole sheet is the printable
        // area.
        return m_device->setPageLayout(QPageLayout(paper, orientation, QMarginsF(), QPageLayout::Millimeter));
    }
    // The queue knows the printable area of each paper, upright; Qt's default
    // margins are 10 mm, and the printable corner must be (0, 0).
    m_queue->setPageOrientation(QPageLayout::Portrait);
    // taken reports whether the queue accepted the size; the layout below is built from whatever
    // page size the queue ended up with.
    const bool taken = paper.isValid() && m_queue->setPageSize(paper);
    const QPageLayout queue = m_queue->pageLayout();
    QMarginsF min = queue.minimumMargins();
    // Qt does not turn them with the page. Landscape is the page turned a
    // quarter counter-clockwise: the paper's left edge is its top, the
    // paper's bottom its left.
    if (orientation == QPageLayout::Landscape)
        min = QMarginsF(min.bottom(), min.left(), min.top(), min.right());
    // Portrait minimum margins of left 3, top 5, right 4 and bottom 6 become left 6, top 3, right
    // 5 and bottom 4 in landscape. They are also passed as the layout's minimum, so the page
    // rectangle starts at the printable corner.
    m_device->setPageLayout(QPageLayout(queue.pageSize(), orientation, min, queue.units(), min));
    return taken;
}

void PagePrinter::finish()
{
    if (!m_queue)
        return;
    QFile spool(m_spoolFile);
    // The spool is removed before sending, so it is gone whether CupsJob succeeds or this throws.
    const QByteArray pdf = spool.open(QIODevice::ReadOnly) ? spool.readAll() : QByteArray();
    spool.close();
    QFile::remove(m_spoolFile);
    m_spoolFile.clear();
    // The options Qt itself gives a CUPS job.
    const QPageLayout layout = m_device->pageLayout();
    CupsJob::Options options{{"media", layout.pageSize().key().toUtf8()}, {"sides", "one-sided"}};
    if (layout.orientation() == QPageLayout::Landscape)
        options.append(qMakePair(QByteArray("landscape"), QByteArray("true")));
    const QString title = m_device->docName().isEmpty() ? AppInfo::title() : m_device->docName();
    const CupsJob::Outcome out = CupsJob::sendPdf(m_queueName, title, pdf, options, kPageJobTimeoutMs);
    if (out.status != CupsJob::Outcome::Sent)
        throw PrintError(TavuPrintTexts::queueFailed(m_queueName, out.error));
}

void PagePrinter::discard()
{
    if (!m_queue) {
        // A half-drawn PDF is no document.
        QFile::remove(m_device->outputFileName());
        return;
    }
    QFile::remove(m_spoolFile);
    m_spoolFile.clear();
}

std::unique_ptr<PagePrinter> MakeCurrentPrinter()
{
    const QString name = CurrentPrinterName();
    if (name.isEmpty())
        throw PrintError(TavuPrintTexts::noPrinter());
    std::unique_ptr<PagePrinter> printer(new PagePrinter);
    // Every job is drawn as a high-resolution PDF with margins honoured (full page off), whatever
    // printer it is for.
    printer->m_device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->m_device->setOutputFormat(QPrinter::PdfFormat);
    printer->m_device->setFullPage(false);
    if (isPdf()) {
        printer->m_device->setOutputFileName(state().pdfTarget);
    } else {
        printer->m_queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->m_queue->setPrinterName(name);
        // Qt quietly falls back to a PDF of no name when the queue has gone.
        if (printer->m_queue->outputFormat() != QPrinter::NativeFormat || printer->m_queue->printerName() != name)
            throw PrintError(TavuPrintTexts::noPrinter());
        // The drawing device takes the queue's resolution, so dot coordinates and DPI match the
        // real printer even though Qt only writes a PDF.
        printer->m_device->setResolution(printer->m_queue->resolution());
        QTemporaryFile spool(QDir::temp().filePath(QStringLiteral("mhprint-XXXXXX.pdf")));
        // The file is kept after the QTemporaryFile object goes; only its name is stored, and the
        // PagePrinter removes it.
        spool.setAutoRemove(false);
        if (!spool.open())
            throw PrintError(QStringLiteral("无法建立打印临时文件：%1").arg(spool.errorString()));
        printer->m_spoolFile = spool.fileName();
        printer->m_queueName = name;
        printer->m_device->setOutputFileName(printer->m_spoolFile);
    }
    const PrinterState &s = state();
    // The paper is the one SelectPaperForm picked, if it was picked for this same printer;
    // otherwise the queue's default page size, or A4 for the PDF target.
    const QPageSize paper = s.paperPrinter == name && s.paper.isValid()
                                ? s.paper
                                : (printer->m_queue ? printer->m_queue->pageLayout().pageSize() : QPageSize(QPageSize::A4));
    printer->setPaper(paper, QPageLayout::Portrait);
    return printer;
}

// ---- the printer choice and its paper

QStringList PrinterNames()
{
    if (isPdf())
        return {state().pdfTarget};
    return QPrinterInfo::availablePrinterNames();
}

QString CurrentPrinterName()
{
    const QStringList names = PrinterNames();
    if (names.isEmpty())
        return {};
    // An empty or uninstalled choice falls through to the default. With queues A and B, B the
    // default and "C" chosen, B is returned; with no default marked, A is returned.
    if (names.contains(state().chosen))
        return state().chosen;
    const QString def = isPdf() ? QString() : QPrinterInfo::defaultPrinterName();
    return names.contains(def) ? def : names.first();
}

void SetCurrentPrinter(const QString &name)
{
    state().chosen = name;
}

void SetCurrentPrinterIndex(int index)
{
    const QStringList names = PrinterNames();
    // An index outside the list stores an empty choice, so CurrentPrinterName falls back to the
    // default.
    state().chosen = index >= 0 && index < names.size() ? names.at(index) : QString();
}

void SetPdfTarget(const QString &file)
{
    state().pdfTarget = file;
}

QString PdfTarget()
{
    return state().pdfTarget;
}

bool RegisterPaperForm(const QString &formName, int widthMm, int heightMm)
{
    const QString printer = CurrentPrinterName();
    if (printer.isEmpty())
        throw PrintError(TavuPrintTexts::noPrinter());
    const QPageSize paper = takenPaper(printer, formName, widthMm, heightMm);
    // A form the printer cannot take must not be selected with its old size.
    if (paper.isValid())
        state().forms[printer].insert(formName, paper);
    else
        state().forms[printer].remove(formName);
    return paper.isValid();
}

bool SelectPaperForm(QWidget *owner, const QString &printerName, const QString &formName)
{
    Q_UNUSED(owner);   // no driver dialog here
    SetCurrentPrinter(printerName);
    const QString printer = CurrentPrinterName();
    if (printer.isEmpty())
        throw PrintError(TavuPrintTexts::cannotInit());
    // A form not registered for this printer gives an invalid size and so falls back to the
    // printer's first listed paper.
    QPageSize paper = state().forms.value(printer).value(formName);
    if (!paper.isValid())
        paper = firstListedPaper(printer);
    // Stored before MakeCurrentPrinter, which reads it, so the new printer starts on this paper.
    state().paperPrinter = printer;
    state().paper = paper;
    try {
        return MakeCurrentPrinter()->setPaper(paper, QPageLayout::Portrait);
    } catch (const PrintError &) {
        throw PrintError(TavuPrintTexts::cannotInit());
    }
}

int PrinterDpiX()
{
    // Each call builds a full current printer, with a spool file for a queue, and throws it away;
    // the DPI is the queue's resolution, or that of a HighResolution QPrinter for the PDF target.
    return MakeCurrentPrinter()->device().logicalDpiX();
}

int PrinterDpiY()
{
    return MakeCurrentPrinter()->device().logicalDpiY();
}

QPageSize CurrentPaper()
{
    const QString printer = CurrentPrinterName();
    // The selection is used only when it was made for the printer now current; otherwise a freshly
    // made printer reports its paper.
    if (!printer.isEmpty() && state().paperPrinter == printer && state().paper.isValid())
        return state().paper;
    return printer.isEmpty() ? QPageSize() : MakeCurrentPrinter()->device().pageLayout().pageSize();
}

QRect PrinterPrintableRect()
{
    // The page rectangle in device dots: with the margins setPaper sets, its top-left is the
    // printable corner's offset from the paper's corner.
    return MakeCurrentPrinter()->device().pageRect(QPrinter::DevicePixel).toRect();
}
