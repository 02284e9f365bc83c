// The stock the book keeps itself: table tStockQty, one row per goods and place
// (and batch date in Food books), kept equal to qUKCbyDB's grouped sums by
// triggers on the goods-bill heads and rows; and the readers of it.
//
// The rows name a place by its number in tStockPlace, so renaming a place
// rewrites one row there instead of every stock row of the place. The
// triggers make a place's number when they first meet the place; a number is
// never reused for another place while rows hold it.
//
// Stored form: quantities in whole ten-thousandths (INTEGER, so sums stay
// exact), NULL while no contributing row has a value (as SUM gives NULL); a
// count of values per quantity column and of contributing rows (a place whose
// rows cancel out keeps its row with 0; a key without rows has no row). Keys
// compare without case, as the views group. The triggers use SQLite built-ins
// only, so any SQLite program that writes bills keeps the table right; one
// that writes INSERT OR REPLACE over a bill must turn recursive_triggers on (as
// our connections do), else SQLite drops the replaced row without its trigger.
//
// Food books also keep tStockQtyTotal, the batches summed per goods and place,
// by triggers on tStockQty itself: the list by goods and place then reads one
// row per key instead of grouping every batch.
#include "TavuDBSQL.h"
#include "TavuDBSQLParts.h"
#include "TavuDatabase.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "DbTransaction.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace {

const QString kTable = QStringLiteral("tStockQty");
const QString kTotal = QStringLiteral("tStockQtyTotal");
const QString kPlaces = QStringLiteral("tStockPlace");

// One way the rows of a goods bill move stock: at the head's `place`, with `sign`.
struct StockPart {
    const char *bill;
    const char *place;
    int sign;
};

// Purchases add at their place, sales subtract, transfers move from `stock` to `trader`.
constexpr StockPart kParts[] = {{"JHD", "stock", 1}, {"XSD", "stock", -1}, {"DBD", "stock", -1}, {"DBD", "trader", 1}};

bool food(TIndustry industry) { return industry == TIndustry::Food; }

// qty, then SZ01..SZnn when the book has more than one size column.
QStringList quantityColumns(int sizes)
{
    QStringList cols{QStringLiteral("qty")};
    for (int k = 1; sizes > 1 && k <= sizes; ++k)
        cols << SizeColumnName(k);
    return cols;
}

// The count of values of a quantity column: nQty, nSZ01 ...
QString countOf(const QString &column) { return QLatin1Char('n') + column.left(1).toUpper() + column.mid(1); }

// A stored quantity as whole ten-thousandths, rounded half away from zero by
// plain arithmetic (round() of our connections and of other clients differ).
QString units(const QString &value)
{
    return QStringLiteral("CAST(%1*10000+CASE WHEN %1<0 THEN -0.5 ELSE 0.5 END AS INTEGER)").arg(value);
}

QString withSign(int sign, const QString &expr) { return sign < 0 ? QStringLiteral("0-") + expr : expr; }

// The key as stored, and as the readers give it (the place by its name).
QString keyColumns(TIndustry industry)
{
    return food(industry) ? QStringLiteral("cargo, placeNo, lotDate") : QStringLiteral("cargo, placeNo");
}

QString nameColumns(TIndustry industry)
{
    return food(industry) ? QStringLiteral("cargo, stock, lotDate") : QStringLiteral("cargo, stock");
}

// The unique key. NULL codes and places are keys too, as the views group
// them; the index takes x'' for NULL, which no code or place can be.
QString keyExpr(const char *column, bool nocase)
{
    return QStringLiteral("ifnull(%1,x'')").arg(QLatin1String(column)) + (nocase ? QStringLiteral(" COLLATE NOCASE") : QString());
}

QStringList keyExprs(TIndustry industry)
{
    QStringList k{keyExpr("cargo", true), QStringLiteral("placeNo")};
    if (food(industry))
        k << keyExpr("lotDate", false);
    return k;
}

// The number of the place named `name` (NULL while the place has none), through
// the place table's unique key. A NULL place is a place too.
QString placeNoOf(const QString &name)
{
    return QStringLiteral("(SELECT s.placeNo FROM %1 s WHERE ifnull(s.stock,x'') = ifnull(%2,x'') COLLATE NOCASE)").arg(kPlaces, name);
}

// Gives the place `name` of the select's rows a number when it has none. Not
// INSERT OR IGNORE: an outer INSERT OR REPLACE on a bill would turn it into a
// replace, which would give a known place a new number.
QString addPlace(const QString &name, const QString &fromWhere, bool distinct = false)
{
    return QStringLiteral("INSERT INTO %1(stock) SELECT %2%3 %4 NOT EXISTS (SELECT 1 FROM %1 s WHERE ifnull(s.stock,x'') = ifnull(%3,x'') COLLATE NOCASE)")
        .arg(kPlaces, distinct ? QStringLiteral("DISTINCT ") : QString(), name,
             fromWhere.isEmpty() ? QStringLiteral("WHERE") : fromWhere + QStringLiteral(" AND"));
}

// The key's row in the index's own terms, so the lookup uses it; `placeNo` an expression.
QString keyIs(TIndustry industry, const QString &cargo, const QString &placeNo, const QString &lot)
{
    QString m = QStringLiteral("%1 = ifnull(%2,x'') COLLATE NOCASE AND placeNo = %3").arg(keyExpr("cargo", false), cargo, placeNo);
    if (food(industry))
        m += QStringLiteral(" AND %1 = ifnull(%2,x'')").arg(keyExpr("lotDate", false), lot);
    return m;
}

// Adding contributions: one INSERT into `table` (keyed as in `keying` books) of
// the select's (key, nRows, qty, nQty, SZ01, nSZ01 ...) that adds to the key's
// row where there is one.
QString upsertInto(const QString &table, TIndustry keying, int sizes, const QString &select,
                   const QString &rowsSet = QStringLiteral("nRows = nRows + excluded.nRows"))
{
    QStringList cols{keyColumns(keying), QStringLiteral("nRows")};
    QStringList sets{rowsSet};
    for (const QString &c : quantityColumns(sizes)) {
        const QString n = countOf(c);
        cols << c << n;
        sets << QStringLiteral("%1 = CASE WHEN %2 + excluded.%2 > 0 THEN coalesce(%1,0) + coalesce(excluded.%1,0) END").arg(c, n)
             << QStringLiteral("%1 = %1 + excluded.%1").arg(n);
    }
    return QStringLiteral("INSERT INTO %1(%2) %3 ON CONFLICT(%4) DO UPDATE SET %5")
        .arg(table, cols.join(QStringLiteral(", ")), select, keyExprs(keying).join(QStringLiteral(", ")),
             sets.join(QStringLiteral(", ")));
}

QString upsert(TIndustry industry, int sizes, const QString &select, const QString &rowsSet = QStringLiteral("nRows = nRows + excluded.nRows"))
{
    return upsertInto(kTable, industry, sizes, select, rowsSet);
}

