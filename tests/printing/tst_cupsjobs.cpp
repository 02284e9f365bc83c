/*
 * Runs the ticket and page printing functions against a private CUPS server whose queues feed two
 * fake printers, and checks the exact bytes each fake receives. initTestCase starts the server
 * helper and writes the ticket file once. init clears both fakes' job lists before each case.
 * Every case but spoolerDownWarnsWithItsNumber then calls startWith with the queues, and
 * optionally the printer descriptions, it needs; that case stops the server instead. Jobs arrive
 * asynchronously, so positive checks poll with QTRY_COMPARE_WITH_TIMEOUT, while negative checks
 * wait a fixed time in expectNoJobs and then count.
 */
#include "CupsTestServer.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TempProgramDir.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// A printer description that comes with the CUPS server: listed sizes with
// their printable areas, no custom sizes.
const QString kGenericPpd = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
// Custom sizes, no limits stated.
const QString kCustomPpd = QStringLiteral("/usr/share/ppd/cupsfilters/Fuji_Xerox-DocuPrint_CM305_df-PDF.ppd");
// Custom sizes from 1 to 5670 points (2000 mm) each way.
QString limitsPpd()
{
    // Looks in each version directory under the ghostscript share directory, in entryList order,
    // and returns the first lib/ghostpdf.ppd that exists.
    const QDir gs(QStringLiteral("/usr/share/ghostscript"));
    for (const QString &version : gs.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(gs.filePath(version + "/lib/ghostpdf.ppd")))
            return gs.filePath(version + "/lib/ghostpdf.ppd");
    // Returns an empty path when no version holds the file; rows built on it then skip through the
    // QFile::exists check in formIsTakenWhenTheQueueCan.
    return {};
}

// The drawer command in the text form the print functions take; the cases expect it to reach the
// printer as kDrawerBytes.
const QString kDrawer = QStringLiteral("CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)");
// The length is given explicitly because the bytes hold a zero, which would otherwise end the
// literal early.
const QByteArray kDrawerBytes("\x1b\x70\x00\x3c", 4);
const QByteArray kReset("\x1b\x40");
// This is the content of posprint.txt, and the jobs are expected to hold it byte for byte, so the
// text reaches the printer without conversion.
const QByteArray kTicket("\xca\xd5\xd2\xf8\xcc\xf5\r\n");   // 收银条 in GBK

}  // namespace

class TstCupsJobs : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> m_cups;
    // Holds posprint.txt for every case and, in printerOffIsNotPrintedAndNotPrintedLater only, the
    // settings file MhQeSet.ini.
    std::unique_ptr<TempProgramDir> m_dir;
    // The queues are pointed at each fake's uri(), and each job the fake receives is appended to
    // its jobs list as raw bytes. The fakes live for the whole run, so init must clear them.
    FakePrinter m_pos58;
    FakePrinter m_pos80;

    // queues pairs a queue name with a device URI, and ppds maps a queue name to a printer
    // description path. On failure the server log is printed. Because QVERIFY2 returns only from
    // this helper, the calling case goes on and fails at its later checks.
    void startWith(const QList<QPair<QString, QString>> &queues, const QMap<QString, QString> &ppds = {})
    {
        QVERIFY2(m_cups->start(queues, ppds), qPrintable(m_cups->log()));
    }
    // Nothing more arrives in a while: what was refused stays refused.
    void expectNoJobs()
    {
        // Gives a job that was wrongly accepted time to reach a fake before the count is taken.
        QTest::qWait(500);
        // Counts both fakes, so a job sent to the wrong queue also fails the check.
        QCOMPARE(m_pos58.jobs.size() + m_pos80.jobs.size(), 0);
    }

