#pragma once
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class PagePrinter;
class QPaintDevice;
class QPrinter;

// What a print run draws on: integer dots from the top-left corner of the
// printable area, texts placed by their top-left corner.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    // Starts the job on this paper; false when the printer will not start.
    virtual bool begin(const QPageSize &paper, QPageLayout::Orientation orientation) = 0;
    virtual int dpiX() const = 0;
    virtual int dpiY() const = 0;
    virtual int printableHeight() const = 0;
    virtual int printableWidth() const = 0;
    virtual void setFont(const QString &family, int points, bool italic) = 0;
    // Width and height (ascent + descent) of the text in the current font.
    virtual QSize textSize(const QString &text) const = 0;
    virtual void drawText(int x, int y, const QString &text) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual bool newPage() = 0;
    virtual bool end() = 0;
    // Throws the unfinished job away: nothing reaches the printer.
    virtual void abort() = 0;
};

// A canvas over QPainter: on the current printer (CUPS or PDF) or any paint
// device (an image in tests, a print preview's printer), with that device's
// metrics. New pages exist on a printer and on a paged device only. On a
// printer, end() throws PrintError when the spooler does not take the job.
class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPaintDevice *device);
    explicit PainterCanvas(std::unique_ptr<PagePrinter> printer);   // MakeCurrentPrinter()
    ~PainterCanvas() override;

    bool begin(const QPageSize &paper, QPageLayout::Orientation orientation) override;
    int dpiX() const override;
    int dpiY() const override;
    int printableHeight() const override;
    int printableWidth() const override;
    void setFont(const QString &family, int points, bool italic) override;
    QSize textSize(const QString &text) const override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    bool newPage() override;
    bool end() override;
    void abort() override;

private:
    std::unique_ptr<PagePrinter> m_printer;
    QPaintDevice *m_device;
    QPainter m_painter;
    QFont m_font;
};

// Records every call as one line of text, with fixed metrics: 300 dots per
// inch across and 600 down (so a length taken on the wrong axis shows), a
// text half an em wide per GBK byte and one em high, the printable height
// and width those of the paper unless set.
class RecordingCanvas : public PageCanvas {
public:
    static constexpr int DpiX = 300;
    static constexpr int DpiY = 600;

    bool begin(const QPageSize &paper, QPageLayout::Orientation orientation) override;
    int dpiX() const override { return DpiX; }
    int dpiY() const override { return DpiY; }
    int printableHeight() const override;
    void setPrintableHeight(int dots) { m_fixedHeight = dots; }
    int printableWidth() const override;
    void setPrintableWidth(int dots) { m_fixedWidth = dots; }
    void setFont(const QString &family, int points, bool italic) override;
    QSize textSize(const QString &text) const override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    bool newPage() override;
    bool end() override;
    void abort() override;

    // "begin 沐禾Tavu单据用纸 180x90mm landscape", "font 宋体 9 italic",
    // "text 10,20 收银条", "line 0,0 100,0", "newPage", "end", "abort".
    QStringList log;
    // The newPage call of this number (from 1, counted over the canvas's
    // life) fails, as a printer that stops mid-job; 0 for none.
    int failingNewPage = 0;

private:
    int m_newPages = 0;
    int m_paperHeight = 0;
    int m_paperWidth = 0;
    int m_fixedHeight = 0;
    int m_fixedWidth = 0;
    int m_points = 9;
};

// One print job on a canvas: a job that was begun but not ended when the
// object goes (an error ended the run) is aborted.
class PageJob {
public:
    explicit PageJob(PageCanvas &canvas) : m_canvas(canvas) {}
    ~PageJob();
    PageJob(const PageJob &) = delete;
    PageJob &operator=(const PageJob &) = delete;

    bool begin(const QPageSize &paper, QPageLayout::Orientation orientation);
    bool end();

private:
    PageCanvas &m_canvas;
    bool m_active = false;
};
