#include "AncQryUnnRules.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "LeftMoney.h"
#include "TavuDBSQL.h"

#include <QRegularExpression>

namespace {

const QString kText = QStringLiteral("NVARCHAR(255)");
const QString kMoney = QStringLiteral("MONEY");
const QString kQty = QStringLiteral("NUMERIC(19,4)");
const QString kDate = QStringLiteral("SMALLDATETIME");

bool food(TIndustry industry) { return industry == TIndustry::Food; }

bool ticked(const QList<TQryBox> &boxes, const QString &name) { return QryBoxTicked(boxes, name); }

QString sizeName(int k) { return SizeColumnName(k); }

QStringList sizeNames(int sizes)
{
    QStringList out;
    for (int k = 1; sizes > 1 && k <= sizes; ++k)
        out << sizeName(k);
    return out;
}

QString joined(const QStringList &parts, const char *sep = ", ") { return parts.join(QLatin1String(sep)); }

// The reference amounts of the goods stock: box, view column, result name, price column.
struct RefMoney {
    const char *box, *column, *name, *price;
};
constexpr RefMoney kRefMoney[] = {{"QMnew", "newMoney", "进货价金额", "newPrice"},
                                  {"QMlot", "lotMoney", "批发价金额", "lotPrice"},
                                  {"QMret", "retMoney", "零售价金额", "retPrice"},
                                  {"QMset", "setMoney", "标牌价金额", "setPrice"}};

// A goods bill's rows as the stock queries take them: bill, place column, sign.
struct StockMove {
    const char *bill, *place;
    bool subtract;
};
constexpr StockMove kMoves[] = {{"JHD", "stock", false}, {"XSD", "stock", true}, {"DBD", "stock", true}, {"DBD", "trader", false}};

QString signedExpr(bool subtract, const QString &expr) { return subtract ? QStringLiteral("0-") + expr : expr; }

// True when a goods bill has a head dated after the day (or none at all): the
// kept stock is then not the stock at that day.
bool laterBillsExist(DbConnection &conn, const QDate &day)
{
    for (const char *bill : {"JHD", "XSD", "DBD"})
        if (conn.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE dateD >= :t OR dateD IS NULL LIMIT 1").arg(QLatin1String(bill)),
                        {{QStringLiteral(":t"), day.addDays(1)}})
                .isValid())
            return true;
    return false;
}

const QString kGoods = QStringLiteral("unnGoods");

QStringList goodsColumns(TIndustry industry)
{
    QStringList out{QStringLiteral("cgName"), QStringLiteral("unit")};
    if (industry == TIndustry::Garment)
        out << QStringLiteral("sizeType");
    out << QStringLiteral("setPrice");
    for (int i = 1; i <= 6; ++i)
        out << QStringLiteral("attr%1").arg(i);
    for (const RefMoney &r : kRefMoney)
        if (qstrcmp(r.price, "setPrice") != 0)
            out << QLatin1String(r.price);
    return out;
}

// What the final statement of the goods stock reads, per row of a TEMP table u.
struct CargoNeeds {
    bool sizes = false, act = false;
    QList<const RefMoney *> refs;
};

// The register's columns the final statement reads: those its keys and
// conditions name, and the prices of reference amounts priced there.
QStringList usedGoodsColumns(const TQrySumPlan &sums, const CargoNeeds &n, bool billRows, TIndustry industry)
{
    QStringList named{sums.where};
    for (const TQrySumColumn &k : sums.keys)
        named << k.expr;
    const QString text = named.join(u' ');
    QStringList out;
    for (const QString &g : goodsColumns(industry)) {
        bool used = QRegularExpression(QStringLiteral("\\b%1\\b").arg(g)).match(text).hasMatch();
        for (const RefMoney *r : n.refs)
            used = used || (g == QLatin1String(r->price) && !(billRows && food(industry)));
        if (used)
            out << g;
    }
    return out;
}

