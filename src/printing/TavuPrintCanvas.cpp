/*
 * Provides two drawing surfaces behind the PageCanvas interface and a guard for one job.
 * PainterCanvas draws with a QPainter, either on any paint device or on a PagePrinter it owns.
 * With a PagePrinter, ending the painter hands the job to finish() and aborting makes it
 * discard(). RecordingCanvas draws nothing: it appends one text line per call to its log and
 * derives its metrics from fixed resolutions and the paper given to begin(). PageJob wraps begin()
 * and end() so that a job begun but never ended is aborted when the PageJob goes.
 */
#include "TavuPrintCanvas.h"

#include "GbkCodec.h"
#include "TavuPrint.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPen>
#include <QPrinter>

#include <cmath>

// ---- PainterCanvas

PainterCanvas::PainterCanvas(QPaintDevice *device) : m_device(device) {}

// m_printer is declared before m_device, so it is already moved in when m_device takes the address
// of its QPrinter; the canvas keeps the PagePrinter alive while it draws on it.
PainterCanvas::PainterCanvas(std::unique_ptr<PagePrinter> printer)
    : m_printer(std::move(printer)), m_device(&m_printer->device())
{
}

PainterCanvas::~PainterCanvas()
{
    // A painter still active means end() was never reached, so the job is discarded rather than
    // printed.
    if (m_painter.isActive())
        abort();
}

bool PainterCanvas::begin(const QPageSize &paper, QPageLayout::Orientation orientation)
{
    // The paper is set before the painter begins on the device; whether the printer took it does
    // not stop the job.
    if (m_printer)
        m_printer->setPaper(paper, orientation);
    if (!m_painter.begin(m_device))
        return false;
    // One device dot, as the printer's default pen draws.
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.setFont(m_font);
    return true;
}

int PainterCanvas::dpiX() const
{
    return m_device->logicalDpiX();
}

int PainterCanvas::dpiY() const
{
    return m_device->logicalDpiY();
}

int PainterCanvas::printableHeight() const
{
    return m_device->height();
}

int PainterCanvas::printableWidth() const
{
    return m_device->width();
}

void PainterCanvas::setFont(const QString &family, int points, bool italic)
{
    m_font = QFont(family);
    m_font.setPointSize(points > 0 ? points : 1);
    m_font.setItalic(italic);
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

QSize PainterCanvas::textSize(const QString &text) const
{
    // Measured against the device, so widths come out in that device's dots at its resolution.
    const QFontMetrics fm(m_font, m_device);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void PainterCanvas::drawText(int x, int y, const QString &text)
{
    // QPainter places a text by its baseline.
    const QFontMetrics fm(m_font, m_device);
    m_painter.drawText(x, y + fm.ascent(), text);
}

void PainterCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    m_painter.drawLine(x1, y1, x2, y2);
}

bool PainterCanvas::newPage()
{
    if (m_printer)
        return m_printer->device().newPage();
    auto *paged = dynamic_cast<QPagedPaintDevice *>(m_device);
    // A plain paint device such as an image has no pages, so this gives false.
    return paged && paged->newPage();
}

bool PainterCanvas::end()
{
    // finish() runs only after the painter has ended, so the spooled PDF is complete before it is
    // sent.
    if (!m_painter.end())
        return false;
    if (m_printer)
        m_printer->finish();
    return true;
}

void PainterCanvas::abort()
{
    // Qt cannot take back a job it has handed to CUPS, and a PDF is written
    // when the painter ends: so the job is finished into its file and the
    // file thrown away before it goes anywhere.
    if (m_painter.isActive())
        m_painter.end();
    if (m_printer)
        m_printer->discard();
}

// ---- RecordingCanvas

namespace {

QString orientationText(QPageLayout::Orientation o)
{
    return o == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
}

QString point(int x, int y)
{
    return QStringLiteral("%1,%2").arg(x).arg(y);
}

}  // namespace

bool RecordingCanvas::begin(const QPageSize &paper, QPageLayout::Orientation orientation)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    const double heightMm = orientation == QPageLayout::Landscape ? mm.width() : mm.height();
    const double widthMm = orientation == QPageLayout::Landscape ? mm.height() : mm.width();
    // For A4 landscape, 297 mm across gives 297 × 300 / 25.4 ≈ 3507.9, so 3508 dots wide, and 210
    // mm down gives 210 × 600 / 25.4 ≈ 4960.6, so 4961 dots high; the log line still states the
    // paper's own width × height.
    m_paperHeight = int(std::lround(heightMm * DpiY / 25.4));
    m_paperWidth = int(std::lround(widthMm * DpiX / 25.4));
    log << QStringLiteral("begin %1 %2x%3mm %4")
               .arg(paper.name())
               .arg(mm.width())
               .arg(mm.height())
               .arg(orientationText(orientation));
    return true;
}

int RecordingCanvas::printableHeight() const
{
    return m_fixedHeight > 0 ? m_fixedHeight : m_paperHeight;
}

int RecordingCanvas::printableWidth() const
{
    return m_fixedWidth > 0 ? m_fixedWidth : m_paperWidth;
}

void RecordingCanvas::setFont(const QString &family, int points, bool italic)
{
    m_points = points;
    log << QStringLiteral("font %1 %2%3").arg(family).arg(points).arg(italic ? QStringLiteral(" italic") : QString());
}

QSize RecordingCanvas::textSize(const QString &text) const
{
    const int bytes = Gbk::byteLength(text);
    // An em is points / 72 inch. For "收银条" (6 GBK bytes) at 9 points the width is 6 × 9 × 300 /
    // 144 = 112.5, rounded to 113, and the height is 9 × 600 / 72 = 75.
    return QSize(int(std::lround(bytes * m_points * DpiX / 144.0)), int(std::lround(m_points * DpiY / 72.0)));
}

void RecordingCanvas::drawText(int x, int y, const QString &text)
{
    log << QStringLiteral("text %1 %2").arg(point(x, y), text);
}

void RecordingCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    log << QStringLiteral("line %1 %2").arg(point(x1, y1), point(x2, y2));
}

bool RecordingCanvas::newPage()
{
    log << QStringLiteral("newPage");
    // With failingNewPage 2 the calls return true, false, true, and so on; with 0 nothing fails,
    // because the counter starts at 1.
    return ++m_newPages != failingNewPage;
}

bool RecordingCanvas::end()
{
    log << QStringLiteral("end");
    return true;
}

void RecordingCanvas::abort()
{
    log << QStringLiteral("abort");
}

// ---- PageJob

PageJob::~PageJob()
{
    if (m_active)
        m_canvas.abort();
}

bool PageJob::begin(const QPageSize &paper, QPageLayout::Orientation orientation)
{
    m_active = m_canvas.begin(paper, orientation);
    return m_active;
}

bool PageJob::end()
{
    // Cleared before the canvas ends, so an end() that fails or throws is not followed by an
    // abort() from the destructor.
    m_active = false;
    return m_canvas.end();
}
