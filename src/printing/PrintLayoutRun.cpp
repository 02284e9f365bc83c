/*
 * Lays a bill layout out on a page canvas and prints it in two passes over the same walk. Prepare
 * reads the canvas resolution and printable height, converts the layout's band, row and column
 * sizes to dots, and fixes the row order. The first pass of walk only counts pages, so value items
 * such as the total page count know it before the second pass draws. The band and table steps draw
 * at a given y and share the run's current row, page and size titles. The free functions at the
 * end pick the printer and paper from the layout's page row, load a bill's layout file and turn a
 * PrintError into an information box.
 */
#include "PrintLayoutRun.h"

#include "ActionDispatch.h"
#include "Dataset.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutRecord.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"
#include "ZhCollation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Texts in a cell sit this many dots off its edges.
constexpr int kCellPad = 3;

bool isKind(const LayoutRow &row, QStringView kind)
{
    return row.LyClass.compare(kind, Qt::CaseInsensitive) == 0;
}

// The field of a totals row: only these show their footer.
bool isFooterField(const QString &field)
{
    return field == u"qty" || field == u"actMoney" || field == u"setMoney";
}

}  // namespace

// ---- the rows' defaults

int PrintRows::sizeQty(int, int) const
{
    return 0;
}

QString PrintRows::series(int) const
{
    return {};
}

QStringList PrintRows::sizeTitles(const QString &) const
{
    return {};
}

QStringList SeriesSizeTitles(const Dataset &tdSize, const QString &series, int sizes)
{
    const QString key = QStringLiteral("sizeType");
    const bool known = !series.isEmpty() && !tdSize.Lookup(key, series, key).isNull();
    QStringList out;
    for (int i = 1; i <= sizes; ++i) {
        const QString field = SizeColumnName(i);
        if (known && tdSize.FindField(field))
            out << tdSize.Lookup(key, series, field).toString();
        else
            out << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    return out;
}

// ---- the run

TPrintLayoutRun::TPrintLayoutRun(const Layout &layout, PrintRows *rows, PrintValues &values, PageCanvas &canvas)
    : m_layout(layout), m_rows(rows), m_values(values), m_canvas(canvas)
{
}

int TPrintLayoutRun::dotsX(int mm) const
{
    // Rounds to the nearest dot; for example, 10 mm at 300 dpi is 10 × 300 / 25.4 = 118.1, which
    // gives 118.
    return int(std::lround(mm * double(m_dpiX) / 25.4));
}

int TPrintLayoutRun::dotsY(int mm) const
{
    return int(std::lround(mm * double(m_dpiY) / 25.4));
}

void TPrintLayoutRun::Prepare()
{
    m_dpiX = m_canvas.dpiX();
    m_dpiY = m_canvas.dpiY();
    const auto height = [this](int id) {
        const LayoutRow *r = m_layout.row(id);
        return r ? r->height : 0;
    };
    m_headerH = dotsY(height(HeaderRowId));
    m_footerH = dotsY(height(FooterRowId));
    m_beforeH = dotsY(height(BeforeRowId));
    m_afterH = dotsY(height(AfterRowId));
    const LayoutRow *grid = m_layout.row(GridRowId);
    // A layout without a grid row gets zero row height, table left and font size.
    m_rowH = dotsY(grid ? grid->height : 0);
    m_left0 = dotsX(grid ? grid->left : 0);
    m_fontName = grid ? grid->fontName : QString();
    m_fontSize = grid ? grid->fontSize : 0;
    // Rules are drawn unless the grid row asks for the grid overlay; a layout with no grid row
    // keeps them.
    m_rules = !grid || grid->printerType != LayoutText::GridOverlay;
    m_pageH = m_canvas.printableHeight();

    m_cols.clear();
    for (const LayoutRow &r : m_layout.columns())
        m_cols.push_back({r.width, r.printText, ColumnAlignment(r.printText) == Qt::AlignLeft});

    const int n = m_rows ? m_rows->count() : 0;
    m_order.resize(size_t(n));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_multi = false;
    // Sorting happens only when the rows have size columns and ask for series order; otherwise the
    // order stays 0..n-1.
    if (n > 0 && m_rows->sizeCount() > 0 && m_rows->bySeries()) {
        // By series, then goods code, in the book's pinyin order; equal rows keep body order.
        struct Key {
            std::vector<uint8_t> series, cargo;
            QString seriesText, cargoText;
        };
        std::vector<Key> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Key &k = keys[size_t(i)];
            k.seriesText = m_rows->series(i);
            k.cargoText = m_rows->fieldText(i, QStringLiteral("cargo"));
            ZhCollation::appendSortKey(k.seriesText, k.series);
            ZhCollation::appendSortKey(k.cargoText, k.cargo);
        }
        // Sort keys are compared first, and only equal keys fall back to the collation's tie break
        // on the texts themselves.
        const auto compare = [](const std::vector<uint8_t> &a, const QString &at, const std::vector<uint8_t> &b,
                                const QString &bt) {
            if (a != b)
                return a < b ? -1 : 1;
            return ZhCollation::tieBreak(at, bt);
        };
        // stable_sort keeps body order among rows with the same series and goods code.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const Key &ka = keys[size_t(a)];
            const Key &kb = keys[size_t(b)];
            const int bySeries = compare(ka.series, ka.seriesText, kb.series, kb.seriesText);
            if (bySeries != 0)
                return bySeries < 0;
            return compare(ka.cargo, ka.cargoText, kb.cargo, kb.cargoText) < 0;
        });
        const QString first = keys[size_t(m_order.front())].seriesText;
        // The run is multi-series when any row's series text differs from the first printed row's
        // series.
        m_multi = std::any_of(keys.begin(), keys.end(), [&](const Key &k) { return k.seriesText != first; });
    }
    m_row = m_order.empty() ? 0 : m_order.front();
    m_page = 1;
    m_pages = 1;
    m_pageStart = true;
    // Size titles start out as those of the first printed row's series.
    FSizeTitle = m_rows && m_rows->sizeCount() > 0 && n > 0 ? m_rows->sizeTitles(m_rows->series(m_row)) : QStringList();
}