private slots:
    void initTestCase()
    {
        // makeProcessCups gives null when the server is not installed. QSKIP in initTestCase then
        // skips every case.
        m_cups = makeProcessCups();
        if (!m_cups)
            QSKIP("the CUPS server (package cups) is not installed");
        m_dir = std::make_unique<TempProgramDir>();
        // Written once and shared by all cases; nothing rewrites it.
        writeFileBytes(m_dir->file("posprint.txt"), kTicket);
    }
    void init()
    {
        // Clears the lists so that each case counts only its own jobs.
        m_pos58.jobs.clear();
        m_pos80.jobs.clear();
    }
    void cleanupTestCase() { m_cups.reset(); }

    void oneQueueTakesAnyName()
    {
        startWith({{"POS58", m_pos58.uri()}});
        // With only one queue, the printer name given does not have to match it: the job still
        // goes to POS58.
        QVERIFY(PrintTicketFile(kDrawer, "(27)(105)", m_dir->file("posprint.txt"), "USB等", "任何名字", 1, 1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_pos58.jobs.size(), 1, 20000);
        // Compared with the 0, 0, 1 calls below, this job also carries a "  \r\n" line on each
        // side of the ticket and, at the end, the bytes of the "(27)(105)" argument.
        QCOMPARE(m_pos58.jobs.first(), kReset + kDrawerBytes + "  \r\n" + kTicket + "  \r\n" + "\x1b\x69");
        // The drawer alone: on a queue the reset comes first.
        QVERIFY(SendPrinterCmd(kDrawer, "USB等", "任何名字"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pos58.jobs.size(), 2, 20000);
        QCOMPARE(m_pos58.jobs.last(), kReset + kDrawerBytes);
    }

    void twoQueuesTakeTheNamedOne()
    {
        startWith({{"POS58", m_pos58.uri()}, {"POS80", m_pos80.uri()}});
        // Empty drawer and trailing commands: the job is expected to be only the reset followed by
        // the ticket.
        QVERIFY(PrintTicketFile("", "", m_dir->file("posprint.txt"), "USB等", "POS80", 0, 0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_pos80.jobs.size(), 1, 20000);
        QCOMPARE(m_pos80.jobs.first(), kReset + kTicket);
        // Checked once POS80's job has arrived, so the ticket went to the named queue alone.
        QCOMPARE(m_pos58.jobs.size(), 0);
    }

    void missingQueueWarnsAndSendsNothing()
    {
        startWith({{"POS58", m_pos58.uri()}, {"POS80", m_pos80.uri()}});
        // Collects, in order, the texts of the messages shown while it lives.
        ScriptedMessageSink sink;
        QVERIFY(!PrintTicketFile(kDrawer, "", m_dir->file("posprint.txt"), "USB等", "没有这台", 0, 0, 1));
        QVERIFY(!SendPrinterCmd(kDrawer, "USB", "没有这台"));
        // One message per failed call, in call order: the ticket call names the missing printer
        // with code 1030, and the command call gives the open error.
        QCOMPARE(sink.texts(), (QStringList{"打印机“没有这台”不存在或未正常联机！ 错误码：1030", "Open printer error!"}));
        expectNoJobs();
    }

    // The spooler takes a job for a printer that is off and would print it once
    // the printer is back: not printed is said, and only the reprint comes out.
    void printerOffIsNotPrintedAndNotPrintedLater()
    {
        IniFile ini(m_dir->file("MhQeSet.ini"));
        // A RAWPORTS timeout of 2 is saved before the server starts. The file is removed at the
        // end of this case.
        ini.writeInt("RAWPORTS", "Timeout", 2);
        QVERIFY(ini.save());
        startWith({{"POS58", m_pos58.uri()}});
        ScriptedMessageSink sink;
        // Switched off before the first call, so that call meets the printer off and must report
        // code 1284.
        m_pos58.switchOff();
        QVERIFY(!PrintTicketFile(kDrawer, "", m_dir->file("posprint.txt"), "USB等", "POS58", 0, 0, 1));
        QCOMPARE(sink.texts(), QStringList{"打印机“POS58”不存在或未正常联机！ 错误码：1284"});
        QVERIFY(m_pos58.switchOn());
        QVERIFY(PrintTicketFile(kDrawer, "", m_dir->file("posprint.txt"), "USB等", "POS58", 0, 0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_pos58.jobs.size(), 1, 20000);
        // A single job holding a single ticket: the job refused while the printer was off was not
        // kept and sent later.
        QCOMPARE(m_pos58.jobs.first(), kReset + kDrawerBytes + kTicket);
        // The backend of a job left queued retries every few seconds.
        QTest::qWait(7000);
        // If the refused job were still queued, it would arrive during this wait and make the
        // count 2.
        QCOMPARE(m_pos58.jobs.size(), 1);
        // Reached only when every check above passed; after an earlier failure the settings file
        // stays in the directory.
        QFile::remove(m_dir->file("MhQeSet.ini"));
    }

    void spoolerDownWarnsWithItsNumber()
    {
        // No startWith here, so the call finds no running spooler and must report code 1282.
        m_cups->stop();
        ScriptedMessageSink sink;
        QVERIFY(!PrintTicketFile(kDrawer, "", m_dir->file("posprint.txt"), "USB等", "POS58", 0, 0, 1));
        QCOMPARE(sink.texts(), QStringList{"打印机“POS58”不存在或未正常联机！ 错误码：1282"});
    }

    void formIsTakenWhenTheQueueCan_data()
    {
        // Each row gives a printer description, a form size in millimetres, and whether the queue
        // should accept that form.
        QTest::addColumn<QString>("ppd");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("taken");
        QTest::newRow("listed A4") << kGenericPpd << 210 << 297 << true;
        QTest::newRow("no custom sizes") << kGenericPpd << 180 << 90 << false;
        QTest::newRow("custom, no limits stated") << kCustomPpd << 180 << 90 << true;
        QTest::newRow("custom within the limits") << limitsPpd() << 180 << 90 << true;
        // 2100 mm is past the 2000 mm limit of that description, in width here and in height in
        // the next row.
        QTest::newRow("custom too wide") << limitsPpd() << 2100 << 100 << false;
        QTest::newRow("custom too long") << limitsPpd() << 100 << 2100 << false;
    }
    void formIsTakenWhenTheQueueCan()
    {
        QFETCH(QString, ppd);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, taken);
        if (!QFile::exists(ppd))
            QSKIP("a printer description that comes with the CUPS server is not installed");
        // The LASER queue sends its jobs to the POS80 fake and uses the row's description.
        startWith({{"LASER", m_pos80.uri()}}, {{"LASER", ppd}});
        SetCurrentPrinter("LASER");
        QCOMPARE(RegisterPaperForm("沐禾Tavu单据用纸", width, height), taken);
        SelectPaperForm(nullptr, "LASER", "沐禾Tavu单据用纸");
        // A refused form is not selected: the current paper falls back to another size, so the
        // size comparison equals taken.
        QCOMPARE(CurrentPaper().size(QPageSize::Millimeter).toSize() == QSize(width, height), taken);
    }

    void queueTakesListedPaperWithItsMargins()
    {
        if (!QFile::exists(kGenericPpd))
            QSKIP("the generic printer description of cups-filters is not installed");
        startWith({{"LASER", m_pos80.uri()}}, {{"LASER", kGenericPpd}});
        SetCurrentPrinter("LASER");
        QVERIFY(RegisterPaperForm("沐禾Tavu单据用纸", 210, 297));   // A4, listed
        // The generic description lists its sizes only, so a 180 × 90 mm custom form is refused.
        QVERIFY(!RegisterPaperForm("窄纸", 180, 90));              // no custom sizes
        QVERIFY(SelectPaperForm(nullptr, "LASER", "沐禾Tavu单据用纸"));
        QVERIFY(CurrentPaper().isEquivalentTo(QPageSize(QPageSize::A4)));
        // A4 prints from (18, 36) to (577, 806) points, counted up from the bottom:
        // 18 from the left and 842 - 806 = 36 from the top; (0, 0) is that corner.
        const int dpi = PrinterDpiX();
        const QRect printable = PrinterPrintableRect();
        // Integer points to device pixels. For example, at 300 dpi the corner is (18·300/72,
        // 36·300/72) = (75, 150).
        QCOMPARE(printable.topLeft(), QPoint(18 * dpi / 72, 36 * dpi / 72));
        // (577 − 18) = 559 points; at 300 dpi that is 559·300/72 ≈ 2329.2, so ±1 allows for
        // rounding either way.
        QVERIFY(qAbs(printable.width() - (577 - 18) * dpi / 72) <= 1);
        QVERIFY(qAbs(printable.height() - (806 - 36) * dpi / 72) <= 1);
        {
            // Turned, the printable width becomes the height.
            PainterCanvas canvas(MakeCurrentPrinter());
            PageJob job(canvas);
            QVERIFY(job.begin(CurrentPaper(), QPageLayout::Landscape));
            // After the turn, the 559-point printable width is measured as the canvas height.
            QVERIFY(qAbs(canvas.printableHeight() - (577 - 18) * dpi / 72) <= 1);
        }
        // A form it could not take, and one it does not know: paper number 1.
        QVERIFY(SelectPaperForm(nullptr, "LASER", "窄纸"));
        QVERIFY(CurrentPaper().isEquivalentTo(QPageSize(QPageSize::Letter)));
    }

    void pageJobReachesTheQueueOnlyWhenFinished()
    {
        startWith({{"POS58", m_pos58.uri()}, {"POS80", m_pos80.uri()}});
        QVERIFY(PrinterNames().contains("POS80"));
        SetCurrentPrinter("POS80");
        // Setting the current printer by its name selects POS80 out of two queues.
        QCOMPARE(CurrentPrinterName(), QStringLiteral("POS80"));
        {
            PainterCanvas canvas(MakeCurrentPrinter());
            try {
                // The job is begun and drawn on, and then the exception unwinds through the
                // PageJob destructor without end(). Nothing may reach either queue.
                PageJob job(canvas);
                QVERIFY(job.begin(CurrentPaper(), QPageLayout::Portrait));
                canvas.drawText(0, 0, "作废");
                throw std::runtime_error("the run failed");
            } catch (const std::runtime_error &) {
            }
        }
        expectNoJobs();
        PainterCanvas canvas(MakeCurrentPrinter());
        PageJob job(canvas);
        QVERIFY(job.begin(CurrentPaper(), QPageLayout::Portrait));
        canvas.drawText(0, 0, "单据");
        // Only end() submits the page. The job then reaches POS80 as PDF, which is what the next
        // checks expect.
        QVERIFY(job.end());
        QTRY_COMPARE_WITH_TIMEOUT(m_pos80.jobs.size(), 1, 20000);
        QVERIFY(m_pos80.jobs.first().startsWith("%PDF"));
        QCOMPARE(m_pos58.jobs.size(), 0);
    }
};

QTEST_MAIN(TstCupsJobs)
#include "tst_cupsjobs.moc"
