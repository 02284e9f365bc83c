/*
 * Checks the page printing functions with no CUPS server reachable, so the only printer is the PDF
 * target a case sets, or none at all. initTestCase points CUPS_SERVER at a socket path in a
 * temporary directory that nothing serves, and init clears the PDF target before each case. PDF
 * output is checked with pdfinfo and pdftotext. Drawing is also checked on an image canvas, and on
 * a RecordingCanvas whose log lists each call made to it.
 */
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

const QString kForm = QStringLiteral("沐禾Tavu单据用纸");
const QString kFont = QStringLiteral("WenQuanYi Micro Hei");

template <typename F>
QString printErrorOf(F call)
{
    try {
        call();
    } catch (const PrintError &e) {
        return e.message();
    }
    return {};
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to 30 seconds. Whatever output has arrived is returned, even after a timeout.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdftotext's box of the first word holding text: xMin, yMin in points.
QPointF wordCorner(const QString &pdf, const QString &text)
{
    // -bbox writes one word element per word, with its box in points measured from the top of the
    // page; "-" sends it to stdout.
    const QString xml = run("pdftotext", {"-bbox", pdf, "-"});
    const QRegularExpression word(QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\"[^>]*>%1</word>")
                                      .arg(QRegularExpression::escape(text)));
    const QRegularExpressionMatch m = word.match(xml);
    // (-1000, -1000) when no word matches, which is far outside every tolerance below.
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1000, -1000);
}

}  // namespace