// Removing contributions that moved stock by `sign`: column and new value, for
// `rows` rows whose amount in units is `value(c)` over `present(c)` values.
template <class Value, class Present>
QList<std::pair<QString, QString>> losses(int sizes, int sign, const QString &rows, Value value, Present present)
{
    const QString t = kTable + QLatin1Char('.');
    QList<std::pair<QString, QString>> sets{{QStringLiteral("nRows"), QStringLiteral("%1nRows - %2").arg(t, rows)}};
    for (const QString &c : quantityColumns(sizes)) {
        const QString n = countOf(c);
        sets.append({c, QStringLiteral("CASE WHEN %1%2 - %3 > 0 THEN coalesce(%1%4,0) %5 coalesce(%6,0) END")
                            .arg(t, n, present(c), c, QLatin1String(sign < 0 ? "+" : "-"), value(c))});
        sets.append({n, QStringLiteral("%1%2 - %3").arg(t, n, present(c))});
    }
    return sets;
}

// The place of a row's head by a plain lookup (an UPDATE ... FROM would make a
// scratch table at every firing, which costs far more than the update).
QString placeOf(const StockPart &p, const QString &billID)
{
    return QStringLiteral("(SELECT h.%1 FROM %2 h WHERE h.billID = %3)").arg(QLatin1String(p.place), QLatin1String(p.bill), billID);
}

// ---- triggers on the rows: one row `r` (NEW or OLD), counted while it has a head ----

QString rowAdd(TIndustry industry, int sizes, const StockPart &p, const QString &r)
{
    const QString place = QStringLiteral("h.") + QLatin1String(p.place);
    const QString head = QStringLiteral("FROM %1 h WHERE h.billID = %2.billID").arg(QLatin1String(p.bill), r);
    QStringList cols{r + QStringLiteral(".cargo"), placeNoOf(place)};
    if (food(industry))
        cols << r + QStringLiteral(".lotDate");
    cols << QStringLiteral("1");
    for (const QString &c : quantityColumns(sizes))
        cols << withSign(p.sign, units(r + QLatin1Char('.') + c)) << QStringLiteral("(%1.%2 IS NOT NULL)").arg(r, c);
    return addPlace(place, head) + QStringLiteral("; ") +
           upsert(industry, sizes, QStringLiteral("SELECT %1 %2").arg(cols.join(QStringLiteral(", ")), head));
}

QString rowRemove(TIndustry industry, int sizes, const StockPart &p, const QString &r)
{
    QStringList sets;
    for (const auto &[column, value] : losses(
             sizes, p.sign, QStringLiteral("1"), [&](const QString &c) { return units(r + QLatin1Char('.') + c); },
             [&](const QString &c) { return QStringLiteral("(%1.%2 IS NOT NULL)").arg(r, c); }))
        sets << column + QStringLiteral(" = ") + value;
    const QString billID = r + QStringLiteral(".billID");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND EXISTS (SELECT 1 FROM %4 h WHERE h.billID = %5)")
        .arg(kTable, sets.join(QStringLiteral(", ")),
             keyIs(industry, r + QStringLiteral(".cargo"), placeNoOf(placeOf(p, billID)), r + QStringLiteral(".lotDate")),
             QLatin1String(p.bill), billID);
}

// ---- triggers on the heads: all rows of head `h` (NEW or OLD) ----
// total() of whole units is exact far beyond any one bill.

QString headAdd(TIndustry industry, int sizes, const StockPart &p, const QString &h)
{
    const QString lot = food(industry) ? QStringLiteral(", d.lotDate") : QString();
    const QString place = h + QLatin1Char('.') + QLatin1String(p.place);
    QStringList cols{QStringLiteral("d.cargo"), placeNoOf(place) + lot, QStringLiteral("count(*)")};
    for (const QString &c : quantityColumns(sizes))
        cols << QStringLiteral("CASE WHEN count(d.%1) > 0 THEN %2 END").arg(c, withSign(p.sign, QStringLiteral("CAST(total(%1) AS INTEGER)").arg(units(QStringLiteral("d.") + c))))
             << QStringLiteral("count(d.%1)").arg(c);
    return addPlace(place, QString()) + QStringLiteral("; ") +
           upsert(industry, sizes,
                  QStringLiteral("SELECT %1 FROM %2dtl d WHERE d.billID = %3.billID GROUP BY d.cargo%4")
                      .arg(cols.join(QStringLiteral(", ")), QLatin1String(p.bill), h, lot));
}

QString headRemove(TIndustry industry, int sizes, const StockPart &p, const QString &h)
{
    // Each key of the bill at the place takes off its rows' sums.
    const QString t = kTable + QLatin1Char('.');
    QString rowsOfKey = QStringLiteral("FROM %1dtl d WHERE d.billID = %2.billID AND d.cargo IS %3cargo").arg(QLatin1String(p.bill), h, t);
    if (food(industry))
        rowsOfKey += QStringLiteral(" AND d.lotDate IS %1lotDate").arg(t);
    QStringList columns, values;
    for (const auto &[column, value] : losses(
             sizes, p.sign, QStringLiteral("count(*)"),
             [](const QString &c) { return QStringLiteral("CAST(total(%1) AS INTEGER)").arg(units(QStringLiteral("d.") + c)); },
             [](const QString &c) { return QStringLiteral("count(d.%1)").arg(c); })) {
        columns << column;
        values << value;
    }
    return QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3 %4) WHERE placeNo = %5 "
                          "AND %6 IN (SELECT ifnull(d.cargo,x'') FROM %7dtl d WHERE d.billID = %8.billID) AND EXISTS (SELECT 1 %4)")
        .arg(kTable, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), rowsOfKey,
             placeNoOf(h + QLatin1Char('.') + QLatin1String(p.place)), keyExpr("cargo", true), QLatin1String(p.bill), h);
}

const QString kDropEmpty = QStringLiteral("DELETE FROM tStockQty WHERE nRows = 0");

// A trigger body over a bill's parts: the new state added, then the old state
// removed, then keys left without rows dropped (adding first keeps a key that
// stays from being dropped and made again).
template <class Add, class Remove>
QString body(const char *bill, bool withNew, bool withOld, Add add, Remove remove)
{
    QStringList st;
    for (const StockPart &p : kParts)
        if (withNew && qstrcmp(p.bill, bill) == 0)
            st << add(p, QStringLiteral("NEW"));
    for (const StockPart &p : kParts)
        if (withOld && qstrcmp(p.bill, bill) == 0)
            st << remove(p, QStringLiteral("OLD"));
    if (withOld)
        st << kDropEmpty;
    return st.join(QStringLiteral("; ")) + QLatin1Char(';');
}

QString triggerName(const QString &table, const char *event)
{
    return QStringLiteral("TR_tStockQty_%1_%2").arg(table, QLatin1String(event));
}

QString changedAny(const QStringList &columns)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

const char *const kGoodsBills[] = {"JHD", "XSD", "DBD"};

// The triggers on the goods bills' heads and rows.
QStringList billTriggerNames()
{
    QStringList out;
    for (const char *bill : kGoodsBills)
        for (const QString &table : {QString::fromLatin1(bill), QString::fromLatin1(bill) + QStringLiteral("dtl")})
            for (const char *event : {"ins", "del", "upd"})
                out << triggerName(table, event);
    return out;
}

// Units back to the value the views' sums give: qty as a decimal (read as
// NUMERIC), a size column as the whole number its INT sum reads as (integer
// division truncates as reading a fraction into an INT column does).
QString readQuantity(const QString &c, const QString &units)
{
    const QString u = QLatin1Char('(') + units + QLatin1Char(')');
    if (c == QLatin1String("qty"))
        return u + QStringLiteral("/10000.0 AS qty");
    return u + QStringLiteral("/10000 AS ") + c;
}

