// Builds a large account book for the benchmarks through the program's own
// schema code: goods, places, partners, members and years of bills, from a
// fixed seed so that every run makes the same book.
//
//   genbook <book file> [--garment | --food] [--rows N] [--goods N] [--seed N] [--through-triggers]
//   genbook --upgrade <book file>
//   genbook --use <book file> [--bills N] [--seed N]
// --food makes a Food book: batch dates on the rows, shelf lives, fractional quantities.
// The bills are written with the stock triggers set aside and the kept stock
// tables built once at the end (through the triggers every row cost an upsert:
// 20 to 40 times longer); --through-triggers writes them the slow way, the
// same book row for row.
// --upgrade runs the upgrade steps on an existing book (a copy of a book made
// by an older genbook), timed, so it gets what later steps add.
// --use makes a book "used": N bills of 25 rows saved one by one as the bill
// windows save them (a transaction each, the rows by UpdateBatch), a third of
// them edited and a third deleted again, so its pages and free lists look like
// those of a book in service. Speeds of saves are measured on such books.
#include "Dataset.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <random>

namespace {

// Settings from the command line, with the defaults used when an option is not given; `bills` is
// read only by the --use round.
struct Options {
    QString path;
    bool garment = false;
    bool food = false;
    int rows = 2000000;
    int goods = 50000;
    quint64 seed = 20261216;
    bool throughTriggers = false;
    int bills = 300;   // --use
};

// Garment books get this many size columns; main prints "10 size columns" as a literal, so the two
// must change together.
constexpr int kSizes = 10;        // size columns of the Garment variant
constexpr int kYears = 10;
// Members are coded V00001 to V05000; every 50th is written stopped, 100 in all.
constexpr int kMembers = 5000;

// The prefix followed by `i` padded with zeros to `width`, e.g. code("C", 42, 6) gives "C000042";
// a number with more digits than `width` is not cut, it just makes a longer code.
QString code(const char *prefix, int i, int width)
{
    return QString::fromUtf8(prefix) + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

// Every random choice comes from the one seeded `rng` in a fixed order, so adding, removing or
// reordering a draw changes every later goods, bill and row.
class Generator {
public:
    explicit Generator(const Options &o) : opt(o), rng(o.seed) {}

    void run()
    {
        const TIndustry industry = opt.garment ? TIndustry::Garment : opt.food ? TIndustry::Food : TIndustry::Spares;
        // Spares and Food books have one quantity column, so only Garment passes more than 1 to
        // the book and size code.
        sizes = opt.garment ? kSizes : 1;
        // A book as the program makes and first opens it.
        if (!CreateAccountBook(opt.path, industry, uint8_t(sizes)))
            throw DbError(DbError::Generic, QStringLiteral("the book could not be made, see Errlog.txt"));
        conn.open(opt.path);
        UpgradeBook(industry, sizes, conn);

        // All master data and bills go in this one transaction; the stock rebuild is inside it
        // too, so the kept stock tables are committed with the rows they sum.
        conn.beginTrans();
        // Without the stock triggers each bill row is a plain insert; RebuildStockTable then fills
        // the kept stock tables in one pass. --through-triggers leaves the triggers in place and
        // skips the rebuild.
        if (!opt.throughTriggers)
            for (const QString &sql : SqlDropStockTriggers())
                conn.execute(sql);
        masterData();
        bills();
        if (!opt.throughTriggers)
            RebuildStockTable(conn, industry, sizes);
        conn.commitTrans();
        // Run after the commit so the planner statistics describe the finished book.
        conn.execute(QStringLiteral("ANALYZE"));
    }

    // Counted by goodsBill and read by main for its summary line.
    qint64 billRows = 0;
    int billCount = 0;

private:
    // Both ends inclusive: uniform(1, 3) can return 1, 2 or 3.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void masterData()
    {
        // The first place is the one every purchase goes to; bills elsewhere use places[1..3] as
        // shops.
        places = {QStringLiteral("总仓"), QStringLiteral("门店一"), QStringLiteral("门店二"), QStringLiteral("门店三")};
        DbStatement neter(conn, QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, :k, 0)"));
        auto addNeter = [&](const QString &name, int kind) {
            neter.bind(":n", name);
            neter.bind(":k", kind);
            neter.next();
            neter.reset();
        };
        // The first place is written with kind 0 and the shops with 1; suppliers, customers and
        // franchises follow as kinds 2, 3 and 4.
        for (int i = 0; i < places.size(); ++i)
            addNeter(places[i], i == 0 ? 0 : 1);
        for (int i = 1; i <= 40; ++i)
            addNeter(suppliers.emplace_back(code("供应商", i, 3)), 2);
        for (int i = 1; i <= 150; ++i)
            addNeter(customers.emplace_back(code("客户", i, 3)), 3);
        for (int i = 1; i <= 10; ++i)
            addNeter(franchises.emplace_back(code("加盟商", i, 3)), 4);

        DbStatement cargo(conn, opt.garment
                                    ? QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, sizeType, supplyNeter, setPrice, "
                                                     "newPrice, retPrice, lotPrice, attr1, attr2, stopp) "
                                                     "VALUES(:c, :n, '件', '女身高', :s, :p1, :p2, :p3, :p4, :a1, :a2, 0)")
                              : opt.food ? QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, barcode, safeDays, supplyNeter, "
                                                          "setPrice, newPrice, retPrice, lotPrice, attr1, attr2, stopp) "
                                                          "VALUES(:c, :n, '千克', :c, :d, :s, :p1, :p2, :p3, :p4, :a1, :a2, 0)")
                                    : QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, barcode, supplyNeter, setPrice, "
                                                     "newPrice, retPrice, lotPrice, attr1, attr2, stopp) "
                                                     "VALUES(:c, :n, '个', :c, :s, :p1, :p2, :p3, :p4, :a1, :a2, 0)"));
        // `prices` and `batches` are indexed by goods number minus one, which goodsBill relies on.
        // Each goods gets an entry in `batches`, also when it is not Food, so the index stays
        // aligned.
        for (int i = 1; i <= opt.goods; ++i) {
            const int tag = uniform(10, 500);
            prices.push_back(tag);
            batches.emplace_back();
            cargo.bind(":c", code("C", i, 6));
            cargo.bind(":n", code("货品", i, 6));
            cargo.bind(":s", suppliers[size_t(uniform(0, int(suppliers.size()) - 1))]);
            // The four prices come from one tag by integer division: a tag of 37 gives 37, 18, 33
            // and 25.
            cargo.bind(":p1", Currency::fromInt(tag));
            cargo.bind(":p2", Currency::fromInt(tag / 2));
            cargo.bind(":p3", Currency::fromInt(tag * 9 / 10));
            cargo.bind(":p4", Currency::fromInt(tag * 7 / 10));
            // Styles repeat every 997 goods and colours every 13; goods 997 gets 款000.
            cargo.bind(":a1", code("款", i % 997, 3));
            cargo.bind(":a2", code("色", i % 13, 2));
            if (opt.food)
                cargo.bind(":d", uniform(0, 4) == 0 ? 0 : uniform(30, 720));
            cargo.next();
            cargo.reset();
        }

