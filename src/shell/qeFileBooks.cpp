/*
 * Keeps the file page's list of known books in the [DBFILE] section of an IniFile, keyed by the
 * moment each book was added, and each book's last compaction day in [COMPREC]. LoadBookList trims
 * the section and, when it is empty, fills it with the sample books that exist; AddRecentBook and
 * RemoveRecentBook edit the section and save at once. A file chosen in the open dialog passes
 * RefuseBookFile before it is listed. DescribeBook and ProbeBookFile open a listed file read-only
 * to fill a TDBFileDtl, and the text helpers turn its trade and dates into the page's lines.
 */
#include "qeFileBooks.h"

#include "BookState.h"
#include "DbConnection.h"
#include "IniFile.h"
#include "TavuBook.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace FileBooks {

const QString OpenOtherItem = QStringLiteral("双击打开其它文件……");

namespace {

const QString kSection = QStringLiteral("DBFILE");
const QString kCompRec = QStringLiteral("COMPREC");
// Another computer writing: the probe waits this long, then calls the book busy.
constexpr int kProbeWaitMs = 1000;

// The first key naming the book, or empty.
QString keyOf(const IniFile &ini, const QString &path)
{
    // Matching uses SameBookPath rather than plain string equality, so a book whose path is
    // written differently is still found under its existing key.
    for (const QString &key : ini.keys(kSection))
        if (SameBookPath(ini.readString(kSection, key), path))
            return key;
    return {};
}

// Deletes keys from the front of the list that IniFile returns until only keep remain; for
// example, 12 keys with keep 10 lose the first two.
void dropOldest(IniFile &ini, int keep)
{
    QStringList keys = ini.keys(kSection);
    while (keys.size() > keep)
        ini.deleteKey(kSection, keys.takeFirst());
}

// MAX(dateD) can come back as a date, a date-time or text. Text keeps only its leading yyyy-MM-dd
// part. A null result, meaning no bills, becomes empty text and so an invalid date.
QDate storedDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// A bill date as the page shows it; "无" when the book has no such bill.
QString billDateText(const QDate &d)
{
    return d.isValid() && d > QDate(1900, 1, 1) ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("无");
}

}  // namespace

const std::array<SampleBook, 3> &SampleBooks()
{
    // Static, so the array is built on the first call and the returned reference stays valid. The
    // last field reaches CreateAccountBook as its sizes argument.
    static const std::array<SampleBook, 3> books = {{
        {QStringLiteral("SampleApparel"), QStringLiteral("MuheDBapparel.dat"), TIndustry::Garment, 5},
        {QStringLiteral("SampleFood"), QStringLiteral("MuheDBfood.dat"), TIndustry::Food, 1},
        {QStringLiteral("SampleCommon"), QStringLiteral("MuheDBcommon.dat"), TIndustry::Spares, 1},
    }};
    return books;
}

bool EnsureSampleBooks(const QString &dataDir)
{
    bool ok = QDir().mkpath(dataDir);
    for (const SampleBook &s : SampleBooks()) {
        const QString path = JoinPath(dataDir, s.fileName);
        // Existing files are left untouched. Because the call comes before "&& ok", every missing
        // book is still attempted after an earlier failure.
        if (!QFileInfo::exists(path))
            ok = CreateAccountBook(path, s.industry, uint8_t(s.sizes)) && ok;
    }
    return ok;
}

QString BookKey(const QDateTime &at)
{
    // The hour is unpadded, and AddRecentBook parses keys back with this same pattern.
    return at.toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
}

QStringList LoadBookList(IniFile &ini, const QString &dataDir)
{
    // The section is trimmed and saved only when it holds more than MaxBooks keys, so an ordinary
    // load writes nothing.
    if (ini.keys(kSection).size() > MaxBooks) {
        dropOldest(ini, MaxBooks);
        ini.save();
    }
    QStringList books;
    const QStringList keys = ini.keys(kSection);
    for (const QString &key : keys) {
        const QString value = ini.readString(kSection, key);
        // An empty value still yields a row, which keeps rows one-to-one with keys.
        books << (value.isEmpty() ? QStringLiteral("错误记录") : value);
    }
    // The samples are used only when the section has no keys at all. Each sample is recorded under
    // its fixed key, so the next load finds keys and skips this step.
    if (!keys.isEmpty())
        return books;
    for (const SampleBook &s : SampleBooks()) {
        const QString path = JoinPath(dataDir, s.fileName);
        if (QFileInfo::exists(path)) {
            AddRecentBook(ini, path, s.key);
            books << path;
        }
    }
    return books;
}