class TstPagePrinter : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        // No CUPS server here: the installed printers are none, whatever the machine has.
        qputenv("CUPS_SERVER", m_tmp.filePath("no-cupsd.sock").toUtf8());
    }
    void init() { SetPdfTarget(QString()); }

    void noPrinterRaises()
    {
        QVERIFY(PrinterNames().isEmpty());
        QCOMPARE(CurrentPrinterName(), QString());
        QCOMPARE(printErrorOf([] { RegisterPaperForm(kForm, 180, 90); }), QStringLiteral("联接打印机失败!"));
        QCOMPARE(printErrorOf([] { SelectPaperForm(nullptr, "任何打印机", kForm); }), QStringLiteral("初始化打印机失败。"));
        // With no printer, querying the resolution fails like registering a form does.
        QCOMPARE(printErrorOf([] { PrinterDpiX(); }), QStringLiteral("联接打印机失败!"));
        // Never Qt's quiet fallback of a PDF without a name.
        QCOMPARE(printErrorOf([] { MakeCurrentPrinter(); }), QStringLiteral("联接打印机失败!"));
    }

    void pdfTargetIsTheOnlyPrinter()
    {
        const QString pdf = m_tmp.filePath("only.pdf");
        SetPdfTarget(pdf);
        // The PDF path is the only printer name.
        QCOMPARE(PrinterNames(), QStringList{pdf});
        SetCurrentPrinter("别的打印机");
        QCOMPARE(CurrentPrinterName(), pdf);
        SetCurrentPrinterIndex(-1);
        // Neither a name nor an index can select anything other than the PDF target.
        QCOMPARE(CurrentPrinterName(), pdf);
    }

    void formNotRegisteredSelectsPaperOne()
    {
        SetPdfTarget(m_tmp.filePath("one.pdf"));
        // A form with zero width is refused.
        QVERIFY(!RegisterPaperForm(kForm, 0, 90));   // no paper of no width
        // Selecting an unregistered form still succeeds, and the paper falls back to A4.
        QVERIFY(SelectPaperForm(nullptr, "", kForm));
        QVERIFY(CurrentPaper().isEquivalentTo(QPageSize(QPageSize::A4)));
        QVERIFY(RegisterPaperForm("别的纸", 100, 100));
        // A registered form under another name does not count.
        QVERIFY(SelectPaperForm(nullptr, "", kForm));   // names must be equal
        QVERIFY(CurrentPaper().isEquivalentTo(QPageSize(QPageSize::A4)));
    }

    void pdfKeepsTheFormOrientationAndCorner()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = m_tmp.filePath("bill.pdf");
        SetPdfTarget(pdf);
        QVERIFY(RegisterPaperForm(kForm, 180, 90));
        QVERIFY(SelectPaperForm(nullptr, "打印机", kForm));
        QCOMPARE(CurrentPaper().size(QPageSize::Millimeter), QSizeF(180, 90));
        const int dpiX = PrinterDpiX();
        const int dpiY = PrinterDpiY();
        QVERIFY(dpiX > 0 && dpiY > 0);
        const QRect printable = PrinterPrintableRect();
        // The PDF paper has no margins, so the printable area starts at the corner.
        QCOMPARE(printable.topLeft(), QPoint(0, 0));
        // Qt keeps page sizes in whole points.
        QVERIFY(qAbs(printable.width() - 180 * dpiX / 25.4) <= dpiX / 72.0);
        QVERIFY(qAbs(printable.height() - 90 * dpiY / 25.4) <= dpiY / 72.0);

        PainterCanvas canvas(MakeCurrentPrinter());
        {
            PageJob job(canvas);
            QVERIFY(job.begin(CurrentPaper(), QPageLayout::Landscape));
            // Landscape turns the form: 90 mm across, 180 mm down.
            QVERIFY(qAbs(canvas.printableHeight() - 180 * dpiY / 25.4) <= dpiY / 72.0);
            canvas.setFont(kFont, 12, false);
            canvas.drawText(0, 0, "收银条");
            // dpiY pixels is one inch, which is 72 points in the PDF.
            canvas.drawText(0, dpiY, "一英寸");   // one inch down: 72 points
            canvas.drawLine(0, 2 * dpiY, dpiX, 2 * dpiY);
            QVERIFY(job.end());
        }
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        // The landscape page is 255 points across and 510 down.
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+255(\\.\\d+)? x 510(\\.\\d+)? pts")), qPrintable(info));
        const QPointF corner = wordCorner(pdf, "收银条");
        // The first word's box starts at the page corner, within 1 point across and 2 points down.
        QVERIFY2(qAbs(corner.x()) < 1 && qAbs(corner.y()) < 2, qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
        const QPointF inch = wordCorner(pdf, "一英寸");
        // The second word starts 72 points down, at the same left edge.
        QVERIFY2(qAbs(inch.x()) < 1 && qAbs(inch.y() - 72) < 2, qPrintable(QString("%1,%2").arg(inch.x()).arg(inch.y())));
    }

    void abortedPdfJobLeavesNoFile()
    {
        const QString pdf = m_tmp.filePath("aborted.pdf");
        SetPdfTarget(pdf);
        PainterCanvas canvas(MakeCurrentPrinter());
        try {
            PageJob job(canvas);
            QVERIFY(job.begin(CurrentPaper(), QPageLayout::Portrait));
            canvas.drawText(0, 0, "一半");
            throw std::runtime_error("the run failed");
        } catch (const std::runtime_error &) {
        }
        // The job's destructor aborts without end(), so no PDF file is written.
        QVERIFY(!QFile::exists(pdf));
    }

    void textIsPlacedByItsTopLeft()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        PainterCanvas canvas(&image);
        // An image can be a canvas target too; A4 is given as the paper.
        QVERIFY(canvas.begin(QPageSize(QPageSize::A4), QPageLayout::Portrait));
        canvas.setFont(kFont, 20, false);
        const QSize size = canvas.textSize("收银条");
        canvas.drawText(10, 100, "收银条");
        QVERIFY(canvas.end());
        int top = -1;
        int bottom = -1;
        // Finds the first and last rows that hold any dark pixel.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        // The top of the glyphs lies at or below y = 100 and within the upper half of the text
        // height, so y gives the top of the text rather than its baseline.
        QVERIFY2(top >= 100 && top < 100 + size.height() / 2, qPrintable(QString::number(top)));
        QVERIFY2(bottom < 100 + size.height(), qPrintable(QString::number(bottom)));
    }

    void jobAbortsWhenTheRunFails()
    {
        RecordingCanvas canvas;
        try {
            PageJob job(canvas);
            QVERIFY(job.begin(QPageSize(QSizeF(180, 90), QPageSize::Millimeter, kForm), QPageLayout::Landscape));
            // The landscape height is the form's 180 mm at RecordingCanvas::DpiY, rounded to whole
            // pixels.
            QCOMPARE(canvas.printableHeight(), qRound(180 * RecordingCanvas::DpiY / 25.4));
            canvas.setFont("宋体", 9, true);
            canvas.drawText(10, 20, "收银条");
            throw std::runtime_error("the run failed");
        } catch (const std::runtime_error &) {
        }
        // The log records each call in order. With bold set to true the font is logged as
        // "italic", and the exception makes the job's destructor log "abort" rather than "end".
        QCOMPARE(canvas.log, (QStringList{"begin 沐禾Tavu单据用纸 180x90mm landscape", "font 宋体 9 italic",
                                          "text 10,20 收银条", "abort"}));
        canvas.log.clear();
        {
            PageJob job(canvas);
            QVERIFY(job.begin(QPageSize(QPageSize::A4), QPageLayout::Portrait));
            QVERIFY(job.end());
        }
        // end() is logged last for a finished job.
        QCOMPARE(canvas.log.last(), QStringLiteral("end"));
    }
};

QTEST_MAIN(TstPagePrinter)
#include "tst_pageprinter.moc"