// The goods stock's rows as the view gives them, from the TEMP rows u (cargo,
// stock, lotDate, qty, sizes, amounts) and the goods register: the final
// statement groups them as the window asks. `billRows`: u comes from the bill
// rows, Food's reference amounts priced there. `goodsInRows`: u holds the
// register's columns itself.
QString cargoRows(const QString &unionOfTemps, const CargoNeeds &n, bool billRows, TIndustry industry, int sizes,
                  const QStringList &goods, bool goodsInRows)
{
    const QString qty = QStringLiteral("u.qty");
    const QString g = goodsInRows ? QStringLiteral("u") : QStringLiteral("g");
    QStringList cols{QStringLiteral("u.cargo AS cargo"), QStringLiteral("u.stock AS stock"), QStringLiteral("u.lotDate AS lotDate"),
                     qty + QStringLiteral(" AS qty")};
    if (n.sizes)
        for (const QString &sz : sizeNames(sizes))
            cols << QStringLiteral("u.%1 AS %1").arg(sz);
    if (n.act)
        cols << QStringLiteral("u.actMoney AS actMoney");
    for (const RefMoney *r : n.refs) {
        // Whole quantities: price times stock is the sum of price times each row.
        // Food's quantities are not whole: their rows were priced one by one.
        const QString c = QLatin1String(r->column);
        cols << (billRows && food(industry) ? QStringLiteral("u.%1 AS %1").arg(c)
                                            : QStringLiteral("%4.%1*%2 AS %3").arg(QLatin1String(r->price), qty, c, g));
    }
    for (const QString &col : goods)
        if (!col.endsWith(QStringLiteral("Price")) || col == u"setPrice")
            cols << QStringLiteral("%2.%1 AS %1").arg(col, g);
    if (goods.isEmpty() || goodsInRows)
        return QStringLiteral("(SELECT %1 FROM (%2) u) q").arg(joined(cols), unionOfTemps);
    return QStringLiteral("(SELECT %1 FROM (%2) u LEFT JOIN temp.%3 g ON g.cargo = u.cargo) q").arg(joined(cols), unionOfTemps, kGoods);
}

QString goodsColumnType(const QString &column) { return column.endsWith(QStringLiteral("Price")) ? kMoney : kText; }

// The register's columns the final statement reads, copied into the job's
// TEMP space: the final statement then holds no lock on the book.
TQryRunStep goodsCopyStep(const QStringList &goods)
{
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Read;
    s.table = kGoods;
    s.columns = {{QStringLiteral("cargo"), kText}};
    for (const QString &g : goods)
        s.columns.append({g, goodsColumnType(g)});
    s.keys = {QStringLiteral("cargo")};
    // Always a WHERE: the keyed insert's ON CONFLICT would read as a join's ON.
    s.sql = QStringLiteral("SELECT cargo, %1 FROM tCargo WHERE true").arg(joined(goods));
    return s;
}

// A sum in whole ten-thousandths (values on the four-decimal grid sum exactly).
QString unitsOf(const QString &sum)
{
    return QStringLiteral("CAST(round(%1*10000) AS INTEGER)").arg(sum);
}

// The bill rows of each part copied in date slices, one TEMP table per part
// (signed, Food's priced one by one): the final statement sums them once, by
// the same exact sum as the view, so no slice sorts.
QList<TQryRunStep> billPassSteps(const TQryCriteria &c, bool byPlace, const CargoNeeds &n, QStringList &tables)
{
    QList<TQryRunStep> steps;
    const int parts = byPlace ? 4 : 2;
    const bool pricedRows = food(c.industry) && !n.refs.isEmpty();
    for (int i = 0; i < parts; ++i) {
        const StockMove &m = kMoves[i];
        const QString place = QStringLiteral("h.") + QLatin1String(m.place);
        TQryRunStep s;
        s.kind = TQryRunStep::Kind::Sliced;
        s.table = QStringLiteral("unnPart%1").arg(i);
        s.rangeTable = QLatin1String(m.bill);
        s.to = c.dateE.addDays(1);
        QStringList select{QStringLiteral("d.cargo"), place, food(c.industry) ? QStringLiteral("d.lotDate") : QStringLiteral("NULL"),
                           signedExpr(m.subtract, QStringLiteral("d.qty"))};
        s.columns = {{QStringLiteral("cargo"), kText}, {QStringLiteral("stock"), kText}, {QStringLiteral("lotDate"), kDate},
                     {QStringLiteral("qty"), kQty}};
        if (n.sizes)
            for (const QString &sz : sizeNames(c.sizes)) {
                select << signedExpr(m.subtract, QStringLiteral("d.") + sz);
                s.columns.append({sz, QStringLiteral("INT")});
            }
        if (n.act) {
            select << signedExpr(m.subtract, QStringLiteral("d.actMoney"));
            s.columns.append({QStringLiteral("actMoney"), kMoney});
        }
        if (pricedRows)
            for (const RefMoney *r : n.refs) {
                // Per row, as the view prices each row.
                select << QStringLiteral("g.%1*(%2)").arg(QLatin1String(r->price), signedExpr(m.subtract, QStringLiteral("d.qty")));
                s.columns.append({QLatin1String(r->column), QStringLiteral("FLOAT")});
            }
        QString where = QStringLiteral("h.dateD >= :s AND h.dateD < :t");
        if (!c.stock.isEmpty()) {
            where += QStringLiteral(" AND %1 = :stock").arg(place);
            s.params.append({QStringLiteral(":stock"), c.stock});
        }
        s.sql = QStringLiteral("SELECT %1 FROM %2 h INNER JOIN %2dtl d ON d.billID = h.billID%3 WHERE %4")
                    .arg(joined(select), QLatin1String(m.bill),
                         pricedRows ? QStringLiteral(" LEFT JOIN tCargo g ON g.cargo = d.cargo") : QString(), where);
        tables << QStringLiteral("SELECT * FROM temp.%1").arg(s.table);
        steps << s;
    }
    return steps;
}

