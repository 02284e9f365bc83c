/*
 * Lays a dataset out as a ruled table on pages. The constructor makes one column per field, and
 * print measures every row, shrinks the font until the table fits the page width, then draws the
 * rows page by page with a progress callback that can cancel. withProgressBox wraps that callback
 * in a modal progress box for the length of one job. preview shows the pages in a print preview
 * dialog whose print button reprints on the current printer with the paper chosen there.
 */
#include "AncQryPrint.h"

#include "ActionGuard.h"
#include "DataField.h"
#include "Dataset.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"

#include <QAction>
#include <QCoreApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Millimetres to device dots, rounded; 10 mm at 300 dpi gives 118.
int dots(double mm, int dpi)
{
    return int(std::lround(mm * dpi / 25.4));
}

constexpr int kMeasureStep = 256;   // rows measured between two progress reports
constexpr double kMarginMm = 10, kPadXMm = 1, kPadYMm = 0.6;

}  // namespace

// Columns follow field order, titled by the field name, with an empty footer; numeric fields align
// right.
TQryGridPrint::TQryGridPrint(const Dataset &ds) : m_ds(ds)
{
    for (int f = 0; f < ds.FieldCount(); ++f)
        columns.push_back({f, ds.Fields(f).fieldName(), QString(), ds.Fields(f).isNumeric()});
}