void AddRecentBook(IniFile &ini, const QString &path, const QString &key)
{
    // Trimming to MaxBooks - 1 happens before the listed check, so even an already-listed path
    // leaves at most 9 keys. If the dropped keys named this path, it is written again below.
    dropOldest(ini, MaxBooks - 1);
    if (keyOf(ini, path).isEmpty()) {
        // Two books added in one second would share a key and the first would
        // be lost: the later one takes the next free second.
        QString freeKey = key;
        // If a key ending ":05" is taken, the loop tries ":06", and so on. A key that does not
        // parse, such as a sample key, gives an invalid time, so the loop never runs and the write
        // replaces that key's value.
        QDateTime at = QDateTime::fromString(key, QStringLiteral("yyyy-MM-dd H:mm:ss"));
        while (at.isValid() && ini.valueExists(kSection, freeKey)) {
            at = at.addSecs(1);
            freeKey = BookKey(at);
        }
        ini.writeString(kSection, freeKey, path);
    }
    ini.save();
}

bool RemoveRecentBook(IniFile &ini, const QString &path)
{
    // Only the first key naming the path is removed; any other keys naming it remain.
    const QString key = keyOf(ini, path);
    if (key.isEmpty())
        return false;
    ini.deleteKey(kSection, key);
    ini.save();
    return true;
}

QString RefuseBookFile(const QString &path, const QStringList &listed)
{
    for (const QString &book : listed)
        if (SameBookPath(book, path))
            return QStringLiteral("该文件已经打开在列表中了，要登录请双击它。");
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QStringLiteral(".不可用")))
        return QStringLiteral("该文件不可用，不能打开。");
    // The last four characters are upper-cased, so "book.bak" matches ".BAK". The -journal, -wal
    // and -shm suffixes are compared case-sensitively.
    const QString tail = name.right(4).toUpper();
    // SQLite's side files are as temporary as a lock file.
    if (tail == u".LDB" || name.endsWith(QStringLiteral("-journal")) || name.endsWith(QStringLiteral("-wal"))
        || name.endsWith(QStringLiteral("-shm")))
        return QStringLiteral("该文件是临时文件，不是账册文件。");
    if (tail == u".BAK")
        return QStringLiteral("该文件是备份文件，不能直接打开使用。如果一定要打开，请先将文件名的.BAK后缀改掉。");
    if (tail == u".TMP")
        return QStringLiteral("该文件是压缩临时文件，不能直接打开使用。如果一定要打开，请先将文件名的.TMP后缀改掉。");
    return {};
}

