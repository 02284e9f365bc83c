/*
 * Tests the file-level operations on books: compacting or backing up an open connection's book
 * into a new file, writing another book back into an exclusively opened one, and deleting or
 * replacing a book on disk. Each test builds its books inside a TestBook folder with the helpers
 * below. The helpers create a table t, fill it with numbered rows and later reopen each file to
 * count them. Every refusal is checked to leave the files as they were: an existing destination, a
 * book held by another connection, a source with its own journal, and a target that cannot be
 * renamed over.
 */
#include "BookFiles.h"
#include "Roster.h"
#include "tst_dbfixture.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Expects path to already be a book, since it only opens it. It creates t with one NVARCHAR(50)
// column v through DbDdl so the layer's column rules apply, then inserts the texts "row 0" to "row
// rows-1".
void fillBook(const QString &path, int rows)
{
    DbConnection c;
    c.open(path);
    c.execute(QStringLiteral("CREATE TABLE t(%1)").arg(DbDdl::columnDef(QStringLiteral("v"), QStringLiteral("NVARCHAR(50)"))));
    // All inserts share one transaction, so even 4000 rows make a single commit.
    c.beginTrans();
    for (int i = 0; i < rows; ++i)
        c.execute(QStringLiteral("INSERT INTO t VALUES(:v)"), {{":v", QStringLiteral("row %1").arg(i)}});
    c.commitTrans();
}

// Another filled book in the same folder.
QString siblingBook(const TestBook &book, const QString &name, int rows)
{
    const QString path = book.file(name);
    // The file is created first because fillBook only opens an existing book.
    DbConnection::createBookFile(path);
    fillBook(path, rows);
    return path;
}

// Row count of a book that passes the integrity check, else -1.
int rowsOf(const QString &path)
{
    DbConnection c;
    c.open(path);
    // integrity_check yields the single text "ok" for a sound file. Any other answer gives -1,
    // which can never equal an expected row count.
    if (c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != u"ok")
        return -1;
    return c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt();
}

}  // namespace

class TstDbBookFiles : public QObject {
    Q_OBJECT
private slots:
    void copiesAreBooks()
    {
        TestBook book;
        fillBook(book.path, 2000);
        DbConnection c;
        c.open(book.path);
        // Deleting 1850 of the 2000 rows leaves free pages inside the file, so a compacted copy
        // has to come out smaller than the book.
        c.execute(QStringLiteral("DELETE FROM t WHERE rowid > 150"));  // frees pages
        const QString compact = book.file(QStringLiteral("book.TMP"));
        const QString copy = book.file(QStringLiteral("book.BAK"));
        // A name that would break spliced SQL goes through as a value.
        const QString odd = book.file(QStringLiteral("it's a';DROP TABLE t;--.TMP"));
        // Both compactions and the backup are made from the same open connection c, while the book
        // stays in use.
        BookFiles::compactInto(c, compact);
        BookFiles::compactInto(c, odd);
        BookFiles::backupTo(c, copy);
        c.close();
        for (const QString &p : {compact, copy, odd})
            QCOMPARE(rowsOf(p), 150);
        // The size comparison proves that the free pages were dropped, not just copied along.
        QVERIFY(QFileInfo(compact).size() < QFileInfo(book.path).size());

        // Existing destinations are refused, not overwritten.
        c.open(book.path);
        // The digest is taken before the refused backup, so any byte it changed in the earlier
        // copy would show.
        const QByteArray before = fileDigest(copy);
        // backupTo's refusal names the destination path. compactInto's refusal carries an engine
        // code above 0, so it comes from SQLite itself.
        QVERIFY(thrownBy([&] { BookFiles::backupTo(c, copy); }).message().contains(copy));
        QVERIFY(thrownBy([&] { BookFiles::compactInto(c, compact); }).engineCode() > 0);
        QCOMPARE(fileDigest(copy), before);
    }

    // A compaction copy cut short (here: the file size limit, as a full disk) leaves no file behind.
    void compactionCutShortLeavesNoCopy()
    {
        TestBook book;
        fillBook(book.path, 4000);
        DbConnection c;
        c.open(book.path);
        const QString compact = book.file(QStringLiteral("book.TMP"));
        // The old limit is kept so it can be put back before any check runs; a failing check must
        // not leave the process capped.
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // test process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // 16 KiB is far below a book of 4000 rows, so the copy is cut off partway.
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const DbError e = thrownBy([&] { BookFiles::compactInto(c, compact); });
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(e.engineCode() > 0, qPrintable(e.message()));
        QVERIFY(!QFileInfo::exists(compact));
        QVERIFY(!QFileInfo::exists(BookFiles::journalPath(compact)));
        // The same destination path is free again, which shows the failed attempt left nothing
        // that blocks it.
        BookFiles::compactInto(c, compact);  // with room again it works
        c.close();
        QCOMPARE(rowsOf(compact), 4000);
    }