// True when the place holds at most `most` kept rows: read at once through the
// place's own index, in the table's order each table page is read once, where
// pages of codes come back to a table page for each of its rows.
bool placeReadAtOnce(DbConnection &conn, const TQryCriteria &c, bool totals, int most)
{
    const QString rows = totals ? SqlStockTotals(c.industry, 1, StockScope::Place) : SqlStockList(c.industry, 1, StockScope::Place);
    return most > 0
           && conn.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (%1) LIMIT %2)").arg(rows).arg(most + 1),
                          {{QStringLiteral(":stock"), c.stock}})
                      .toLongLong()
                  <= most;
}

// The kept stock at the end date: today's in pages (a small place's at once),
// a past day's by the cheaper way in one read. A small place's read takes the
// register's columns `goods` along (`goodsJoined`): its goods are read once,
// where a copy of the register reads every goods and the final statement
// looks each row up again.
TQryRunStep keptStockStep(const TQryCriteria &c, bool sizes, bool past, StockAtDateWay way, DbConnection &conn, int placeReadRows,
                          const QStringList &goods, bool &goodsJoined)
{
    const StockScope scope = c.stock.isEmpty() ? StockScope::All : StockScope::Place;
    const bool lots = ticked(c.groups, QStringLiteral("QGlotDate"));
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Read;
    s.table = QStringLiteral("unnStock");
    s.columns = {{QStringLiteral("cargo"), kText}, {QStringLiteral("stock"), kText}, {QStringLiteral("lotDate"), kDate},
                 {QStringLiteral("qty"), kQty}};
    QString kept;
    bool hasLot = food(c.industry);
    if (past) {
        kept = SqlStockAtDate(c.industry, c.sizes, scope, way);
        s.params.append({QStringLiteral(":upTo"), c.dateE});
    } else {
        // Today's stock in pages of codes: no save waits long behind a large book's stock.
        const bool totals = food(c.industry) && !lots;
        hasLot = hasLot && !totals;
        if (scope == StockScope::Place && placeReadAtOnce(conn, c, totals, placeReadRows)) {
            kept = totals ? SqlStockTotals(c.industry, c.sizes, scope) : SqlStockList(c.industry, c.sizes, scope);
        } else {
            s.kind = TQryRunStep::Kind::Paged;
            kept = SqlStockListPage(c.industry, c.sizes, scope, totals, true, true);
            s.pageEndSql = SqlStockPageEnd(c.industry, scope, totals, true);
            if (scope == StockScope::Place)
                s.pageEndParams.append({QStringLiteral(":stock"), c.stock});
        }
    }
    QStringList select{QStringLiteral("k.cargo"), QStringLiteral("k.stock"), hasLot ? QStringLiteral("k.lotDate") : QStringLiteral("NULL"),
                       QStringLiteral("k.qty")};
    if (sizes)
        for (const QString &sz : sizeNames(c.sizes)) {
            select << QStringLiteral("k.") + sz;
            s.columns.append({sz, QStringLiteral("INT")});
        }
    if (scope == StockScope::Place)
        s.params.append({QStringLiteral(":stock"), c.stock});
    goodsJoined = s.kind == TQryRunStep::Kind::Read && !past && scope == StockScope::Place && !goods.isEmpty();
    QString withGoods;
    if (goodsJoined) {
        for (const QString &g : goods) {
            select << QStringLiteral("g.") + g;
            s.columns.append({g, goodsColumnType(g)});
        }
        withGoods = QStringLiteral(" LEFT JOIN tCargo g ON g.cargo = k.cargo");
    }
    s.sql = QStringLiteral("SELECT %1 FROM (%2) k%3").arg(joined(select), kept, withGoods);
    return s;
}