bool ProbeBookFile(TDBFileDtl &dtl, const ReadCheck &canRead)
{
    // An injected canRead replaces the file-system check. An unreadable file is marked UACBlock
    // and fails before any connection is opened.
    const bool readable = canRead ? canRead(dtl.FileName) : QFileInfo(dtl.FileName).isReadable();
    if (!readable) {
        dtl.UACBlock = true;
        return false;
    }
    DbConnection conn;
    try {
        BookConnSpec spec = JetConnString(dtl.FileName);
        spec.mode = DbConnection::Mode::Probe;
        conn.setBusyTimeout(kProbeWaitMs);
        spec.applyTo(conn);
        const QString trade =
            conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString();
        // Any stored trade other than "Garment" or "Food", including an empty one, counts as
        // Spares.
        dtl.Industry = trade == u"Garment" ? TIndustry::Garment : trade == u"Food" ? TIndustry::Food : TIndustry::Spares;
        for (size_t k = 0; k < BillCount; ++k) {
            try {
                // Only a non-busy failure on SZD is swallowed, leaving that date null; a failure
                // on any other bill, or a busy error, goes to the outer catch.
                dtl.Dates[k] = storedDate(conn.scalar(QStringLiteral("SELECT MAX(dateD) FROM ") + BillCodes[k].toString()));
            } catch (const DbError &e) {
                // Books made before the income-and-expense bill have no SZD.
                if (BillCodes[k] != u"SZD" || e.isBusy())
                    throw;
            }
        }
    } catch (const DbError &e) {
        conn.close();
        // Another computer is writing, or a save cut short waits for the next
        // normal open to roll it back: a live book, not a damaged one.
        if (e.isBusy() || e.engineCode() == SQLITE_READONLY_ROLLBACK) {
            // A busy book, or one awaiting rollback, returns true with Busy set and its dates
            // cleared, so LastBillText shows "未知". A trade read before the error is kept.
            dtl.Busy = true;
            dtl.Dates = {};
            dtl.UACBlock = false;
            return true;
        }
        // Every other error counts as not a book. Only a message containing "权限" also marks the
        // read as refused.
        if (e.message().contains(QStringLiteral("权限")))
            dtl.UACBlock = true;
        return false;
    }
    dtl.UACBlock = false;
    return true;
}

TDBFileDtl DescribeBook(const QString &path, const ReadCheck &canRead)
{
    TDBFileDtl dtl;
    dtl.FileName = path;
    // A path that is missing or not a regular file stays Exists false and is never probed, so
    // Damaged also stays false.
    if (QFileInfo(path).isFile()) {
        dtl.Exists = true;
        dtl.Damaged = !ProbeBookFile(dtl, canRead);
    }
    return dtl;
}

QString BookDisplayName(const QString &path)
{
    if (!TBookState::IsNetworkBook(path))
        return path;
    QString name = path;
    // Backslashes become slashes so that section(-1) takes the file name whichever separator the
    // path used.
    name.replace(u'\\', u'/');
    return QStringLiteral("网络文件：") + name.section(u'/', -1);
}

QString LastBillText(const TDBFileDtl &dtl, int bill)
{
    // bill indexes Dates directly, so it must lie in 0..BillCount-1.
    return QStringLiteral("最后一单日期：") + (dtl.Busy ? QStringLiteral("未知") : billDateText(dtl.Dates[size_t(bill)]));
}

QString BookDetailsText(const TDBFileDtl &dtl)
{
    // The captions follow the BillCodes order, JHD through SKD, which is the order of the Dates
    // array.
    static const char *captions[BillCount] = {"最新进货单日期：", "最新调拨单日期：", "最新销售单日期：",
                                              "最新付款单日期：", "最新收支单日期：", "最新收款单日期："};
    QStringList lines;
    lines << (dtl.Industry == TIndustry::Garment ? QStringLiteral("账册数据类型　：服装鞋帽")
              : dtl.Industry == TIndustry::Food  ? QStringLiteral("账册数据类型　：食品医药")
                                                 : QStringLiteral("账册数据类型　：综合商贸"));
    for (size_t k = 0; k < BillCount; ++k)
        lines << QString::fromUtf8(captions[k]) + billDateText(dtl.Dates[k]);
    return lines.join(u'\r');
}

QDate LastCompacted(const IniFile &ini, const QString &book)
{
    const QDate d = QDate::fromString(ini.readString(kCompRec, book), QStringLiteral("yyyy-MM-dd"));
    // A missing or malformed entry falls back to 1910-01-01, which lies before any current day, so
    // IsCompactedToday is false.
    return d.isValid() ? d : QDate(1910, 1, 1);
}

void RecordCompacted(const QString &iniPath, const QString &book, const QDate &day)
{
    // Writes through the INI path rather than an IniFile object; TCompressTH queues this call onto
    // the application's thread.
    IniWriteString(iniPath, kCompRec, book, day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool IsCompactedToday(const IniFile &ini, const QString &book, const QDate &today)
{
    // Because the test is <=, a recorded day later than today also counts as compacted today.
    return today <= LastCompacted(ini, book);
}

}  // namespace FileBooks
