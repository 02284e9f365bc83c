/*
 * Checks what a new account book holds and how its creation fails: the size series and default
 * parameter rows per industry, that a failing or refused creation leaves neither the book, its
 * temporary book nor a journal of either, and that each failure adds exactly one line to the error
 * log. Tests build books through BookFixture or through CreateAccountBook into a QTemporaryDir.
 * errLogLines reads the log under the TempProgramDir path. The shell test also reads each book
 * with the external sqlite3 program, before and after an upgrade.
 */
#include "BookFixture.h"
#include "DbError.h"
#include "TavuDatabase.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

// Registering TIndustry lets it serve as a QTest data column, through addColumn<TIndustry> and
// QFETCH.
Q_DECLARE_METATYPE(TIndustry)

namespace {

// The book, the temporary book it is made as, or a journal of either.
bool bookLeftovers(const QString &path)
{
    // Four paths are checked in all: the target, its temporary book, and the "-journal" beside
    // each; any one of them counts as a leftover.
    for (const QString &file : {path, NewBookTempPath(path)})
        if (QFileInfo::exists(file) || QFileInfo::exists(file + QStringLiteral("-journal")))
            return true;
    return false;
}

}  // namespace

class TstBookCreate : public QObject {
    Q_OBJECT
private slots:
    void sizeSeries_data()
    {
        QTest::addColumn<int>("sizes");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("n=2") << 2
                             << QStringList{"女身高 155 160", "男身高 165 170", "女脚长 23 23.5", "男脚长 25 25.5"};
        QTest::newRow("n=5") << 5
                             << QStringList{"女身高 155 160 165 170 175", "男身高 165 170 175 180 185",
                                            "女脚长 23 23.5 24 24.5 25", "男脚长 25 25.5 26 26.5 27"};
        QTest::newRow("n=6") << 6
                             << QStringList{"女身高 150 155 160 165 170 175", "男身高 160 165 170 175 180 185",
                                            "女脚长 22.5 23 23.5 24 24.5 25", "男脚长 24.5 25 25.5 26 26.5 27"};
    }
    // The sample series of a Garment book, with no barcode codes nor rule.
    void sizeSeries()
    {
        QFETCH(int, sizes);
        QFETCH(QStringList, rows);
        BookFixture book(TIndustry::Garment, sizes);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        QString columns = QStringLiteral("sizeType");
        for (int k = 1; k <= sizes; ++k)
            columns += QString::asprintf(",SZ%.2d", k);
        // Rows come back in insertion order, each as the size type followed by its values,
        // space-separated, as the data rows show.
        QCOMPARE(book.lines(QStringLiteral("SELECT %1 FROM sysSizeType ORDER BY rowid").arg(columns)), rows);
        // No sample row may carry a barcode code, the barcode flag, a whole length or a divider
        // character.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM sysSizeType WHERE BC01 IS NOT NULL OR useBarcodee<>0 "
                                            "OR wholeLen IS NOT NULL OR divChar IS NOT NULL")).toInt(),
                 0);
    }

    void defaultRows_data()
    {
        QTest::addColumn<TIndustry>("industry");
        QTest::addColumn<int>("sizes");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("sizeRows");
        // Garment with 5 size columns gets 4 size series rows; the other industries get none.
        QTest::newRow("Garment") << TIndustry::Garment << 5
                                 << QStringList{"Garment", "上海服饰有限公司", "款号", "色号", "品牌", "年季"} << 4;
        QTest::newRow("Spares") << TIndustry::Spares << 1
                                << QStringList{"Spares", "上海贸易有限公司", "规格", "颜色", "档次", "用途"} << 0;
        QTest::newRow("Food") << TIndustry::Food << 1
                              << QStringList{"Food", "上海百货有限公司", "规格", "颜色", "档次", "适宜"} << 0;
    }
    // Parameters and counters of a new book; only Garment books get size series.
    void defaultRows()
    {
        QFETCH(TIndustry, industry);
        QFETCH(int, sizes);
        QFETCH(QStringList, values);
        QFETCH(int, sizeRows);
        BookFixture book(industry, sizes);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        QStringList expected;
        const QStringList names = {"sysIndustryType", "companyName", "attr1Name", "attr2Name", "attr3Name", "attr4Name"};
        // names and values are paired by index, so values must list six entries in the same order;
        // the four rows appended after them are the same for every industry.
        for (int i = 0; i < names.size(); ++i)
            expected << names[i] + QLatin1Char(' ') + values[i];
        expected << "attr5Name 外型"
                 << "attr6Name 材料"
                 << "dotsOfPrice 2"
                 << "dotsOfMoney 2";
        QCOMPARE(book.lines(QStringLiteral("SELECT vlName, sysValue FROM sysRunValues ORDER BY rowid")), expected);
        // Only the industry and company name rows are hidden.
        QCOMPARE(book.lines(QStringLiteral("SELECT vlName, sysHidee FROM sysRunValues WHERE sysHidee<>0 ORDER BY rowid")),
                 (QStringList{"sysIndustryType 1", "companyName 1"}));
        QCOMPARE(book.lines(QStringLiteral("SELECT billName, maxID FROM sysMaxID ORDER BY rowid")),
                 (QStringList{"JHD 0", "DBD 0", "XSD 0", "FKD 0", "SKD 0"}));
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM sysSizeType")).toInt(), sizeRows);
    }

    // A statement failing late in the run leaves nothing at the target and one
    // log line with the engine's message and the statement that failed.
    void lateFailureLeavesNothing()
    {
        TempProgramDir program;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("new.MHTV"));
        QStringList statements = BookCreationStatements(TIndustry::Garment, 5);
        // Inserting at size()-1 places the duplicate just before the last statement, so the
        // creation fails late. The creation statements already insert a JHD counter (see
        // defaultRows), so this statement breaks the UNIQUE rule.
        statements.insert(statements.size() - 1, QStringLiteral("INSERT INTO sysMaxID(billName,maxID) VALUES('JHD',0)"));
        QVERIFY(!CreateAccountBookWith(target, TIndustry::Garment, 5, statements));
        QVERIFY(!bookLeftovers(target));
        // The single log line must hold both the engine's UNIQUE message and the text of the
        // failing statement.
        const QStringList log = errLogLines(program.path());
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive), qPrintable(log.first()));
        QVERIFY2(log.first().contains(QStringLiteral("INSERT INTO sysMaxID(billName,maxID) VALUES('JHD',0)")),
                 qPrintable(log.first()));
    }

    // Creating over a book replaces it; a plain file or a lone "-journal" goes too.
    void replacesExistingFile_data()
    {
        QTest::addColumn<QString>("old");
        QTest::newRow("old book") << QStringLiteral("book");
        QTest::newRow("other file") << QStringLiteral("file");
        QTest::newRow("lone journal") << QStringLiteral("journal");
    }
    void replacesExistingFile()
    {
        QFETCH(QString, old);
        TempProgramDir program;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("book.MHTV"));
        // Three earlier states: a real Spares book, a plain file at the target, or only a
        // "-journal" file with no book beside it.
        if (old == QLatin1String("book")) {
            QVERIFY(CreateAccountBook(target, TIndustry::Spares, 1));
        } else {
            QFile f(old == QLatin1String("file") ? target : target + QStringLiteral("-journal"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a book");
        }
        QVERIFY(CreateAccountBook(target, TIndustry::Garment, 5));
        DbConnection conn;
        conn.open(target);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString(),
                 QStringLiteral("Garment"));
        // Four size rows show that the new Garment book replaced the old Spares book, which would
        // have none.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM sysSizeType")).toInt(), 4);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("-journal")));
        QVERIFY(errLogLines(program.path()).isEmpty());
    }

    // A book another connection holds is never deleted.
    void refusesBookInUse()
    {
        TempProgramDir program;
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        // The open connection keeps the book in use. Creation must fail, the file's digest must
        // stay the same, and this connection must still read the Spares value.
        DbConnection &holder = book.conn;   // another program's connection
        const QByteArray before = fileDigest(book.path());
        QVERIFY(!CreateAccountBook(book.path(), TIndustry::Garment, 5));
        QCOMPARE(fileDigest(book.path()), before);
        QCOMPARE(holder.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString(),
                 QStringLiteral("Spares"));
        const QStringList log = errLogLines(program.path());
        QCOMPARE(log.size(), 1);
        // A book in use is reported as a failure to delete the old file.
        QVERIFY(log.first().endsWith(QStringLiteral(" Delete file error!")));
    }

    // A pipe or a device at the target is not deleted, and does not hang the creation.
    void refusesNonRegularTarget()
    {
        TempProgramDir program;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("pipe.MHTV"));
        // mkfifo makes a named pipe with mode 0600 and returns 0 on success. Opening a pipe for
        // reading blocks until a writer appears, so treating it as an old file to open could hang
        // the test.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        QVERIFY(!CreateAccountBook(target, TIndustry::Spares, 1));
        QVERIFY(QFileInfo(target).exists() && !QFileInfo(target).isFile());
        QVERIFY(!QFileInfo::exists(NewBookTempPath(target)));
        // Only the last log line is checked here, not the number of lines.
        QVERIFY(errLogLines(program.path()).last().endsWith(QStringLiteral(" Delete file error!")));
    }

    // A target that cannot be made (its folder is a regular file).
    void createFileError()
    {
        TempProgramDir program;
        QTemporaryDir dir;
        // A regular file named "plain" stands where the target's folder should be, so no file can
        // be made at the target path.
        const QString parent = dir.filePath(QStringLiteral("plain"));
        QFile f(parent);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString target = parent + QStringLiteral("/book.MHTV");
        QVERIFY(!CreateAccountBook(target, TIndustry::Food, 1));
        QVERIFY(!bookLeftovers(target));
        const QStringList log = errLogLines(program.path());
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().endsWith(QStringLiteral(" Create file error!")));
    }

    // The file-making step never removes a file it did not make.
    void createMdbFileKeepsExistingFile()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        const QByteArray before = fileDigest(book.path());
        // CreateMdbFile refuses an existing path and leaves its bytes untouched.
        QVERIFY(!CreateMdbFile(book.path()));
        QCOMPARE(fileDigest(book.path()), before);
    }

    void soundInShell_data()
    {
        QTest::addColumn<TIndustry>("industry");
        QTest::addColumn<int>("sizes");
        QTest::newRow("Garment 5") << TIndustry::Garment << 5;
        QTest::newRow("Spares") << TIndustry::Spares << 1;
        QTest::newRow("Food") << TIndustry::Food << 1;
    }
    // New and first-opened books pass the integrity check and every view
    // selects in the bare sqlite3 shell.
    void soundInShell()
    {
        QFETCH(TIndustry, industry);
        QFETCH(int, sizes);
        // findExecutable returns an empty string when sqlite3 is not on the path; the QSKIP below
        // then comes after the first pass's own checks.
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        BookFixture book(industry, sizes);
        QVERIFY(book.ok);
        // The first pass checks the book as created, the second the same book after
        // book.upgrade().
        for (const bool upgraded : {false, true}) {
            if (upgraded)
                book.upgrade();
            QStringList script = {QStringLiteral("PRAGMA integrity_check;")};
            {
                DbConnection conn;
                conn.open(book.path());
                QCOMPARE(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
                QCOMPARE(conn.scalar(QStringLiteral("PRAGMA application_id")).toInt(), DbConnection::ApplicationId);
                DbStatement views(conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type='view'"));
                // Each view becomes a count(*) query. The brackets let names that are not plain
                // identifiers parse.
                while (views.next())
                    script << QStringLiteral("SELECT count(*) FROM [%1];").arg(views.value(0).toString());
            }
            if (shell.isEmpty())
                QSKIP("no sqlite3 shell");
            QProcess p;
            // -bail stops at the first failing statement with a nonzero exit code, and -readonly
            // keeps the shell from changing the book.
            p.start(shell, {QStringLiteral("-bail"), QStringLiteral("-readonly"), book.path()});
            p.write(script.join(QLatin1Char('\n')).toUtf8());
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            // The script's first statement is the integrity check, so its "ok" must be the first
            // line of output.
            QVERIFY(p.readAllStandardOutput().startsWith("ok\n"));
        }
    }

    // Every width the file page offers is created and opened.
    void everyWidth()
    {
        // Widths run from 2 to 30 size columns.
        for (int n = 2; n <= 30; ++n) {
            BookFixture book(TIndustry::Garment, n, BookFixture::Opened);
            QVERIFY2(book.ok, qPrintable(QString::number(n)));
            DbConnection &conn = book.conn;
            const QString last = QString::asprintf("SZ%.2d", n);
            // sysSizeType grows by two columns per width: n=5 gives 19 columns, n=30 gives 69.
            QCOMPARE(columnNames(conn, QStringLiteral("sysSizeType")).size(), 2 * n + 9);
            // The last size column, such as SZ30 for n=30, must be present in every detail and
            // temporary table listed.
            for (const char *table : {"JHDdtl", "DBDdtl", "XSDdtl", "SPSdtl", "SPStmp", "qUKCbyDB"})
                QVERIFY2(columnNames(conn, QLatin1String(table)).contains(last), table);
            QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM sysSizeType")).toInt(), 4);
        }
    }
};

// Builds a main() with a QCoreApplication that runs the private slots as tests.
QTEST_GUILESS_MAIN(TstBookCreate)
#include "tst_bookcreate.moc"
