// Book creation and upgrade killed (SIGKILL) in a helper process, as a crash
// or a user ending the program would leave them.
#include "BookFixture.h"
#include "BookKills.h"
#include "DbDdl.h"
#include "TavuDatabase.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kWorker = QStringLiteral(BOOKWORKER_PATH);

// The whole content of a finished book, opened as the program opens books.
QStringList bookContent(const QString &path)
{
    DbConnection conn;
    JetConnString(path).applyTo(conn);
    if (conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != u"ok")
        return {QStringLiteral("integrity check failed")};
    return BookKills::content(conn);
}

}  // namespace

class TstBookCrash : public QObject {
    Q_OBJECT
private slots:
    // Killed at random moments of a creation (seeded), the target holds either
    // nothing or a complete book; the next creation clears what was left.
    void creationKilledAtRandomMoments()
    {
        TempProgramDir program;
        QTemporaryDir dir;
        const QString reference = dir.filePath(QStringLiteral("reference.MHTV"));
        QVERIFY(CreateAccountBook(reference, TIndustry::Garment, 5));
        const QStringList expected = bookContent(reference);
        const QString target = dir.filePath(QStringLiteral("book.MHTV"));
        const QStringList job{QStringLiteral("create"), target, QStringLiteral("Garment"), QStringLiteral("5")};

        const qint64 span = BookKills::killSpan(kWorker, job, program.path());  // a few runs outlive the kill
        QVERIFY(span > 0);
        QCOMPARE(bookContent(target), expected);

        QRandomGenerator random(11);
        int killed = 0, complete = 0, nothing = 0;
        for (int run = 0; run < 40; ++run) {
            const BookKills::Run r = BookKills::runWorker(kWorker, job, program.path(), random.bounded(span));
            QVERIFY2(r.started, r.output.constData());
            QVERIFY2(r.killed || r.finished, r.output.constData());
            killed += r.killed ? 1 : 0;
            if (QFileInfo::exists(target)) {
                QCOMPARE(bookContent(target), expected);
                ++complete;
            } else {
                QVERIFY(!QFileInfo::exists(target + QStringLiteral("-journal")));
                ++nothing;
            }
            // Only the book, the temporary book and its journal are ever made.
            for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                QVERIFY2(QStringList({"reference.MHTV", "book.MHTV", "book.MHTV.creating", "book.MHTV.creating-journal"})
                             .contains(name),
                         qPrintable(name));
        }
        qInfo("40 runs: %d killed; afterwards %d times a complete book, %d times no book", killed, complete, nothing);
        QVERIFY(killed > 0);

        QVERIFY(CreateAccountBook(target, TIndustry::Garment, 5));
        QCOMPARE(bookContent(target), expected);
        QVERIFY(!QFileInfo::exists(NewBookTempPath(target)));
        QVERIFY(!QFileInfo::exists(NewBookTempPath(target) + QStringLiteral("-journal")));
    }

    // A step of several statements killed after its first one, as a kill would
    // leave it: the next upgrade gives the same book as a clean upgrade.
    void upgradeStepKilledAfterItsFirstStatement_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("madeWith");   // size columns at creation
        QTest::addColumn<int>("sizes");      // size columns of the upgrade
        QTest::addColumn<QString>("dieBefore");
        QTest::addColumn<int>("skip");
        const int garment = int(TIndustry::Garment), spares = int(TIndustry::Spares);
        QTest::newRow("2 staff") << spares << 1 << 1 << "UPDATE tNeter SET staff" << 0;
        QTest::newRow("3 qryMonths") << spares << 1 << 1 << "UPDATE sysLoginer SET qryMonths" << 0;
        QTest::newRow("4 useSetPrice") << garment << 5 << 5 << "UPDATE sysRunValues SET sysValue='是'" << 0;
        QTest::newRow("7 size columns") << garment << 3 << 5 << "ALTER TABLE \"SPSdtl\" ADD COLUMN \"SZ04\"" << 0;
        // Steps 4, 5 and 6 insert a parameter row each before step 8's six.
        QTest::newRow("8 member fields") << spares << 1 << 1 << "INSERT INTO sysRunValues(vlName,cnName" << 4;
        QTest::newRow("12 SZD") << spares << 1 << 1 << "CREATE TABLE [SZD]" << 0;
        QTest::newRow("16 rightNeter") << spares << 1 << 1 << "CREATE UNIQUE INDEX \"PK_rtNeter\"" << 0;
        QTest::newRow("29 proof width") << garment << 5 << 5 << "INSERT INTO sysDoneRec(actionName)" << 0;
    }
    void upgradeStepKilledAfterItsFirstStatement()
    {
        QFETCH(int, industry);
        QFETCH(int, madeWith);
        QFETCH(int, sizes);
        QFETCH(QString, dieBefore);
        QFETCH(int, skip);
        TempProgramDir program;
        const TIndustry trade = TIndustry(industry);
        BookFixture book(trade, madeWith);
        QVERIFY(book.ok);
        // Rows the multi-statement steps change; tNeter without stopp as in older books.
        book.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('店', 1), ('客', 4), ('厂', 0)"),
                  QStringLiteral("INSERT INTO sysLoginer(loginer, defType) VALUES('张三', 1), ('李四', 0)"),
                  QStringLiteral("INSERT INTO FKD(billID, dateD, trader, acceptt, acceptMan) VALUES(1, '2024-01-02', '厂', 1, '张三')")});
        DbDdl::dropColumn(book.conn, QStringLiteral("tNeter"), QStringLiteral("stopp"));
        book.conn.close();
        const QString killed = book.dir() + QStringLiteral("/killed.MHTV");
        QVERIFY(QFile::copy(book.path(), killed));

        DbConnection clean;
        JetConnString(book.path()).applyTo(clean);
        UpgradeBook(trade, sizes, clean);
        const QStringList expected = BookKills::content(clean);

        const BookKills::Run r = BookKills::runWorker(
            kWorker,
            {QStringLiteral("upgrade"), killed, IndustryText(trade), QString::number(sizes), QStringLiteral("--die-before"),
             dieBefore, QStringLiteral("--skip"), QString::number(skip)},
            program.path());
        QVERIFY2(r.started && r.killed, r.output.constData());  // it died at that statement

        DbConnection again;
        JetConnString(killed).applyTo(again);
        QCOMPARE(again.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        UpgradeBook(trade, sizes, again);
        QCOMPARE(BookKills::content(again), expected);
    }
};

QTEST_GUILESS_MAIN(TstBookCrash)
#include "tst_bookcrash.moc"
