/*
 * Provides the program's shared helpers. Paths are built on ProgramDir::path() with "/" joins,
 * text is measured and padded in GBK bytes, and each INI write loads, changes and saves the whole
 * file. Message boxes go through MessageSink::current(). Also here are a fixed-layout input
 * dialog, grey disabled icons, the error log and money in capital numerals. The only state shared
 * between calls is the mutex that lets one thread at a time append to Errlog.txt.
 */
#include "TavuFunctions.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ProgramDir.h"
#include "WinColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QUuid>

#include <algorithm>
#include <cstdlib>

// ---- paths

QString JoinPath(const QString &folder, const QString &name)
{
    // A folder that already ends in "/" gets no second one; an empty folder gives "/name".
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString GetExeDir()
{
    // Joining an empty name leaves exactly one trailing "/", so "C:/app" becomes "C:/app/".
    return JoinPath(ProgramDir::path(), QString());
}

QString GetDataDir()
{
    return JoinPath(ProgramDir::path(), QStringLiteral("data"));
}

QString GetIndexIni()
{
    return JoinPath(ProgramDir::path(), QStringLiteral("index.ini"));
}

QString GetSpecialFolder(int csidl)
{
    if (csidl != CSIDL_DESKTOP)
        return {};
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // writableLocation can name a folder that is absent on disk, so the folder is checked before
    // it is returned.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

// ---- text

bool HasHighByte(const QString &text)
{
    // Bytes of the system code page: a character GBK cannot hold is a "?" there.
    const QByteArray bytes = Gbk::encode(text);
    // The test is on the encoded bytes, so a character GBK cannot hold becomes a one-byte "?" and
    // does not count.
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) > 127; });
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString PadWide(const QString &text, int n)
{
    // Pads to n + 1 characters, always with at least one blank: "ab" with n = 4 gets 3 blanks, and
    // "abcdef" with n = 4 gets 1.
    const qsizetype blanks = std::max<qsizetype>(1, qsizetype(n) + 1 - text.size());
    return text + QString(blanks, u' ');
}

QString PadAnsi(const QString &text, int n)
{
    // A GBK Chinese character counts as two bytes, so "中a" is 3 bytes and with n = 5 gets 2
    // blanks; a longer text is never cut.
    const int bytes = Gbk::byteLength(text);
    return bytes >= n ? text : text + QString(n - bytes, u' ');
}

QSize GetAvgCharSize(const QFont &font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics fm(font);
    // The width is the advance of the 52 letters divided by 52, truncated; InputTextBox uses this
    // pair as its dialog base units.
    return QSize(fm.horizontalAdvance(letters) / 52, fm.height());
}

int CountSubText(const QString &sub, const QString &text)
{
    if (sub.isEmpty())
        return 0;
    int n = 0;
    // Each search restarts one character past the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (qsizetype at = text.indexOf(sub); at >= 0; at = text.indexOf(sub, at + 1))
        ++n;
    return n;
}

// ---- INI

namespace {

IniFile loadForWrite(const QString &file)
{
    IniFile ini;
    ini.setPath(file);
    QString error;
    // A load failure throws instead of starting empty, so the save cannot wipe the other keys of
    // an unreadable file.
    if (!ini.load(&error))
        throw FileWriteError(QStringLiteral("cannot write to ") + file + QStringLiteral(": ") + error);
    return ini;
}

void saveOrThrow(const IniFile &ini)
{
    QString error;
    if (!ini.save(&error))
        throw FileWriteError(error);
}

}  // namespace

void IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // Each call is a full load, change and save, so two writes read and rewrite the file twice.
    IniFile ini = loadForWrite(file);
    ini.writeString(section, key, value);
    saveOrThrow(ini);
}

void IniWriteBool(const QString &file, const QString &section, const QString &key, bool value)
{
    IniFile ini = loadForWrite(file);
    ini.writeBool(section, key, value);
    saveOrThrow(ini);
}

bool IniReadBool(const QString &file, const QString &section, const QString &key, bool def)
{
    return IniFile(file).readBool(section, key, def);
}

// ---- message boxes

void ShowInfoBox(const QString &text, QWidget *owner)
{
    MessageSink::current().info(text, owner);
}

void ShowWarningBox(const QString &text, QWidget *owner)
{
    MessageSink::current().warning(text, owner);
}