// The scope's filter on the bills' rows and heads.
QString scopeTest(StockScope scope, const QString &cargo, const QString &place)
{
    switch (scope) {
    case StockScope::Place: return place + QStringLiteral(" = :stock");
    case StockScope::Goods: return cargo + QStringLiteral(" = :cargo");
    case StockScope::All: break;
    }
    return {};
}

// The same on the stock table (columns prefixed by `t`), through its key for
// one goods, through the place's number for one place.
QString stockScopeTest(StockScope scope, const QString &t)
{
    switch (scope) {
    case StockScope::Goods: return QStringLiteral("ifnull(%1cargo,x'') = ifnull(:cargo,x'') COLLATE NOCASE").arg(t);
    // One number at most: the place table is unique without case.
    case StockScope::Place: return QStringLiteral("%1placeNo = (SELECT s.placeNo FROM %2 s WHERE s.stock = :stock)").arg(t, kPlaces);
    case StockScope::All: break;
    }
    return {};
}

// Rows of the stock table `table` as `t` with their place's name as p.stock,
// in the scope. The stock table drives the join (a place holds many rows).
QString withPlaceNames(const QString &table, const QString &t, StockScope scope)
{
    const QString test = stockScopeTest(scope, t + QLatin1Char('.'));
    return QStringLiteral("%1 %2 CROSS JOIN %3 p ON p.placeNo = %2.placeNo%4")
        .arg(table, t, kPlaces, test.isEmpty() ? QString() : QStringLiteral(" WHERE ") + test);
}

// The key with the place's name, from rows `t` joined as withPlaceNames does.
QString namedKey(TIndustry industry, const QString &t)
{
    QString k = QStringLiteral("%1.cargo AS cargo, p.stock AS stock").arg(t);
    if (food(industry))
        k += QStringLiteral(", %1.lotDate AS lotDate").arg(t);
    return k;
}

// ---- the Food books' totals per goods and place, kept from tStockQty's changes ----

// The totals are keyed as the stock of books without batches.
constexpr TIndustry kPerGoodsAndPlace = TIndustry::Spares;

// A batch row's contribution `r` (NEW or OLD), or the change from OLD to NEW.
QString totalContribution(const QString &r, const QString &key)
{
    return QStringLiteral("SELECT %1.cargo, %1.placeNo, %2.nRows, %2.qty, %2.nQty").arg(key, r);
}

QString totalChange()
{
    return QStringLiteral("SELECT NEW.cargo, NEW.placeNo, NEW.nRows - OLD.nRows, coalesce(NEW.qty,0) - coalesce(OLD.qty,0), "
                          "NEW.nQty - OLD.nQty");
}

QString totalLoss(const QString &r)
{
    return QStringLiteral("SELECT %1.cargo, %1.placeNo, 0 - %1.nRows, 0 - %1.qty, 0 - %1.nQty").arg(r);
}

QString addToTotal(const QString &select) { return upsertInto(kTotal, kPerGoodsAndPlace, 1, select); }

const QString kDropEmptyTotal = QStringLiteral("DELETE FROM tStockQtyTotal WHERE nRows = 0");

// The triggers on tStockQty that keep the totals, as SqlCreateStockTotalTriggers names them.
QStringList totalTriggerNames()
{
    QStringList out;
    for (const char *event : {"ins", "upd", "move", "del"})
        out << QStringLiteral("TR_tStockQtyTotal_%1").arg(QLatin1String(event));
    return out;
}

}  // namespace

QString SqlCreateTStockQty(TIndustry industry, int sizes)
{
    // Text keys without a width: they follow whatever width the bills' columns have.
    QStringList defs{DbDdl::columnDef(QStringLiteral("cargo"), QStringLiteral("NVARCHAR")),
                     DbDdl::columnDef(QStringLiteral("placeNo"), QStringLiteral("INT"), QStringLiteral("NOT NULL"))};
    if (food(industry))
        defs << DbDdl::columnDef(QStringLiteral("lotDate"), QStringLiteral("SMALLDATETIME"));
    defs << DbDdl::columnDef(QStringLiteral("nRows"), QStringLiteral("INT"), QStringLiteral("NOT NULL DEFAULT 0"));
    for (const QString &c : quantityColumns(sizes))
        defs << DbDdl::columnDef(c, QStringLiteral("INT"))
             << DbDdl::columnDef(countOf(c), QStringLiteral("INT"), QStringLiteral("NOT NULL DEFAULT 0"));
    return createTable(kTable, defs);
}

QStringList SqlCreateStockQtyIndexes(TIndustry industry)
{
    return {QStringLiteral("CREATE UNIQUE INDEX [PK_tStockQty] ON [%1](%2)").arg(kTable, keyExprs(industry).join(QLatin1Char(','))),
            createIndex(QStringLiteral("IX_tStockQty_place"), kTable, {QStringLiteral("placeNo")}),
            // Keys whose last row went: found at once, whatever the table's size.
            createIndex(QStringLiteral("IX_tStockQty_empty"), kTable, {QStringLiteral("nRows")}, QStringLiteral("nRows = 0"))};
}

QString SqlCreateTStockPlace()
{
    return createTable(kPlaces, {DbDdl::columnDef(QStringLiteral("placeNo"), QStringLiteral("INTEGER"), QStringLiteral("PRIMARY KEY")),
                                 DbDdl::columnDef(QStringLiteral("stock"), QStringLiteral("NVARCHAR"))});
}

QString SqlCreateStockPlaceIndex()
{
    // Places compare as the stock keys do: without case, NULL a place of its own.
    return QStringLiteral("CREATE UNIQUE INDEX [PK_tStockPlace] ON [%1](%2)").arg(kPlaces, keyExpr("stock", true));
}

QStringList SqlCreateStockTriggers(TIndustry industry, int sizes)
{
    QStringList out;
    QStringList rowColumns{QStringLiteral("billID"), QStringLiteral("cargo")};
    if (food(industry))
        rowColumns << QStringLiteral("lotDate");
    rowColumns << quantityColumns(sizes);
    auto addRow = [&](const StockPart &p, const QString &r) { return rowAdd(industry, sizes, p, r); };
    auto removeRow = [&](const StockPart &p, const QString &r) { return rowRemove(industry, sizes, p, r); };
    auto addHead = [&](const StockPart &p, const QString &h) { return headAdd(industry, sizes, p, h); };
    auto removeHead = [&](const StockPart &p, const QString &h) { return headRemove(industry, sizes, p, h); };
    for (const char *bill : kGoodsBills) {
        const QString head = QLatin1String(bill);
        const QString rows = head + QStringLiteral("dtl");
        QStringList headColumns{QStringLiteral("billID"), QStringLiteral("stock")};
        if (head == QLatin1String("DBD"))
            headColumns << QStringLiteral("trader");
        // A head saved before its rows (the usual order) has nothing to count.
        auto hasRows = [&](const char *ref) {
            return QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE billID = %2.billID)").arg(rows, QLatin1String(ref));
        };
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                   .arg(triggerName(rows, "ins"), rows, body(bill, true, false, addRow, removeRow))
            << QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                   .arg(triggerName(rows, "del"), rows, body(bill, false, true, addRow, removeRow))
            << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN %5 END")
                   .arg(triggerName(rows, "upd"), rowColumns.join(QStringLiteral(", ")), rows, changedAny(rowColumns),
                        body(bill, true, true, addRow, removeRow))
            << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3 BEGIN %4 END")
                   .arg(triggerName(head, "ins"), head, hasRows("NEW"), body(bill, true, false, addHead, removeHead))
            << QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 WHEN %3 BEGIN %4 END")
                   .arg(triggerName(head, "del"), head, hasRows("OLD"), body(bill, false, true, addHead, removeHead))
            << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 AND (%5 OR %6) BEGIN %7 END")
                   .arg(triggerName(head, "upd"), headColumns.join(QStringLiteral(", ")), head, changedAny(headColumns),
                        hasRows("OLD"), hasRows("NEW"), body(bill, true, true, addHead, removeHead));
    }
    return out;
}

