/*
 * Sends raw bytes to receipt printers, either written straight to a device file or submitted as a
 * raw CUPS job. Each call parses its port text against the settings file and builds the whole byte
 * stream in memory before writing, so a file that cannot be read sends nothing. A failed device
 * write throws PrintError; a CUPS job that is not sent shows a warning and returns false.
 */
#include "TavuPrint.h"

#include "CupsJob.h"
#include "IniFile.h"
#include "ProgramDir.h"
#include "RawDevice.h"
#include "TavuFunctions.h"
#include "TavuPrintTexts.h"

#include <QFile>

namespace {

const QByteArray kReset("\x1b\x40", 2);    // ESC @: the printer starts afresh
const QByteArray kBlankLine("  \r\n");
const QByteArray kLineEnd("\r\n");
const QString kJobTitle = QStringLiteral("小票打印");
constexpr int kDefaultTimeoutSeconds = 10;

// Where a port text sends its bytes. Only the three port names become
// device paths, and only through the settings: the text itself never does.
struct Port {
    enum Kind { None, Device, Queue };
    Kind kind = None;
    QString name;        // "LPT1" ..
    QString devicePath;
    int timeoutMs = kDefaultTimeoutSeconds * 1000;
};

Port parsePort(const QString &text)
{
    Port port;
    const QString upper = text.trimmed().toUpper();
    const IniFile ini(JoinPath(ProgramDir::path(), QStringLiteral("MhQeSet.ini")));
    const QString section = QStringLiteral("RAWPORTS");
    const int seconds = ini.readInt(section, QStringLiteral("Timeout"), kDefaultTimeoutSeconds);
    // A Timeout of 0 or less falls back to 10 seconds.
    port.timeoutMs = (seconds > 0 ? seconds : kDefaultTimeoutSeconds) * 1000;
    if (upper.contains(u"LPT")) {
        static const QStringList names{QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3")};
        // The text must equal one of the three names after trimming and upper-casing. " lpt2"
        // gives LPT2 and, with no setting, /dev/lp1; "LPT4" or "LPT1:" stays None.
        const qsizetype n = names.indexOf(upper);
        if (n < 0)
            return port;
        port.kind = Port::Device;
        port.name = upper;
        port.devicePath = ini.readString(section, upper, QStringLiteral("/dev/lp%1").arg(n)).trimmed();
    } else if (upper.contains(u"USB")) {
        port.kind = Port::Queue;
    }
    return port;
}

// The ticket file's lines, each without its line end, bytes as they are.
QList<QByteArray> readTicketLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("无法读取小票文件 %1：%2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        throw PrintError(QStringLiteral("无法读取小票文件 %1：%2").arg(fileName, file.errorString()));
    // For "A\r\nB\r\n" the split gives "A\r", "B\r" and ""; the empty last piece is dropped and
    // the carriage returns chopped, leaving A and B. An empty file yields no lines.
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the file's last line end starts no line
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

QByteArray decodedUnlessBlank(const QString &cmd)
{
    // A blank command adds no bytes instead of being decoded.
    return cmd.trimmed().isEmpty() ? QByteArray() : DecodeCtrlCodes(cmd);
}

QByteArray ticketBytes(const QString &drawerCmd, const QString &cutCmd, const QList<QByteArray> &lines,
                       int linesBefore, int linesAfter, int copies)
{
    QByteArray out = kReset + decodedUnlessBlank(drawerCmd);
    const QByteArray cut = decodedUnlessBlank(cutCmd);
    // With copies 2, linesBefore 1 and linesAfter 3, the reset and drawer go out once, then twice
    // over: one blank line, the lines, three blank lines and the cut. With copies 0 or less only
    // the reset and drawer command are sent; negative line counts count as 0.
    for (int copy = 0; copy < copies; ++copy) {
        out += kBlankLine.repeated(qMax(0, linesBefore));
        for (const QByteArray &line : lines)
            out += line + kLineEnd;
        out += kBlankLine.repeated(qMax(0, linesAfter));
        out += cut;
    }
    return out;
}

void writeDevice(const Port &port, const QByteArray &bytes)
{
    QString error;
    if (!RawDevice::write(port.devicePath, bytes, port.timeoutMs, &error))
        throw PrintError(QStringLiteral("无法写入打印端口 %1（%2）：%3").arg(port.name, port.devicePath, error));
}

}  // namespace

QByteArray DecodeCtrlCodes(const QString &text)
{
    QByteArray out;
    QString rest = text;
    while (rest.contains(u'(')) {
        const qsizetype open = rest.indexOf(u'(');
        // The first ")" may lie before the first "(": then inside is negative, no byte is made and
        // the text is cut after that ")".
        const qsizetype close = rest.indexOf(u')');
        if (close < 0)
            break;   // a "(" that nothing closes: the rest is no code
        const qsizetype inside = close - open - 1;
        if (inside >= 1 && inside <= 3) {
            bool ok = false;
            const int n = rest.mid(open + 1, inside).trimmed().toInt(&ok);
            // "(27)(64)" gives bytes 27 and 64; "(300)" gives 300 & 255 = 44; a non-number such as
            // "(ab)" gives 0; "(255)" and "(-1)" give nothing; "(1234)" has four characters inside
            // and is skipped.
            const int code = (ok ? n : 0) & 0xFF;
            if (code != 255)
                out += char(code);
        }
        // Only the next 999 characters after the ")" are kept for the following round.
        rest = rest.mid(close + 1, 999);
    }
    return out;
}

bool PrintTicketFile(const QString &drawerCmd, const QString &cutCmd, const QString &fileName, const QString &port,
                     const QString &printerName, int linesBefore, int linesAfter, int copies)
{
    const Port target = parsePort(port);
    // Returns before the file is read, so an unknown port never touches it.
    if (target.kind == Port::None)
        return false;
    // Read whole before the port opens: a missing file leaves the printer alone.
    const QByteArray bytes = ticketBytes(drawerCmd, cutCmd, readTicketLines(fileName), linesBefore, linesAfter, copies);
    if (target.kind == Port::Device) {
        writeDevice(target, bytes);
        return true;
    }
    const CupsJob::Outcome out = CupsJob::sendRaw(printerName, kJobTitle, bytes, target.timeoutMs);
    if (out.status == CupsJob::Outcome::Sent)
        return true;
    ShowWarningBox(TavuPrintTexts::queueFailed(printerName, out.error));
    return false;
}

bool SendPrinterCmd(const QString &cmd, const QString &port, const QString &printerName)
{
    const Port target = parsePort(port);
    // A device gets the decoded command alone, while a CUPS queue gets it after the reset.
    if (target.kind == Port::Device) {
        writeDevice(target, DecodeCtrlCodes(cmd));
        return true;
    }
    if (target.kind == Port::None)
        return false;
    const CupsJob::Outcome out = CupsJob::sendRaw(printerName, kJobTitle, kReset + DecodeCtrlCodes(cmd), target.timeoutMs);
    if (out.status == CupsJob::Outcome::Sent)
        return true;
    ShowWarningBox(QStringLiteral("Open printer error!"));
    return false;
}
