/*
 * Tests AlterSizeColumn, which adds or removes one size column in a book file on disk. Each slot
 * builds a Garment book through BookFixture and may fill it with fillBook. It then closes the
 * fixture's connection, except where that connection is kept open as the obstacle, and calls
 * AlterSizeColumn with a path and a message string that comes back empty on success. The checks
 * reopen the file with a new DbConnection, or compare file digests. They confirm that row values
 * survive, that the views follow the new column list, and that a refused or failed change leaves
 * the book bytes unchanged.
 */
#include "BookFixture.h"
#include "DbError.h"
#include "TavuDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// Tables whose rows hold size columns; addThenRemove checks the new column in each of them.
const char *const kRowTables[] = {"JHDdtl", "DBDdtl", "XSDdtl", "SPSdtl", "SPStmp"};
// Views that list the size columns and must follow every change.
const char *const kSizeViews[] = {"qJHD", "qDBD", "qDRD", "qXSD", "qUKCnoDB", "qUKCbyDB"};
// Expected refusal text when another connection holds the book. It is compared in full.
const char *const kInUse = "该数据库文件仍在使用中，请确保没有其它电脑的沐禾服务器程序在运行。";

// An opened Garment book with one purchase, transfer, sale and count, and a member.
void fillBook(DbConnection &conn)
{
    // One registered goods, one member, a kind-1 place and a kind-4 trader.
    conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES('A1', '衬衫')"));
    conn.execute(QStringLiteral("INSERT INTO tVIP(VIP, vipName) VALUES('V1', '会员')"));
    conn.execute(QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('店', 1), ('客', 4)"));
    // Headers are dated with SQLite's date(), so the sale falls in the current year for qVIPScore.
    for (const char *head : {"JHD", "DBD", "XSD"})
        conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(1, date(), '店', '客')")
                         .arg(QLatin1String(head)));
    // Every detail row sets SZ01 to 2, the value later checked to survive each change.
    for (const char *rows : {"JHDdtl", "DBDdtl", "XSDdtl"})
        conn.execute(QStringLiteral("INSERT INTO %1(billID, cargo, qty, actPrice, actMoney, rowVip, SZ01) "
                                    "VALUES(1, 'A1', 2, 10, 20, 'V1', 2)")
                         .arg(QLatin1String(rows)));
    // Both count tables get a row with SZ01 set too.
    for (const char *counts : {"SPSdtl", "SPStmp"})
        conn.execute(QStringLiteral("INSERT INTO %1(stock, cargo, qty, SZ01) VALUES('店', 'A1', 2, 2)")
                         .arg(QLatin1String(counts)));
}

// Zero-pads to two digits: sz(6) is "SZ06" and sz(30) is "SZ30".
QString sz(int k)
{
    return QString::asprintf("SZ%.2d", k);
}

}  // namespace