QStringList SqlDropStockTriggers()
{
    QStringList out;
    for (const QString &name : billTriggerNames())
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name);
    return out;
}

QString SqlFillStockQty(TIndustry industry, int sizes)
{
    QStringList parts;
    for (const StockPart &p : kParts) {
        QStringList cols{QStringLiteral("d.cargo AS cargo"), QStringLiteral("h.%1 AS stock").arg(QLatin1String(p.place))};
        if (food(industry))
            cols << QStringLiteral("d.lotDate AS lotDate");
        for (const QString &c : quantityColumns(sizes))
            cols << QStringLiteral("%1 AS %2").arg(withSign(p.sign, units(QStringLiteral("d.") + c)), c);
        parts << QStringLiteral("SELECT %1 FROM %2 h INNER JOIN %2dtl d ON d.billID = h.billID")
                     .arg(cols.join(QStringLiteral(", ")), QLatin1String(p.bill));
    }
    QStringList targets{keyColumns(industry), QStringLiteral("nRows")};
    QStringList sums{QStringLiteral("cargo"), placeNoOf(QStringLiteral("u.stock"))};
    if (food(industry))
        sums << QStringLiteral("lotDate");
    sums << QStringLiteral("count(*)");
    for (const QString &c : quantityColumns(sizes)) {
        targets << c << countOf(c);
        sums << QStringLiteral("SUM(%1), count(%1)").arg(c);
    }
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM (%4) u GROUP BY %5")
        .arg(kTable, targets.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")),
             parts.join(QStringLiteral(" UNION ALL ")), nameColumns(industry));
}

QStringList SqlFillStockPlace()
{
    // Every place a goods bill moves stock at; DISTINCT folds case as the column does.
    QStringList out;
    for (const StockPart &p : kParts) {
        const QString place = QStringLiteral("h.") + QLatin1String(p.place);
        out << addPlace(place, QStringLiteral("FROM %1 h WHERE EXISTS (SELECT 1 FROM %1dtl d WHERE d.billID = h.billID)").arg(QLatin1String(p.bill)),
                        true);
    }
    return out;
}

void CreateStockTable(DbConnection &conn, TIndustry industry, int sizes)
{
    conn.execute(SqlCreateTStockPlace());
    conn.execute(SqlCreateStockPlaceIndex());
    for (const QString &sql : SqlFillStockPlace())
        conn.execute(sql);
    conn.execute(SqlCreateTStockQty(industry, sizes));
    for (const QString &sql : SqlCreateStockQtyIndexes(industry))
        conn.execute(sql);
    conn.execute(SqlFillStockQty(industry, sizes));
    if (food(industry))
        CreateStockTotalTable(conn);
    for (const QString &sql : SqlCreateStockTriggers(industry, sizes))
        conn.execute(sql);
}

void RebuildStockTable(DbConnection &conn, TIndustry industry, int sizes)
{
    // The bill triggers first: left behind they would make every save fail.
    // The totals' triggers go with tStockQty.
    for (const QString &sql : SqlDropStockTriggers())
        conn.execute(sql);
    for (const QString &table : {kTotal, kTable, kPlaces})
        conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    CreateStockTable(conn, industry, sizes);
}

void AddStockSizeColumn(DbConnection &conn, int column)
{
    // Every row of the bills has 0 in a new size column: every contributing row counts a value.
    const QString c = SizeColumnName(column);
    DbDdl::addColumns(conn, kTable,
                      {{c, QStringLiteral("INT"), QString()}, {countOf(c), QStringLiteral("INT"), QStringLiteral("NOT NULL DEFAULT 0")}});
    conn.execute(QStringLiteral("UPDATE %1 SET %2 = 0, %3 = nRows").arg(kTable, c, countOf(c)));
}

void DropStockSizeColumn(DbConnection &conn, int column)
{
    const QString c = SizeColumnName(column);
    DbDdl::dropColumn(conn, kTable, c);
    DbDdl::dropColumn(conn, kTable, countOf(c));
}

namespace {

// The columns of the current stock read from tStockQty as `q`.
QString stockColumns(TIndustry industry, int sizes)
{
    QStringList cols{namedKey(industry, QStringLiteral("q"))};
    for (const QString &c : quantityColumns(sizes))
        cols << readQuantity(c, QStringLiteral("q.") + c);
    return cols.join(QStringLiteral(", "));
}

// The same from the Food books' totals as `t`.
// A total whose values all went reads NULL, as the view's SUM of NULLs does.
QString totalColumns()
{
    return QStringLiteral("t.cargo AS cargo, p.stock AS stock, %1")
        .arg(readQuantity(QStringLiteral("qty"), QStringLiteral("CASE WHEN t.nQty > 0 THEN t.qty END")));
}

// The goods code as the stock tables' unique key holds it, on rows `t`.
QString codeKey(const QString &t) { return QStringLiteral("ifnull(%1.cargo,x'')").arg(t); }

}  // namespace

QString SqlStockList(TIndustry industry, int sizes, StockScope scope)
{
    return QStringLiteral("SELECT %1 FROM %2").arg(stockColumns(industry, sizes), withPlaceNames(kTable, QStringLiteral("q"), scope));
}

