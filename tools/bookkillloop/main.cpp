// Kills book creation and book upgrade (SIGKILL, in tools/bookworker) at random
// moments and checks what each kill left:
// - creation: the target holds nothing or a complete book equal to one made
//   without a kill, and nothing but the temporary book is ever left beside it;
// - upgrade (of a book with data, made older by dropping a column): the book
//   opens (its journal rolled back), and upgraded again it equals a book
//   upgraded without a kill, row for row.
// - restore (the file page's, from two books in turn): the book's name holds the
//   book it held before or the copy, whole; every run restores after the last kill.
// Every book left is checked with PRAGMA integrity_check.
//   bookkillloop [--runs N] [--seed S] [--dir FOLDER] [--only creation|upgrade|restore]
// Prints the figures; exits with 1 at the first book that fails a check.
#include "BookFiles.h"
#include "BookKills.h"
#include "DbConnection.h"
#include "DbDdl.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The worker every run starts and kills; its path comes from the BOOKWORKER_PATH macro, so only
// the build decides which worker is tested.
const QString kWorker = QStringLiteral(BOOKWORKER_PATH);

// Counts for one kind of job, filled by creation or upgrade and printed by print; only creation
// sets complete and nothing, so print adds the target line only when their sum is above zero.
struct Figures {
    int runs = 0;
    int kills = 0;
    int booksChecked = 0;  // integrity_check passed
    // Added to through the rows pointer that checkedContent passes on to BookKills::content; a
    // null pointer leaves it unchanged.
    qint64 rowsCompared = 0;
    int complete = 0;      // creation: a whole book at the target
    int nothing = 0;       // creation: no book at the target
};

// std::exit skips the destructors of main's locals, so the temporary folder of a failing run is
// not removed and its books stay there to be looked at.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.toUtf8().constData());
    std::exit(1);
}

// Opens the book as the program does, checks it and returns its content.
QStringList checkedContent(const QString &path, Figures &f, qint64 *rows)
{
    // Any answer but exactly "ok" stops the program with the path and SQLite's text; the book
    // counts as checked only after that, and rows may be null when the caller does not count.
    DbConnection conn;
    JetConnString(path).applyTo(conn);
    const QString check = conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (check != u"ok")
        fail(path + QStringLiteral(": ") + check);
    ++f.booksChecked;
    return BookKills::content(conn, rows);
}

// Whole lists are compared, order included, so one row in another place counts as a difference.
void compare(const QStringList &got, const QStringList &expected, const QString &what)
{
    if (got != expected)
        fail(what + QStringLiteral(": content differs from the book made without a kill"));
}

// Builds the reference in this process, then starts creations of the same book at the target and
// kills each at a moment drawn below span.
Figures creation(const QString &dir, const QString &programDir, int runs, QRandomGenerator &random)
{
    Figures f;
    const QString reference = dir + QStringLiteral("/reference.MHTV");
    if (!CreateAccountBook(reference, TIndustry::Garment, 5))
        fail(QStringLiteral("reference book"));
    const QStringList expected = checkedContent(reference, f, nullptr);
    const QString target = dir + QStringLiteral("/book.MHTV");
    const QStringList job{QStringLiteral("create"), target, QStringLiteral("Garment"), QStringLiteral("5")};
    const qint64 span = BookKills::killSpan(kWorker, job, programDir);
    // random.bounded needs a span above zero, so a job that could not be measured ends the program
    // before the loop.
    if (span <= 0)
        fail(QStringLiteral("creation without a kill"));
    // Creation works through the .creating file and its journal; any other name in the folder
    // after a run, a hidden one included, fails the run.
    const QStringList allowed{"reference.MHTV", "book.MHTV", "book.MHTV.creating", "book.MHTV.creating-journal"};
    for (int run = 0; run < runs; ++run) {
        const BookKills::Run r = BookKills::runWorker(kWorker, job, programDir, random.bounded(span));
        ++f.runs;
        // A run must have started and then been killed or have finished by itself; anything else
        // stops the program with the worker's output.
        if (!r.started || !(r.killed || r.finished))
            fail(QStringLiteral("creation run: ") + QString::fromUtf8(r.output));
        f.kills += r.killed ? 1 : 0;
        // Whatever stands at the target must be a whole book equal to the reference; a missing
        // target is the other allowed outcome.
        if (QFileInfo::exists(target)) {
            compare(checkedContent(target, f, &f.rowsCompared), expected, target);
            ++f.complete;
        } else {
            ++f.nothing;
        }
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (!allowed.contains(name))
                fail(QStringLiteral("left beside the book: ") + name);
    }
    // After the last kill a creation must still succeed at the target and leave no temporary book
    // behind.
    if (!CreateAccountBook(target, TIndustry::Garment, 5) || QFileInfo::exists(NewBookTempPath(target)))
        fail(QStringLiteral("creation after the kills"));
    return f;
}