class TstSizeColumn : public QObject {
    Q_OBJECT
private slots:
    void addThenRemove_data()
    {
        QTest::addColumn<int>("sizes");
        // Each data row starts from the given size count and adds the next column.
        QTest::newRow("2 to 3") << 2;
        QTest::newRow("5 to 6") << 5;
        QTest::newRow("29 to 30") << 29;
    }
    // One column more and back again: rows keep their values, the new column
    // is 0, the views list it and the views built on them still select.
    void addThenRemove()
    {
        QFETCH(int, sizes);
        BookFixture book(TIndustry::Garment, sizes, BookFixture::Opened);
        QVERIFY(book.ok);
        fillBook(book.conn);
        // The fixture's connection is closed first, because AlterSizeColumn refuses while another
        // connection has the book open.
        book.conn.close();
        const QString added = sz(sizes + 1);
        const QString code = QString::asprintf("BC%.2d", sizes + 1);
        // Preset to non-empty text, so the check below proves that success clears it.
        QString message = QStringLiteral("old");
        AlterSizeColumn(book.path(), sizes + 1, true, message);
        QCOMPARE(message, QString());
        // After a successful change, a safety copy with the .TMP suffix is left next to the book.
        QVERIFY(QFileInfo::exists(book.path() + QStringLiteral(".TMP")));
        {
            DbConnection conn;
            conn.open(book.path());
            for (const char *table : kRowTables) {
                // The new column reads 0 in existing rows, and SZ01 keeps its 2.
                QCOMPARE(conn.scalar(QStringLiteral("SELECT %1 FROM %2").arg(added, QLatin1String(table))).toInt(), 0);
                QCOMPARE(conn.scalar(QStringLiteral("SELECT SZ01 FROM %1").arg(QLatin1String(table))).toInt(), 2);
            }
            // sysSizeType grows by two columns per size plus nine others, e.g. 21 columns for 6
            // sizes. The BC code column is one of the new pair.
            QCOMPARE(columnNames(conn, QStringLiteral("sysSizeType")).size(), 2 * (sizes + 1) + 9);
            QVERIFY(FieldExists(QStringLiteral("sysSizeType"), code, conn));
            for (const char *view : kSizeViews)
                QVERIFY2(columnNames(conn, QLatin1String(view)).contains(added), view);
            // qUKCbyDB can sum the new column. qUYS keeps the one receivable transfer to the
            // kind-4 trader, and the member's current-year sale still gives one non-null sum.
            QCOMPARE(conn.scalar(QStringLiteral("SELECT sum(%1) FROM qUKCbyDB").arg(added)).toInt(), 0);
            QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qUYS")).toInt(), 1);
            QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qVIPScore WHERE sumMoney IS NOT NULL")).toInt(), 1);
        }

        // Removal goes back to the original count.
        AlterSizeColumn(book.path(), sizes, false, message);
        QCOMPARE(message, QString());
        DbConnection conn;
        conn.open(book.path());
        for (const char *table : kRowTables) {
            QVERIFY2(!FieldExists(QLatin1String(table), added, conn), table);
            QCOMPARE(conn.scalar(QStringLiteral("SELECT SZ01 FROM %1").arg(QLatin1String(table))).toInt(), 2);
        }
        QVERIFY(!FieldExists(QStringLiteral("sysSizeType"), added, conn));
        QVERIFY(!FieldExists(QStringLiteral("sysSizeType"), code, conn));
        for (const char *view : kSizeViews) {
            const QStringList columns = columnNames(conn, QLatin1String(view));
            // Each view drops the removed column but keeps the last one that remains.
            QVERIFY2(!columns.contains(added) && columns.contains(sz(sizes)), view);
        }
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qUYS")).toInt(), 1);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qVIPScore")).toInt(), 1);
        // The file must pass SQLite's integrity check after both changes.
        QCOMPARE(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");
        QTest::newRow("book open elsewhere") << QStringLiteral("connection") << QString::fromUtf8(kInUse);
        QTest::newRow("safety copy cannot be made") << QStringLiteral("copy") << QStringLiteral("备份文件不成功！");
    }
    // While another connection has the book, or without a safety copy, nothing is changed.
    void refusals()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        BookFixture book(TIndustry::Garment, 5, BookFixture::Opened);
        QVERIFY(book.ok);
        DbConnection &other = book.conn;   // stands for another computer
        // In the copy case the fixture's connection is closed, so only the blocked copy can cause
        // the refusal. A directory at the .TMP path prevents the copy.
        if (obstacle != QLatin1String("connection")) {
            other.close();
            QVERIFY(QDir().mkdir(book.path() + QStringLiteral(".TMP")));  // a folder is never replaced
        }
        // The digest is taken before the call, so any write to the file shows up as a changed
        // digest.
        const QByteArray before = fileDigest(book.path());
        QString result;
        AlterSizeColumn(book.path(), 6, true, result);
        QCOMPARE(result, message);
        QCOMPARE(fileDigest(book.path()), before);
        DbConnection conn;
        conn.open(book.path());
        // The requested column is absent after the refusal.
        QVERIFY(!FieldExists(QStringLiteral("JHDdtl"), sz(6), conn));
    }

    // The book's own state is told apart from other users having it open.
    void openFailuresSayWhat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        QTest::newRow("no book there") << QStringLiteral("missing") << QStringLiteral("找不到账本文件");
        QTest::newRow("not a book") << QStringLiteral("text") << QStringLiteral("该文件无法使用！");
    }
    void openFailuresSayWhat()
    {
        QFETCH(QString, file);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The "missing" row leaves no file at this path. The "text" row writes 4096 bytes of 'x',
        // which is not an SQLite database.
        const QString path = dir.filePath(QStringLiteral("book.MHTV"));
        if (file == u"text")
            QVERIFY(writeFileBytes(path, QByteArray(4096, 'x')));
        QString message;
        AlterSizeColumn(path, 6, true, message);
        // Only the start of the message is checked.
        QVERIFY2(message.startsWith(says), qPrintable(message));
        // No safety copy is made when the book cannot be opened.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".TMP")));
    }

    // A change refused when run again (the column is there already) keeps the
    // safety copy of the change before it.
    void refusedRerunKeepsTheSafetyCopy()
    {
        BookFixture book(TIndustry::Garment, 5, BookFixture::Opened);
        QVERIFY(book.ok);
        fillBook(book.conn);
        book.conn.close();
        const QString copy = book.path() + QStringLiteral(".TMP");
        QString message;
        AlterSizeColumn(book.path(), 6, true, message);
        QCOMPARE(message, QString());
        // Digests taken after the first change, to show that the rerun touches neither file.
        const QByteArray firstCopy = fileDigest(copy);
        const QByteArray afterFirst = fileDigest(book.path());

        AlterSizeColumn(book.path(), 6, true, message);
        // The second run finds SZ06 already present and refuses, naming it.
        QVERIFY2(message.contains(QStringLiteral("SZ06")), qPrintable(message));
        QCOMPARE(fileDigest(copy), firstCopy);
        QCOMPARE(fileDigest(book.path()), afterFirst);
        // Exactly the book and one copy; the refused run leaves no other file.
        QCOMPARE(QDir(book.dir()).entryList(QDir::Files), (QStringList{"book.MHTV", "book.MHTV.TMP"}));
        DbConnection conn;
        conn.open(copy);
        QVERIFY(!FieldExists(QStringLiteral("JHDdtl"), sz(6), conn));  // the book before the first change
    }

    // A statement failing after the first table changed leaves the book as it was.
    void failureLeavesBookAsItWas()
    {
        BookFixture book(TIndustry::Garment, 5, BookFixture::Opened);
        QVERIFY(book.ok);
        fillBook(book.conn);
        // The second row table already has the new column.
        book.conn.execute(QStringLiteral("ALTER TABLE DBDdtl ADD COLUMN SZ06 INT"));
        // The schema is captured while the connection is still open, for comparison after
        // reopening.
        const QStringList schemaBefore = schemaDump(book.conn);
        book.conn.close();
        const QByteArray before = fileDigest(book.path());
        QString message;
        // JHDdtl can take SZ06 but DBDdtl already has it, so the change fails partway through.
        AlterSizeColumn(book.path(), 6, true, message);
        QVERIFY2(message.contains(QStringLiteral("SZ06")), qPrintable(message));
        QCOMPARE(fileDigest(book.path()), before);
        DbConnection conn;
        conn.open(book.path());
        QCOMPARE(schemaDump(conn), schemaBefore);
        // qJHD still reads, so the views were not left half rebuilt.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qJHD")).toInt(), 1);
        // The safety copy is left beside the book in every case.
        DbConnection copy;
        copy.open(book.path() + QStringLiteral(".TMP"));
        QCOMPARE(schemaDump(copy), schemaBefore);
    }
};

QTEST_GUILESS_MAIN(TstSizeColumn)
#include "tst_sizecolumn.moc"