        DbStatement vip(conn, QStringLiteral("INSERT INTO tVIP(VIP, vipName, mobile, discount, stopp) VALUES(:v, :n, :m, :d, :s)"));
        for (int i = 1; i <= kMembers; ++i) {
            vip.bind(":v", code("V", i, 5));
            vip.bind(":n", code("会员", i, 5));
            vip.bind(":m", code("139", i, 8));
            vip.bind(":d", Currency::fromUnits(9000));
            vip.bind(":s", i % 50 == 0);
            vip.next();
            vip.reset();
        }
    }

    // Spreads opt.rows evenly over every day from ten years back to today inclusive. `due` carries
    // the unspent fraction and any overshoot from day to day: with 2,000,000 rows over 3,653 days
    // each day adds about 547.5. A bill of 9 rows taken when `due` is 1 leaves −8 for the next
    // day.
    void bills()
    {
        const QDate last = QDate::currentDate();
        const QDate first = last.addYears(-kYears);
        const int days = int(first.daysTo(last)) + 1;
        const double rowsPerDay = double(opt.rows) / days;

        // The extra row columns: lotDate for Food, SZ columns for Garment, none for Spares.
        QStringList sizeCols, sizeVals;
        if (opt.food) {
            sizeCols << QStringLiteral(",lotDate");
            sizeVals << QStringLiteral(",:lot");
        }
        for (int k = 1; k <= (sizes > 1 ? sizes : 0); ++k) {
            sizeCols << QLatin1Char(',') + SizeColumnName(k);
            sizeVals << QStringLiteral(",:z%1").arg(k);
        }
        // One prepared head and row statement per bill table, keyed by the table's first letter
        // ('J', 'D', 'X'), which is the `kind` goodsBill receives.
        for (const char *kind : {"JHD", "DBD", "XSD"}) {
            const QString k = QLatin1String(kind);
            heads[kind[0]] = std::make_unique<DbStatement>(
                conn, QStringLiteral("INSERT INTO %1(billID, dateD, proof, stock, trader, stype, staff, remark, upMan, upTime, "
                                     "countt, pricee, acceptt) VALUES(:id, :d, '', :s, :t, '', '', '', '管理员', :d, 1, 1, 1)")
                          .arg(k));
            rowsOf[kind[0]] = std::make_unique<DbStatement>(
                conn, QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney, discount, rowVip%2) "
                                     "VALUES(:id, :c, :q, :p, :m, 1, :v%3)")
                          .arg(k, sizeCols.join(QString()), sizeVals.join(QString())));
        }
        DbStatement fkd(conn, QStringLiteral("INSERT INTO FKD(billID, dateD, proof, trader, stype, staff, remark, actMoney, "
                                             "countt, pricee, acceptt) VALUES(:id, :d, '', :t, '', '', '', :m, 1, 1, 1)"));
        DbStatement skd(conn, QStringLiteral("INSERT INTO SKD(billID, dateD, proof, trader, stype, staff, remark, actMoney, "
                                             "countt, pricee, acceptt) VALUES(:id, :d, '', :t, '', '', '', :m, 1, 1, 1)"));

        // Each table numbers its own bills from 1.
        int ids[3] = {0, 0, 0};
        int moneyIds[2] = {0, 0};
        double due = 0;
        for (int day = 0; day < days && billRows < opt.rows; ++day) {
            const QDate date = first.addDays(day);
            due += rowsPerDay;
            while (due >= 1 && billRows < opt.rows) {
                // About 20 % purchases, 10 % transfers and 70 % sales.
                const int pick = uniform(1, 100);
                const char kind = pick <= 20 ? 'J' : pick <= 30 ? 'D' : 'X';
                // The cap on the last bill keeps the total at or below opt.rows: with 3 rows left
                // and a draw of 7, the bill gets 3.
                const int n = std::min<qint64>(uniform(1, 9), opt.rows - billRows);
                goodsBill(kind, ++ids[kind == 'J' ? 0 : kind == 'D' ? 1 : 2], date, n);
                due -= n;
            }
            // A payment to a supplier every seventh day and a receipt from a customer every second
            // day, numbered apart from the goods bills.
            if (day % 7 == 0)
                moneyBill(fkd, ++moneyIds[0], date, suppliers[size_t(uniform(0, int(suppliers.size()) - 1))]);
            if (day % 2 == 0)
                moneyBill(skd, ++moneyIds[1], date, customers[size_t(uniform(0, int(customers.size()) - 1))]);
        }
    }

    void goodsBill(char kind, int id, const QDate &date, int n)
    {
        QString stock, trader;
        // Drawn for every bill, purchases too, so the draw sequence does not depend on the kind.
        const int shop = uniform(1, 3);
        switch (kind) {
        case 'J':
            stock = places[0];
            trader = suppliers[size_t(uniform(0, int(suppliers.size()) - 1))];
            break;
        case 'D':
            // A transfer is at a shop one time in four; its partner is the other end (the main
            // place for a shop, a shop for the main place) unless it is one of the franchises, one
            // in twenty.
            stock = uniform(1, 4) == 1 ? places[size_t(shop)] : places[0];
            trader = uniform(1, 20) == 1 ? franchises[size_t(uniform(0, 9))] : places[size_t(stock == places[0] ? shop : 0)];
            break;
        default:
            stock = uniform(1, 5) == 1 ? places[0] : places[size_t(shop)];
            // The index ranges 0..9 and 0..149 match the 10 franchises and 150 customers made in
            // masterData.
            trader = uniform(1, 20) == 1 ? franchises[size_t(uniform(0, 9))] : customers[size_t(uniform(0, 149))];
            break;
        }
        DbStatement &head = *heads[kind];
        head.bind(":id", id);
        head.bind(":d", date);
        head.bind(":s", stock);
        head.bind(":t", trader);
        head.next();
        head.reset();
        ++billCount;

        DbStatement &row = *rowsOf[kind];
        // Only sales at a shop may name a member, one row in three.
        const bool retail = kind == 'X' && stock != places[0];
        for (int i = 0; i < n; ++i) {
            const int g = uniform(0, opt.goods - 1);
            const int qty = uniform(1, 12);
            // Purchases cost half the tag, like newPrice, and other bills nine tenths of it, like
            // retPrice: a tag of 37 gives 18 or 33.
            const int price = kind == 'J' ? prices[size_t(g)] / 2 : prices[size_t(g)] * 9 / 10;
            row.bind(":id", id);
            row.bind(":c", code("C", g + 1, 6));
            if (opt.food) {
                // Weighed goods: up to three decimals; batches are the first of a recent month.
                const qint64 units = qint64(uniform(1, 12000)) * 10;
                row.bind(":q", Currency::fromUnits(units));
                row.bind(":m", Currency::fromUnits(units * price));
                row.bind(":lot", batchOf(kind, g, date));
            } else {
                row.bind(":q", qty);
                row.bind(":m", Currency::fromInt(qty * price));
            }
            row.bind(":p", Currency::fromInt(price));
            row.bind(":v", retail && uniform(1, 3) == 1 ? DbValue(code("V", uniform(1, kMembers), 5)) : DbValue::null());
            // The quantity is split over the size columns: each column but the last takes 0 to 2
            // of what is left, and the last takes the rest, so the columns always sum to `qty`.
            // With qty 5 and draws 2, 1, 2 the columns are 2, 1, 2 and then all 0. A draw is made
            // for each column even once nothing is left.
            if (sizes > 1) {
                int left = qty;
                for (int k = 1; k <= sizes; ++k) {
                    const int part = k == sizes ? left : std::min(left, uniform(0, 2));
                    left -= part;
                    row.bind(QStringLiteral(":z%1").arg(k), part);
                }
            }
            row.next();
            row.reset();
            ++billRows;
        }
    }

    // Food: a purchase brings a new batch (made in the month before); transfers
    // and sales take one of the goods' last three batches.
    QDate batchOf(char kind, int goods, const QDate &date)
    {
        std::vector<QDate> &recent = batches[size_t(goods)];
        if (kind == 'J' || recent.empty()) {
            const QDate made = date.addDays(-uniform(0, 30));
            recent.push_back(QDate(made.year(), made.month(), 1));
            if (recent.size() > 3)
                recent.erase(recent.begin());
            return recent.back();
        }
        return recent[size_t(uniform(0, int(recent.size()) - 1))];
    }

    // Each payment or receipt is a whole amount from 100 to 20,000.
    void moneyBill(DbStatement &st, int id, const QDate &date, const QString &trader)
    {
        st.bind(":id", id);
        st.bind(":d", date);
        st.bind(":t", trader);
        st.bind(":m", Currency::fromInt(uniform(100, 20000)));
        st.next();
        st.reset();
    }

    Options opt;
    std::mt19937_64 rng;
    DbConnection conn;
    int sizes = 1;
    QStringList places;
    std::vector<QString> suppliers, customers, franchises;
    std::vector<int> prices;
    std::vector<std::vector<QDate>> batches;   // by goods, Food only
    // Filled by bills() and looked up by the bill kind's letter in goodsBill.
    std::map<char, std::unique_ptr<DbStatement>> heads, rowsOf;
};

