// The till's receipt tickets: the [POS] settings as the till reads them, the
// simple ticket's exact GBK bytes in "posprint.txt" and on the way to a
// receipt printer (a device file, a private CUPS server's raw queue), and the
// wide ticket drawn by the print run (a recording canvas, a PDF).
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "PosBook.h"
#include "PosMainTicket.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TempProgramDir.h"
#include "TestFiles.h"
#include "printing/CupsTestServer.h"
#include "printing/ForwardCanvas.h"
#include "printing/PrintRunTestRows.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Settings hold printer commands in this CHR(n)+CHR(n) text form; the byte arrays below are what
// the tests expect to reach the printer.
const QString kDrawer = QStringLiteral("CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)");
const QString kCut = QStringLiteral("CHR(29)+CHR(86)+CHR(0)");
const QByteArray kReset("\x1b\x40");
// The explicit length is needed because the bytes contain a zero byte, and the one-argument
// constructor would stop at it; kReset has no zero byte, so it needs no length.
const QByteArray kDrawerBytes("\x1b\x70\x00\x3c", 4);
const QByteArray kCutBytes("\x1d\x56\x00", 3);

// The default ticket of one line of two at 12.5 in a book without users, at 9:05:07 on 2026-03-10.
const QByteArray kGoldenTicket =
    "\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xca\xd5\xd2\xf8\xcc\xf5\r\n"                 // 　　　　　　收银条
    "\xbb\xb6\xd3\xad\xbb\xdd\xb9\xcb\xa3\xd8\xa3\xd8\xa3\xd8\xa3\xd8\xa3\xd8\xd7\xa8\xc2\xf4\xb5\xea\r\n"   // 欢迎惠顾ＸＸＸＸＸ专卖店
    "\xc8\xd5\xc6\xda\xa3\xba" "2026-03-10\r\n"                                                      // 日期：
    "\xb5\xea\xd4\xb1\xa3\xba\xb5\xa5\xbb\xfa\r\n"                                                   // 店员：单机
    "========================\r\n"
    "F1 \xc5\xa3\xc4\xcc(\xba\xd0)\r\n"                                                               // F1 牛奶(盒)
    "12.5\xa1\xa1" "2\xa1\xa1" "25\r\n"
    "------------------------\r\n"
    "========================\r\n"
    "\xd7\xdc\xca\xfd\xc1\xbf\xa3\xba" "2\r\n"                                                       // 总数量：
    "\xd7\xdc\xbd\xf0\xb6\xee\xa3\xba" "25.00\r\n"                                                   // 总金额：
    "\r\n"
    "2026-03-10 9:05:07\r\n";

// Builds a cart row whose cargo is the first space-separated word of the line text, so "F1 牛奶(盒)"
// gives cargo "F1". Both number texts must parse, and the row's money is quantity times price,
// e.g. 2 x 12.5 = 25.
TCartRow cartLine(const QString &info, const char *qty, const char *price)
{
    TCartRow r;
    r.cargo = info.section(u' ', 0, 0);
    r.cgInfo = info;
    r.qty = *Currency::parse(QString::fromLatin1(qty));
    r.actPrice = *Currency::parse(QString::fromLatin1(price));
    r.actMoney = r.qty * r.actPrice;
    return r;
}

// The footers are given as text rather than summed from the rows; they must match the one row, 2
// pieces for 25.00, as printed in kGoldenTicket.
TTicketData oneLine()
{
    TTicketData d;
    d.rows = {cartLine(QStringLiteral("F1 牛奶(盒)"), "2", "12.5")};
    d.qtyFooter = QStringLiteral("2");
    d.moneyFooter = QStringLiteral("25.00");
    d.cargoOral = QStringLiteral("商品");
    return d;
}

// An IniFile with no file gives the till's defaults; "商品" is the book's goods word, which shows up
// in the default row template "[商品]".
TTicketSettings defaults()
{
    return LoadTicketSettings(IniFile(), QStringLiteral("商品"));
}