QString SqlStockListPage(TIndustry industry, int sizes, StockScope scope, bool totals, bool after, bool upTo)
{
    const bool fromTotals = totals && food(industry);
    const QString t = fromTotals ? QStringLiteral("t") : QStringLiteral("q");
    const QString table = fromTotals ? kTotal : kTable;
    // The unique key drives the read: a range of it is a range of codes, a
    // place's rows are filtered in it (the place's own index would read the
    // whole place for every page).
    QStringList where;
    const QString scopeTest = stockScopeTest(scope, t + QLatin1Char('.'));
    if (!scopeTest.isEmpty())
        where << scopeTest;
    if (after)
        where << codeKey(t) + QStringLiteral(" > :from COLLATE NOCASE");
    if (upTo)
        where << codeKey(t) + QStringLiteral(" <= :to COLLATE NOCASE");
    QString order = QStringLiteral("%1 COLLATE NOCASE, %2.placeNo").arg(codeKey(t), t);
    if (food(industry) && !fromTotals)
        order += QStringLiteral(", ifnull(q.lotDate,x'')");
    return QStringLiteral("SELECT %1 FROM %2 %3 INDEXED BY [PK_%2] CROSS JOIN %4 p ON p.placeNo = %3.placeNo%5 ORDER BY %6")
        .arg(fromTotals ? totalColumns() : stockColumns(industry, sizes), table, t, kPlaces,
             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")), order);
}

QString SqlStockUnitsPage(TIndustry industry, int sizes, StockScope scope, bool totals, bool placeNames)
{
    const bool fromTotals = totals && food(industry);
    const QString t = fromTotals ? QStringLiteral("t") : QStringLiteral("q");
    const QString table = fromTotals ? kTotal : kTable;
    QStringList cols{QStringLiteral("%1.cargo AS cargo").arg(t), placeNames ? QStringLiteral("p.stock AS stock") : QStringLiteral("NULL AS stock")};
    if (food(industry) && !fromTotals)
        cols << QStringLiteral("q.lotDate AS lotDate");
    for (const QString &c : quantityColumns(fromTotals ? 1 : sizes)) {
        // As SqlStockListPage reads them, less the scaling of qty.
        const QString value = fromTotals ? QStringLiteral("CASE WHEN t.nQty > 0 THEN t.qty END")
                              : c == QLatin1String("qty") ? QStringLiteral("q.qty")
                                                          : QStringLiteral("(q.%1)/10000").arg(c);
        cols << QStringLiteral("coalesce(%1,0) AS %2").arg(value, c);
    }
    QStringList where;
    const QString scopeTest = stockScopeTest(scope, t + QLatin1Char('.'));
    if (!scopeTest.isEmpty())
        where << scopeTest;
    where << codeKey(t) + QStringLiteral(" > :from COLLATE NOCASE") << codeKey(t) + QStringLiteral(" <= :to COLLATE NOCASE");
    return QStringLiteral("SELECT %1 FROM %2 %3 INDEXED BY [PK_%2]%4 WHERE %5")
        .arg(cols.join(QStringLiteral(", ")), table, t,
             placeNames ? QStringLiteral(" CROSS JOIN %1 p ON p.placeNo = %2.placeNo").arg(kPlaces, t) : QString(),
             where.join(QStringLiteral(" AND ")));
}

QString SqlStockLeft(TIndustry industry, StockScope scope)
{
    if (scope == StockScope::All)
        throw DbError(DbError::Generic, QStringLiteral("库存余量检查需要货号或库存点"));
    // The kept units are whole numbers: no sum of fractions that misses 0.
    return QStringLiteral("SELECT 1 FROM %1 t WHERE %2 AND t.qty <> 0 LIMIT 1")
        .arg(food(industry) ? kTotal : kTable, stockScopeTest(scope, QStringLiteral("t.")));
}

QString SqlStockPageEnd(TIndustry industry, StockScope scope, bool totals, bool after)
{
    const bool fromTotals = totals && food(industry);
    const QString table = fromTotals ? kTotal : kTable;
    QStringList where;
    const QString scopeTest = stockScopeTest(scope, QStringLiteral("k."));
    if (!scopeTest.isEmpty())
        where << scopeTest;
    if (after)
        where << codeKey(QStringLiteral("k")) + QStringLiteral(" > :from COLLATE NOCASE");
    return QStringLiteral("SELECT %1 FROM %2 k INDEXED BY [PK_%2]%3 ORDER BY %1 COLLATE NOCASE LIMIT 1 OFFSET :rows")
        .arg(codeKey(QStringLiteral("k")), table,
             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
}

int NextReadSize(int size, double lastMs, int fewest, int most)
{
    constexpr double kAimMs = 80;   // loaded machines vary
    const double scaled = double(size) * kAimMs / std::max(lastMs, 1.0);
    return int(std::clamp(scaled, double(fewest), std::max(double(fewest), std::min(double(size) * 2, double(most)))));
}

namespace {

// The goods bills' rows as stock moves (key, then per quantity column its units
// and whether it has a value), of the heads whose date passes `dateTest`.
QString movedRows(TIndustry industry, int sizes, StockScope scope, const QString &dateTest)
{
    QStringList parts;
    for (const StockPart &p : kParts) {
        const QString place = QStringLiteral("h.") + QLatin1String(p.place);
        QStringList cols{QStringLiteral("d.cargo AS cargo"), place + QStringLiteral(" AS stock")};
        if (food(industry))
            cols << QStringLiteral("d.lotDate AS lotDate");
        for (const QString &c : quantityColumns(sizes))
            cols << QStringLiteral("%1 AS %2, (d.%3 IS NOT NULL) AS %4").arg(withSign(p.sign, units(QStringLiteral("d.") + c)), c, c, countOf(c));
        const QString partTest = scopeTest(scope, QStringLiteral("d.cargo"), place);
        parts << QStringLiteral("SELECT %1 FROM %2 h INNER JOIN %2dtl d ON d.billID = h.billID WHERE (%3)%4")
                     .arg(cols.join(QStringLiteral(", ")), QLatin1String(p.bill), dateTest,
                          partTest.isEmpty() ? QString() : QStringLiteral(" AND ") + partTest);
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

}  // namespace

namespace {

// The later rows summed per key and the stock table's rows less them, as
// the per-key way reads them: `a` joined to `q` (and its place `p`).
QString lessLaterJoin(TIndustry industry, int sizes, StockScope scope, const QString &laterTest)
{
    QStringList sums{nameColumns(industry), QStringLiteral("count(*) AS nRows")};
    for (const QString &c : quantityColumns(sizes))
        sums << QStringLiteral("SUM(%1) AS %1, SUM(%2) AS %2").arg(c, countOf(c));
    QString join = QStringLiteral("a.cargo IS q.cargo AND a.stock IS p.stock");
    if (food(industry))
        join += QStringLiteral(" AND a.lotDate IS q.lotDate");
    const QString test = stockScopeTest(scope, QStringLiteral("q."));
    return QStringLiteral("%1 q CROSS JOIN %2 p ON p.placeNo = q.placeNo "
                          "LEFT JOIN (SELECT %3 FROM (%4) GROUP BY %5) a ON %6 WHERE %7q.nRows - coalesce(a.nRows,0) > 0")
        .arg(kTable, kPlaces, sums.join(QStringLiteral(", ")), movedRows(industry, sizes, scope, laterTest), nameColumns(industry), join,
             test.isEmpty() ? QString() : test + QStringLiteral(" AND "));
}

const QString kLaterTest = QStringLiteral("h.dateD >= date(:upTo, '+1 day') OR h.dateD IS NULL");
const QString kUpToTest = QStringLiteral("h.dateD < date(:upTo, '+1 day')");

}  // namespace

QString SqlStockAtDate(TIndustry industry, int sizes, StockScope scope, StockAtDateWay way)
{
    if (way == StockAtDateWay::CurrentLessLater) {
        // Few later rows: summed per key, then looked up from each key's row
        // (the undated bills count as later: a date filter on the view leaves them out as well).
        QStringList cols{namedKey(industry, QStringLiteral("q"))};
        for (const QString &c : quantityColumns(sizes))
            cols << readQuantity(c, QStringLiteral("CASE WHEN q.%1 - coalesce(a.%1,0) > 0 THEN q.%2 - coalesce(a.%2,0) END").arg(countOf(c), c));
        return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), lessLaterJoin(industry, sizes, scope, kLaterTest));
    }
    // Many later rows, or the rows up to the day: one sort of contributions
    // grouped per key (as the views group, without case). Looking the later
    // sums up from every key cost far more once they outgrow the page cache.
    QStringList cols{nameColumns(industry)};
    for (const QString &c : quantityColumns(sizes))
        cols << readQuantity(c, QStringLiteral("CASE WHEN SUM(%1) > 0 THEN SUM(%2) END").arg(countOf(c), c));
    QStringList group{QStringLiteral("cargo COLLATE NOCASE"), QStringLiteral("stock COLLATE NOCASE")};
    if (food(industry))
        group << QStringLiteral("lotDate");
    return QStringLiteral("SELECT %1 FROM (%2) GROUP BY %3 HAVING SUM(nRows) > 0")
        .arg(cols.join(QStringLiteral(", ")), SqlStockAtDateRows(industry, sizes, scope, way), group.join(QStringLiteral(", ")));
}

QString SqlStockAtDateRows(TIndustry industry, int sizes, StockScope scope, StockAtDateWay way)
{
    if (way == StockAtDateWay::CurrentLessLater) {
        QStringList cols{namedKey(industry, QStringLiteral("q")), QStringLiteral("q.nRows - coalesce(a.nRows,0) AS nRows")};
        for (const QString &c : quantityColumns(sizes)) {
            const QString n = countOf(c);
            cols << QStringLiteral("coalesce(q.%1,0) - coalesce(a.%1,0) AS %1, q.%2 - coalesce(a.%2,0) AS %2").arg(c, n);
        }
        return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), lessLaterJoin(industry, sizes, scope, kLaterTest));
    }
    QStringList current{namedKey(industry, QStringLiteral("q")), QStringLiteral("q.nRows")};
    QStringList later{nameColumns(industry), QStringLiteral("-1")};
    QStringList counted{nameColumns(industry), QStringLiteral("1 AS nRows")};
    for (const QString &c : quantityColumns(sizes)) {
        const QString n = countOf(c);
        current << QStringLiteral("q.") + c << QStringLiteral("q.") + n;
        later << QStringLiteral("0-") + c << QStringLiteral("0-") + n;
        counted << c << n;
    }
    if (way == StockAtDateWay::CurrentLessLaterGrouped)
        return QStringLiteral("SELECT %1 FROM %2 UNION ALL SELECT %3 FROM (%4)")
            .arg(current.join(QStringLiteral(", ")), withPlaceNames(kTable, QStringLiteral("q"), scope), later.join(QStringLiteral(", ")),
                 movedRows(industry, sizes, scope, kLaterTest));
    return QStringLiteral("SELECT %1 FROM (%2)").arg(counted.join(QStringLiteral(", ")), movedRows(industry, sizes, scope, kUpToTest));
}