// The industry is read from the book itself, and a Garment book's size count comes from counting
// XSDdtl columns named SZ plus two characters. Returns 2 when the file is missing and 1 on a
// database error; the time printed includes ANALYZE.
int upgrade(const QString &path)
{
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "genbook: %s does not exist\n", qPrintable(path));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        DbConnection conn;
        conn.open(path);
        const TIndustry industry = ParseIndustry(
            conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
        const int sizes = industry == TIndustry::Garment
                              ? conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt()
                              : 1;
        UpgradeBook(industry, sizes, conn);
        conn.execute(QStringLiteral("ANALYZE"));
    } catch (const DbError &e) {
        std::fprintf(stderr, "genbook: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%s upgraded in %.1f s\n", qPrintable(path), t.elapsed() / 1000.0);
    return 0;
}


// Bills saved, edited and deleted one by one, as the bill windows do it: each
// in a transaction of its own, the head by a statement, the rows through a
// batch dataset, so that the save path's triggers and frees run as in service.
class UseRound {
public:
    // Seeded one past the generator's seed, so --use with the same seed makes other choices than
    // the book's own bills.
    UseRound(const QString &path, const Options &o) : opt(o), rng(o.seed + 1) { conn.open(path); }

    void run()
    {
        const TIndustry industry = ParseIndustry(
            conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
        food = industry == TIndustry::Food;
        sizes = industry == TIndustry::Garment
                    ? conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt()
                    : 1;
        goods = conn.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt();
        // New sales bills continue after the highest existing number.
        const int firstId = conn.scalar(QStringLiteral("SELECT ifnull(max(billID),0) FROM XSD")).toInt() + 1;
        std::vector<int> saved;
        // One bill in three after the first is followed by an edit and one in three by a delete,
        // both of a bill picked from those still kept: 300 bills give 100 edits, 100 deletes and
        // 200 bills left. A deleted bill leaves `saved`, so edits and deletes only pick bills that
        // still exist.
        for (int i = 0; i < opt.bills; ++i) {
            const int id = firstId + i;
            save(id);
            saved.push_back(id);
            ++savedCount;
            if (i % 3 == 1) {
                edit(saved[size_t(uniform(0, int(saved.size()) - 1))]);
                ++editedCount;
            }
            if (i % 3 == 2) {
                const size_t at = size_t(uniform(0, int(saved.size()) - 1));
                remove(saved[at]);
                saved.erase(saved.begin() + qsizetype(at));
                ++deletedCount;
            }
        }
    }

    int savedCount = 0, editedCount = 0, deletedCount = 0;

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Goods are picked by number up to the count of tCargo rows, which matches the C codes
    // Generator writes. Every row costs 12 with discount 1; Food rows get a batch date today or
    // one or two months back, and Garment rows put the whole quantity in the first size column.
    void fillRow(Dataset &rows, int id)
    {
        const int qty = uniform(1, 5);
        rows.FieldByName(QStringLiteral("billID")).setValue(id);
        rows.FieldByName(QStringLiteral("cargo")).setValue(code("C", uniform(1, goods), 6));
        rows.FieldByName(QStringLiteral("qty")).setValue(qty);
        rows.FieldByName(QStringLiteral("actPrice")).setValue(QVariant::fromValue(Currency::fromInt(12)));
        rows.FieldByName(QStringLiteral("actMoney")).setValue(QVariant::fromValue(Currency::fromInt(12 * qty)));
        rows.FieldByName(QStringLiteral("discount")).setValue(QVariant::fromValue(Currency::fromInt(1)));
        if (food)
            rows.FieldByName(QStringLiteral("lotDate")).setValue(QDate::currentDate().addMonths(-uniform(0, 2)));
        for (int k = 1; sizes > 1 && k <= sizes; ++k)
            rows.FieldByName(SizeColumnName(k)).setValue(k == 1 ? qty : 0);
    }

    void openRows(Dataset &rows, int id)
    {
        // Posted rows stay in the dataset until UpdateBatch writes them, which save and edit call
        // once at the end.
        rows.setLockType(LockType::BatchOptimistic);
        rows.Open(QStringLiteral("SELECT * FROM XSDdtl WHERE billID = :b"), {{QStringLiteral(":b"), id}});
    }

    // The head is written first so the 25 rows have a bill to belong to; head and rows commit
    // together or not at all.
    void save(int id)
    {
        DbTransaction trans(conn);
        conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, proof, stock, trader, stype, staff, remark, upMan, upTime, "
                                    "countt, pricee, acceptt) VALUES(:b, :d, '', '门店一', '客户001', '', '', '', '管理员', :d, 1, 1, 1)"),
                     {{QStringLiteral(":b"), id}, {QStringLiteral(":d"), QDate::currentDate()}});
        Dataset rows(&conn);
        openRows(rows, id);
        for (int r = 0; r < 25; ++r) {
            rows.Append();
            fillRow(rows, id);
            rows.Post();
        }
        rows.UpdateBatch();
        trans.commit();
    }

    // A few quantities changed, a row taken out and one added.
    void edit(int id)
    {
        DbTransaction trans(conn);
        Dataset rows(&conn);
        openRows(rows, id);
        // About one row in four gets a new quantity from 1 to 9.
        for (rows.First(); !rows.Eof(); rows.Next()) {
            if (uniform(1, 4) != 1)
                continue;
            rows.Edit();
            rows.FieldByName(QStringLiteral("qty")).setValue(uniform(1, 9));
            rows.Post();
        }
        // Then the first row, if any, is deleted and one new row is appended, so the row count of
        // an edited bill stays at 25.
        rows.First();
        if (!rows.Eof())
            rows.Delete();
        rows.Append();
        fillRow(rows, id);
        rows.Post();
        rows.UpdateBatch();
        trans.commit();
    }

    void remove(int id)
    {
        DbTransaction trans(conn);
        const DbParams b{{QStringLiteral(":b"), id}};
        // The rows are deleted before their head.
        conn.execute(QStringLiteral("DELETE FROM XSDdtl WHERE billID = :b"), b);
        conn.execute(QStringLiteral("DELETE FROM XSD WHERE billID = :b"), b);
        trans.commit();
    }

    Options opt;
    std::mt19937_64 rng;
    DbConnection conn;
    bool food = false;
    int sizes = 1;
    int goods = 0;
};

