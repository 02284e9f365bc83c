#include "AncQryCargoRun.h"

#include "DbDdl.h"

#include <QHash>

namespace {

const QString kSums = QStringLiteral("qrySums");
const QString kGoods = QStringLiteral("qryGoods");
const QString kMoney = QStringLiteral("MONEY");

enum class From { Head, Rows, Goods, Code };

// Where each grouping column of the bill views comes from.
bool originOf(const QString &column, From &from)
{
    static const QHash<QString, From> origins{
        {QStringLiteral("billid"), From::Head},     {QStringLiteral("proof"), From::Head},    {QStringLiteral("stype"), From::Head},
        {QStringLiteral("dated"), From::Head},      {QStringLiteral("yeard"), From::Head},    {QStringLiteral("monthd"), From::Head},
        {QStringLiteral("staff"), From::Head},      {QStringLiteral("trader"), From::Head},   {QStringLiteral("stock"), From::Head},
        {QStringLiteral("discount"), From::Rows},   {QStringLiteral("actprice"), From::Rows}, {QStringLiteral("rowmark"), From::Rows},
        {QStringLiteral("lotdate"), From::Rows},    {QStringLiteral("rowvip"), From::Rows},   {QStringLiteral("cargo"), From::Code},
        {QStringLiteral("cgname"), From::Goods},    {QStringLiteral("unit"), From::Goods},    {QStringLiteral("sizetype"), From::Goods},
        {QStringLiteral("setprice"), From::Goods},  {QStringLiteral("attr1"), From::Goods},   {QStringLiteral("attr2"), From::Goods},
        {QStringLiteral("attr3"), From::Goods},     {QStringLiteral("attr4"), From::Goods},   {QStringLiteral("attr5"), From::Goods},
        {QStringLiteral("attr6"), From::Goods},
    };
    const auto it = origins.constFind(column.toLower());
    if (it == origins.constEnd())
        return false;
    from = *it;
    return true;
}

// A sum of the views in terms of the summed quantity `i.q`, the summed amount
// `i.a` and a reference amount at a register price ("new" for newMoney).
struct TRefSum {
    QString price;   // "" for none
    int amount = 0;  // +1 adds i.a, -1 subtracts it, 0 none
    bool amountFirst = false;
};

bool refSumOf(const QString &expr, TRefSum &out)
{
    static const QHash<QString, TRefSum> sums{
        {QStringLiteral("actMoney"), {QString(), 1, true}},
        {QStringLiteral("newMoney"), {QStringLiteral("new"), 0}},
        {QStringLiteral("lotMoney"), {QStringLiteral("lot"), 0}},
        {QStringLiteral("retMoney"), {QStringLiteral("ret"), 0}},
        {QStringLiteral("setMoney"), {QStringLiteral("set"), 0}},
        {QStringLiteral("lotMoney-actMoney"), {QStringLiteral("lot"), -1}},
        {QStringLiteral("retMoney-actMoney"), {QStringLiteral("ret"), -1}},
        {QStringLiteral("actMoney-newMoney"), {QStringLiteral("new"), 1, true}},
    };
    const auto it = sums.constFind(expr);
    if (it == sums.constEnd())
        return false;
    out = *it;
    return true;
}

QString innerKey(const QString &column, const QString &head, const QString &rows, From from)
{
    const QString lower = column.toLower();
    if (lower == u"yeard")
        return QStringLiteral("CAST(strftime('%Y', %1.dateD) AS INTEGER)").arg(head);
    if (lower == u"monthd")
        return QStringLiteral("CAST(strftime('%m', %1.dateD) AS INTEGER)").arg(head);
    return (from == From::Head ? head : rows) + u'.' + column;
}

}  // namespace