int TPrintLayoutRun::CountPages()
{
    return walk(false);
}

void TPrintLayoutRun::PrintPages()
{
    // The counting pass runs first so that m_pages holds the job's page count before any band asks
    // for "[总页数]".
    m_pages = walk(false);
    walk(true);
}

int TPrintLayoutRun::Print(const QPageSize &paper, QPageLayout::Orientation orientation,
                           const PrintPagesStep &drawPages)
{
    // The job begins before Prepare because Prepare reads the resolution and printable height of
    // the begun canvas.
    PageJob job(m_canvas);
    if (!job.begin(paper, orientation))
        throw PrintError(QStringLiteral("打印机无法开始打印。"));
    Prepare();
    if (drawPages)
        m_pages = drawPages(*this, m_canvas);
    else
        PrintPages();
    if (!job.end())
        throw PrintError(QStringLiteral("打印机未能完成打印。"));
    return m_pages;
}

// One walk over the rows: counting when not drawing (the page count it
// returns), drawing the same pages otherwise, so both agree.
int TPrintLayoutRun::walk(bool drawing)
{
    const int n = int(m_order.size());
    int page = 1;
    int y = 0;
    bool pageStart = true;
    const bool sizes = m_rows && m_rows->sizeCount() > 0;
    // When the rows have a single series, current is read once and never changes, so seriesChanges
    // stays false.
    QString current = n > 0 && sizes ? m_rows->series(m_order.front()) : QString();
    if (drawing) {
        m_page = 1;
        if (sizes && n > 0)
            FSizeTitle = m_rows->sizeTitles(current);
    }
    for (int i = 0; i < n; ++i) {
        m_row = m_order[size_t(i)];
        const bool last = i == n - 1;
        const QString series = m_multi ? m_rows->series(m_row) : current;
        const bool seriesChanges = m_multi && series != current;
        // The size names of the row about to print, before a page start's titles show them.
        if (drawing && seriesChanges)
            FSizeTitle = m_rows->sizeTitles(series);
        m_pageStart = pageStart;
        if (pageStart) {
            if (drawing)
                PrintHeaderBand();
            y += m_headerH;
            // The band before the table only follows the header on the first page, ahead of the
            // first row.
            if (i == 0) {
                if (drawing)
                    PrintBeforeBand(y);
                y += m_beforeH;
            }
            if (drawing)
                PrintColumnTitles(y);
            y += m_rowH;
        }
        if (seriesChanges) {
            current = series;
            // A size-title row is printed only if the title, one data row and the footer still fit
            // below it; otherwise the new series starts untitled.
            if (m_pageH - y >= 2 * m_rowH + m_footerH) {
                if (drawing)
                    PrintColumnTitles(y);
                y += m_rowH;
            }
        }
        if (drawing)
            PrintDataRow(y);
        y += m_rowH;
        pageStart = false;
        m_pageStart = false;
        // A page breaks when the next row plus the footer no longer fits. For example, with a page
        // of 3000, rows of 60 and a footer of 200, a row ending at 2750 leaves 250 < 260, so the
        // page breaks.
        if (!last && m_pageH - y < m_rowH + m_footerH) {
            if (drawing) {
                PrintRowLine(y);
                PrintFooterBand();
            }
            ++page;
            // m_page is set before newPage so its error message and the next header carry the new
            // page number.
            if (drawing) {
                m_page = page;
                newPage();
            }
            pageStart = true;
            y = 0;
        } else if (last && m_pageH - y < m_rowH + m_footerH + m_afterH) {
            // The band after the table goes to the next page, and with it the
            // totals row when that does not fit either.
            const bool totalsFit = m_pageH - y >= m_rowH + m_footerH;
            if (drawing) {
                if (totalsFit)
                    PrintTotalRow(y);
                else
                    PrintRowLine(y);
                PrintFooterBand();
                m_page = page + 1;
                newPage();
                PrintHeaderBand();
                int top = m_headerH;
                if (!totalsFit) {
                    PrintTotalRow(top);
                    top += m_rowH;
                }
                PrintAfterBand(top);
                PrintFooterBand();
            }
            // The counting pass counts this extra page too, so both passes end on the same number.
            ++page;
        } else if (last && drawing) {
            PrintTotalRow(y);
            PrintAfterBand(y + m_rowH);
            PrintFooterBand();
        }
    }
    return page;
}