StockAtDateWay CheaperStockAtDateWay(DbConnection &conn, const QDate &upTo)
{
    // Later rows up to this many per stock key are looked up per key. Measured on
    // used 2M and 5M books, both ways alternating: per key was never slower, from
    // 46 keys per later row (2M, 7 days back) down to 0.2 (5M, 730 days: 2.2 s
    // against 2.9 s sorted; Food 2M, 365 days: 3.5 against 4.8 s); beyond the
    // farthest point measured the sort is kept.
    constexpr double kLaterPerKey = 5;
    // Counts through the smallest b-trees, a few tens of ms at 2M rows: rows of
    // the bills (transfers move stock twice), heads after the day, stock keys.
    // The later rows are estimated from the heads' share. Summing the rows up to
    // the day reads those; the other way reads every key and the later rows.
    const DbParams day{{QStringLiteral(":upTo"), upTo}};
    const auto count = [&](const QString &sql, const DbParams &p = {}) { return conn.scalar(sql, p).toDouble(); };
    const QString later = QStringLiteral(" WHERE dateD >= date(:upTo, '+1 day') OR dateD IS NULL");
    // Nothing dated after the day (a list of today, as a rule): the kept stock
    // is the answer, found through the date indexes without counting the rows.
    bool anyLater = false;
    for (const char *bill : kGoodsBills)
        anyLater = anyLater || !conn.scalar(QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1").arg(QLatin1String(bill), later), day).isNull();
    if (!anyLater)
        return StockAtDateWay::CurrentLessLater;
    double rows = 0, heads = 0, laterHeads = 0;
    for (const char *bill : kGoodsBills) {
        const QString b = QLatin1String(bill);
        const int moves = b == QLatin1String("DBD") ? 2 : 1;
        rows += moves * count(QStringLiteral("SELECT count(*) FROM %1dtl").arg(b));
        heads += moves * count(QStringLiteral("SELECT count(*) FROM %1").arg(b));
        laterHeads += moves * count(QStringLiteral("SELECT count(*) FROM %1%2").arg(b, later), day);
    }
    if (heads <= 0)
        return StockAtDateWay::CurrentLessLater;
    const double laterRows = rows * laterHeads / heads;
    const double keys = count(QStringLiteral("SELECT count(*) FROM %1").arg(kTable));
    // Far back, where fewer rows lie up to the day than after it, those are summed.
    if (laterRows <= kLaterPerKey * keys && laterRows <= rows - laterRows)
        return StockAtDateWay::CurrentLessLater;
    return keys + laterRows <= rows - laterRows ? StockAtDateWay::CurrentLessLaterGrouped : StockAtDateWay::SumUpTo;
}

void RenameStockKey(DbConnection &conn, StockScope scope, const QString &oldKey, const QString &newKey,
                    const std::function<void()> &renameBills)
{
    if (scope == StockScope::All)
        throw DbError(DbError::Generic, QStringLiteral("库存改名需要货号或库存点"));
    const bool goods = scope == StockScope::Goods;
    const DbParams keys{{QStringLiteral(":old"), oldKey}, {QStringLiteral(":new"), newKey}};
    const QString held = goods ? QStringLiteral("SELECT 1 FROM %1 WHERE cargo = :new LIMIT 1").arg(kTable)
                               : QStringLiteral("SELECT 1 FROM %1 WHERE placeNo = (SELECT placeNo FROM %2 WHERE stock = :new) LIMIT 1")
                                     .arg(kTable, kPlaces);
    if (conn.scalar(held, {keys[1]}).isValid())
        throw DbError(DbError::Duplicate, QStringLiteral("库存表中已有“%1”").arg(newKey));
    DbTransaction trans(conn);
    // The Food books' totals are set aside too: through their triggers on
    // tStockQty the move below cost two upserts per batch row.
    const QList<StoredTrigger> triggers = StoredTriggers(conn, billTriggerNames() + totalTriggerNames());
    for (const StoredTrigger &t : triggers)
        conn.execute(QStringLiteral("DROP TRIGGER %1").arg(DbDdl::quoteName(t.name)));
    renameBills();
    if (goods) {
        conn.execute(QStringLiteral("UPDATE %1 SET cargo = :new WHERE cargo = :old").arg(kTable), keys);
        // The totals are keyed by goods and place as well: the same move is exact.
        if (TableExists(kTotal, conn))
            conn.execute(QStringLiteral("UPDATE %1 SET cargo = :new WHERE cargo = :old").arg(kTotal), keys);
    } else {
        // The new name may have a number without rows (its stock all went): it gives way.
        conn.execute(QStringLiteral("DELETE FROM %1 WHERE stock = :new AND NOT EXISTS (SELECT 1 FROM %2 q WHERE q.placeNo = %1.placeNo)")
                         .arg(kPlaces, kTable),
                     {keys[1]});
        conn.execute(QStringLiteral("UPDATE %1 SET stock = :new WHERE stock = :old").arg(kPlaces), keys);
    }
    for (const StoredTrigger &t : triggers)
        conn.execute(t.sql);
    trans.commit();
}

QStringList StockRowTriggerNames(TIndustry industry, const QString &bill)
{
    QStringList names;
    for (const char *event : {"ins", "del"})
        names << triggerName(bill + QStringLiteral("dtl"), event);
    if (food(industry))
        names << totalTriggerNames();
    return names;
}

QList<StoredTrigger> StoredTriggers(DbConnection &conn, const QStringList &names)
{
    QList<StoredTrigger> out;
    for (const QString &name : names) {
        const QVariant sql = conn.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = :n"),
                                         {{QStringLiteral(":n"), name}});
        if (!sql.isNull())
            out.append({name, sql.toString()});
    }
    return out;
}

