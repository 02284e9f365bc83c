/*
 * Builds a statistics window's bill-sum query from its criteria without touching any window.
 * AncQryAssembleKeys refuses reversed dates, then fills the sliced-run plan with the date bounds,
 * the pick and goods-range conditions, and one grouping key per ticked, shown "QG" box. The sums
 * are added next: quantity, the ticked money ways and the sizes for goods, or a single money sum
 * otherwise. AncQryAssembleFinish then makes the result names unique, writes the select list, the
 * condition and the one statement, and takes the goods run plan when that plan has steps. The role
 * positions (colQty, colMoney, ...) count keys first and then sums, so every key must be in before
 * the first sum is added.
 */
#include "AncQryRules.h"

#include "AncQryCargoRun.h"

#include "DbDdl.h"

#include <QHash>
#include <QSet>

namespace {

// The default key type, and also the marker addKey uses to choose pinyin ordering.
const QString kText = QStringLiteral("NVARCHAR(255)");
const QString kMoneyType = QStringLiteral("MONEY");

// The type of a grouping column in the TEMP table of the sliced run.
QString keyType(const QString &column)
{
    // Looked up lower-cased, so "billID" matches "billid"; any column not listed here, such as
    // cargo or stock, gets the text type.
    static const QHash<QString, QString> types{
        {QStringLiteral("billid"), QStringLiteral("INT")},        {QStringLiteral("dated"), QStringLiteral("SMALLDATETIME")},
        {QStringLiteral("yeard"), QStringLiteral("INT")},         {QStringLiteral("monthd"), QStringLiteral("INT")},
        {QStringLiteral("discount"), QStringLiteral("FLOAT")},    {QStringLiteral("setprice"), kMoneyType},
        {QStringLiteral("actprice"), kMoneyType},                 {QStringLiteral("lotdate"), QStringLiteral("SMALLDATETIME")},
    };
    return types.value(column.toLower(), kText);
}

// Each key goes both to the plan's keys and to QStrG with a trailing comma; QGrpCols counts the
// keys, so a caller reads the next key's position before adding it.
void addKey(TQryAssembly &a, const QString &expr, const QString &caption, const QString &column)
{
    TQrySumColumn k{expr, caption, keyType(column)};
    // Only a key typed NVARCHAR(255) is ordered by pinyin.
    k.pinyin = k.jetType == kText;
    a.sums.keys.append(k);
    a.QStrG += expr + u',';
    ++a.QGrpCols;
}

void addSum(TQryAssembly &a, const QString &expr, const QString &name, const QString &type)
{
    a.sums.sums.append({expr, name, type});
}

bool ticked(const TQryCriteria &c, const QString &name) { return QryBoxTicked(c.money, name); }

QString caption(const TQryCriteria &c, const QString &name) { return QryBoxCaption(c.money, name); }

// DoQuery steps 1 to 5: dates, picks, goods range and the grouping columns.
void assembleBase(const TQryCriteria &c, TQryAssembly &a)
{
    TQrySumPlan &p = a.sums;
    p.source = c.source;
    p.rangeTable = c.rangeTable;
    // B to E, both included, in whole days; a balance counts everything up to E.
    p.from = c.balance ? QDate() : c.dateB;
    p.to = c.dateE.addDays(1);

    QStringList conds;
    // The picks are bound as parameters, never spliced into the text.
    if (!c.stock.isEmpty()) {
        conds << QStringLiteral("stock = :stock");
        p.params.append({QStringLiteral(":stock"), c.stock});
    }
    if (!c.trader.isEmpty()) {
        conds << QStringLiteral("trader = :trader");
        p.params.append({QStringLiteral(":trader"), c.trader});
    }
    // The goods range applies only to goods windows; an empty range adds no condition.
    if (c.cargoo) {
        const QString cargo = AncQryCargoCondition(c.cargoRange, p.params);
        if (!cargo.isEmpty())
            conds << cargo;
    }
    p.where = conds.join(QStringLiteral(" AND "));

    const bool garment = c.industry == TIndustry::Garment;
    bool yearDone = false, monthDone = false;
    for (const TQryBox &b : c.groups) {
        // Boxes of the money group or any other prefix are skipped here along with unticked or
        // hidden ones.
        if (!b.ticked || !b.shown || !b.name.startsWith(QStringLiteral("QG")))
            continue;
        const QString column = b.name.mid(2);
        // The size box adds no key: in a garment book it turns on the size sums, and in any other
        // book it does nothing.
        if (column == QStringLiteral("sizer")) {
            a.QChkSizer = garment;
            continue;
        }
        QString expr = column;
        // The money tables have no year and month columns.
        if (c.kind == TQrySumKind::Money && column == QStringLiteral("yearD") && !yearDone) {
            expr = QStringLiteral("Year(dateD)");
            yearDone = true;
        } else if (c.kind == TQrySumKind::Money && column == QStringLiteral("monthD") && !monthDone) {
            expr = QStringLiteral("Month(dateD)");
            monthDone = true;
        }
        // Read before addKey, so it is this key's index among the result columns.
        const int pos = a.QGrpCols;
        addKey(a, expr, b.caption, column);
        if (column == QStringLiteral("billID"))
            a.colBillID = pos;
        else if (column == QStringLiteral("stock"))
            a.colStock = pos;
        else if (column == QStringLiteral("trader"))
            a.colTrader = pos;
        else if (column == QStringLiteral("lotDate")) {
            a.QChkLotDate = true;
            a.colLotDate = pos;
        } else if (column == QStringLiteral("cargo")) {
            a.QChkCargo = true;
            a.colCargo = pos;
            // In a goods window the goods key is followed by its name, its unit and, for garments,
            // its size series; colSizeType is read before that key is added.
            if (c.cargoo) {
                addKey(a, QStringLiteral("cgName"), c.colNameCgName, QStringLiteral("cgName"));
                addKey(a, QStringLiteral("unit"), QStringLiteral("单位"), QStringLiteral("unit"));
                if (garment) {
                    a.colSizeType = a.QGrpCols;
                    addKey(a, QStringLiteral("sizeType"), QStringLiteral("尺码系列"), QStringLiteral("sizeType"));
                }
            }
        }
    }
}

// The goods windows' sums: quantity, the ticked money boxes, the sizes.
void assembleCargoSums(const TQryCriteria &c, TQryAssembly &a)
{
    // Quantity is the first sum, so its position equals the number of keys.
    a.colQty = int(a.sums.keys.size());
    addSum(a, QStringLiteral("qty"), QStringLiteral("数量"), QStringLiteral("NUMERIC(19,4)"));
    // A hidden money group must not add its sums: only with the money right.
    if (c.rightQ[1]) {
        // The two derived ways differ between purchase windows and the others.
        const QString way1 = c.purchase ? QStringLiteral("lotMoney-actMoney") : QStringLiteral("newMoney");
        const QString way2 = c.purchase ? QStringLiteral("retMoney-actMoney") : QStringLiteral("actMoney-newMoney");
        const struct {
            const char *box;
            QString expr, name;
        } boxes[] = {
            {"QMact", QStringLiteral("actMoney"), QStringLiteral("金额")},
            {"QMway1", way1, caption(c, QStringLiteral("QMway1"))},
            {"QMway2", way2, caption(c, QStringLiteral("QMway2"))},
            {"QMnew", QStringLiteral("newMoney"), QStringLiteral("进货价金额")},
            {"QMlot", QStringLiteral("lotMoney"), QStringLiteral("批发价金额")},
            {"QMret", QStringLiteral("retMoney"), QStringLiteral("零售价金额")},
            {"QMset", QStringLiteral("setMoney"), QStringLiteral("标牌价金额")},
        };
        for (const auto &m : boxes) {
            const QString box = QLatin1String(m.box);
            // ticked() also requires the box to be shown; the tag-price sum further needs the book
            // to use tag prices.
            if (!ticked(c, box) || (box == QStringLiteral("QMset") && !c.useSetPrice))
                continue;
            if (box == QStringLiteral("QMact"))
                a.colMoney = int(a.sums.keys.size() + a.sums.sums.size());
            addSum(a, m.expr, m.name, kMoneyType);
        }
    }
    if (a.QChkSizer) {
        // E.g. c.sizes = 3 adds SZ01, SZ02 and SZ03 from the source, the first at colFirstSize.
        a.colFirstSize = int(a.sums.keys.size() + a.sums.sums.size());
        for (int i = 1; i <= c.sizes; ++i) {
            const QString sz = QStringLiteral("SZ%1").arg(i, 2, 10, QLatin1Char('0'));
            addSum(a, c.source + u'.' + sz, sz, QStringLiteral("INT"));
        }
    }
}

// Captions are user text: one that is empty or repeats another result name
// would make the grid, the formats and the exports read the wrong column. The
// sums keep their names; such a grouping column is named after its caption
// and source column, and shows its caption as title.
void uniqueNames(TQryAssembly &a)
{
    // The sums' names are reserved first, so only grouping keys are ever renamed.
    QSet<QString> used;
    for (const TQrySumColumn &s : a.sums.sums)
        used.insert(s.name.toLower());
    for (TQrySumColumn &k : a.sums.keys) {
        const QString title = k.name;
        if (k.name.isEmpty() || used.contains(k.name.toLower())) {
            // Comparison ignores case; e.g. a caption "金额" on key "staff" clashing with the sum
            // "金额" becomes "金额_staff", then "金额_staff2", "金额_staff3" while those are taken.
            const QString base = k.name.isEmpty() ? k.expr : k.name + u'_' + k.expr;
            k.name = base;
            for (int n = 2; used.contains(k.name.toLower()); ++n)
                k.name = base + QString::number(n);
        }
        used.insert(k.name.toLower());
        // Titles follow the result order, keys then sums, and show the original caption whenever
        // it is not empty.
        a.titles << (title.isEmpty() ? k.name : title);
    }
    for (const TQrySumColumn &s : a.sums.sums)
        a.titles << s.name;
}

}  // namespace

