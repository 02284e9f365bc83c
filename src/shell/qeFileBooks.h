#pragma once
// The file page's logic without its widgets: the list of known books in
// [DBFILE] of "MhQeSet.ini", the sample books, the probe of a listed book, the
// refusals of the open dialog, the texts the page shows, the [COMPREC] dates.
#include "TavuConsts.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class IniFile;

// What the page knows of one listed book.
struct TDBFileDtl {
    QString FileName;
    bool Exists = false;
    bool Damaged = false;   // exists but does not open as a book
    bool UACBlock = false;  // reading was refused: access denied
    bool Busy = false;      // another computer was writing: healthy, dates unknown
    TIndustry Industry = TIndustry::Spares;
    // Latest dateD of JHD, DBD, XSD, FKD, SZD, SKD (BillCodes order); null = no bill.
    std::array<QDate, BillCount> Dates{};
};

namespace FileBooks {

constexpr int MaxBooks = 10;
extern const QString OpenOtherItem;  // "双击打开其它文件……"

// The three sample books in the data folder, in listing order, with their keys.
struct SampleBook {
    QString key;
    QString fileName;
    TIndustry industry;
    int sizes;
};
const std::array<SampleBook, 3> &SampleBooks();
// Makes the sample books that are missing (CreateAccountBook); false when one failed.
bool EnsureSampleBooks(const QString &dataDir);

// The key of a book added at that moment: "yyyy-MM-dd H:mm:ss".
QString BookKey(const QDateTime &at);
// The listed books in key order, after the oldest keys beyond 10 were dropped
// (and saved); an empty section gets the sample books that exist.
QStringList LoadBookList(IniFile &ini, const QString &dataDir);
// Records the book (at most 10 keys kept, the oldest dropped) unless it is listed.
void AddRecentBook(IniFile &ini, const QString &path, const QString &key);
// Removes the first key naming the book; false when none did.
bool RemoveRecentBook(IniFile &ini, const QString &path);

// The refusal text for a file chosen in the open dialog, or empty.
QString RefuseBookFile(const QString &path, const QStringList &listed);

// Whether the file can be read; the page asks the file system.
using ReadCheck = std::function<bool(const QString &path)>;
// Reads the trade and the latest bill dates on a read-only connection of its
// own. False when the file does not read as a book; UACBlock when it could
// not be read at all; a book another computer is writing is no failure.
bool ProbeBookFile(TDBFileDtl &dtl, const ReadCheck &canRead = {});
// A fresh record of a listed path, probed when the file exists.
TDBFileDtl DescribeBook(const QString &path, const ReadCheck &canRead = {});

// The full path of a local book, "网络文件：" and the file name of a network
// book (TBookState::IsNetworkBook: "\\" or "//" in front, or on a mounted share).
QString BookDisplayName(const QString &path);
// The current-book page's lines (CR between them).
QString BookDetailsText(const TDBFileDtl &dtl);
// "最后一单日期：" and the date, "无", or "未知" while the book was busy.
QString LastBillText(const TDBFileDtl &dtl, int bill);

// [COMPREC]: the date of the book's last compaction (1910-01-01 when none).
QDate LastCompacted(const IniFile &ini, const QString &book);
void RecordCompacted(const QString &iniPath, const QString &book, const QDate &day);
bool IsCompactedToday(const IniFile &ini, const QString &book, const QDate &today);

}  // namespace FileBooks