TQryGridPrint::Outcome TQryGridPrint::print(PageCanvas &canvas, const QPageSize &paper,
                                            QPageLayout::Orientation orientation)
{
    m_pages = 0;
    m_points = fontPoints;
    const int rows = m_ds.RecordCount();
    // Progress counts each row twice, once when measuring and once when drawing; at least 1 so an
    // empty result still has a total.
    const int steps = std::max(2 * rows, 1);
    const auto goOn = [this, steps](int done) { return !progress || progress(done, steps); };
    const size_t n = columns.size();

    PageJob job(canvas);
    // A job that cannot begin returns before anything is measured or drawn.
    if (!job.begin(paper, orientation))
        return Outcome::Refused;
    const int marginX = dots(kMarginMm, canvas.dpiX()), marginY = dots(kMarginMm, canvas.dpiY());
    const int padX = dots(kPadXMm, canvas.dpiX()), padY = dots(kPadYMm, canvas.dpiY());
    const int pageW = std::max(canvas.printableWidth() - 2 * marginX, 1);
    const int pageH = std::max(canvas.printableHeight() - 2 * marginY, 1);

    // Widths from the contents: the widest text of each column is kept, so
    // that a smaller font needs only those measured again.
    std::vector<QString> widest(n);
    std::vector<int> widths(n, 0);
    // Each column keeps its widest width and the text that gave it; an empty recorded text is
    // replaced by the next one, so a later font size re-measures real text.
    const auto consider = [&](size_t c, const QString &text) {
        const int w = canvas.textSize(text).width();
        if (w > widths[c] || widest[c].isEmpty()) {
            widths[c] = std::max(w, widths[c]);
            widest[c] = text;
        }
    };
    canvas.setFont(fontFamily, fontPoints, false);
    for (size_t c = 0; c < n; ++c) {
        consider(c, columns[c].title);
        if (footerRow)
            consider(c, columns[c].footer);
    }
    for (int pos = 0; pos < rows; ++pos) {
        const int row = m_ds.rowIdAt(pos);
        for (size_t c = 0; c < n; ++c)
            consider(c, m_ds.displayTextAt(row, columns[c].field));
        // Progress is reported every 256 rows, and a cancel there ends the job as Cancelled.
        if ((pos + 1) % kMeasureStep == 0 && !goOn(pos + 1))
            return Outcome::Cancelled;
    }
    const auto tableWidth = [&] {
        long long w = 0;
        for (int cw : widths)
            w += cw + 2 * padX;
        return w;
    };
    // Too wide: a smaller font, measured again on each column's widest text.
    while (tableWidth() > pageW && m_points > 1) {
        // The point size is scaled by the width ratio, for example 10 pt with page 1800 and table
        // 2400 gives floor(7.5) = 7; the clamp lowers it by at least one point each round and
        // never below 1, so the loop ends.
        const int guess = int(std::floor(m_points * double(pageW) / double(tableWidth())));
        m_points = std::clamp(guess, 1, m_points - 1);
        canvas.setFont(fontFamily, m_points, false);
        for (size_t c = 0; c < n; ++c)
            widths[c] = canvas.textSize(widest[c]).width();
    }
    // At 1 pt the table is still too wide: the padding stays and only the text widths shrink by k;
    // with page 1000, padding 200 and table 1400, k = 800/1200. k is clamped at 0 when the padding
    // alone exceeds the page.
    if (tableWidth() > pageW) {
        // Even the smallest font is too wide: the columns share the page.
        const double k = double(pageW - 2 * padX * int(n)) / double(tableWidth() - 2 * padX * int(n));
        for (int &cw : widths)
            cw = std::max(int(std::floor(cw * std::max(k, 0.0))), 0);
    }

    // Header lines use the requested size plus 3 and the footer line the requested size, not the
    // shrunk one; only the table rows use m_points.
    canvas.setFont(fontFamily, fontPoints + 3, false);
    const int headLineH = canvas.textSize(QStringLiteral("国")).height();
    canvas.setFont(fontFamily, fontPoints, false);
    const int footLineH = canvas.textSize(QStringLiteral("国")).height();
    canvas.setFont(fontFamily, m_points, false);
    const int rowH = canvas.textSize(QStringLiteral("国")).height() + 2 * padY;
    const int headBlock = headerLines.isEmpty() ? 0 : int(headerLines.size()) * headLineH + 4 * padY;
    const int footBlock = footerLine.isEmpty() ? 0 : footLineH + 4 * padY;
    // The room left after the header, the footer and the title row, in whole rows; with page
    // height 2600, header 200, footer 100 and row 50 that is 45 rows per page, and never fewer
    // than 1.
    const int perPage = std::max((pageH - headBlock - footBlock - rowH) / rowH, 1);
    const int lines = rows + (footerRow ? 1 : 0);
    // The footer row counts as a line: 100 rows plus the footer at 45 per page gives 3 pages.
    m_pages = std::max((lines + perPage - 1) / perPage, 1);

    std::vector<int> left(n + 1, marginX);
    for (size_t c = 0; c < n; ++c)
        left[c + 1] = left[c] + widths[c] + 2 * padX;
    // Empty cells are skipped; numeric columns are right-aligned only when alignNumbers is set, so
    // titles stay left; every row gets a rule under it.
    const auto drawRow = [&](int y, const std::function<QString(size_t)> &text, bool alignNumbers) {
        for (size_t c = 0; c < n; ++c) {
            const QString t = text(c);
            if (t.isEmpty())
                continue;
            const int x = alignNumbers && columns[c].right ? left[c + 1] - padX - canvas.textSize(t).width()
                                                          : left[c] + padX;
            canvas.drawText(x, y + padY, t);
        }
        canvas.drawLine(left[0], y + rowH, left[n], y + rowH);
    };

    int drawn = 0;
    for (int page = 1; page <= m_pages; ++page) {
        int y = marginY;
        if (!headerLines.isEmpty()) {
            canvas.setFont(fontFamily, fontPoints + 3, false);
            for (const QString &line : headerLines) {
                canvas.drawText(marginX, y, line);
                y += headLineH;
            }
            y += 4 * padY;
        }
        canvas.setFont(fontFamily, m_points, false);
        const int top = y;
        canvas.drawLine(left[0], y, left[n], y);
        drawRow(y, [&](size_t c) { return columns[c].title; }, false);
        y += rowH;
        // drawn carries over between pages, so each page resumes at the next undrawn row.
        const int upto = std::min(drawn + perPage, rows);
        for (; drawn < upto; ++drawn) {
            const int row = m_ds.rowIdAt(drawn);
            drawRow(y, [&](size_t c) { return m_ds.displayTextAt(row, columns[c].field); }, true);
            y += rowH;
        }
        if (footerRow && page == m_pages) {
            drawRow(y, [&](size_t c) { return columns[c].footer; }, true);
            y += rowH;
        }
        // Vertical rules run from the top of the title row to below the last row drawn on this
        // page.
        for (size_t c = 0; c <= n; ++c)
            canvas.drawLine(left[c], top, left[c], y);
        if (!footerLine.isEmpty()) {
            canvas.setFont(fontFamily, fontPoints, false);
            canvas.drawText(marginX, marginY + pageH - footLineH, footerLine);
        }
        if (!goOn(rows + drawn))
            return Outcome::Cancelled;
        // A page that cannot be started ends the job as Refused.
        if (page < m_pages && !canvas.newPage())
            return Outcome::Refused;
    }
    return job.end() ? Outcome::Printed : Outcome::Refused;
}