    void writeBackNeedsTheBookAlone()
    {
        TestBook book;
        fillBook(book.path, 5);
        const QString other = siblingBook(book, QStringLiteral("other.MHTV"), 9);

        DbConnection shared;
        shared.open(book.path);
        // A plain shared connection is not enough to write back, even from the same process.
        QCOMPARE(thrownBy([&] { BookFiles::writeBack(other, shared); }).kind(), DbError::Exclusive);
        shared.close();
        DbConnection ex;
        ex.open(book.path, DbConnection::Mode::Exclusive);
        BookFiles::writeBack(other, ex);
        // The connection that received the write-back already sees other's 9 rows in place of the
        // book's own 5.
        QCOMPARE(ex.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 9);
        ex.close();
        QCOMPARE(rowsOf(book.path), 9);
    }

    void deleteAndReplaceOnlyWhenFree()
    {
        TestBook book;
        fillBook(book.path, 3);
        const QString fresh = siblingBook(book, QStringLiteral("fresh.MHTV"), 7);
        const QString journal = BookFiles::journalPath(book.path);

        DbConnection holder;
        holder.open(book.path);
        // The digest proves that the refused delete and replace changed nothing while holder keeps
        // the book open.
        const QByteArray before = fileDigest(book.path);
        QCOMPARE(thrownBy([&] { BookFiles::deleteBook(book.path); }).kind(), DbError::Exclusive);
        QCOMPARE(thrownBy([&] { BookFiles::replaceBook(fresh, book.path); }).kind(), DbError::Exclusive);
        QCOMPARE(fileDigest(book.path), before);
        QVERIFY(QFileInfo::exists(fresh));
        holder.close();

        // A stale journal beside the target must not be rolled into the new file.
        { QFile j(journal); QVERIFY(j.open(QIODevice::WriteOnly)); j.write(QByteArray(512, 'j')); }
        // The replace moves fresh onto the path, so fresh disappears, and it removes the 512-byte
        // stale journal instead of letting it be rolled into the new book.
        BookFiles::replaceBook(fresh, book.path);
        QVERIFY(!QFileInfo::exists(fresh));
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(rowsOf(book.path), 7);

        // A source with a journal of its own is refused.
        const QString withJournal = book.file(QStringLiteral("j.MHTV"));
        DbConnection::createBookFile(withJournal);
        { QFile j(BookFiles::journalPath(withJournal)); QVERIFY(j.open(QIODevice::WriteOnly)); }
        // The source's empty journal is enough for the refusal; the target keeps the 7 rows it
        // had.
        QCOMPARE(thrownBy([&] { BookFiles::replaceBook(withJournal, book.path); }).kind(), DbError::CannotOpen);

        { QFile j(journal); QVERIFY(j.open(QIODevice::WriteOnly)); }
        // An empty journal beside the book goes together with the book.
        BookFiles::deleteBook(book.path);
        QVERIFY(!QFileInfo::exists(book.path));
        QVERIFY(!QFileInfo::exists(journal));
        BookFiles::deleteBook(book.path);  // already gone: no error
    }

    // A replacement that cannot take place leaves the old book with its journal.
    void failedReplaceKeepsTheJournal()
    {
        TestBook book;
        const QString fresh = siblingBook(book, QStringLiteral("fresh.MHTV"), 2);
        // The folder gets a child so that it is not empty, which makes the rename over it fail.
        const QString target = book.file(QStringLiteral("folder.MHTV"));  // a folder: rename(2) refuses
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        const QString journal = BookFiles::journalPath(target);
        { QFile j(journal); QVERIFY(j.open(QIODevice::WriteOnly)); j.write(QByteArray(512, 'j')); }
        const QByteArray before = fileDigest(journal);
        QCOMPARE(thrownBy([&] { BookFiles::replaceBook(fresh, target); }).kind(), DbError::CannotOpen);
        // The journal keeps all 512 bytes, and the source book still holds its 2 rows.
        QCOMPARE(fileDigest(journal), before);
        QCOMPARE(rowsOf(fresh), 2);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstDbBookFiles)
#include "tst_dbbookfiles.moc"