// The date bounds of a money or goods bill as the lists read them.
const QString kListDates = QStringLiteral("h.dateD >= :b AND h.dateD < :e");

QString listPart(int part, const QString &billName, const QString &from, const QString &amount, const QString &where,
                 const QString &group = {})
{
    return QStringLiteral("SELECT %1, h.dateD, %2, h.billID, h.proof, %3 FROM %4 WHERE %5 AND %6%7")
        .arg(QString::number(part), billName, amount, from, where, kListDates, group.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + group);
}

TQryRunPlan listPlan(const QString &bookPath, const QString &change, const QString &changeType, const QString &opening,
                     const QStringList &parts, DbParams params, const QDate &listDate, const QDate &endDate)
{
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Read;
    s.table = QStringLiteral("listY");
    s.columns = {{QStringLiteral("part"), QStringLiteral("INT")}, {QStringLiteral("dateD"), kDate},
                 {QStringLiteral("billName"), QStringLiteral("NVARCHAR(20)")}, {QStringLiteral("billID"), QStringLiteral("INT")},
                 {QStringLiteral("proof"), kText}, {QStringLiteral("change"), changeType}};
    // One statement: the opening value and the rows are read at one moment.
    s.sql = QStringLiteral("SELECT 0, NULL, NULL, NULL, NULL, (%1)").arg(opening);
    for (const QString &p : parts)
        s.sql += QStringLiteral(" UNION ALL ") + p;
    params.append({QStringLiteral(":b"), listDate.addDays(1)});
    params.append({QStringLiteral(":e"), endDate.addDays(1)});
    s.params = params;
    TQryRunPlan plan;
    plan.bookPath = bookPath;
    plan.steps << s;
    plan.finalSql = QStringLiteral("SELECT dateD AS [日期], billName AS [业务], billID AS [单据号], proof AS [原单号], "
                                   "change AS %1 FROM temp.listY WHERE part > 0 ORDER BY part, dateD, billID")
                        .arg(DbDdl::quoteName(change));
    plan.columnTypes = {{change, changeType}};
    plan.scalarSql = QStringLiteral("SELECT coalesce(change, 0) FROM temp.listY WHERE part = 0");
    return plan;
}

DbValue value(const QVariant &v) { return DbValue::fromVariant(v); }

}  // namespace

QList<TQryBox> AncQryUnnCargoGroupBoxes(const TQryUnnBoxesInput &in)
{
    const auto box = [](const char *name, const QString &caption, bool shown = true, bool bold = false) {
        return TQryBox{QLatin1String(name), caption, false, shown, bold};
    };
    QList<TQryBox> out{box("QGcargo", in.colNameCargo, true, true)};
    for (const int i : {3, 2, 1, 4, 5, 6})
        out << TQryBox{QStringLiteral("QGattr%1").arg(i), in.attrs[size_t(i - 1)], false, true, false};
    out << box("QGstock", QStringLiteral("地点"), true, true) << box("QGsetPrice", QStringLiteral("标牌价"), in.useSetPrice)
        << box("QGlotDate", QStringLiteral("生产批次"), in.industry == TIndustry::Food)
        << box("QGsizer", QStringLiteral("尺码"), in.industry == TIndustry::Garment);
    return out;
}

QList<TQryBox> AncQryUnnCargoMoneyBoxes()
{
    return {{QStringLiteral("QMact"), QStringLiteral("按实际单据"), false, true, true},
            {QStringLiteral("QMnew"), QStringLiteral("按登记进货价"), false, true, false},
            {QStringLiteral("QMlot"), QStringLiteral("按登记批发价"), false, true, false},
            {QStringLiteral("QMret"), QStringLiteral("按登记零售价"), false, true, false},
            {QStringLiteral("QMset"), QStringLiteral("按登记标牌价"), false, true, false}};
}

bool AncQryUnnByPlace(const TQryCriteria &c)
{
    return ticked(c.groups, QStringLiteral("QGstock")) || !c.stock.isEmpty();
}