bool QryBoxTicked(const QList<TQryBox> &boxes, const QString &name)
{
    // The first box of that name decides; no box of that name counts as unticked.
    for (const TQryBox &b : boxes)
        if (b.name == name)
            return b.ticked && b.shown;
    return false;
}

QString QryBoxCaption(const QList<TQryBox> &boxes, const QString &name)
{
    for (const TQryBox &b : boxes)
        if (b.name == name)
            return b.caption;
    return {};
}

QList<TQryBox> AncQrySumGroupBoxes(const TQrySumBoxesInput &in)
{
    // Every box starts unticked; the window's state is applied later.
    const auto box = [](const char *name, const QString &caption, bool shown = true, bool bold = false) {
        return TQryBox{QLatin1String(name), caption, false, shown, bold};
    };
    QList<TQryBox> out{box("QGbillID", QStringLiteral("单据号"), true, true),
                       box("QGproof", QStringLiteral("原单号")),
                       box("QGstype", QStringLiteral("细分类")),
                       box("QGdateD", QStringLiteral("日期")),
                       box("QGyearD", QStringLiteral("年份")),
                       box("QGmonthD", QStringLiteral("月份")),
                       box("QGstaff", QStringLiteral("业务员")),
                       box("QGtrader", in.traderLabel, true, in.cargoo),
                       box("QGstock", in.stockLabel, true, in.cargoo)};
    // Money windows end at the stock box.
    if (!in.cargoo)
        return out;
    out << box("QGdiscount", QStringLiteral("折扣"), in.useSetPrice) << box("QGsetPrice", QStringLiteral("标价"), in.useSetPrice)
        << box("QGactPrice", QStringLiteral("单价")) << box("QGrowmark", QStringLiteral("行备注"))
        << box("QGcargo", in.colNameCargo, true, true) << box("QGsizer", QStringLiteral("尺码"), in.industry == TIndustry::Garment);
    // Attribute boxes come in the order 3, 2, 1, 6, 5, 4, each captioned from attrs at its number
    // minus one.
    for (const int i : {3, 2, 1, 6, 5, 4})
        out << TQryBox{QStringLiteral("QGattr%1").arg(i), in.attrs[size_t(i - 1)], false, true, false};
    out << box("QGlotDate", QStringLiteral("生产批次"), in.industry == TIndustry::Food) << box("QGrowVip", QStringLiteral("VIP会员"), in.sales);
    return out;
}