int use(const Options &opt)
{
    if (!QFile::exists(opt.path)) {
        std::fprintf(stderr, "genbook: %s does not exist\n", qPrintable(opt.path));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        // Built inside the try, because opening the book in the constructor can throw a DbError.
        UseRound round(opt.path, opt);
        round.run();
        std::printf("%s: %d bills saved, %d edited, %d deleted in %.1f s\n", qPrintable(opt.path), round.savedCount,
                    round.editedCount, round.deletedCount, t.elapsed() / 1000.0);
    } catch (const DbError &e) {
        std::fprintf(stderr, "genbook: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options opt;
    const QStringList args = app.arguments();
    auto usage = [](FILE *to) {
        std::fprintf(to, "usage: genbook <book file> [--garment | --food] [--rows N] [--goods N] [--seed N] [--through-triggers]\n"
                         "       genbook --upgrade <book file>\n"
                         "       genbook --use <book file> [--bills N] [--seed N]\n");
    };
    bool ok = true;
    bool using_ = false;
    // --upgrade is taken only in exactly this form, the option and then the book; with anything
    // else it falls to the unknown-option error.
    if (args.size() == 3 && args[1] == QLatin1String("--upgrade"))
        return upgrade(args[2]);
    for (int i = 1; i < args.size() && ok; ++i) {
        const QString &a = args[i];
        // An option that needs a value but comes last falls through to the unknown-option branch,
        // e.g. "genbook book --rows".
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        } else if (a == QLatin1String("--use")) {
            using_ = true;
        } else if (a == QLatin1String("--bills") && hasValue) {
            opt.bills = args[++i].toInt(&ok);
        } else if (a == QLatin1String("--through-triggers")) {
            opt.throughTriggers = true;
        } else if (a == QLatin1String("--garment")) {
            opt.garment = true;
        } else if (a == QLatin1String("--food")) {
            opt.food = true;
        } else if (a == QLatin1String("--rows") && hasValue) {
            opt.rows = args[++i].toInt(&ok);
        } else if (a == QLatin1String("--goods") && hasValue) {
            opt.goods = args[++i].toInt(&ok);
        } else if (a == QLatin1String("--seed") && hasValue) {
            opt.seed = args[++i].toULongLong(&ok);
        } else if (a.startsWith(u'-') || !opt.path.isEmpty()) {
            // An unknown option is a mistake, never the name of a book to write.
            std::fprintf(stderr, "genbook: unknown or incomplete option: %s\n", qPrintable(a));
            ok = false;
        } else {
            opt.path = a;
        }
    }
    // With --use the Generator-only options are parsed but ignored, and --bills only counts here.
    if (using_ && ok && !opt.path.isEmpty() && opt.bills > 0)
        return use(opt);
    // Reached with `using_` set only when --use had no book or a bad bill count. --garment and
    // --food together are refused.
    if (!ok || using_ || opt.path.isEmpty() || opt.rows <= 0 || opt.goods <= 0 || (opt.garment && opt.food)) {
        usage(stderr);
        return 2;
    }
    // Never writes over an existing file; CreateAccountBook is left to make it new.
    if (QFile::exists(opt.path)) {
        std::fprintf(stderr, "genbook: %s exists; remove it first\n", qPrintable(opt.path));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        Generator g(opt);
        g.run();
        std::printf("%s: %d goods, %d bills, %lld bill rows%s in %.1f s\n", qPrintable(opt.path), opt.goods, g.billCount,
                    g.billRows, opt.garment ? ", 10 size columns" : opt.food ? ", food" : "", t.elapsed() / 1000.0);
    } catch (const DbError &e) {
        std::fprintf(stderr, "genbook: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
