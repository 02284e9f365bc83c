#pragma once
#include "Currency.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <cstdint>
#include <stdexcept>

class QAbstractButton;
class QFont;
class QWidget;

// The free routines every window uses: program-folder paths, small text
// helpers, one-shot INI access, message boxes, the one-line input box, grey
// glyphs, a colour routine, the error log and import-error list, and money in
// Chinese capital numerals.

// A file the program had to write could not be written. The message always
// contains "write to" (start-up tells a blocked INI file by it).
class FileWriteError : public std::runtime_error {
public:
    explicit FileWriteError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Paths. The program folder is ProgramDir::path(); "/" is the separator.
QString JoinPath(const QString &folder, const QString &name);
QString GetExeDir();    // with a trailing "/"
QString GetDataDir();   // the sample books' folder, no trailing "/"
QString GetIndexIni();

// The shell's special folders; only the desktop is asked for.
constexpr int CSIDL_DESKTOP = 0x0000;
// The folder's path; the home folder when the desktop folder does not exist,
// an empty text for any other csidl.
QString GetSpecialFolder(int csidl);

// Text.
bool HasHighByte(const QString &text);   // any character outside ASCII
QString NewGuidText();                   // 36 characters, upper-case, no braces
QString PadWide(const QString &text, int n);
QString PadAnsi(const QString &text, int n);
QSize GetAvgCharSize(const QFont &font);
int CountSubText(const QString &sub, const QString &text);

// INI files, one operation per call. A failed write throws FileWriteError;
// so does a write into a file that exists but cannot be read (writing it
// would lose its other keys).
void IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value);
void IniWriteBool(const QString &file, const QString &section, const QString &key, bool value);
bool IniReadBool(const QString &file, const QString &section, const QString &key, bool def);

// Message boxes through MessageSink::current(), titled with the application title.
void ShowInfoBox(const QString &text, QWidget *owner = nullptr);
void ShowWarningBox(const QString &text, QWidget *owner = nullptr);
int AskYesNo(const QString &text, QWidget *owner = nullptr);  // 6 Yes, 7 No
void BeepError();

// Modal one-line input. True with the trimmed text on OK; false, text unchanged,
// on Cancel or close.
bool InputTextBox(const QString &caption, const QString &prompt, int maxLength, QString &text);

// Gives each QToolButton or QPushButton a grey disabled image beside its own.
// Stops at the first element that is neither, or whose icon is not square.
void MakeTwoStateGlyphs(const QList<QAbstractButton *> &buttons);

// Each component of a 00BBGGRR colour decreased by amount; the other bits cleared.
uint32_t DarkenColor(uint32_t color, int amount);

// One line "<date>[ <time>] <message>" in "Errlog.txt" (GBK, CR LF). Safe from any
// thread. False when the log could not be written: a log line never turns the
// caller's own failure handling into a second failure.
bool AppendErrLog(const QString &message);
// The line AppendErrLog writes at the given moment, without the line end.
QString ErrLogLine(const QDateTime &at, const QString &message);

// Replaces "导入错误记录.txt" by text and CR LF (GBK). Throws FileWriteError.
void WriteImportErrors(const QString &text);

// The amount in Chinese capital numerals (大写金额); "溢出" above 9999999999999.99.
QString MoneyToCapitals(Currency amount);

// The hourglass cursor for the length of a scope, restored also on failure.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