int AskYesNo(const QString &text, QWidget *owner)
{
    return MessageSink::current().askYesNo(text, owner);
}

void BeepError()
{
    MessageSink::current().beep();
}

// ---- input box

namespace {

// a * b / c rounded half away from zero, as the dialog units of Windows.
int mulDiv(int a, int b, int c)
{
    // The product is doubled and c is added or subtracted before dividing by 2c: mulDiv(50, 7, 4)
    // is (700 + 4) / 8 = 88 for 87.5, and mulDiv(-50, 7, 4) gives -88.
    const long long p = 2LL * a * b;
    return int(p >= 0 ? (p + c) / (2LL * c) : (p - c) / (2LL * c));
}

}  // namespace

bool InputTextBox(const QString &caption, const QString &prompt, int maxLength, QString &text)
{
    QDialog dlg;
    dlg.setWindowTitle(caption);
    dlg.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
    // x positions are mulDiv(n, cx, 4) and y positions are mulDiv(n, cy, 8), as with dialog units.
    const QSize avg = GetAvgCharSize(dlg.font());
    const int cx = avg.width();
    const int cy = avg.height();
    const int width = std::max(300, QFontMetrics(dlg.font()).horizontalAdvance(prompt));

    auto *label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("prompt"));
    label->setWordWrap(true);
    label->setFont(QFont(QStringLiteral("宋体"), 10));
    const int left = mulDiv(8, cx, 4);
    const int innerWidth = width - 20;
    // The font is set before heightForWidth, so the wrapped height is measured in the font the
    // label shows.
    label->setGeometry(left, mulDiv(8, cy, 8), innerWidth, label->heightForWidth(innerWidth));

    auto *edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("text"));
    // A maxLength of 0 or below keeps QLineEdit's own limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(text);
    // Selecting the preset text means the first keystroke replaces it.
    edit->selectAll();
    // geometry().bottom() is the last pixel row, hence the +1; the edit starts 5 px below the
    // label.
    edit->setGeometry(left, label->geometry().bottom() + 1 + 5, innerWidth, edit->sizeHint().height());

    const int buttonW = mulDiv(50, cx, 4);
    const int buttonH = mulDiv(14, cy, 8);
    const int buttonTop = edit->geometry().bottom() + 1 + 15;
    auto *ok = new QPushButton(QStringLiteral("确定"), &dlg);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setGeometry(mulDiv(38, cx, 4), buttonTop, buttonW, buttonH);
    auto *cancel = new QPushButton(QStringLiteral("取消"), &dlg);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(mulDiv(92, cx, 4), buttonTop, buttonW, buttonH);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

    // The height ends 13 px below the buttons; the fixed size stops the user resizing the
    // hand-placed layout.
    dlg.setFixedSize(width, buttonTop + buttonH + 13);
    if (const QScreen *screen = dlg.screen())
        dlg.move(screen->availableGeometry().center() - QPoint(width / 2, dlg.height() / 2));
    edit->setFocus();

    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Only OK changes text, and the text is trimmed.
    text = edit->text().trimmed();
    return true;
}

// ---- glyphs and colour

void MakeTwoStateGlyphs(const QList<QAbstractButton *> &buttons)
{
    for (QAbstractButton *button : buttons) {
        // This returns rather than continues, so every button after the first unsuitable one keeps
        // its old icon.
        if (!qobject_cast<QToolButton *>(button) && !qobject_cast<QPushButton *>(button))
            return;
        const QIcon icon = button->icon();
        const QList<QSize> sizes = icon.availableSizes();
        if (sizes.isEmpty() || sizes.first().width() != sizes.first().height())
            return;
        const QImage normal = icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage grey = normal;
        for (int y = 0; y < grey.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const QRgb p = line[x];
                // Grey is half the channel average plus 128, giving 128 to 255: black gives 128,
                // and white gives 255, which becomes 250.
                int g = (qRed(p) + qGreen(p) + qBlue(p)) / 3 / 2 + 128;
                if (g == 255)
                    g = 250;
                // Alpha is kept, so transparent areas stay transparent in the grey image.
                line[x] = qRgba(g, g, g, qAlpha(p));
            }
        }
        QIcon twoState;
        twoState.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        // Qt picks the Disabled pixmap itself whenever the button is disabled.
        twoState.addPixmap(QPixmap::fromImage(grey), QIcon::Disabled);
        button->setIcon(twoState);
    }
}