QList<TQryBox> AncQSumCargoMoneyBoxes(const TQrySumBoxesInput &in)
{
    const auto box = [](const char *name, const QString &caption, bool shown = true, bool bold = false) {
        return TQryBox{QLatin1String(name), caption, false, shown, bold};
    };
    return {box("QMact", QStringLiteral("按实际单据"), true, true),
            box("QMway1", in.purchase ? QStringLiteral("预计批发利润") : QStringLiteral("参考成本")),
            box("QMway2", in.purchase ? QStringLiteral("预计零售利润") : QStringLiteral("参考利润")),
            box("QMset", QStringLiteral("按登记标牌价"), in.useSetPrice),
            box("QMret", QStringLiteral("按登记零售价")),
            box("QMlot", QStringLiteral("按登记批发价")),
            box("QMnew", QStringLiteral("按登记进货价"))};
}

// A double quote toggles quoting and is itself dropped; empty items are skipped, e.g. a, "b c",,d
// gives a, b c and d.
QStringList AncQrySplitList(const QString &text)
{
    QStringList out;
    QString item;
    bool quoted = false;
    const auto flush = [&] {
        if (!item.isEmpty())
            out << item;
        item.clear();
    };
    for (const QChar ch : text) {
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && (ch == u',' || ch.isSpace()))
            flush();
        else
            item += ch;
    }
    flush();
    return out;
}