TQryAssembly AncQryUnnCargoAssemble(const TQryCriteria &in, DbConnection &conn, int placeReadRows)
{
    TQryCriteria c = in;
    c.kind = TQrySumKind::Cargo;
    c.balance = true;
    c.cargoo = true;
    c.trader.clear();
    const bool byPlace = AncQryUnnByPlace(c);
    c.source = byPlace ? QStringLiteral("qUKCbyDB") : QStringLiteral("qUKCnoDB");
    c.rangeTable.clear();
    TQryAssembly a = AncQryAssembleKeys(c);
    if (!a.refusal.isEmpty())
        return a;

    // The sums in the statement's order: quantity, the ticked money boxes, the sizes.
    CargoNeeds n;
    const bool sizer = a.QChkSizer && c.sizes > 1;
    a.colQty = int(a.sums.keys.size());
    a.sums.sums.append({QStringLiteral("qty"), QStringLiteral("数量"), kQty, !c.showZero && !sizer});
    if (c.rightQ[1]) {
        if (ticked(c.money, QStringLiteral("QMact"))) {
            n.act = true;
            a.colMoney = int(a.sums.keys.size() + a.sums.sums.size());
            a.sums.sums.append({QStringLiteral("actMoney"), QStringLiteral("库存金额"), kMoney});
        }
        for (const RefMoney &r : kRefMoney)
            if (ticked(c.money, QLatin1String(r.box))) {
                n.refs << &r;
                a.sums.sums.append({QLatin1String(r.column), QLatin1String(r.name), kMoney});
            }
    }
    if (sizer) {
        n.sizes = true;
        a.colFirstSize = int(a.sums.keys.size() + a.sums.sums.size());
        for (const QString &sz : sizeNames(c.sizes))
            a.sums.sums.append({sz, sz, QStringLiteral("INT"), !c.showZero});
    }
    AncQryAssembleFinish(a, c);

    // The plan: the kept stock where it gives the same figures, else the bill rows.
    const bool past = laterBillsExist(conn, c.dateE);
    const StockAtDateWay way = past ? CheaperStockAtDateWay(conn, c.dateE) : StockAtDateWay::CurrentLessLater;
    // Without places a goods whose rows are all transfers has no row of its own:
    // only the bill rows tell it from one whose stock went to 0.
    const bool fromBills = n.act || (food(c.industry) && !n.refs.isEmpty()) || (!byPlace && c.showZero)
                           || way == StockAtDateWay::SumUpTo;
    TQryRunPlan run;
    run.bookPath = c.bookPath;
    TQrySumPlan last = a.sums;
    const QStringList goods = usedGoodsColumns(last, n, fromBills, c.industry);
    bool goodsJoined = false;
    QStringList temps;
    if (fromBills) {
        run.steps = billPassSteps(c, byPlace, n, temps);
        // One row per key of the parts' slices before the goods are looked up.
        QStringList summed;
        for (const TQryRunColumn &col : run.steps.constFirst().columns.mid(3))
            summed << QStringLiteral("SUM(%1) AS %1").arg(col.name);
        temps = {QStringLiteral("SELECT cargo, stock, lotDate, %1 FROM (%2) GROUP BY cargo, stock, lotDate")
                     .arg(joined(summed), joined(temps, " UNION ALL "))};
    } else {
        run.steps << keptStockStep(c, n.sizes, past, way, conn, placeReadRows, goods, goodsJoined);
        temps << QStringLiteral("SELECT * FROM temp.unnStock");
    }
    if (!goods.isEmpty() && !goodsJoined)
        run.steps << goodsCopyStep(goods);
    last.source = cargoRows(joined(temps, " UNION ALL "), n, fromBills, c.industry, c.sizes, goods, goodsJoined);
    // With the code grouped, the register's columns follow from it (every
    // spelling of a code meets one register row): grouped by the rows' keys only.
    QStringList rowKeys;
    bool byCode = false;
    for (const TQrySumColumn &k : last.keys)
        if (k.expr == u"cargo" || k.expr == u"stock" || k.expr == u"lotDate") {
            rowKeys << k.expr;
            byCode = byCode || k.expr == u"cargo";
        }
    if (byCode)
        last.groupBy = rowKeys;
    // The rows are unique per code, place and batch (the kept stock's key, or
    // the bill rows summed so): grouped by all three, each group is one row.
    const bool rowsHaveLot = food(c.industry) && (fromBills || past || ticked(c.groups, QStringLiteral("QGlotDate")));
    last.rowsAreGroups = byCode && (rowKeys.contains(QStringLiteral("stock")) || !c.stock.isEmpty())
                         && (rowKeys.contains(QStringLiteral("lotDate")) || !rowsHaveLot);
    last.from = last.to = QDate();
    run.finalSql = last.oneStatement();
    run.finalParams = last.params;
    run.columnTypes = a.plan.columnTypes;
    run.displayFormats = a.plan.displayFormats;
    a.plan = run;
    return a;
}