TQryRunPlan AncQryCargoRunPlan(const TQryCriteria &c, const TQryAssembly &a)
{
    const TQrySumPlan &p = a.sums;
    const QString head = p.rangeTable, rows = head + QStringLiteral("dtl");
    if (c.kind != TQrySumKind::Cargo || p.source != u'q' + head
        || !(head == u"JHD" || head == u"DBD" || head == u"XSD"))
        return {};
    const bool whole = c.industry != TIndustry::Food;

    // The inner part: bill keys, the code when the goods are needed, the sums.
    TQryRunStep inner;
    inner.table = kSums;
    QStringList innerSelect, innerGroup, outerKeys, orderKeys, outerSelect;
    QStringList goodsColumns;   // of the goods copy, besides the code
    bool needCode = false;
    for (const TQrySumColumn &k : p.keys) {
        From from;
        if (!originOf(k.expr, from))
            return {};
        QString outer;
        if (from == From::Head || from == From::Rows) {
            const QString name = QStringLiteral("k%1").arg(innerGroup.size());
            const QString expr = innerKey(k.expr, head, rows, from);
            innerSelect << expr;
            innerGroup << expr;
            inner.columns.append({name, k.jetType});
            outer = QStringLiteral("i.") + name;
        } else if (from == From::Code) {
            needCode = true;
            outer = QStringLiteral("i.cg");
        } else {
            needCode = true;
            if (!goodsColumns.contains(k.expr))
                goodsColumns << k.expr;
            outer = QStringLiteral("g.") + k.expr;
        }
        outerKeys << outer;
        orderKeys << (k.pinyin ? outer + QStringLiteral(" COLLATE ZH") : outer);
        outerSelect << QStringLiteral("%1 AS %2").arg(outer, DbDdl::quoteName(k.name));
    }

    // The sums: quantity and amount always, sizes and the Food reference amounts as asked.
    QStringList sizeValues;
    QList<TQryRunColumn> sizeColumns;
    QStringList goodsPrices, rowValues, outerSums;
    QList<TQryRunColumn> rowValueColumns;
    bool pairs = false;   // the quantity and the amount of rows that have both
    const QString sizePrefix = p.source + u'.';
    for (const TQrySumColumn &s : p.sums) {
        if (s.nonZero)
            return {};
        TRefSum r;
        if (s.expr == u"qty") {
            outerSums << QStringLiteral("i.q");
        } else if (s.expr.startsWith(sizePrefix)) {
            const QString size = s.expr.mid(sizePrefix.size());
            const QString name = QStringLiteral("z") + size;
            sizeValues << QStringLiteral("%1.%2").arg(rows, size);
            sizeColumns.append({name, s.jetType});
            outerSums << QStringLiteral("i.") + name;
        } else if (refSumOf(s.expr, r)) {
            if (!r.price.isEmpty())
                needCode = true;
            const QString col = r.price + QStringLiteral("Price");
            if (r.price.isEmpty()) {
                outerSums << QStringLiteral("i.a");
            } else if (!whole) {
                // Fractional quantities: only the per-row sum equals the view's.
                QString row = QStringLiteral("tCargo.%1*%2.qty").arg(col, rows);
                const QString amount = rows + QStringLiteral(".actMoney");
                if (r.amount != 0)
                    row = r.amountFirst ? amount + u'-' + row : row + u'-' + amount;
                const QString name = QStringLiteral("r%1").arg(rowValues.size());
                rowValues << row;
                rowValueColumns.append({name, kMoney});
                outerSums << QStringLiteral("i.") + name;
            } else {
                // Whole quantities: the price times the summed quantity is the sum of the
                // row products. With the amount, a row lacking either side is left out, as
                // the view's NULL difference leaves it out.
                if (!goodsPrices.contains(col))
                    goodsPrices << col;
                if (r.amount == 0)
                    outerSums << QStringLiteral("g.%1*i.q").arg(col);
                else if (r.amountFirst)
                    outerSums << QStringLiteral("i.aq-g.%1*i.qa").arg(col);
                else
                    outerSums << QStringLiteral("g.%1*i.qa-i.aq").arg(col);
                pairs = true;
            }
        } else {
            return {};
        }
    }
    const bool oneRead = p.from.isValid() && p.from.daysTo(p.to) <= kQryOneReadDays;
    // With the code grouped, a slice has nearly as many groups as rows: its
    // rows are copied as they are and sorted once at the end, not sorted per
    // slice and then again.
    const bool rawRows = !oneRead && needCode;
    // By the code alone the groups are as few as the goods: the rows are
    // summed in the job's memory as they are read, not copied and sorted.
    const bool inMemory = rawRows && innerGroup.isEmpty();
    if (needCode) {
        innerSelect << rows + QStringLiteral(".cargo");
        innerGroup << rows + QStringLiteral(".cargo");
        inner.columns.append({QStringLiteral("cg"), QStringLiteral("NVARCHAR(255)")});
    }
    QStringList values{rows + QStringLiteral(".qty"), rows + QStringLiteral(".actMoney")};
    inner.columns.append({QStringLiteral("q"), QStringLiteral("NUMERIC(19,4)")});
    inner.columns.append({QStringLiteral("a"), kMoney});
    values << sizeValues;
    inner.columns << sizeColumns;
    // The quantity and the amount of the rows that have both; of raw rows they are summed at the end.
    const bool pairColumns = pairs && (!rawRows || inMemory);
    if (pairColumns) {
        values << QStringLiteral("CASE WHEN %1.actMoney IS NOT NULL THEN %1.qty END").arg(rows)
               << QStringLiteral("CASE WHEN %1.qty IS NOT NULL THEN %1.actMoney END").arg(rows);
        inner.columns.append({QStringLiteral("qa"), QStringLiteral("NUMERIC(19,4)")});
        inner.columns.append({QStringLiteral("aq"), kMoney});
    }
    values << rowValues;
    inner.columns << rowValueColumns;
    for (const QString &v : values)
        innerSelect << (rawRows ? v : QStringLiteral("SUM(%1)").arg(v));

    // Conditions as the statement's, on the head's and the rows' columns.
    QStringList conds;
    DbParams params;
    if (!c.stock.isEmpty()) {
        conds << head + QStringLiteral(".stock = :stock");
        params.append({QStringLiteral(":stock"), c.stock});
    }
    if (!c.trader.isEmpty()) {
        conds << head + QStringLiteral(".trader = :trader");
        params.append({QStringLiteral(":trader"), c.trader});
    }
    DbParams goodsParams;
    QString goodsCond;
    if (c.cargoo) {
        const QString cargo = AncQryCargoCondition(c.cargoRange, params, rows + QStringLiteral(".cargo"));
        if (!cargo.isEmpty())
            conds << cargo;
        goodsCond = AncQryCargoCondition(c.cargoRange, goodsParams, QStringLiteral("cargo"));
    }
    conds << head + QStringLiteral(".dateD >= :s") << head + QStringLiteral(".dateD < :t");
    inner.sql = QStringLiteral("SELECT %1 FROM %2 INNER JOIN %3 ON %2.billID = %3.billID").arg(innerSelect.join(QStringLiteral(", ")), head, rows);
    if (!rowValues.isEmpty())
        inner.sql += QStringLiteral(" LEFT OUTER JOIN tCargo ON %1.cargo = tCargo.cargo").arg(rows);
    inner.sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    if (!innerGroup.isEmpty() && !rawRows)
        inner.sql += QStringLiteral(" GROUP BY ") + innerGroup.join(QStringLiteral(", "));
    inner.params = params;
    if (oneRead) {
        inner.kind = TQryRunStep::Kind::Read;
        inner.params.append({QStringLiteral(":s"), p.from});
        inner.params.append({QStringLiteral(":t"), p.to});
    } else {
        inner.kind = TQryRunStep::Kind::Sliced;
        inner.from = p.from;
        inner.to = p.to;
        inner.rangeTable = head;
        if (inMemory)
            inner.summedKeys = 1;
        if (!goodsCond.isEmpty()) {
            // A few goods' rows come faster by the goods index in one read.
            inner.fewRowsSql = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(rows, goodsCond);
            inner.fewRowsParams = goodsParams;
        }
    }

    TQryRunPlan out = a.plan;
    out.steps = {inner};
    for (const QString &col : goodsPrices)
        if (!goodsColumns.contains(col))
            goodsColumns << col;
    const bool joinGoods = !goodsColumns.isEmpty();
    if (joinGoods) {
        // The goods read once into the job's TEMP space: the final statement then holds no lock on the book.
        TQryRunStep goods;
        goods.kind = TQryRunStep::Kind::Read;
        goods.table = kGoods;
        goods.columns.append({QStringLiteral("cargo"), QStringLiteral("NVARCHAR(255)")});
        for (const QString &col : goodsColumns)
            goods.columns.append({col, col.endsWith(QStringLiteral("Price")) ? kMoney : QStringLiteral("NVARCHAR(255)")});
        // Always a WHERE: the keyed insert's ON CONFLICT would read as a join's ON.
        goods.sql = QStringLiteral("SELECT cargo, %1 FROM tCargo WHERE %2")
                        .arg(goodsColumns.join(QStringLiteral(", ")), goodsCond.isEmpty() ? QStringLiteral("true") : goodsCond);
        goods.params = goodsParams;
        goods.keys = {QStringLiteral("cargo")};   // the register's key: each group finds its goods by it
        out.steps.append(goods);
    }

    // With every inner key among the window's, a group is one inner row and
    // its goods columns follow from the code: grouped by the inner keys alone.
    QStringList innerKeys;
    for (qsizetype i = 0; i < innerGroup.size(); ++i)
        innerKeys << QStringLiteral("i.") + inner.columns[i].name;
    bool coarser = false;
    for (const QString &k : innerKeys)
        coarser = coarser || !outerKeys.contains(k);
    // Summed in memory, each row is one group already: its sums are taken as
    // they are (the money columns keep four decimals, as a sum of one would).
    const bool oneRowGroups = inMemory && !coarser && !outerKeys.isEmpty();
    for (qsizetype i = 0; i < p.sums.size(); ++i)
        outerSelect << QString::fromLatin1(oneRowGroups ? "%1 AS %2" : "SUM(%1) AS %2").arg(outerSums[i], DbDdl::quoteName(p.sums[i].name));
    // Slices leave a row per key and slice (or per bill row): summed by the
    // inner keys first, so that the goods are looked up once per key. They
    // are grouped as stored, which sorts faster; the outer GROUP BY merges
    // keys that differ in case only.
    QString sums = QStringLiteral("temp.") + kSums;
    if (inner.kind == TQryRunStep::Kind::Sliced && !innerGroup.isEmpty() && !inMemory) {
        QStringList keys, keyGroup, summed;
        // The key columns come first, one per inner grouping term.
        for (qsizetype i = 0; i < inner.columns.size(); ++i) {
            const QString &name = inner.columns[i].name;
            if (i < innerGroup.size()) {
                keys << name;
                keyGroup << name + QStringLiteral(" COLLATE BINARY");
            } else {
                summed << QStringLiteral("SUM(%1) AS %1").arg(name);
            }
        }
        if (pairs && rawRows)
            summed << QStringLiteral("SUM(CASE WHEN a IS NOT NULL THEN q END) AS qa") << QStringLiteral("SUM(CASE WHEN q IS NOT NULL THEN a END) AS aq");
        sums = QStringLiteral("(SELECT %1, %2 FROM temp.%3 GROUP BY %4)")
                   .arg(keys.join(QStringLiteral(", ")), summed.join(QStringLiteral(", ")), kSums, keyGroup.join(QStringLiteral(", ")));
    }
    out.finalSql = QStringLiteral("SELECT %1 FROM %2 AS i").arg(outerSelect.join(QStringLiteral(", ")), sums);
    if (joinGoods)
        out.finalSql += QStringLiteral(" LEFT OUTER JOIN temp.%1 AS g ON i.cg = g.cargo").arg(kGoods);
    if (oneRowGroups && orderKeys.value(0) == QStringLiteral("i.cg COLLATE ZH")) {
        // Codes unique without case come in one pinyin order: the groups are
        // written in it and read by rowid, not sorted again.
        out.steps[0].summedOrder = TQryRunStep::SumOrder::Pinyin;
        out.finalSql += QStringLiteral(" ORDER BY i.rowid");
    } else if (oneRowGroups) {
        out.finalSql += QStringLiteral(" ORDER BY ") + orderKeys.join(QStringLiteral(", "));
    } else if (!outerKeys.isEmpty()) {
        out.finalSql += QStringLiteral(" GROUP BY %1 ORDER BY %2")
                            .arg((coarser ? outerKeys : innerKeys).join(QStringLiteral(", ")), orderKeys.join(QStringLiteral(", ")));
    }
    out.finalParams.clear();
    return out;
}