void TPrintLayoutRun::newPage()
{
    if (!m_canvas.newPage())
        throw PrintError(QStringLiteral("打印机出错，第%1页未能打印，打印已中止。").arg(m_page));
}

// ---- band steps

void TPrintLayoutRun::band(QStringView name, int top)
{
    // Only label and value elements print; labels show their own text, values ask GetPrintValue
    // with the current page and page count.
    for (const LayoutRow &r : m_layout.elements(name)) {
        const bool label = isKind(r, LayoutText::LabelText);
        if (!label && !isKind(r, LayoutText::ValueText))
            continue;   // a logo's place prints nothing
        const QString text = label ? r.printText : m_values.GetPrintValue(r.printText, m_page, m_pages);
        if (text.isEmpty())
            continue;
        m_canvas.setFont(r.fontName, r.fontSize, false);
        m_canvas.drawText(dotsX(r.left), top + dotsY(r.top), text);
    }
}

void TPrintLayoutRun::PrintHeaderBand()
{
    band(LayoutBandNames[HeaderRowId - 1], 0);
}

void TPrintLayoutRun::PrintBeforeBand(int y)
{
    band(LayoutBandNames[BeforeRowId - 1], y);
}

void TPrintLayoutRun::PrintAfterBand(int y)
{
    band(LayoutBandNames[AfterRowId - 1], y);
}

void TPrintLayoutRun::PrintFooterBand()
{
    // The footer band is placed from the bottom of the printable height, whatever y the table
    // reached.
    band(LayoutBandNames[FooterRowId - 1], m_pageH - m_footerH);
}

// ---- table steps

void TPrintLayoutRun::tableFont()
{
    m_canvas.setFont(m_fontName, m_fontSize, false);
}