TQryRunStep AncQryMoneySumStep(const QString &table, const QString &bill, const QString &key, const QString &amount, bool goodsRows,
                               const QString &extra, const QString &pick, const QDate &from, const QDate &to)
{
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Sliced;
    s.table = table;
    s.rangeTable = bill;
    s.from = from;
    s.to = to;
    s.columns = {{QStringLiteral("k"), kText}, {QStringLiteral("m"), QStringLiteral("INT")}};
    s.keys = {QStringLiteral("k")};
    QString where = QStringLiteral("h.dateD >= :s AND h.dateD < :t") + extra;
    if (!pick.isEmpty()) {
        where += QStringLiteral(" AND %1 = :pick").arg(key);
        s.params.append({QStringLiteral(":pick"), pick});
    }
    const QString rows = goodsRows ? QStringLiteral(" h INNER JOIN %1dtl d ON d.billID = h.billID").arg(bill) : QStringLiteral(" h");
    s.sql = QStringLiteral("SELECT %1, %2 FROM %3%4 WHERE %5 GROUP BY %1").arg(key, unitsOf(QStringLiteral("SUM(%1)").arg(amount)), bill, rows, where);
    // A money bill table of a few thousand bills is one short read whole:
    // slices would only add statements.
    if (!goodsRows)
        s.fewRowsSql = QStringLiteral("SELECT 1 FROM %1").arg(bill);
    return s;
}

TQryMoneyParts AncQryMoneyBalanceParts(int moneyType, const QString &pick, const QDate &from, const QDate &to, const QString &prefix)
{
    struct Part {
        const char *bill;
        QString key, amount, extra;
        bool goodsRows;
        QString rule;   // on the summed key k
    };
    const QString notFranchise = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter n WHERE n.neter = k AND n.defType = 4)");
    const QString franchiseOrNone = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter n WHERE n.neter = k AND n.defType <> 4)");
    QList<Part> parts;
    if (moneyType == 1) {
        parts = {{"JHD", QStringLiteral("h.trader"), QStringLiteral("d.actMoney"), QStringLiteral(" AND h.stock <> h.trader"), true, {}},
                 {"FKD", QStringLiteral("h.trader"), QStringLiteral("0-h.actMoney"), {}, false, {}}};
    } else if (moneyType == 2) {
        parts = {{"XSD", QStringLiteral("h.trader"), QStringLiteral("d.actMoney"), {}, true, notFranchise},
                 {"DBD", QStringLiteral("h.trader"), QStringLiteral("d.actMoney"), {}, true, franchiseOrNone},
                 {"DBD", QStringLiteral("h.stock"), QStringLiteral("0-d.actMoney"), {}, true, franchiseOrNone},
                 {"SKD", QStringLiteral("h.trader"), QStringLiteral("0-h.actMoney"), {}, false, {}}};
    } else {
        parts = {{"SKD", QStringLiteral("h.stock"), QStringLiteral("h.actMoney"), {}, false, {}},
                 {"FKD", QStringLiteral("h.stock"), QStringLiteral("0-h.actMoney"), {}, false, {}},
                 {"SZD", QStringLiteral("h.stock"), QStringLiteral("h.actMoney"), {}, false, {}}};
    }
    TQryMoneyParts out;
    QStringList rows;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part &p = parts[i];
        const TQryRunStep s = AncQryMoneySumStep(prefix + QString::number(i), QLatin1String(p.bill), p.key, p.amount, p.goodsRows, p.extra,
                                                 pick, from, to);
        out.steps << s;
        rows << QStringLiteral("SELECT k, m FROM temp.%1%2").arg(s.table, p.rule.isEmpty() ? QString() : QStringLiteral(" WHERE ") + p.rule);
    }
    out.rows = rows.join(QStringLiteral(" UNION ALL "));
    return out;
}

