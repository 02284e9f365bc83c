/*
 * Tests the raw receipt output: turning control-code text into bytes, and sending those bytes with
 * PrintTicketFile and SendPrinterCmd to the device that the [RAWPORTS] section of MhQeSet.ini maps
 * a port name to. Before each test, init makes a new temporary program dir and fills LPT1's device
 * file with kOld. A test can then compare the device's whole contents, or show that nothing
 * reached it. setPort rewrites the ini before a call, and ticketFile writes the ticket text that
 * PrintTicketFile reads. Failures arrive as a thrown PrintError, and printErrorOf captures its
 * message so the tests can check it names the path and the system's error text.
 */
#include "IniFile.h"
#include "TavuPrint.h"
#include "TempProgramDir.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The control-code text as callers pass it; its last group, 255, yields no byte (row "drawer
// example, 255 dropped"), so it decodes to four bytes.
const QString kDrawer = QStringLiteral("CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)");
const QString kCut = QStringLiteral("CHR(27)+CHR(105)");
// The length is given because the bytes hold a zero, where a plain C-string constructor would
// stop.
const QByteArray kDrawerBytes("\x1b\x70\x00\x3c", 4);
// What kCut decodes to; the expected output ends each printed copy with it.
const QByteArray kCutBytes("\x1b\x69");
// Expected at the very start of every PrintTicketFile output below, but never from SendPrinterCmd.
const QByteArray kReset("\x1b\x40");
// The device's contents before each test; finding them unchanged shows that nothing was written.
const QByteArray kOld("old contents of the device");

// The message of the PrintError the call throws; empty when it throws none.
template <typename F>
QString printErrorOf(F call)
{
    // Any other exception type passes through and fails the test.
    try {
        call();
    } catch (const PrintError &e) {
        return e.message();
    }
    return {};
}