// Any progress callback already set still runs after the box's own check, and either can cancel.
TQryGridPrint::Outcome TQryGridPrint::withProgressBox(QWidget *owner, const std::function<Outcome()> &work)
{
    QProgressDialog box(QStringLiteral("正在排版，请稍候……"), QStringLiteral("取消"), 0, 1, owner);
    box.setWindowModality(Qt::WindowModal);
    // The box appears only after 300 ms; with auto close and auto reset off it stays up when the
    // value reaches its maximum between the two passes.
    box.setMinimumDuration(300);
    box.setAutoClose(false);
    box.setAutoReset(false);
    const std::function<bool(int, int)> own = progress;
    progress = [&](int done, int total) {
        box.setMaximum(total);
        box.setValue(done);   // a modal box takes the events meanwhile
        return !box.wasCanceled() && (!own || own(done, total));
    };
    // Restore puts the previous callback back however work returns, since the installed one refers
    // to the local box.
    struct Restore {
        std::function<bool(int, int)> &slot, old;
        ~Restore() { slot = old; }
    } restore{progress, own};
    return work();
}

TQryGridPrint::Outcome TQryGridPrint::paintOn(QPrinter &printer, QWidget *owner)
{
    PainterCanvas canvas(&printer);
    const QPageLayout layout = printer.pageLayout();
    return withProgressBox(owner, [&] { return print(canvas, layout.pageSize(), layout.orientation()); });
}

TQryGridPrint::Outcome TQryGridPrint::printToCurrentPrinter(QWidget *owner, const QPageSize &paper,
                                                            QPageLayout::Orientation orientation)
{
    PainterCanvas canvas(MakeCurrentPrinter());
    return withProgressBox(owner, [&] { return print(canvas, paper, orientation); });
}

void TQryGridPrint::preview(QWidget *owner)
{
    const std::unique_ptr<PagePrinter> printer = MakeCurrentPrinter();
    // The preview starts from the current paper in portrait; the user may change it in the dialog.
    printer->setPaper(CurrentPaper(), QPageLayout::Portrait);
    QPrintPreviewDialog dlg(&printer->device(), owner);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) {
        // On a cancel, the reject is queued so the dialog closes after its paint request returns.
        if (paintOn(*p, &dlg) == Outcome::Cancelled)
            QTimer::singleShot(0, &dlg, &QDialog::reject);
    });
    // The dialog's own print button would save a PDF; this one prints as the
    // program does everywhere, on the paper chosen in the preview.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction *a : dlg.findChildren<QAction *>()) {
        if (a->text() != printText)
            continue;
        // The dialog's own handling of that action is removed before the replacement is connected.
        QObject::disconnect(a, nullptr, &dlg, nullptr);
        QObject::connect(a, &QAction::triggered, &dlg, [&] {
            guardAction(&dlg, [&] {
                const QPageLayout layout = printer->device().pageLayout();
                // The dialog closes only after a print that finished; a cancel or a refusal leaves
                // the preview open.
                if (printToCurrentPrinter(&dlg, layout.pageSize(), layout.orientation()) == Outcome::Printed)
                    dlg.accept();
            });
        });
    }
    dlg.exec();
}