// A Garment book as an older version left it, with data the upgrade changes.
void makeOldBook(const QString &path)
{
    // 500 units, 20 users, 3000 goods, then 500 bills each with a JHD head, an FKD and 6 JHDdtl
    // rows; bill 500 row 0 takes goods C0 ((500*6+0) % 3000) and trader 单位0.
    if (!CreateAccountBook(path, TIndustry::Garment, 3))
        fail(QStringLiteral("old book"));
    DbConnection c;
    c.open(path);
    c.beginTrans();
    for (int i = 0; i < 500; ++i)
        c.execute(QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES(:n, :t)"),
                  {{":n", QStringLiteral("单位%1").arg(i)}, {":t", i % 5}});
    for (int i = 0; i < 20; ++i)
        c.execute(QStringLiteral("INSERT INTO sysLoginer(loginer, defType) VALUES(:n, :t)"),
                  {{":n", QStringLiteral("用户%1").arg(i)}, {":t", i % 3}});
    for (int i = 0; i < 3000; ++i)
        c.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, :n)"),
                  {{":c", QStringLiteral("C%1").arg(i)}, {":n", QStringLiteral("货品%1").arg(i)}});
    for (int bill = 1; bill <= 500; ++bill) {
        c.execute(QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader, proof) VALUES(:b, '2024-03-01', '店', :t, :p)"),
                  {{":b", bill}, {":t", QStringLiteral("单位%1").arg(bill % 500)}, {":p", QStringLiteral("P%1").arg(bill)}});
        c.execute(QStringLiteral("INSERT INTO FKD(billID, dateD, trader, actMoney, acceptt, acceptMan) "
                                 "VALUES(:b, '2024-03-02', :t, 100, :a, '用户1')"),
                  {{":b", bill}, {":t", QStringLiteral("单位%1").arg(bill % 500)}, {":a", bill % 2 == 0}});
        for (int row = 0; row < 6; ++row)
            c.execute(QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, actPrice, actMoney, SZ01) VALUES(:b, :c, 2, 10, 20, 2)"),
                      {{":b", bill}, {":c", QStringLiteral("C%1").arg((bill * 6 + row) % 3000)}});
    }
    c.commitTrans();
    // Dropped after the commit, so the old book lacks a column the upgrade has to put back.
    DbDdl::dropColumn(c, QStringLiteral("tNeter"), QStringLiteral("stopp"));
}

Figures upgrade(const QString &dir, const QString &programDir, int runs, QRandomGenerator &random)
{
    Figures f;
    const QString old = dir + QStringLiteral("/old.MHTV");
    makeOldBook(old);
    const QString book = dir + QStringLiteral("/upgraded.MHTV");
    // Deletes the upgraded book and copies the old one in again, so each run, measured or killed,
    // starts from the same file.
    auto fresh = [&] {
        BookFiles::deleteBook(book);
        if (!QFile::copy(old, book))
            fail(QStringLiteral("copy of the old book"));
    };
    fresh();
    QStringList expected;
    {
        // The expected content comes from an upgrade in this process without a kill, on a fresh
        // copy.
        DbConnection clean;
        JetConnString(book).applyTo(clean);
        UpgradeBook(TIndustry::Garment, 5, clean);
        expected = BookKills::content(clean);
    }
    const QStringList job{QStringLiteral("upgrade"), book, QStringLiteral("Garment"), QStringLiteral("5")};
    qint64 span = 0;
    // Three measured upgrades, keeping the longest, so the drawn moments can reach the end of a
    // slower run.
    for (int i = 0; i < 3; ++i) {
        fresh();  // each measured run upgrades the old book
        const qint64 one = BookKills::killSpan(kWorker, job, programDir, 1);
        if (one <= 0)
            fail(QStringLiteral("upgrade without a kill"));
        span = std::max(span, one);
    }
    for (int run = 0; run < runs; ++run) {
        fresh();
        const BookKills::Run r = BookKills::runWorker(kWorker, job, programDir, random.bounded(span));
        ++f.runs;
        if (!r.started || !(r.killed || r.finished))
            fail(QStringLiteral("upgrade run: ") + QString::fromUtf8(r.output));
        f.kills += r.killed ? 1 : 0;
        checkedContent(book, f, nullptr);  // as the kill left it, journal rolled back
        // Upgrading again must finish what the kill cut off; after this the book must equal the
        // expected one.
        DbConnection again;
        JetConnString(book).applyTo(again);
        UpgradeBook(TIndustry::Garment, 5, again);
        // Closed first, so the check opens the book as it was saved.
        again.close();
        compare(checkedContent(book, f, &f.rowsCompared), expected, book);
    }
    return f;
}

