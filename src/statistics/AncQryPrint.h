#pragma once
// TQryGridPrint: a dataset printed as a ruled table on a page canvas, for the
// statistics' print preview and the reconciliation list. Column widths come
// from the contents; the titles repeat on every page, with the header lines
// above (three points larger) and one footer line at the foot; a table wider
// than the page is set in a smaller font until it fits, never cut. The
// layout reports its progress and may be cancelled.
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Dataset;
class PageCanvas;
class QPrinter;
class QWidget;

struct TQryPrintColumn {
    int field = -1;      // in the dataset
    QString title;
    QString footer;      // its text in the footer row
    bool right = false;  // numbers stand right
};

class TQryGridPrint {
public:
    // Every field of ds in order, titled by its name; no footer row.
    explicit TQryGridPrint(const Dataset &ds);

    std::vector<TQryPrintColumn> columns;
    bool footerRow = false;
    QStringList headerLines;
    QString footerLine;
    QString fontFamily = QStringLiteral("宋体");
    int fontPoints = 10;
    // Told done of total steps (a step per row measured, then per row drawn):
    // every few hundred rows while measuring and after every page; false cancels.
    std::function<bool(int done, int total)> progress;

    enum class Outcome { Printed, Cancelled, Refused };
    // One job on the canvas. A cancelled job, or one the canvas refuses
    // (begin, a new page, the end), is thrown away.
    Outcome print(PageCanvas &canvas, const QPageSize &paper, QPageLayout::Orientation orientation);

    // Of the last print: the pages and the body's font size after fitting.
    int pages() const { return m_pages; }
    int bodyPoints() const { return m_points; }

    // The preview on the current printer (QPrintPreviewDialog); its print
    // button prints to the current printer on the paper chosen there. A
    // progress box shows the layout and can cancel it. Throws PrintError when
    // there is no printer.
    void preview(QWidget *owner);
    // Prints to the current printer with the progress box; Printed when the
    // printer took the job. Throws PrintError.
    Outcome printToCurrentPrinter(QWidget *owner, const QPageSize &paper, QPageLayout::Orientation orientation);

private:
    Outcome paintOn(QPrinter &printer, QWidget *owner);
    Outcome withProgressBox(QWidget *owner, const std::function<Outcome()> &work);

    const Dataset &m_ds;
    int m_pages = 0;
    int m_points = 0;
};