QStringList SqlBillRowsStock(TIndustry industry, int sizes, const QString &bill, bool add)
{
    QStringList rowsIn, totals, out;
    const int dir = add ? 1 : -1;
    for (const StockPart &p : kParts) {
        if (bill != QLatin1String(p.bill))
            continue;
        const int sign = p.sign * dir;
        const QString place = QStringLiteral("h.") + QLatin1String(p.place);
        // The place's number joined once (a lookup in the select list would run per row).
        const QString from = QStringLiteral("FROM %1 h INNER JOIN %2 s ON ifnull(s.stock,x'') = ifnull(%3,x'') COLLATE NOCASE "
                                            "INNER JOIN %1dtl d ON d.billID = h.billID WHERE h.billID = :billID")
                                 .arg(QLatin1String(p.bill), kPlaces, place);
        // Each row as its trigger counts it: no grouping, the upsert adds them up.
        // A row is taken off only where its key has a row, as the row trigger
        // does: a key without one is inserted with no rows, then dropped with
        // the keys left empty (cheaper than looking each key up first).
        QStringList cols{QStringLiteral("d.cargo"), QStringLiteral("s.placeNo")};
        if (food(industry))
            cols << QStringLiteral("d.lotDate");
        cols << (add ? QStringLiteral("1") : QStringLiteral("0"));
        for (const QString &c : quantityColumns(sizes))
            cols << withSign(sign, units(QStringLiteral("d.") + c)) << withSign(dir, QStringLiteral("(d.%1 IS NOT NULL)").arg(c));
        if (add)
            out << addPlace(place, QStringLiteral("FROM %1 h WHERE h.billID = :billID").arg(QLatin1String(p.bill)));
        rowsIn << upsert(industry, sizes, QStringLiteral("SELECT %1 %2").arg(cols.join(QStringLiteral(", ")), from),
                         add ? QStringLiteral("nRows = nRows + 1") : QStringLiteral("nRows = max(nRows - 1, 0)"));
        if (food(industry))
            totals << addToTotal(QStringLiteral("SELECT d.cargo, s.placeNo, %1, %2, %3 %4 GROUP BY d.cargo")
                                     .arg(withSign(dir, QStringLiteral("count(*)")),
                                          withSign(sign, QStringLiteral("CAST(total(%1) AS INTEGER)").arg(units(QStringLiteral("d.qty")))),
                                          withSign(dir, QStringLiteral("count(d.qty)")), from));
    }
    // The totals follow the rows as the batches count them (in a kept book
    // every row with a head has its batch's row).
    if (add)
        return out << rowsIn << totals;
    out << rowsIn << totals << kDropEmpty;
    if (food(industry))
        out << kDropEmptyTotal;
    return out;
}

QString SqlStockUnits(const QString &value) { return units(value); }

QStringList SqlBillRowsStockChange(TIndustry industry, int sizes, const QString &bill, const QString &keys)
{
    const QString change = QStringLiteral("temp.stockChange");
    QStringList out;
    for (const StockPart &p : kParts) {
        if (bill != QLatin1String(p.bill))
            continue;
        const QString place = QStringLiteral("h.") + QLatin1String(p.place);
        out << addPlace(place, QStringLiteral("FROM %1 h WHERE h.billID = :billID").arg(QLatin1String(p.bill)));
        // The changed keys (and those that may take a new spelling), with the
        // head's place number, as the moves at this part's place.
        QStringList cols{QStringLiteral("k.keyCargo"), QStringLiteral("k.cargo")};
        if (food(industry))
            cols << QStringLiteral("k.lotDate");
        cols << QStringLiteral("(SELECT s.placeNo FROM %1 h INNER JOIN %2 s ON ifnull(s.stock,x'') = ifnull(%3,x'') COLLATE NOCASE "
                               "WHERE h.billID = :billID) AS placeNo")
                    .arg(QLatin1String(p.bill), kPlaces, place)
             << QStringLiteral("k.newRows") << QStringLiteral("k.oldRows") << QStringLiteral("k.newRows - k.oldRows AS dRows");
        QStringList changed{QStringLiteral("k.newRows <> k.oldRows"), QStringLiteral("k.mayBeAlone")};
        for (const QString &c : quantityColumns(sizes)) {
            const QString n = countOf(c);
            const QString d = withSign(p.sign, QStringLiteral("(CASE WHEN k.newRows > 0 THEN coalesce(%1,0) ELSE 0 END - k.old_%2)")
                                                   .arg(units(QStringLiteral("k.") + c), c));
            const QString dn = QStringLiteral("(CASE WHEN k.newRows > 0 THEN (k.%1 IS NOT NULL) ELSE 0 END - k.oldN_%1)").arg(c);
            cols << d + QStringLiteral(" AS d_") + c << dn + QStringLiteral(" AS d_") + n;
            changed << d + QStringLiteral(" <> 0") << dn + QStringLiteral(" <> 0");
        }
        out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(change)
            << QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3 k WHERE %4")
                   .arg(change, cols.join(QStringLiteral(", ")), keys, changed.join(QStringLiteral(" OR ")));
        // One net change per key: what taking the old rows off and adding the
        // new one leaves (a key left with no values reads NULL).
        const QString t = kTable + QLatin1Char('.');
        QStringList sets{QStringLiteral("nRows = %1nRows + c.dRows").arg(t),
                         QStringLiteral("cargo = CASE WHEN c.newRows > 0 AND %1nRows = c.oldRows THEN c.cargo ELSE %1cargo END").arg(t)};
        QStringList insertCols{keyColumns(industry), QStringLiteral("nRows")};
        QStringList insertValues{QStringLiteral("c.cargo"), QStringLiteral("c.placeNo")};
        if (food(industry))
            insertValues << QStringLiteral("c.lotDate");
        insertValues << QStringLiteral("c.dRows");
        for (const QString &c : quantityColumns(sizes)) {
            const QString n = countOf(c);
            sets << QStringLiteral("%1 = CASE WHEN %2%3 + c.d_%3 > 0 THEN coalesce(%2%1,0) + c.d_%1 END").arg(c, t, n)
                 << QStringLiteral("%1 = %2%1 + c.d_%1").arg(n, t);
            insertCols << c << n;
            insertValues << QStringLiteral("CASE WHEN c.d_%1 > 0 THEN c.d_%2 END").arg(n, c) << QStringLiteral("c.d_") + n;
        }
        // The key's row through the unique index, the table named (the change has the same columns).
        QString key = QStringLiteral("ifnull(%1cargo,x'') = ifnull(c.keyCargo,x'') COLLATE NOCASE AND %1placeNo = c.placeNo").arg(t);
        if (food(industry))
            key += QStringLiteral(" AND ifnull(%1lotDate,x'') = ifnull(c.lotDate,x'')").arg(t);
        out << QStringLiteral("UPDATE %1 SET %2 FROM %3 c WHERE %4").arg(kTable, sets.join(QStringLiteral(", ")), change, key)
            << QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4 c WHERE c.newRows > 0 AND NOT EXISTS (SELECT 1 FROM %1 WHERE %5)")
                   .arg(kTable, insertCols.join(QStringLiteral(", ")), insertValues.join(QStringLiteral(", ")), change, key)
            << kDropEmpty;
        if (food(industry)) {
            // The totals by goods: the sums of the batches' changes; a total
            // held by the old rows alone takes the new spelling as well.
            const QString g = QStringLiteral("SELECT min(keyCargo) AS keyCargo, min(CASE WHEN newRows > 0 THEN cargo END) AS cargo, "
                                             "placeNo, sum(newRows) AS newRows, sum(oldRows) AS oldRows, sum(dRows) AS dRows, "
                                             "sum(d_qty) AS d_qty, sum(d_nQty) AS d_nQty FROM %1 GROUP BY keyCargo COLLATE NOCASE")
                                  .arg(change);
            const QString tt = kTotal + QLatin1Char('.');
            const QString totalKey = QStringLiteral("ifnull(%1cargo,x'') = ifnull(c.keyCargo,x'') COLLATE NOCASE AND %1placeNo = c.placeNo").arg(tt);
            out << QStringLiteral("UPDATE %1 SET nRows = %2nRows + c.dRows, "
                                  "qty = CASE WHEN %2nQty + c.d_nQty > 0 THEN coalesce(%2qty,0) + c.d_qty END, nQty = %2nQty + c.d_nQty, "
                                  "cargo = CASE WHEN c.newRows > 0 AND %2nRows = c.oldRows THEN c.cargo ELSE %2cargo END "
                                  "FROM (%3) c WHERE %4")
                       .arg(kTotal, tt, g, totalKey)
                << QStringLiteral("INSERT INTO %1(cargo, placeNo, nRows, qty, nQty) SELECT c.cargo, c.placeNo, c.dRows, c.d_qty, c.d_nQty "
                                  "FROM (%2) c WHERE c.newRows > 0 AND NOT EXISTS (SELECT 1 FROM %1 WHERE %3)")
                       .arg(kTotal, g, totalKey)
                << kDropEmptyTotal;
        }
        out << QStringLiteral("DROP TABLE %1").arg(change);
    }
    return out;
}