QString systemText(int err)
{
    // The expected text comes from the same C library strerror, so the checks do not depend on the
    // message language.
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

// [RAWPORTS] points LPT1 at a plain file standing in for the device; the
// device file exists beforehand (the output never creates one).
class TstReceiptOutput : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    QString m_device;

    // Timeout is the number of seconds a write may wait; printerThatTakesNothingTimesOut relies on
    // the 1 passed here.
    void setPort(const QString &port, const QString &path, int timeoutSeconds = 1)
    {
        IniFile ini(m_dir->file("MhQeSet.ini"));
        ini.writeString("RAWPORTS", port, path);
        ini.writeInt("RAWPORTS", "Timeout", timeoutSeconds);
        // Checking save here stops a test from running on a stale ini.
        QVERIFY(ini.save());
    }
    QString ticketFile(const QByteArray &bytes)
    {
        // Always the same name, so each call replaces the previous ticket.
        const QString path = m_dir->file("posprint.txt");
        writeFileBytes(path, bytes);
        return path;
    }

private slots:
    void init()
    {
        // A new dir per test, so the ini and device file of one test never reach the next.
        m_dir = std::make_unique<TempProgramDir>();
        m_device = m_dir->file("lp0");
        QVERIFY(writeFileBytes(m_device, kOld));
        setPort("LPT1", m_device);
    }
    void cleanup() { m_dir.reset(); }

    // The rows fix the parser's rules: decimal numbers in parentheses, each taken modulo 256; a
    // result of 255 yields no byte; a non-number gives 0; more than three digits yield nothing;
    // text outside groups is skipped; and an unclosed group ends parsing but keeps the codes
    // already read.
    void decodeCtrlCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("drawer example, 255 dropped") << kDrawer << kDrawerBytes;
        QTest::newRow("star drawer") << "CHR(27)+CHR(112)+CHR(7)" << QByteArray("\x1b\x70\x07");
        QTest::newRow("blanks inside are trimmed") << "( 7)" << QByteArray("\x07");
        QTest::newRow("256 wraps to 0") << "(256)" << QByteArray(1, '\0');
        QTest::newRow("not a number is 0") << "(ab)" << QByteArray(1, '\0');
        QTest::newRow("250 stays one byte") << "(250)" << QByteArray("\xfa");
        QTest::newRow("255 gives nothing") << "(255)" << QByteArray();
        // 511 mod 256 is 255, which, like 255 itself, yields nothing.
        QTest::newRow("511 is 255") << "(511)" << QByteArray();
        QTest::newRow("four digits are no code") << "(1234)" << QByteArray();
        QTest::newRow("empty group") << "()" << QByteArray();
        QTest::newRow("no parenthesis") << "CHR27+CHR112" << QByteArray();
        QTest::newRow("a leading ) is skipped") << ")x(27)" << QByteArray("\x1b");
        QTest::newRow("unclosed group ends") << "CHR(27" << QByteArray();
        QTest::newRow(") before an unclosed group") << ")(27" << QByteArray();
        QTest::newRow("codes before an unclosed group stay") << "(27)+(86" << QByteArray("\x1b");
    }
    void decodeCtrlCodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(DecodeCtrlCodes(text), bytes);
    }

    void noCopiesSendsResetAndDrawer()
    {
        const QString file = ticketFile("line\r\n");
        // The last argument, 0 here, gives no copies: only the reset and the drawer bytes are
        // sent, with no ticket lines and no cut. The old device bytes are gone, so the device's
        // whole contents are replaced.
        QVERIFY(PrintTicketFile(kDrawer, kCut, file, "LPT1", "", 1, 2, 0));
        QCOMPARE(readFileBytes(m_device), kReset + kDrawerBytes);
    }

    void ticketBytesAreExact()
    {
        // GBK as the ticket file holds it; the second line has a byte GBK
        // does not know and no line end: both must reach the printer as they are.
        const QByteArray line1 = QByteArray("\xa1\xa1").repeated(6) + "\xca\xd5\xd2\xf8\xcc\xf5";   // 　…收银条
        const QByteArray line2 = "\xba\xcf\xbc\xc6\xa3\xba" "12.50\xff";                             // 合计：12.50
        const QString file = ticketFile(line1 + "\r\n" + line2);
        // The lower-case "lpt1" still reaches LPT1's device.
        QVERIFY(PrintTicketFile(kDrawer, kCut, file, "lpt1", "", 1, 2, 2));
        // One copy with the arguments 1 and 2: one "  " line before the ticket, each ticket line
        // ended with CR LF (the second line had none and gets one), two "  " lines after, then the
        // cut.
        const QByteArray copy = "  \r\n" + line1 + "\r\n" + line2 + "\r\n" + "  \r\n  \r\n" + kCutBytes;
        // The reset and the drawer bytes are sent once, before all copies, not once per copy.
        QCOMPARE(readFileBytes(m_device), kReset + kDrawerBytes + copy + copy);
    }

    void blankCommandsSendNothing()
    {
        const QString file = ticketFile("a\nb\n");
        // A drawer text of blanks and an empty cut send nothing. A lone LF becomes CR LF ("a\nb\n"
        // → "a\r\nb\r\n"). Zero blank lines are added around the single copy.
        QVERIFY(PrintTicketFile("  ", "", file, "LPT1", "", 0, 0, 1));
        QCOMPARE(readFileBytes(m_device), kReset + "a\r\nb\r\n");
    }

    void commandOnDeviceHasNoReset()
    {
        QVERIFY(SendPrinterCmd(kDrawer, "LPT1", ""));
        // Only the decoded bytes are sent, with no reset, and the old contents are replaced.
        QCOMPARE(readFileBytes(m_device), kDrawerBytes);
    }

    // Only LPT1 to LPT3 are known (see defaultDevicePaths). Serial names, LPT4, an empty name and
    // a path are all refused.
    void unknownPortSendsNothing_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("serial") << "COM1";
        QTest::newRow("fourth parallel port") << "LPT4";
        QTest::newRow("empty") << "";
        QTest::newRow("a path") << "/tmp/LPT1";
    }
    void unknownPortSendsNothing()
    {
        QFETCH(QString, port);
        const QString file = ticketFile("line\r\n");
        // Recorded so the test can show the call neither creates nor removes a file named like the
        // port, for example /tmp/LPT1.
        const bool existed = QFile::exists(port);
        // An unknown port makes both calls return false rather than throw.
        QVERIFY(!PrintTicketFile(kDrawer, kCut, file, port, "", 0, 0, 1));
        QVERIFY(!SendPrinterCmd(kDrawer, port, ""));
        QCOMPARE(readFileBytes(m_device), kOld);
        QCOMPARE(QFile::exists(port), existed);
    }

    void missingTicketFileLeavesThePortAlone()
    {
        const QString file = m_dir->file("none.txt");
        const QString error = printErrorOf([&] { PrintTicketFile(kDrawer, kCut, file, "LPT1", "", 0, 0, 1); });
        QVERIFY2(error.contains(file) && error.contains(systemText(ENOENT)), qPrintable(error));
        // The device keeps kOld, so the port is not written when the ticket cannot be read.
        QCOMPARE(readFileBytes(m_device), kOld);
    }

    // Each kind makes opening the device fail with its own errno. A path under a missing folder
    // gives ENOENT. A FIFO with no reader gives ENXIO, the error POSIX gives when such a FIFO is
    // opened for writing without blocking. The temp dir itself gives EISDIR.
    void deviceFailureNamesThePath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("err");
        QTest::newRow("missing device") << "missing" << ENOENT;
        QTest::newRow("FIFO nobody reads") << "fifo" << ENXIO;
        QTest::newRow("a folder") << "folder" << EISDIR;
    }
    void deviceFailureNamesThePath()
    {
        QFETCH(QString, kind);
        QFETCH(int, err);
        QString path = m_dir->file("dev/usb/lp0");
        if (kind == "fifo") {
            path = m_dir->file("fifo");
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            path = m_dir->path();
        }
        // LPT2 is used so that LPT1 keeps pointing at the kOld file.
        setPort("LPT2", path);
        const QString file = ticketFile("line\r\n");
        // Routine 0 runs PrintTicketFile and routine 1 runs SendPrinterCmd, both against the same
        // broken port.
        for (int routine = 0; routine < 2; ++routine) {
            const QString error = printErrorOf([&] {
                if (routine == 0)
                    PrintTicketFile(kDrawer, kCut, file, "LPT2", "", 0, 0, 1);
                else
                    SendPrinterCmd(kDrawer, "LPT2", "");
            });
            QVERIFY2(error.contains(path) && error.contains(systemText(err)), qPrintable(error));
        }
        // Shows that the output created neither the device nor its missing folders.
        if (kind == "missing")
            QVERIFY(!QFile::exists(path));
    }

    void defaultDevicePaths()
    {
        // Without [RAWPORTS] keys the ports are the parallel devices.
        QFile::remove(m_dir->file("MhQeSet.ini"));
        // LPT1 to LPT3 map to /dev/lp0 to /dev/lp2, so n and n + 1 differ by one.
        for (int n = 0; n < 3; ++n) {
            const QString dev = QStringLiteral("/dev/lp%1").arg(n);
            if (QFile::exists(dev))
                continue;   // a real printer port: never write to it here
            // Where no such device exists, opening fails and the message must name the default
            // path.
            const QString error = printErrorOf([&] { SendPrinterCmd("(7)", QStringLiteral("LPT%1").arg(n + 1), ""); });
            QVERIFY2(error.contains(dev), qPrintable(error));
        }
    }

    void printerThatTakesNothingTimesOut_data()
    {
        QTest::addColumn<int>("overPipe");   // bytes beyond what the pipe holds
        QTest::newRow("more than the printer holds") << 200000;
        // Every write succeeds, but the printer never takes the last block.
        QTest::newRow("the last block is not taken") << 0;
    }
    void printerThatTakesNothingTimesOut()
    {
        QFETCH(int, overPipe);
        const QString fifo = m_dir->file("fifo");
        // A FIFO as the device, so the test knows exactly how many bytes it can hold.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A reader that never reads: the pipe fills and the writer must give up.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // F_GETPIPE_SZ is Linux-only; it returns the pipe's capacity in bytes.
        const int pipeSize = fcntl(reader, F_GETPIPE_SZ);
        QVERIFY(pipeSize > 4);
        setPort("LPT1", fifo, 1);
        // Reset, one line and its line end: exactly the pipe, or beyond it.
        const QString file = ticketFile(QByteArray(pipeSize - 4 + overPipe, 'x') + "\r\n");
        // With a 65536-byte pipe and overPipe 0, the output is 2 reset bytes, 65532 'x' and 2
        // line-end bytes, which is exactly 65536. The 200000 row goes that far beyond the pipe.
        QElapsedTimer timer;
        timer.start();
        // Empty drawer and cut texts, so only the reset and the ticket line are written.
        const QString error = printErrorOf([&] { PrintTicketFile("", "", file, "LPT1", "", 0, 0, 1); });
        const qint64 elapsed = timer.elapsed();
        ::close(reader);
        // The message names the FIFO and the 1-second timeout as the output writes it.
        QVERIFY2(error.contains(fifo) && error.contains(QStringLiteral("1 秒")), qPrintable(error));
        // At least 900 ms shows the writer waited about the full second; under 5000 ms shows it
        // did not hang.
        QVERIFY2(elapsed >= 900 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
};

// The output needs no widgets, so the test runs without a GUI application. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstReceiptOutput)
#include "tst_receiptoutput.moc"
