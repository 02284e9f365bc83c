#pragma once
// The print run of a bill layout: page header on every page, the band before
// the table on the first page, one table row per printed row (size
// sub-columns and size-title rows in garment books), the totals row, the band
// after the table at the end and the page footer on every page. The goods
// bills, the money bills and the wide receipt ticket print through it: each
// fills the row and value interfaces below and takes the steps it needs.
#include "PrintLayout.h"
#include "PrintLayoutItems.h"

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Dataset;
class PageCanvas;
class QWidget;
class TPrintLayoutRun;

// Draws the pages of a job on a prepared run in place of the table's two
// passes (the money bills' single page); its page count is the result.
using PrintPagesStep = std::function<int(TPrintLayoutRun &run, PageCanvas &canvas)>;

// One printed table column.
struct TPrintCol {
    int Width = 0;     // mm
    QString Field;     // the column item, brackets included ("[数量]")
    bool Leftt = true;
};

// The rows of the table, in the order their window holds them.
class PrintRows {
public:
    virtual ~PrintRows() = default;
    virtual int count() const = 0;
    // The field a column item (brackets included) shows; empty when it names
    // none. The size detail never comes here: the run prints it apart.
    virtual QString GetPrintColField(const QString &item) const = 0;
    // The row's text of a field GetPrintColField gave.
    virtual QString fieldText(int row, const QString &field) const = 0;

    // Size columns (garment books): their number, 0 when the rows have none.
    virtual int sizeCount() const { return 0; }
    // Quantity of size 1..sizeCount() of the row.
    virtual int sizeQty(int row, int size) const;
    virtual QString series(int row) const;
    // The size names of a series (FSizeTitle), one per size column.
    virtual QStringList sizeTitles(const QString &series) const;
    // True when the book has two or more size series: the rows print sorted by
    // series and goods code, with a size-title row where the series changes.
    virtual bool bySeries() const { return false; }
};

// What the bands and the totals row print.
class PrintValues {
public:
    virtual ~PrintValues() = default;
    // The footer text of the body under a field ("qty", "actMoney", "setMoney").
    virtual QString footerText(const QString &field) const = 0;
    // The value of a value item (brackets included) on a page of a job.
    virtual QString GetPrintValue(const QString &item, int page, int pages) const = 0;
};

// The size names of a series: the texts of its row of the size-series lookup
// (`tdSize`, fields "SZ01" ...), else "S01", "S02" ... for `sizes` columns.
QStringList SeriesSizeTitles(const Dataset &tdSize, const QString &series, int sizes);

// One run over a layout on a canvas. Every step draws only; the walk of
// `Print` calls them. A step run alone uses the working values that
// `Prepare` set (and the page number and row that the walk left).
class TPrintLayoutRun {
public:
    TPrintLayoutRun(const Layout &layout, PrintRows *rows, PrintValues &values, PageCanvas &canvas);

    // The working values: resolution, band heights, table font, rules, the
    // columns and the row order. Call after the canvas has begun (its
    // resolution and printable height are the job's).
    void Prepare();

    // Pass 1: the pages the walk will draw.
    int CountPages();
    // Both passes on the begun canvas: counts, then draws every page, calling
    // newPage between them. Throws PrintError when the canvas refuses a page.
    void PrintPages();

    // Begins a job on the canvas with the paper, prepares, prints both passes
    // and ends it; a job that fails on the way is aborted (PageJob). The
    // pages printed. Throws PrintError when the printer will not start,
    // refuses a page or the job.
    // `drawPages`, when given, draws the pages in place of PrintPages.
    int Print(const QPageSize &paper, QPageLayout::Orientation orientation, const PrintPagesStep &drawPages = {});

    // The named steps.
    void PrintHeaderBand();
    void PrintBeforeBand(int y);
    void PrintColumnTitles(int y);
    void PrintDataRow(int y);
    void PrintRowLine(int y);
    void PrintTotalRow(int y);
    void PrintAfterBand(int y);
    void PrintFooterBand();

    // Millimetres to dots, rounded to the nearest dot, per axis.
    int dotsX(int mm) const;
    int dotsY(int mm) const;