TQryAssembly AncQryUnnMoneyAssemble(const TQryCriteria &in, int moneyType)
{
    TQryCriteria c = in;
    c.kind = TQrySumKind::Money;
    c.balance = true;
    c.cargoo = false;
    c.groups.clear();
    c.money.clear();
    const TQryMoneyType t = AncQryMoneyType(moneyType);
    c.source = t.nameEn;
    const bool deposits = moneyType != 1 && moneyType != 2;
    const QString keyCol = deposits ? QStringLiteral("stock") : QStringLiteral("trader");
    if (deposits)
        c.trader.clear();
    else
        c.stock.clear();
    const QString pick = deposits ? c.stock : c.trader;
    TQryAssembly a = AncQryAssembleKeys(c);
    a.sums.keys.append({keyCol, QStringLiteral("账户"), kText, false, true});
    a.QStrG = keyCol + u',';
    a.QGrpCols = 1;
    (deposits ? a.colStock : a.colTrader) = 0;
    a.colMoney = 1;
    a.sums.sums.append({QStringLiteral("actMoney"), QStringLiteral("金额"), kMoney, !c.showZero});
    AncQryAssembleFinish(a, c);

    // The parts of the balance query summed per account or partner from the
    // bill tables in date slices; the partners' kinds decide in the final statement.
    const TQryMoneyParts parts = AncQryMoneyBalanceParts(moneyType, pick, QDate(), c.dateE.addDays(1), QStringLiteral("unnMoney"));
    TQryRunPlan run;
    run.bookPath = c.bookPath;
    run.steps = parts.steps;
    if (!deposits)
        run.cacheKiB = kQryMoneyPartsCacheKiB;
    run.finalSql = QStringLiteral("SELECT k AS [账户], SUM(m)/10000.0 AS [金额] FROM (%1) GROUP BY k%2 ORDER BY k COLLATE ZH")
                       .arg(parts.rows, c.showZero ? QString() : QStringLiteral(" HAVING SUM(m)<>0"));
    run.columnTypes = a.plan.columnTypes;
    run.displayFormats = a.plan.displayFormats;
    a.plan = run;
    return a;
}

QDate AncQryUnnListDate(const QDate &end)
{
    // The first day of the month before, less one day.
    const QDate first(end.year(), end.month(), 1);
    return first.addMonths(-1).addDays(-1);
}

QString AncQryUnnBizText(const QString &billName)
{
    static const std::pair<const char *, const char *> names[] = {{"JHD", "进货"}, {"DBD", "调拨"}, {"XSD", "销售"},
                                                                  {"FKD", "付款"}, {"SZD", "收支"}, {"SKD", "收款"}};
    for (const auto &[code, text] : names)
        if (billName == QLatin1String(code))
            return QString::fromUtf8(text);
    return billName;
}

TQryRunPlan AncQryUnnCargoListPlan(TIndustry industry, int sizes, const TQryUnnListKey &key, const QDate &listDate,
                                   const QDate &endDate, const QString &bookPath)
{
    // NULL codes, places and batches are keys as well: compared with IS.
    const bool lots = key.byLot && food(industry);
    QString opening = QStringLiteral("SELECT SUM(a.qty) FROM (%1) a WHERE a.stock IS :stock")
                          .arg(SqlStockAtDate(industry, sizes, StockScope::Goods, StockAtDateWay::CurrentLessLater));
    if (lots)
        opening += QStringLiteral(" AND date(a.lotDate) IS date(:lot)");
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const StockMove &m = kMoves[i];
        QString where = QStringLiteral("d.cargo IS :cargo AND h.%1 IS :stock").arg(QLatin1String(m.place));
        if (lots)
            where += QStringLiteral(" AND date(d.lotDate) IS date(:lot)");
        parts << listPart(i + 1, QStringLiteral("'%1'").arg(QLatin1String(m.bill)),
                          QStringLiteral("%1 h INNER JOIN %1dtl d ON d.billID = h.billID").arg(QLatin1String(m.bill)),
                          signedExpr(m.subtract, QStringLiteral("d.qty")), where);
    }
    DbParams params{{QStringLiteral(":cargo"), value(key.cargo)}, {QStringLiteral(":stock"), value(key.stock)},
                    {QStringLiteral(":upTo"), listDate}};
    if (lots)
        params.append({QStringLiteral(":lot"), value(key.lotDate)});
    return listPlan(bookPath, QStringLiteral("增减数"), kQty, opening, parts, params, listDate, endDate);
}