bool TPrintLayoutRun::isSizeColumn(const TPrintCol &col) const
{
    // A size detail in a book without size columns is a column without field.
    return col.Field == SizeDetailItem && m_rows && m_rows->sizeCount() > 0;
}

void TPrintLayoutRun::rule(int x1, int y1, int x2, int y2)
{
    if (m_rules)
        m_canvas.drawLine(x1, y1, x2, y2);
}

void TPrintLayoutRun::PrintColumnTitles(int y)
{
    tableFont();
    rule(m_left0, y, m_left0, y + m_rowH);
    int x = m_left0;
    for (const TPrintCol &col : m_cols) {
        const int w = dotsX(col.Width);
        if (isSizeColumn(col)) {
            // Size names use a bold font two points smaller, and the table font is restored
            // afterwards.
            m_canvas.setFont(m_fontName, m_fontSize - 2, true);
            const int n = m_rows->sizeCount();
            // The last sub-column takes the remainder of the width; for example, 100 dots over 3
            // sizes gives 33, 33 and 34.
            const int sub = w / n;
            for (int k = 0; k < n; ++k) {
                const int sx = x + k * sub;
                const int sw = k == n - 1 ? w - k * sub : sub;
                const QString title = FSizeTitle.value(k);
                if (!title.isEmpty()) {
                    const QSize ts = m_canvas.textSize(title);
                    m_canvas.drawText(sx + (sw - ts.width()) / 2, y + (m_rowH - ts.height()) / 2, title);
                }
                if (k < n - 1)
                    rule(sx + sw, y, sx + sw, y + m_rowH);
            }
            tableFont();
        } else if (m_pageStart && col.Field.size() > 2) {
            const QString title = col.Field.mid(1, col.Field.size() - 2);
            const QSize ts = m_canvas.textSize(title);
            m_canvas.drawText(x + (w - ts.width()) / 2, y + (m_rowH - ts.height()) / 2, title);
        }
        rule(x, y, x + w, y);
        rule(x + w, y, x + w, y + m_rowH);
        x += w;
    }
}

void TPrintLayoutRun::PrintDataRow(int y)
{
    tableFont();
    // Each cell draws its top and right rules, so this one left rule closes the row.
    rule(m_left0, y, m_left0, y + m_rowH);
    // Texts stand on the row's bottom.
    const auto drawRight = [&](int right, const QString &text) {
        const QSize ts = m_canvas.textSize(text);
        m_canvas.drawText(right - ts.width() - kCellPad, y + m_rowH - ts.height() - kCellPad, text);
    };
    int x = m_left0;
    for (const TPrintCol &col : m_cols) {
        const int w = dotsX(col.Width);
        if (isSizeColumn(col)) {
            const int n = m_rows->sizeCount();
            const int sub = w / n;
            for (int k = 0; k < n; ++k) {
                const int sx = x + k * sub;
                const int sw = k == n - 1 ? w - k * sub : sub;
                const int qty = m_rows->sizeQty(m_row, k + 1);
                // Zero quantities leave the size cell blank.
                if (qty != 0)
                    drawRight(sx + sw, QString::number(qty));
                if (k < n - 1)
                    rule(sx + sw, y, sx + sw, y + m_rowH);
            }
        } else if (m_rows && col.Field != SizeDetailItem) {
            const QString field = m_rows->GetPrintColField(col.Field);
            const QString text = field.isEmpty() ? QString() : m_rows->fieldText(m_row, field);
            if (!text.isEmpty()) {
                if (col.Leftt) {
                    const QSize ts = m_canvas.textSize(text);
                    m_canvas.drawText(x + kCellPad, y + m_rowH - ts.height() - kCellPad, text);
                } else {
                    drawRight(x + w, text);
                }
            }
        }
        rule(x, y, x + w, y);
        rule(x + w, y, x + w, y + m_rowH);
        x += w;
    }
}

void TPrintLayoutRun::PrintRowLine(int y)
{
    int width = 0;
    for (const TPrintCol &col : m_cols)
        width += dotsX(col.Width);
    // PrintRowLine closes the table with a bottom rule across every column when the table breaks
    // without a totals row.
    rule(m_left0, y, m_left0 + width, y);
}