void restore(const QString &dir, const QString &programDir, int runs, QRandomGenerator &random)
{
    // Books of two industries with 3000 and 2000 scratch rows, so the book's name after a restore
    // can be told to hold the one or the other.
    const QString a = dir + QStringLiteral("/a.MHTV"), b = dir + QStringLiteral("/b.MHTV");
    if (!CreateAccountBook(a, TIndustry::Spares, 1) || !CreateAccountBook(b, TIndustry::Food, 1))
        fail(QStringLiteral("restore books"));
    for (const auto &[path, rows] : {std::pair{a, 3000}, std::pair{b, 2000}}) {
        DbConnection c;
        c.open(path);
        BookKills::fillScratch(c, rows);
    }
    const QString target = dir + QStringLiteral("/shop.MHTV");
    // The target starts as a copy of a; each run restores b over it.
    if (!QFile::copy(a, target))
        fail(QStringLiteral("copy of the book"));
    const qint64 span = BookKills::killSpan(kWorker, {QStringLiteral("restore"), target, b}, programDir);
    if (span <= 0)
        fail(QStringLiteral("restore without a kill"));
    // Counts come back from restoreKills; a non-empty failure text ends the program, and restore
    // prints its own line instead of using print.
    const BookKills::RestoreFigures f = BookKills::restoreKills(kWorker, programDir, target, a, b, runs, span, random);
    if (!f.failure.isEmpty())
        fail(f.failure);
    std::printf("restore: %d runs, %d killed; the book's name afterwards held %d times the old book, %d times the copy "
                "(each passed PRAGMA integrity_check)\n",
                f.runs, f.kills, f.oldBook, f.restored);
}

void print(const char *what, const Figures &f)
{
    std::printf("%s: %d runs, %d killed, %d books passed PRAGMA integrity_check, %lld rows compared",
                what, f.runs, f.kills, f.booksChecked, static_cast<long long>(f.rowsCompared));
    if (f.complete + f.nothing > 0)
        std::printf("; target afterwards: %d complete books, %d no book", f.complete, f.nothing);
    std::printf("\n");
}

}  // namespace

// Options come in pairs after the program name, so a valid argument list has an odd length;
// unknown options with a value are passed over.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 100;
    quint32 seed = 11;
    QString folder, only;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == u"--seed")
            seed = args[i + 1].toUInt();
        else if (args[i] == u"--dir")
            folder = args[i + 1];
        else if (args[i] == u"--only")
            only = args[i + 1];
    }
    // A text for --runs that is no number gives 0 and is refused here, as is an option without a
    // value, for example bookkillloop --runs with two arguments.
    if (runs <= 0 || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: bookkillloop [--runs N] [--seed S] [--dir FOLDER] [--only creation|upgrade|restore]\n");
        return 2;
    }
    // The XXXXXX part makes a new folder each time; it is removed when main returns, not when fail
    // exits.
    QTemporaryDir temp(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/bookkillloop-XXXXXX")
                                        : folder + QStringLiteral("/bookkillloop-XXXXXX"));
    if (!temp.isValid())
        fail(QStringLiteral("no working folder"));
    const QString programDir = temp.filePath(QStringLiteral("program"));
    QDir().mkpath(programDir);
    // Set before any book work, so the books and workers of every job use this program folder.
    qputenv("MH_PROGRAM_DIR", programDir.toUtf8());
    const QString creating = temp.filePath(QStringLiteral("create"));
    const QString upgrading = temp.filePath(QStringLiteral("upgrade"));
    QDir().mkpath(creating);
    QDir().mkpath(upgrading);
    RegisterViewColumnTypes();
    // One generator shared in the order creation, upgrade, restore: the same seed repeats all kill
    // moments, but --only changes the moments the later jobs draw.
    QRandomGenerator random(seed);
    std::printf("seed %u, %d runs each\n", seed, runs);
    std::fflush(stdout);
    const auto wanted = [&](const char *job) { return only.isEmpty() || only == QLatin1String(job); };
    if (wanted("creation"))
        print("creation", creation(creating, programDir, runs, random));
    std::fflush(stdout);
    if (wanted("upgrade"))
        print("upgrade", upgrade(upgrading, programDir, runs, random));
    std::fflush(stdout);
    const QString restoring = temp.filePath(QStringLiteral("restore"));
    QDir().mkpath(restoring);
    if (wanted("restore"))
        restore(restoring, programDir, runs, random);
    return 0;
}