    // Working values, in dots where they are lengths.
    int headerHeight() const { return m_headerH; }
    int footerHeight() const { return m_footerH; }
    int beforeHeight() const { return m_beforeH; }
    int afterHeight() const { return m_afterH; }
    int rowHeight() const { return m_rowH; }
    int tableLeft() const { return m_left0; }
    int pageHeight() const { return m_pageH; }
    bool rules() const { return m_rules; }
    const std::vector<TPrintCol> &columns() const { return m_cols; }
    const QStringList &sizeTitle() const { return FSizeTitle; }

    // The row the steps print (an index into the rows), the page and the count.
    void setRow(int row) { m_row = row; }
    void setPage(int page, int pages) { m_page = page; m_pages = pages; }
    // Column titles at a page start carry every column's title; below a series
    // change only the size names.
    void setPageStart(bool on) { m_pageStart = on; }
    void setSizeTitle(const QStringList &titles) { FSizeTitle = titles; }

    // The rows in print order: by series and goods code when the rows ask for
    // it, else as they are.
    const std::vector<int> &rowOrder() const { return m_order; }
    bool multiSeries() const { return m_multi; }

private:
    int walk(bool drawing);
    void band(QStringView name, int top);
    void tableFont();
    bool isSizeColumn(const TPrintCol &col) const;
    void rule(int x1, int y1, int x2, int y2);
    void newPage();

    const Layout &m_layout;
    PrintRows *m_rows;
    PrintValues &m_values;
    PageCanvas &m_canvas;

    int m_dpiX = 0, m_dpiY = 0;
    int m_headerH = 0, m_footerH = 0, m_beforeH = 0, m_afterH = 0, m_rowH = 0, m_left0 = 0, m_pageH = 0;
    QString m_fontName;
    int m_fontSize = 0;
    bool m_rules = true;
    std::vector<TPrintCol> m_cols;
    std::vector<int> m_order;
    bool m_multi = false;
    QStringList FSizeTitle;

    int m_row = 0;
    int m_page = 1;
    int m_pages = 1;
    bool m_pageStart = true;
};

// Makes the canvas of one job on the current printer (PainterCanvas over
// MakeCurrentPrinter); tests hand in their own.
using PrintCanvasMaker = std::function<std::unique_ptr<PageCanvas>()>;
std::unique_ptr<PageCanvas> CurrentPrinterCanvas();

// The form name the bill layouts register their paper under.
inline constexpr QStringView BillPaperForm = u"沐禾Tavu单据用纸";

// From the layout's page row: the printer named there becomes current (the
// default when none has that name), the paper form of the page's size is
// registered and selected on it (their results ignored), and the layout
// prints in the page's orientation on the canvas `makeCanvas` gives (by
// `drawPages` when given). Throws
// PrintError ("联接打印机失败!" without a printer) before any job begins.
// The pages printed.
int PrintLayoutOnPrinter(const Layout &layout, PrintRows *rows, PrintValues &values, QWidget *owner,
                         const PrintCanvasMaker &makeCanvas = CurrentPrinterCanvas,
                         const PrintPagesStep &drawPages = {});

// The layout file of a bill code (LayoutFilePath) loaded into `tdPrint`
// (unfiltered) and taken into `layout`. Without the file: the information
// "未找到打印样式文件%s，无法打印。请先设计样式。" with its full path, then
// `openDesigner` when given, and false. Throws DbError for a refused file.
bool LoadBillLayout(Dataset &tdPrint, const QString &billCode, Layout &layout, QWidget *owner,
                    const std::function<void()> &openDesigner);

// A bill's print from its layout file: "没有可打印的数据！" without rows, the
// layout (LoadBillLayout), then PrintLayoutOnPrinter. False when it refused.
bool PrintBillLayout(Dataset &tdPrint, const QString &billCode, PrintRows &rows, PrintValues &values, QWidget *owner,
                     const std::function<void()> &openDesigner,
                     const PrintCanvasMaker &makeCanvas = CurrentPrinterCanvas);

// The print action around a run: a PrintError ends it with its message in an
// information box (the printer said no: nothing for the error log); anything
// else as RunAction.
void RunPrintAction(const std::function<void()> &action, QWidget *owner);