uint32_t DarkenColor(uint32_t color, int amount)
{
    return WinColor::fromRgb(WinColor::red(color) - amount, WinColor::green(color) - amount,
                             WinColor::blue(color) - amount);
}

// ---- log files

namespace {

QMutex gErrLogMutex;

QByteArray gbkLine(const QString &text)
{
    return Gbk::encode(text) + "\r\n";
}

}  // namespace

QString ErrLogLine(const QDateTime &at, const QString &message)
{
    QString stamp = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    // A moment at exactly midnight writes only the date; the hour is not zero-padded, so the time
    // reads like "9:05:07".
    if (at.time() != QTime(0, 0))
        stamp += u' ' + at.time().toString(QStringLiteral("H:mm:ss"));
    return stamp + u' ' + message;
}

bool AppendErrLog(const QString &message)
{
    // The line is built before locking, so the lock covers only the file write.
    const QByteArray line = gbkLine(ErrLogLine(Clock::now(), message));
    // Whole lines only: the compaction thread logs while the UI thread may too;
    // one unbuffered append also keeps a second program instance from splitting a line.
    QMutexLocker lock(&gErrLogMutex);
    QFile f(JoinPath(ProgramDir::path(), QStringLiteral("Errlog.txt")));
    // The file is opened on every call and closed at scope end; a failure returns false instead of
    // throwing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // A short write counts as failure.
    return f.write(line) == line.size();
}

void WriteImportErrors(const QString &text)
{
    const QString path = JoinPath(ProgramDir::path(), QStringLiteral("导入错误记录.txt"));
    QString why;
    // SaveFileAtomically replaces the whole file with the text and CR LF.
    if (!SaveFileAtomically(path, gbkLine(text), &why))
        throw FileWriteError(QStringLiteral("cannot write to ") + path + QStringLiteral(": ") + why);
}

// ---- money

namespace {

// Digits 0-9, then the units by position from the right (1 = 分).
const QString kMoneyChars = QStringLiteral("零壹贰叁肆伍陆柒捌玖分角元拾佰仟万拾佰仟亿拾佰仟万");
constexpr int64_t kMaxMoneyUnits = 99999999999999900LL;  // 9999999999999.99 in 1/10000

bool isSectionPosition(int p)
{
    // In kMoneyChars these are the positions of 分, 元, 万 and 亿, whose unit is written even when the
    // digit is zero.
    return p == 1 || p == 3 || p == 7 || p == 11;
}

}  // namespace

QString MoneyToCapitals(Currency amount)
{
    const int64_t units = amount.units();
    if (units > kMaxMoneyUnits || units < -kMaxMoneyUnits)
        return QStringLiteral("溢出");
    if (units == 0)
        return QStringLiteral("零");
    // The amount is rounded to two decimals in 1/10000 units, then divided by 100 to get whole
    // fen: 12.34 is 123400 units, which is 1234 fen. The sign is dropped by abs.
    const int64_t fen = std::abs(amount.rounded(2).units()) / 100;
    const QString digits = QString::number(fen);

    QString out;
    bool prevZero = false;
    const qsizetype n = digits.size();
    for (qsizetype i = n - 1; i >= 0; --i) {
        const int p = int(n - i);
        const int d = digits[i].digitValue();
        const bool section = isSectionPosition(p);
        QString piece;
        // A zero digit is written only when the digit below it was nonzero and this is not a
        // section position: 1.05 gives "壹元零伍分".
        if (!(d == 0 && (prevZero || section)))
            piece += kMoneyChars[d];
        if (d > 0 || section)
            piece += (p == 1 && d == 0) ? QStringLiteral("整") : QString(kMoneyChars[9 + p]);
        // A zero at 元, 万 or 亿 above a nonzero digit gets "零" after its unit: 10.50 gives
        // "壹拾元零伍角整".
        if (d == 0 && !prevZero && p > 1 && section)
            piece += u'零';
        out.prepend(piece);
        prevZero = d == 0;
    }
    // The 万 unit is written even when all four of its digits are zero, which leaves "亿万"; it is
    // collapsed to "亿".
    return out.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
}

WaitCursor::WaitCursor()
{
    // Override cursors stack, so nested WaitCursors restore in turn.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
