/*
 * Passes every PageCanvas call straight through to a RecordingCanvas that the test holds, so a run
 * that owns and disposes of its own canvas still leaves the recorded drawing with the test. No
 * call adds, drops or changes anything on the way through.
 */
#pragma once
#include "TavuPrintCanvas.h"

// A canvas the test keeps while a run owns its own (the runs' canvas maker).
class ForwardCanvas : public PageCanvas {
public:
    explicit ForwardCanvas(RecordingCanvas &c) : m_c(c) {}
    bool begin(const QPageSize &p, QPageLayout::Orientation o) override { return m_c.begin(p, o); }
    int dpiX() const override { return m_c.dpiX(); }
    int dpiY() const override { return m_c.dpiY(); }
    int printableHeight() const override { return m_c.printableHeight(); }
    int printableWidth() const override { return m_c.printableWidth(); }
    void setFont(const QString &f, int p, bool i) override { m_c.setFont(f, p, i); }
    QSize textSize(const QString &t) const override { return m_c.textSize(t); }
    void drawText(int x, int y, const QString &t) override { m_c.drawText(x, y, t); }
    void drawLine(int a, int b, int c, int d) override { m_c.drawLine(a, b, c, d); }
    bool newPage() override { return m_c.newPage(); }
    bool end() override { return m_c.end(); }
    void abort() override { m_c.abort(); }

private:
    // A reference only: the RecordingCanvas is neither owned nor deleted here and must outlive
    // this object.
    RecordingCanvas &m_c;
};