QString AncQryCargoCondition(const QString &range, DbParams &params, const QString &column)
{
    if (range.isEmpty())
        return {};
    // Wildcards win over commas: a range holding % or _ is a single LIKE pattern even when it also
    // lists items.
    if (range.contains(u'_') || range.contains(u'%')) {
        params.append({QStringLiteral(":cg"), range});
        return column + QStringLiteral(" LIKE :cg");
    }
    if (range.contains(u',')) {
        // One bound value per item, in brackets: an OR chain appended with AND
        // would let every later item escape the dates and the picks.
        const QStringList items = AncQrySplitList(range);
        // A range of only commas and blanks sets no condition.
        if (items.isEmpty())
            return {};
        QStringList names;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // E.g. "A1, A2" binds :c1 and :c2 and yields "cargo IN (:c1, :c2)".
            names << QStringLiteral(":c%1").arg(i + 1);
            params.append({names.last(), items[i]});
        }
        return QStringLiteral("%1 IN (%2)").arg(column, names.join(QStringLiteral(", ")));
    }
    // One character too is an exact code, as in the goods overview.
    params.append({QStringLiteral(":cg"), range});
    return column + QStringLiteral(" = :cg");
}

TQryAssembly AncQryAssembleKeys(const TQryCriteria &c)
{
    TQryAssembly a;
    // Checked only when both dates are valid; a balance ignores the start date.
    if (!c.balance && c.dateB.isValid() && c.dateE.isValid() && c.dateB > c.dateE) {
        a.refusal = QStringLiteral("开始日期不能晚于截止日期！");
        return a;
    }
    assembleBase(c, a);
    return a;
}

void AncQryAssembleFinish(TQryAssembly &a, const TQryCriteria &c)
{
    uniqueNames(a);
    // Each key becomes "expr AS name," with the unique name quoted.
    for (const TQrySumColumn &k : a.sums.keys)
        a.QStrS += QStringLiteral("%1 AS %2,").arg(k.expr, DbDdl::quoteName(k.name));

    QStringList conds;
    // Without a start date, as in a balance, only the upper bound applies.
    if (a.sums.from.isValid())
        conds << QStringLiteral("dateD >= :s");
    conds << QStringLiteral("dateD < :t");
    if (!a.sums.where.isEmpty())
        conds << a.sums.where;
    a.QStrW = conds.join(QStringLiteral(" AND "));
    a.params = a.sums.oneStatementParams();
    a.sql = a.sums.oneStatement();

    a.plan = a.sums.plan(c.bookPath);
    // Goods bills run in the faster form with the statement's rows.
    TQryRunPlan joined = AncQryCargoRunPlan(c, a);
    if (!joined.steps.isEmpty())
        a.plan = joined;
    // Only sums whose names look like money get the format; keys never do.
    if (!c.moneyFormat.isEmpty())
        for (const TQrySumColumn &s : a.sums.sums)
            if (AncQryIsMoneyColumn(s.name))
                a.plan.displayFormats.append({s.name, c.moneyFormat});
}