TQryRunPlan AncQryUnnMoneyListPlan(int moneyType, const TQryUnnListKey &key, const QDate &listDate, const QDate &endDate,
                                   const QString &bookPath)
{
    QString opening;
    QStringList parts;
    // Up to and including the list date: before :b, the day after it.
    const auto sum = [](const char *bill, const char *side, const char *sign) {
        return QStringLiteral("%3coalesce((SELECT SUM(actMoney) FROM %1 WHERE %2 IS :t AND dateD < :b),0)")
            .arg(QLatin1String(bill), QLatin1String(side), QLatin1String(sign));
    };
    if (moneyType == 1 || moneyType == 2) {
        // The partner's balance as the bill windows show it, NULL partners included.
        opening = LeftMoneySql(moneyType == 1 ? QStringLiteral("qUYF") : QStringLiteral("qUYS"));
        opening.replace(QStringLiteral("=:t"), QStringLiteral(" IS :t")).replace(QStringLiteral(":e"), QStringLiteral(":b"));
    } else {
        opening = QStringLiteral("SELECT %1 + %2 %3").arg(sum("SKD", "stock", ""), sum("SZD", "stock", ""), sum("FKD", "stock", "- "));
    }
    const QString money = QStringLiteral("%1 h");
    const QString goods = QStringLiteral("%1 h INNER JOIN %1dtl d ON d.billID = h.billID");
    if (moneyType == 1) {
        parts << listPart(1, QStringLiteral("'JHD'"), goods.arg(QStringLiteral("JHD")), QStringLiteral("d.actMoney"),
                          QStringLiteral("h.trader IS :t AND h.stock <> h.trader"))
              << listPart(2, QStringLiteral("'FKD'"), money.arg(QStringLiteral("FKD")), QStringLiteral("0-h.actMoney"),
                          QStringLiteral("h.trader IS :t"));
    } else if (moneyType == 2) {
        // The deliveries keep the view's rows: one per bill, goods and price.
        const QString grouped = QStringLiteral("h.billID, h.dateD, h.proof, h.countt, h.pricee, h.acceptt, h.stype, h.staff, d.cargo, d.actPrice");
        const QString kind = QStringLiteral("EXISTS (SELECT 1 FROM tNeter n WHERE n.neter IS :t AND n.defType %1)");
        parts << listPart(1, QStringLiteral("'销售发货'"), goods.arg(QStringLiteral("XSD")), QStringLiteral("SUM(d.actMoney)"),
                          QStringLiteral("h.trader IS :t AND NOT ") + kind.arg(QStringLiteral("= 4")), grouped)
              << listPart(2, QStringLiteral("'调拨发货'"), goods.arg(QStringLiteral("DBD")), QStringLiteral("SUM(d.actMoney)"),
                          QStringLiteral("h.trader IS :t AND NOT ") + kind.arg(QStringLiteral("<> 4")), grouped)
              << listPart(3, QStringLiteral("'调拨退货'"), goods.arg(QStringLiteral("DBD")), QStringLiteral("SUM(0-d.actMoney)"),
                          QStringLiteral("h.stock IS :t AND NOT ") + kind.arg(QStringLiteral("<> 4")), grouped)
              << listPart(4, QStringLiteral("'SKD'"), money.arg(QStringLiteral("SKD")), QStringLiteral("0-h.actMoney"),
                          QStringLiteral("h.trader IS :t"));
    } else {
        parts << listPart(1, QStringLiteral("'SKD'"), money.arg(QStringLiteral("SKD")), QStringLiteral("h.actMoney"), QStringLiteral("h.stock IS :t"))
              << listPart(2, QStringLiteral("'FKD'"), money.arg(QStringLiteral("FKD")), QStringLiteral("0-h.actMoney"), QStringLiteral("h.stock IS :t"))
              << listPart(3, QStringLiteral("'SZD'"), money.arg(QStringLiteral("SZD")), QStringLiteral("h.actMoney"), QStringLiteral("h.stock IS :t"));
    }
    return listPlan(bookPath, QStringLiteral("增减额"), kMoney, opening, parts, {{QStringLiteral(":t"), value(key.stock)}}, listDate,
                    endDate);
}