// Waits up to 60 seconds and returns only standard output decoded as UTF-8; standard error and the
// exit code are ignored.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A recording canvas whose log the test keeps after the run has freed it.
class KeptCanvas : public RecordingCanvas {
public:
    // The list is held by reference, so it must outlive the canvas; the destructor copies the
    // recorded log into it once the print run frees the canvas.
    explicit KeptCanvas(QStringList &out) : m_out(out) {}
    ~KeptCanvas() override { m_out = log; }

private:
    QStringList &m_out;
};

// Keeps the lines that start with "text " and takes everything after the second word, so drawn
// texts containing spaces, such as "F2 面包(个)", stay whole.
QStringList drawnTexts(const QStringList &log)
{
    QStringList out;
    for (const QString &l : log)
        if (l.startsWith(u"text "))
            out << l.section(u' ', 2);
    return out;
}

}  // namespace

class TestPosTicket : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Recreated for each case in init(), so every case starts with its own empty MhQeSet.ini and
    // posprint.txt.
    std::unique_ptr<TempProgramDir> m_dir;
    // Made before the first CUPS call of the process (CUPS keeps the server it
    // was first told); started only by the case that prints through it.
    std::unique_ptr<PrivateCups> m_cups;

    QString ini() const { return m_dir->file("MhQeSet.ini"); }
    // Maps the port name LPT1 to the given path. The default port is LPT1, so a default ticket is
    // written into that file as if it were the device.
    void setPort(const QString &device)
    {
        IniFile f(ini());
        f.writeString("RAWPORTS", "LPT1", device);
        f.writeInt("RAWPORTS", "Timeout", 2);
        QVERIFY(f.save());
    }