TQryAssembly AncQryAssemble(const TQryCriteria &c)
{
    TQryAssembly a = AncQryAssembleKeys(c);
    if (!a.refusal.isEmpty())
        return a;
    // Money windows have one sum, actMoney, placed right after the keys.
    if (c.kind == TQrySumKind::Cargo) {
        assembleCargoSums(c, a);
    } else {
        a.colMoney = int(a.sums.keys.size());
        addSum(a, QStringLiteral("actMoney"), QStringLiteral("金额"), kMoneyType);
    }
    AncQryAssembleFinish(a, c);
    return a;
}

bool AncQryIsMoneyColumn(const QString &name)
{
    // Decided by substrings of the result name, so a renamed or captioned column follows its text.
    return name.contains(QStringLiteral("金额")) || name.contains(QStringLiteral("成本")) || name.contains(QStringLiteral("利润"));
}

TQryMoneyType AncQryMoneyType(int index)
{
    TQryMoneyType t;
    t.stockLabel = QStringLiteral("存款账户");
    // Every index other than 1 and 2 gives the deposit type.
    if (index != 1 && index != 2) {
        t.traderLabel = QStringLiteral("厂商客户");
        t.nameEn = QStringLiteral("qUYK");
        t.nameCnBalance = QStringLiteral("存款统计");
        t.nameCnOverview = QStringLiteral("存款进销存一览");
        return t;
    }
    // Payables (suppliers) or receivables (customers): the partner list in place of the accounts.
    const bool payables = index == 1;
    const QString word = payables ? QStringLiteral("应付") : QStringLiteral("应收");
    t.stockEnabled = false;
    t.traderEnabled = true;
    t.traderLabel = word + (payables ? QStringLiteral("厂商") : QStringLiteral("客户"));
    // The trader list is limited by defType: 2 for payables, 3 for receivables.
    t.traderFilter = payables ? QStringLiteral("defType=2") : QStringLiteral("defType=3");
    t.nameEn = payables ? QStringLiteral("qUYF") : QStringLiteral("qUYS");
    t.nameCnBalance = word + QStringLiteral("统计");
    t.nameCnOverview = word + QStringLiteral("进销存一览");
    return t;
}

QStringList AncQrySizeTitles(const QStringList &seriesNames, bool found, int sizes)
{
    QStringList out;
    // With names found, a series shorter than sizes gives empty titles; otherwise e.g. sizes = 2
    // gives S01 and S02.
    for (int i = 0; i < sizes; ++i)
        out << (found ? seriesNames.value(i) : QStringLiteral("S%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    return out;
}

QString AncQryCargoRangeHelp(const QString &c)
{
    // Paragraphs are separated by two carriage returns, lines within one by one.
    const QString para = QStringLiteral("\r\r"), cr = QStringLiteral("\r");
    return QStringLiteral("　　有三种方式，可以表示统计哪些范围的") + c + QStringLiteral("：") + para
        + QStringLiteral("——不填：") + cr + QStringLiteral("　　统计所有") + c + QStringLiteral("；") + para
        + QStringLiteral("——通配符表达式：") + cr + QStringLiteral("　　用百分号%与下划线_来表示") + c + QStringLiteral("范围。")
        + QStringLiteral("百分号可代表任意位字符、下划线代表且仅代表一位字符；") + para + QStringLiteral("——简单列举：") + cr
        + QStringLiteral("　　各") + c + QStringLiteral("之间用逗号分开即可。");
}