void TPrintLayoutRun::PrintTotalRow(int y)
{
    tableFont();
    rule(m_left0, y, m_left0, y + m_rowH);
    // Totals print in Arial at the table's size; only qty, actMoney and setMoney cells get text,
    // right-aligned at the bottom.
    m_canvas.setFont(QStringLiteral("Arial"), m_fontSize, false);
    int x = m_left0;
    for (const TPrintCol &col : m_cols) {
        const int w = dotsX(col.Width);
        const QString field =
            m_rows && col.Field != SizeDetailItem ? m_rows->GetPrintColField(col.Field) : QString();
        const QString text = isFooterField(field) ? m_values.footerText(field) : QString();
        if (!text.isEmpty()) {
            const QSize ts = m_canvas.textSize(text);
            m_canvas.drawText(x + w - ts.width() - kCellPad, y + m_rowH - ts.height() - kCellPad, text);
        }
        rule(x, y, x + w, y);
        rule(x + w, y, x + w, y + m_rowH);
        // Unlike data rows, the totals row also draws its bottom rule.
        rule(x, y + m_rowH, x + w, y + m_rowH);
        x += w;
    }
    tableFont();
}

// ---- on the current printer

std::unique_ptr<PageCanvas> CurrentPrinterCanvas()
{
    return std::make_unique<PainterCanvas>(MakeCurrentPrinter());
}

int PrintLayoutOnPrinter(const Layout &layout, PrintRows *rows, PrintValues &values, QWidget *owner,
                         const PrintCanvasMaker &makeCanvas, const PrintPagesStep &drawPages)
{
    const LayoutRow *page = layout.row(PageRowId);
    const QString printer = page ? page->printText : QString();
    const QString form = BillPaperForm.toString();
    SetCurrentPrinter(printer);
    // Without a page row, the paper form is registered with a zero width and height.
    RegisterPaperForm(form, page ? page->width : 0, page ? page->height : 0);
    SelectPaperForm(owner, printer, form);
    const QPageLayout::Orientation orientation =
        page && page->Parent == LayoutText::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The canvas is made only after the printer and its paper form are set up.
    const std::unique_ptr<PageCanvas> canvas = makeCanvas();
    TPrintLayoutRun run(layout, rows, values, *canvas);
    return run.Print(CurrentPaper(), orientation, drawPages);
}

// ---- a bill's print

bool LoadBillLayout(Dataset &tdPrint, const QString &billCode, Layout &layout, QWidget *owner,
                    const std::function<void()> &openDesigner)
{
    const QString path = LayoutFilePath(billCode);
    // A missing file is reported with its native path and the designer is offered; it is not
    // treated as an error.
    if (!QFileInfo(path).isFile()) {
        ShowInfoBox(QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。").arg(QDir::toNativeSeparators(path)),
                    owner);
        if (openDesigner)
            openDesigner();
        return false;
    }
    LoadLayoutFile(tdPrint, path);
    // The filter is cleared before reading so that every row of the file goes into the layout.
    tdPrint.setFiltered(false);
    layout = LayoutOfRecord(tdPrint);
    return true;
}

bool PrintBillLayout(Dataset &tdPrint, const QString &billCode, PrintRows &rows, PrintValues &values, QWidget *owner,
                     const std::function<void()> &openDesigner, const PrintCanvasMaker &makeCanvas)
{
    // Empty rows are refused before any layout file is looked up.
    if (rows.count() == 0) {
        ShowInfoBox(QStringLiteral("没有可打印的数据！"), owner);
        return false;
    }
    Layout layout;
    if (!LoadBillLayout(tdPrint, billCode, layout, owner, openDesigner))
        return false;
    PrintLayoutOnPrinter(layout, &rows, values, owner, makeCanvas);
    return true;
}

void RunPrintAction(const std::function<void()> &action, QWidget *owner)
{
    RunAction(
        [&] {
            // PrintError is caught inside the action, so RunAction only sees other exceptions.
            try {
                action();
            } catch (const PrintError &e) {
                ShowInfoBox(e.message(), owner);
            }
        },
        owner);
}