QString SqlCreateTStockQtyTotal()
{
    return createTable(kTotal, {DbDdl::columnDef(QStringLiteral("cargo"), QStringLiteral("NVARCHAR")),
                                DbDdl::columnDef(QStringLiteral("placeNo"), QStringLiteral("INT"), QStringLiteral("NOT NULL")),
                                DbDdl::columnDef(QStringLiteral("nRows"), QStringLiteral("INT"), QStringLiteral("NOT NULL DEFAULT 0")),
                                DbDdl::columnDef(QStringLiteral("qty"), QStringLiteral("INT")),
                                DbDdl::columnDef(QStringLiteral("nQty"), QStringLiteral("INT"), QStringLiteral("NOT NULL DEFAULT 0"))});
}

QStringList SqlCreateStockTotalIndexes()
{
    return {QStringLiteral("CREATE UNIQUE INDEX [PK_tStockQtyTotal] ON [%1](%2)")
                .arg(kTotal, keyExprs(kPerGoodsAndPlace).join(QLatin1Char(','))),
            createIndex(QStringLiteral("IX_tStockQtyTotal_place"), kTotal, {QStringLiteral("placeNo")}),
            createIndex(QStringLiteral("IX_tStockQtyTotal_empty"), kTotal, {QStringLiteral("nRows")}, QStringLiteral("nRows = 0"))};
}

QStringList SqlCreateStockTotalTriggers()
{
    const QString sameKey = QStringLiteral("OLD.cargo IS NEW.cargo AND OLD.placeNo IS NEW.placeNo");
    return {QStringLiteral("CREATE TRIGGER TR_tStockQtyTotal_ins AFTER INSERT ON tStockQty BEGIN %1; END")
                .arg(addToTotal(totalContribution(QStringLiteral("NEW"), QStringLiteral("NEW")))),
            // The usual change: a batch's amounts, its key kept.
            QStringLiteral("CREATE TRIGGER TR_tStockQtyTotal_upd AFTER UPDATE ON tStockQty WHEN %1 BEGIN %2; %3; END")
                .arg(sameKey, addToTotal(totalChange()), kDropEmptyTotal),
            QStringLiteral("CREATE TRIGGER TR_tStockQtyTotal_move AFTER UPDATE ON tStockQty WHEN NOT (%1) BEGIN %2; %3; %4; END")
                .arg(sameKey, addToTotal(totalContribution(QStringLiteral("NEW"), QStringLiteral("NEW"))),
                     addToTotal(totalLoss(QStringLiteral("OLD"))), kDropEmptyTotal),
            // A batch goes when its last row went: it had nothing left to take off.
            QStringLiteral("CREATE TRIGGER TR_tStockQtyTotal_del AFTER DELETE ON tStockQty WHEN OLD.nRows <> 0 OR OLD.nQty <> 0 "
                           "BEGIN %1; %2; END")
                .arg(addToTotal(totalLoss(QStringLiteral("OLD"))), kDropEmptyTotal)};
}

QString SqlFillStockQtyTotal()
{
    return QStringLiteral("INSERT INTO %1(cargo, placeNo, nRows, qty, nQty) SELECT cargo, placeNo, SUM(nRows), SUM(qty), SUM(nQty) "
                          "FROM %2 GROUP BY %3")
        .arg(kTotal, kTable, keyExprs(kPerGoodsAndPlace).join(QStringLiteral(", ")));
}

void CreateStockTotalTable(DbConnection &conn)
{
    // Triggers left behind by a dropped table would make every stock change fail.
    for (const QString &name : totalTriggerNames())
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    conn.execute(SqlCreateTStockQtyTotal());
    for (const QString &sql : SqlCreateStockTotalIndexes())
        conn.execute(sql);
    conn.execute(SqlFillStockQtyTotal());
    for (const QString &sql : SqlCreateStockTotalTriggers())
        conn.execute(sql);
}

QString SqlStockTotals(TIndustry industry, int sizes, StockScope scope)
{
    if (!food(industry))
        return SqlStockList(industry, sizes, scope);
    return QStringLiteral("SELECT %1 FROM %2").arg(totalColumns(), withPlaceNames(kTotal, QStringLiteral("t"), scope));
}