private slots:
    void initTestCase()
    {
        // No CUPS server running unless a case starts it: no printers installed.
        m_cups = std::make_unique<PrivateCups>();
        // The environment variable is set once for the whole process, before any case can print,
        // so every CUPS call goes to the private server's socket.
        qputenv("CUPS_SERVER", m_cups->socket().toUtf8());
    }
    void cleanupTestCase() { m_cups.reset(); }
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // A fixed clock makes the date lines of every ticket equal the golden "2026-03-10" and
        // "2026-03-10 9:05:07".
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)));
        // No PDF target by default, so a wide ticket finds no printer unless a case sets one.
        SetPdfTarget(QString());
    }
    void cleanup()
    {
        m_dir.reset();
        Clock::reset();
    }

    void settingsAsTheTillReadsThem()
    {
        const TTicketSettings s = defaults();
        QVERIFY(s.PosSimple);
        QCOMPARE(s.PosPort, QStringLiteral("LPT1"));
        QCOMPARE(s.PosPrinter, QStringLiteral("Unkown Printer"));
        // Defaults are one copy, no blank lines before the ticket, and eight blank lines after it.
        QCOMPARE(QList<int>({s.PosCopies, s.PosHLines, s.PosFLines}), QList<int>({1, 0, 8}));
        QVERIFY(s.PosPopCmd.isEmpty() && s.PosCutCmd.isEmpty());
        QVERIFY(s.PosLists);
        QCOMPARE(s.PosGrids, (QStringList{"[商品]", "[单价]　[数量]　[金额]", "------------------------"}));

        // A file written on Windows, in GBK: the templates in the order of the file, not of their numbers.
        QByteArray bytes = "[POS]\r\ncolw1=80\r\nsimple=1\r\nport=USB\xb5\xc8\r\nprinter=POS58\r\ncopies=2\r\n";
        QStringList headers;
        // The header keys are written in the order 0, 1, 10, 11, 2…9, and the expected list
        // follows that order, showing that headers are loaded in file order, not numeric order.
        for (int n : {0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}) {
            headers << QStringLiteral("第%1行").arg(n);
            bytes += "header" + QByteArray::number(n) + "=" + Gbk::encode(headers.last()) + "\r\n";
            // After header11, the grids, a footer and an unrelated key are slipped in between the
            // header keys.
            if (n == 11)
                bytes += "grids0=[\xc9\xcc\xc6\xb7]\r\nfooter0=\xbb\xb6\xd3\xad\xb9\xe2\xc1\xd9\r\noptnPopUseBarcode=1\r\n";   // [商品], 欢迎光临
        }
        // Written as raw bytes, so the file is GBK rather than UTF-8, and the port value must come
        // back decoded as "USB等".
        QVERIFY(writeFileBytes(ini(), bytes));
        TTicketSettings f = LoadTicketSettings(IniFile(ini()), QStringLiteral("商品"));
        QCOMPARE(f.PosPort, QStringLiteral("USB等"));
        QCOMPARE(f.PosPrinter, QStringLiteral("POS58"));
        QCOMPARE(f.PosCopies, 2);
        QCOMPARE(f.PosHeaders, headers);
        // Only grids0 is present, and it replaces the three default row templates instead of
        // adding to them.
        QCOMPARE(f.PosGrids, QStringList{"[商品]"});
        QCOMPARE(f.PosFooters, QStringList{"欢迎光临"});

        // The wide ticket: no templates at all.
        IniFile wide(ini());
        wide.writeBool("POS", "simple", false);
        QVERIFY(wide.save());
        f = LoadTicketSettings(IniFile(ini()), QStringLiteral("商品"));
        QVERIFY(!f.PosSimple);
        QVERIFY(!f.PosLists);
        QVERIFY(f.PosHeaders.isEmpty() && f.PosGrids.isEmpty() && f.PosFooters.isEmpty());
    }

    void namesOfEachPart_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("printed");
        // A date or a sum inside a row line prints empty, and a row field inside a header does
        // too. Only the book's own goods word is replaced by the line text, so "[货品]" stays as
        // written; unclosed or unknown brackets are printed as they are.
        QTest::newRow("date in a row line") << "grid" << "[日期][数量]件" << "2件";
        QTest::newRow("sums in a row line") << "grid" << "[合计金额]|[金额]" << "|25";
        QTest::newRow("goods word of the book") << "grid" << "[商品]/[货品]" << "F1 牛奶(盒)/[货品]";
        QTest::newRow("row name in the header") << "header" << "[单价]单价" << "单价";
        QTest::newRow("not a name") << "header" << "[店名] [日期" << "[店名] [日期";
        QTest::newRow("member and remark") << "footer" << "[会员号]:[备注]" << "VIP9:不要袋";
        QTest::newRow("printed at") << "footer" << "[打印时间]" << "2026-03-10 9:05:07";
    }
    void namesOfEachPart()
    {
        QFETCH(QString, part);
        QFETCH(QString, line);
        QFETCH(QString, printed);
        TTicketSettings s;
        (part == "grid" ? s.PosGrids : part == "header" ? s.PosHeaders : s.PosFooters) << line;
        TTicketData d = oneLine();
        d.vip = QStringLiteral("VIP9");
        d.remark = QStringLiteral("不要袋");
        QCOMPARE(SimpleTicketLines(s, d), QStringList{printed});
    }

    void goldenSimpleTicket()
    {
        const QString device = m_dir->file("lp0");
        // The device starts with "old". The expected bytes hold only the new output, so printing
        // must replace the file's content, not append to it.
        QVERIFY(writeFileBytes(device, "old"));
        setPort(device);
        TTicketSettings s = defaults();
        s.PosPopCmd = kDrawer;
        s.PosCutCmd = kCut;
        s.PosHLines = 1;
        s.PosFLines = 2;
        // With these settings each copy is one "  \r\n" line, the ticket, two "  \r\n" lines and
        // the cut bytes; reset and drawer bytes come once, before both copies.
        s.PosCopies = 2;
        const TTicketOutcome out = PrintSimpleTicket(s, oneLine());
        QVERIFY2(out.printed, qPrintable(out.reason));
        // The ticket file keeps a single copy with no blank lines and no printer commands.
        QCOMPARE(readFileBytes(m_dir->file("posprint.txt")), kGoldenTicket);
        const QByteArray copy = "  \r\n" + kGoldenTicket + "  \r\n  \r\n" + kCutBytes;
        QCOMPARE(readFileBytes(device), kReset + kDrawerBytes + copy + copy);
    }

    void goldenThroughACupsQueue()
    {
        if (!QFile::exists(kCupsd))
            QSKIP("the CUPS server (package cups) is not installed");
        FakePrinter printer;
        // The queue POS58 sends its jobs to the fake printer; on failure the server log explains
        // why.
        QVERIFY2(m_cups->start({{"POS58", printer.uri()}}), qPrintable(m_cups->log()));
        TTicketSettings s = defaults();
        // This port name makes the till print to the named queue instead of a device file.
        s.PosPort = QStringLiteral("USB等");
        s.PosPrinter = QStringLiteral("POS58");
        s.PosPopCmd = kDrawer;
        s.PosCutCmd = kCut;
        s.PosFLines = 1;
        const TTicketOutcome out = PrintSimpleTicket(s, oneLine());
        QVERIFY2(out.printed, qPrintable(out.reason));
        // Delivery through CUPS is asynchronous, so the test polls for up to 20 seconds for the
        // job.
        QTRY_COMPARE_WITH_TIMEOUT(printer.jobs.size(), 1, 20000);
        QCOMPARE(printer.jobs.first(), kReset + kDrawerBytes + kGoldenTicket + "  \r\n" + kCutBytes);
        m_cups->stop();
    }

    void simpleTicketNotPrinted_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown port") << "port" << "小票打印机的端口“COM1”无法使用。";
        QTest::newRow("no queue") << "queue" << "小票打印机的端口“USB等”无法使用。";
        QTest::newRow("ticket file unwritable") << "file" << "无法写入小票文件";
        QTest::newRow("device unwritable") << "device" << "无法写入打印端口 LPT1";
    }
    void simpleTicketNotPrinted()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        ScriptedMessageSink sink;
        TTicketSettings s = defaults();
        // "port" uses a port the till cannot use, and "queue" names the queue port while no CUPS
        // server is started. "file" blocks posprint.txt by making a folder of that name, and the
        // last case points LPT1 into a folder that does not exist.
        if (cause == "port")
            s.PosPort = QStringLiteral("COM1");
        else if (cause == "queue")
            s.PosPort = QStringLiteral("USB等");
        else if (cause == "file")
            QVERIFY(QDir(m_dir->path()).mkdir("posprint.txt"));
        else
            setPort(m_dir->file("missing/lp0"));
        const TTicketOutcome out = PrintSimpleTicket(s, oneLine());
        QVERIFY(!out.printed);
        // Only the start of the reason is compared, because the message may carry more text after
        // it.
        QVERIFY2(out.reason.startsWith(reason), qPrintable(out.reason));
    }

    void wideTicket()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)));
        // The global DBSetDir is pointed at a fresh temporary folder, so the POS layout file
        // starts out absent.
        DBSetDir = m_tmp.filePath("set-spares");
        QVERIFY(QDir().mkpath(DBSetDir));
        TBookState &b = pb.book();
        TTicketData d;
        // Bread comes first in the cart: 2 x 2.5 = 5 plus 2 x 10 = 20 gives 25.00 for 4 pieces,
        // matching the footers.
        d.rows = {cartLine(QStringLiteral("F2 面包(个)"), "2", "2.5"), cartLine(QStringLiteral("F1 牛奶(盒)"), "2", "10")};
        d.qtyFooter = QStringLiteral("4");
        d.moneyFooter = QStringLiteral("25.00");
        d.remark = QStringLiteral("月底结");
        d.cargoOral = b.FCargoOral;
        QCOMPARE(d.cargoOral, QStringLiteral("商品"));
        QStringList log;
        // Each canvas the run creates writes its log into log when freed, so log holds the last
        // freed canvas's recording.
        const auto maker = [&]() -> std::unique_ptr<PageCanvas> { return std::make_unique<KeptCanvas>(log); };

        // Its refusals: no layout yet, no rows.
        QFile::remove(LayoutFilePath("POS"));
        QVERIFY(!DoPrintWideTicket(b.tdPrint, d, nullptr, maker).printed);
        QCOMPARE(sink.texts().last(), QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。").arg(LayoutFilePath("POS")));
        BuildDefaultReportFile(b.tdPrint, "POS", TIndustry::Spares, settingsFor(TIndustry::Spares));
        TTicketData none = d;
        none.rows.clear();
        QVERIFY(!DoPrintWideTicket(b.tdPrint, none, nullptr, maker).printed);
        QCOMPARE(sink.texts().last(), QStringLiteral("没有可打印的数据！"));
        // Neither refusal recorded anything on a canvas.
        QVERIFY(log.isEmpty());

        // Without a printer the run stops before any page; the PDF printer takes any paper.
        TTicketOutcome wide = DoPrintWideTicket(b.tdPrint, d, nullptr, maker);
        QVERIFY(!wide.printed);
        QCOMPARE(wide.reason, QStringLiteral("联接打印机失败!"));
        SetPdfTarget(m_tmp.filePath("recorded.pdf"));
        // Clearing the sink first lets the next check prove that a successful run shows no
        // message.
        sink.log.clear();
        wide = DoPrintWideTicket(b.tdPrint, d, nullptr, maker);
        QVERIFY2(wide.printed, qPrintable(wide.reason + sink.texts().join(u'\n')));
        QVERIFY(sink.log.isEmpty());
        const QStringList texts = drawnTexts(log);
        // Cart order; "[商品]" is the line's text, not its goods code.
        const qsizetype bread = texts.indexOf("F2 面包(个)"), milk = texts.indexOf("F1 牛奶(盒)");
        QVERIFY2(bread >= 0 && milk > bread, qPrintable(texts.join(u'\n')));
        for (const char *t : {"零售单", "2026-03-10", "贰拾伍元整", "合计人民币大写：", "2.5", "10", "25.00", "4", "2026-03-10 9:05:07"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), qPrintable(texts.join(u"|")));
        // The recording holds one "end" entry per copy printed.
        QCOMPARE(log.count("end"), 1);   // one copy

        // Items of the bills print empty on the ticket.
        TPosTicketValues values(d);
        // Bill fields have no value on a till ticket; the remark does.
        QCOMPARE(values.GetPrintValue("[单据号]", 1, 1), QString());
        QCOMPARE(values.GetPrintValue("[应收户]", 1, 1), QString());
        QCOMPARE(values.GetPrintValue("[备注]", 1, 1), QStringLiteral("月底结"));

        // The same on the PDF printer.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = m_tmp.filePath("pos.pdf");
        SetPdfTarget(pdf);
        // Without a canvas maker the run draws into the real PDF file, which is then read back as
        // text.
        QVERIFY(DoPrintWideTicket(b.tdPrint, d, nullptr).printed);
        // "-layout" keeps the page's columns, and "-" sends the text to standard output, which
        // run() returns.
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        for (const char *t : {"零售单", "2026-03-10", "商品", "数量", "单价", "金额", "F2 面包(个)", "贰拾伍元整", "合计人民币大写："})
            QVERIFY2(text.contains(QString::fromUtf8(t)), qPrintable(text));
        // When MH_PRINT_RENDER_DIR is set, the PDF is also copied there so it can be checked by
        // eye.
        if (!qEnvironmentVariableIsEmpty("MH_PRINT_RENDER_DIR"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("MH_PRINT_RENDER_DIR")).filePath("pos-wide.pdf"));
    }
};

QTEST_MAIN(TestPosTicket)
#include "tst_posticket.moc"
