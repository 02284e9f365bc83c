/*
 * Builds the SQL text of an account book's schema: tables, composite primary keys, indexes and
 * views, each shaped by the trade (Garment goods carry a size series, the others a barcode, and
 * Food adds lot dates and shelf life) and by the number of size columns. Most functions only
 * return statements; CreateBookSchema runs them in order, the tables before the views that read
 * them, then adds the composite keys and indexes. EnsureIndexes and IndexesDiffer compare each
 * index statement with the text SQLite keeps for it, so the builders' exact wording is also the
 * test of whether a book is current. RegisterViewColumnTypes tells DbStatement which type to
 * report for view expression columns.
 */
#include "TavuDBSQL.h"
#include "TavuVipScore.h"
#include "TavuDBSQLParts.h"

#include "DbConnection.h"
#include "DbDdl.h"

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace {

using Col = std::pair<QString, QString>;   // name, Jet type

// Every column goes through DbDdl::columnDef, so all tables declare their Jet types the same way;
// constraints are passed on with the type.
QString def(const QString &name, const QString &jetType, const QString &constraints = {})
{
    return DbDdl::columnDef(name, jetType, constraints);
}

// primaryKey("PK_cargo") gives NOT NULL CONSTRAINT PK_cargo PRIMARY KEY; the constraint name is
// put in unquoted.
QString primaryKey(const QString &name)
{
    return QStringLiteral("NOT NULL CONSTRAINT %1 PRIMARY KEY").arg(name);
}

void addAll(QStringList &defs, std::initializer_list<Col> cols)
{
    for (const Col &c : cols)
        defs << def(c.first, c.second);
}

// "SZ01", "BC12": the 1-based column number in two digits.
QString numbered(const QString &prefix, int k)
{
    // The width of 2 is a minimum: k=7 gives SZ07, k=12 SZ12, k=100 SZ100.
    return prefix + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
}

// `prefix`01..`prefix`nn of one type ("SZ", "BC").
void addNumbered(QStringList &defs, const QString &prefix, int n, const QString &jetType)
{
    for (int k = 1; k <= n; ++k)
        defs << def(numbered(prefix, k), jetType);
}

// Quantity columns of the row tables: only books with more than one size column have them.
void addSizeQuantities(QStringList &defs, int sizes)
{
    // A one-size book keeps its quantity in qty alone: sizes 1 (or less) adds nothing, sizes 3
    // adds SZ01, SZ02, SZ03.
    if (sizes > 1)
        addNumbered(defs, QStringLiteral("SZ"), sizes, QStringLiteral("INT"));
}

// A bill head: number, date and reference, the kind's own columns, then who saved,
// counted, checked and accepted it.
QString billHead(const QString &billCode, std::initializer_list<Col> own)
{
    // billID is the key, with the constraint name PK_<code>id, e.g. PK_JHDid.
    QStringList defs{def(QStringLiteral("billID"), QStringLiteral("INT"), primaryKey(QStringLiteral("PK_%1id").arg(billCode)))};
    addAll(defs, {{QStringLiteral("dateD"), QStringLiteral("SMALLDATETIME")}, {QStringLiteral("proof"), QStringLiteral("NVARCHAR(10)")}});
    addAll(defs, own);
    addAll(defs, {{QStringLiteral("upMan"), QStringLiteral("NVARCHAR(10)")}, {QStringLiteral("upTime"), QStringLiteral("SMALLDATETIME")}});
    // Three flags, then a name and a time for each flag, in the same order as the flags.
    for (const char *c : {"countt", "pricee", "acceptt"})
        defs << def(QLatin1String(c), QStringLiteral("BIT"));
    for (const char *who : {"count", "price", "accept"})
        defs << def(QLatin1String(who) + QStringLiteral("Man"), QStringLiteral("NVARCHAR(10)"))
             << def(QLatin1String(who) + QStringLiteral("Time"), QStringLiteral("SMALLDATETIME"));
    return createTable(billCode, defs);
}

QString identityKey(const QString &keyName)
{
    // An auto-numbered id key, passed to columnDef as the Jet type INT IDENTITY.
    return def(QStringLiteral("id"), QStringLiteral("INT IDENTITY"), primaryKey(keyName));
}

// Counted-stock tables share everything but the key name.
QStringList stockTakingColumns(const QString &keyName, TIndustry industry, int sizes)
{
    QStringList defs{identityKey(keyName)};
    addAll(defs, {{QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}});
    // Counted stock is kept per lot date only in Food books, as the bill rows are.
    if (industry == TIndustry::Food)
        defs << def(QStringLiteral("lotDate"), QStringLiteral("SMALLDATETIME"));
    defs << def(QStringLiteral("qty"), QStringLiteral("NUMERIC(19,4)"));
    addSizeQuantities(defs, sizes);
    return defs;
}

QString qualified(const QString &prefix, std::initializer_list<const char *> cols)
{
    // qualified("JHD.", {"stype", "staff"}) gives "JHD.stype, JHD.staff": one comma-joined string
    // that goes into a column list as a single entry.
    QStringList out;
    for (const char *c : cols)
        out << prefix + QLatin1String(c);
    return out.join(QStringLiteral(", "));
}

// ---- bill row views ----

// Money at a reference price: "tCargo.setPrice*JHDdtl.qty AS setMoney".
QString referenceMoney(const QString &goods, const QString &rows, const char *price)
{
    // Both prefixes come with their dots, as in the example above.
    return QStringLiteral("%1%2Price*%3qty AS %2Money").arg(goods, QLatin1String(price), rows);
}

QString billRowView(const QString &view, const QString &billName, const QString &head, bool receiving,
                    TIndustry industry, int sizes)
{
    const QString h = head + QLatin1Char('.');
    // head names the bill table and head+"dtl" its rows, e.g. DBD and DBDdtl.
    const QString rows = head + QStringLiteral("dtl");
    const QString d = rows + QLatin1Char('.');
    const QString g = QStringLiteral("tCargo.");

    QStringList cols;
    // billName is written into the SQL as a quoted literal, so every row of the view carries it as
    // text.
    cols << QStringLiteral("'%1' AS billName").arg(billName) << h + QStringLiteral("billID")
         << h + QStringLiteral("dateD")
         // No Year()/Month() in the schema: a plain sqlite3 client must read the view.
         << QStringLiteral("CAST(strftime('%Y', %1dateD) AS INTEGER) AS yearD").arg(h)
         << QStringLiteral("CAST(strftime('%m', %1dateD) AS INTEGER) AS monthD").arg(h) << h + QStringLiteral("proof");
    // The receiving view reads a transfer from the taking side: the head's trader, the place that
    // gains the goods in qUKCbyDB, appears as stock and the sending place as trader.
    if (receiving)
        cols << h + QStringLiteral("trader AS stock") << h + QStringLiteral("stock AS trader");
    else
        cols << h + QStringLiteral("stock") << h + QStringLiteral("trader");
    cols << qualified(h, {"stype", "staff", "countt", "pricee", "acceptt"}) << qualified(d, {"id", "cargo"});
    if (industry == TIndustry::Food)
        cols << d + QStringLiteral("lotDate");
    // SizeColumnList begins with a comma, so it is glued to the last entry instead of becoming an
    // entry; with one size column it is empty.
    cols << qualified(d, {"qty", "actPrice", "actMoney", "discount", "rowMark", "rowTime", "rowVip"})
                + SizeColumnList(d, sizes, true);
    // The goods are LEFT joined: a row whose code is not in tCargo stays in the view, with NULL
    // goods columns and NULL reference money.
    cols << qualified(g, {"cgName", "supplyNeter", "unit"});
    if (industry == TIndustry::Food)
        cols << g + QStringLiteral("safeDays");
    else if (industry == TIndustry::Garment)
        cols << g + QStringLiteral("sizeType");
    cols << qualified(g, {"setPrice", "retPrice", "newPrice", "lotPrice"});
    for (const char *p : {"set", "new", "lot", "ret"})
        cols << referenceMoney(g, d, p);
    cols << qualified(g, {"attr1", "attr2", "attr3", "attr4", "attr5", "attr6", "stopp"});

    // A head without rows gives no row, since heads and rows are joined INNER.
    return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3 INNER JOIN %4 ON %3.billID = %4.billID "
                          "LEFT OUTER JOIN tCargo ON %4.cargo = tCargo.cargo")
        .arg(view, cols.join(QStringLiteral(", ")), head, rows);
}

// ---- stock queries ----

// Shelf-life grade: 10 * days left / shelf life, rounded half to even (Jet's
// Round). Exact halves go through 2*round(x/2), which is never a tie, so the
// built-in round and our half-to-even one give the same grade.
QString safeRateExpr(const QString &safeDays, const QString &lotDate)
{
    // x is the share of shelf life left, in tenths: safeDays 30 and a lot dated 15 days ago give
    // 10*(30-15)/30 = 5.
    const QString x = QStringLiteral("(10*(%1+julianday(%2)-julianday(date()))/%1)").arg(safeDays, lotDate);
    // x - CAST(x AS INTEGER) catches exact halves; 2*round(x/2) sends them to the even neighbour:
    // x=2.5 gives 2*round(1.25) = 2 and x=3.5 gives 2*round(1.75) = 4, where round(2.5) alone
    // gives 3. A shelf life of 0, negative or NULL fails the first test and gives grade 10.
    return QStringLiteral("CASE WHEN %1>0 THEN "
                          "CASE WHEN %2-CAST(%2 AS INTEGER) IN (0.5,-0.5) THEN 2*round(%2/2) ELSE round(%2) END "
                          "ELSE 10 END")
        .arg(safeDays, x);
}

// Whether a part of a stock query raises or lowers stock at its place.
enum class Move { Add, Subtract };

// The rows of one goods bill that move stock at the head's `place`, added or subtracted.
QString stockMoves(const QString &head, const QString &place, Move move, TIndustry industry, int sizes)
{
    const QString h = head + QLatin1Char('.');
    const QString rows = head + QStringLiteral("dtl");
    const QString d = rows + QLatin1Char('.');
    const bool add = move == Move::Add;
    QStringList cols;
    // place names the head column that is the stock place; any other column is renamed to stock,
    // so every UNION ALL part has the same names in the same order.
    cols << QStringLiteral("'%1' AS billName").arg(head) << qualified(h, {"billID", "dateD", "proof"})
         << (place == QLatin1String("stock") ? h + place : h + place + QStringLiteral(" AS stock"))
         << qualified(h, {"countt", "pricee", "acceptt"}) << d + QStringLiteral("cargo");
    if (industry == TIndustry::Food)
        cols << d + QStringLiteral("lotDate");
    // Subtracting negates qty, money and each size quantity (0-x AS name keeps the column's name);
    // discount is kept as stored.
    cols << (add ? d + QStringLiteral("qty") : QStringLiteral("0-%1qty AS qty").arg(d)) + SizeColumnList(d, sizes, add);
    cols << (add ? d + QStringLiteral("actMoney") : QStringLiteral("0-%1actMoney AS actMoney").arg(d))
         << d + QStringLiteral("discount");
    return QStringLiteral("SELECT %1 FROM %2 INNER JOIN %3 ON %2.billID = %3.billID")
        .arg(cols.join(QStringLiteral(", ")), head, rows);
}

// A column of the row's goods, NULL when the code is not registered.
QString goodsColumn(const QString &expr)
{
    // m is the alias stockView gives the union of moves; the subquery is correlated on each move's
    // code.
    return QStringLiteral("(SELECT %1 FROM tCargo WHERE tCargo.cargo = m.cargo)").arg(expr);
}

// A stock query: the moves, with the goods' columns looked up by the row's
// code. Lookups rather than a join: a reader that uses no goods column (a
// stock sum) pays nothing for them, which SQLite cannot do with a join.
QString stockView(const QString &name, const QStringList &moves, TIndustry industry, int sizes)
{
    const QString m = QStringLiteral("m.");
    // Each goods column keeps its own name, so readers see cgName and not the subquery text.
    auto goods = [](const char *col) { return goodsColumn(QStringLiteral("tCargo.") + QLatin1String(col)) + QStringLiteral(" AS ") + QLatin1String(col); };
    // Reference money is the looked-up price times the move's quantity, so a sale's negative qty
    // gives negative money as well.
    auto money = [](const char *price) {
        return QStringLiteral("%1*m.qty AS %2Money").arg(goodsColumn(QStringLiteral("tCargo.%1Price").arg(QLatin1String(price))), QLatin1String(price));
    };
    QStringList cols;
    cols << qualified(m, {"billName", "billID", "dateD", "proof", "stock", "countt", "pricee", "acceptt", "cargo"});
    if (industry == TIndustry::Food)
        // An aggregate gives one row also for goods not registered (no shelf life: 10).
        cols << m + QStringLiteral("lotDate")
             << goodsColumn(safeRateExpr(QStringLiteral("max(tCargo.safeDays)"), m + QStringLiteral("lotDate"))) + QStringLiteral(" AS safeRate");
    else if (industry == TIndustry::Garment)
        cols << goods("sizeType");
    // Size quantities arrive already signed by stockMoves, so they are listed without negation
    // here.
    cols << m + QStringLiteral("qty") + SizeColumnList(m, sizes, true);
    for (const char *c : {"cgName", "supplyNeter", "unit", "setPrice", "retPrice", "newPrice", "lotPrice"})
        cols << goods(c);
    // actMoney sits between newMoney and lotMoney; the column order is part of the view's shape.
    cols << money("set") << money("new") << m + QStringLiteral("actMoney") << money("lot") << money("ret");
    cols << m + QStringLiteral("discount");
    for (const char *c : {"attr1", "attr2", "attr3", "attr4", "attr5", "attr6", "stopp"})
        cols << goods(c);
    // UNION ALL keeps every part's rows, so a transfer row appears once for each side it is listed
    // on.
    return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM (%3) m")
        .arg(name, cols.join(QStringLiteral(", ")), moves.join(QStringLiteral(" UNION ALL ")));
}

// Purchases add at their place, sales subtract.
QStringList movesWithoutTransfers(TIndustry industry, int sizes)
{
    // Both parts move stock at the head's stock column; transfers are added only by qUKCbyDB.
    return {stockMoves(QStringLiteral("JHD"), QStringLiteral("stock"), Move::Add, industry, sizes),
            stockMoves(QStringLiteral("XSD"), QStringLiteral("stock"), Move::Subtract, industry, sizes)};
}

QString createView(const QString &name, const QStringList &unionParts)
{
    return QStringLiteral("CREATE VIEW %1 AS %2").arg(name, unionParts.join(QStringLiteral(" UNION ALL ")));
}

// ---- receivables and payables ----

// Columns of qUYF and qUYS, in their order.
constexpr std::initializer_list<const char *> kBalanceCols = {
    "billName", "billID", "trader", "dateD", "proof", "stype", "staff", "cargo",
    "actPrice", "actMoney", "countt", "pricee", "acceptt"};

QString balanceSelect(const QString &source)
{
    // Every part of qUYF and qUYS selects the kBalanceCols in the same order, because UNION ALL
    // pairs columns by position, not by name.
    return QStringLiteral("SELECT %1 FROM %2").arg(qualified(source + QLatin1Char('.'), kBalanceCols), source);
}

// Money rows of a payment or receipt: owed less the amount paid.
QString moneyBalancePart(const QString &bill)
{
    // Money bills carry no goods: cargo is the fixed text 款 and price 0, and the amount is
    // negated; the columns follow kBalanceCols by position.
    return QStringLiteral("SELECT '%1' AS billName, %1.billID, %1.trader, %1.dateD, %1.proof, %1.stype, %1.staff, "
                          "'款' AS cargo, 0 AS actPrice, 0-%1.actMoney AS actMoney, %1.countt, %1.pricee, %1.acceptt "
                          "FROM %1")
        .arg(bill);
}

// Goods rows summed per bill, goods and price; `partner` is the side whose kind decides.
QString groupedDelivery(const QString &billName, const QString &source, const QString &partner, bool negate,
                        const QString &kindTest)
{
    const QString s = source + QLatin1Char('.');
    // When the partner side is the stock column it is renamed trader, so both parts of qDBDYS line
    // up.
    const QString traderCol = partner == QLatin1String("trader") ? s + QStringLiteral("trader")
                                                                   : s + partner + QStringLiteral(" AS trader");
    // The partner is a head column, the same text in every row of a bill, so grouping it
    // without regard to case or byte by byte gives the same groups; byte by byte lets a
    // reader's filter on one partner reach the bill heads' index instead of grouping all bills.
    const QString grouped = QStringLiteral("%1billID, %2 COLLATE BINARY, %1dateD, %1proof, %1countt, %1pricee, "
                                           "%1acceptt, %1stype, %1staff, %1cargo, %1actPrice")
                                .arg(s, s + partner);
    // The selected columns are the grouped ones, so each output row is one group and actMoney its
    // sum.
    const QString cols = QStringLiteral("%1billID, %2, %1dateD, %1proof, %1countt, %1pricee, %1acceptt, "
                                        "%1stype, %1staff, %1cargo, %1actPrice")
                             .arg(s, traderCol);
    // With negate, the amounts are summed as 0-actMoney, as qDBDYS's second part does for goods
    // sent back by the partner.
    const QString sum = negate ? QStringLiteral("SUM(0-%1actMoney)").arg(s) : QStringLiteral("SUM(%1actMoney)").arg(s);
    // The LEFT join keeps bills whose partner is not in tNeter; their defType is NULL, and both
    // callers' kindTest lets NULL through.
    return QStringLiteral("SELECT '%1' AS billName, %2, %3 AS actMoney FROM %4 LEFT OUTER JOIN tNeter "
                          "ON %5 = tNeter.neter WHERE %6 GROUP BY %7")
        .arg(billName, cols, sum, source, s + partner, kindTest, grouped);
}

}  // namespace

// ---- building blocks ----

QString createTable(const QString &table, const QStringList &defs)
{
    // The bracketed table name is part of the stored CREATE TABLE text.
    return QStringLiteral("CREATE TABLE [%1] (%2)").arg(table, defs.join(QStringLiteral(", ")));
}

// Columns are bracketed and joined without spaces; this exact text is what EnsureIndexes compares
// with the stored definition, so changing the format makes every existing index differ and be
// rebuilt.
QString createIndex(const QString &name, const QString &table, const QStringList &columns, const QString &where)
{
    QStringList cols;
    for (const QString &c : columns)
        cols << QLatin1Char('[') + c + QLatin1Char(']');
    QString sql = QStringLiteral("CREATE INDEX [%1] ON [%2](%3)").arg(name, table, cols.join(QLatin1Char(',')));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql;
}

// ---- size columns ----

QString SizeColumnName(int k)
{
    // Asked for at every painted size cell: the usual names are made once.
    static const QStringList names = [] {
        QStringList n;
        // Holds SZ00 through SZ99, so position k is the name of column k; any k outside 0..99 is
        // built on each call.
        for (int i = 0; i < 100; ++i)
            n << numbered(QStringLiteral("SZ"), i);
        return n;
    }();
    return k >= 0 && k < names.size() ? names.at(k) : numbered(QStringLiteral("SZ"), k);
}

QString SizeColumnList(const QString &prefix, int n, bool positive)
{
    QString out;
    // n of 1 or less gives an empty string. Otherwise, prefix "d." and n 2 give ",d.SZ01,d.SZ02",
    // or when not positive ",0-d.SZ01 AS SZ01,0-d.SZ02 AS SZ02".
    if (n <= 1)
        return out;
    for (int k = 1; k <= n; ++k) {
        const QString col = SizeColumnName(k);
        out += positive ? QStringLiteral(",%1%2").arg(prefix, col) : QStringLiteral(",0-%1%2 AS %2").arg(prefix, col);
    }
    return out;
}

// ---- system tables ----

QString SqlCreateSysMaxID()
{
    // One counter row per bill code, keyed by the three-letter code.
    return createTable(QStringLiteral("sysMaxID"),
                       {def(QStringLiteral("billName"), QStringLiteral("VARCHAR(3)"), primaryKey(QStringLiteral("PK_maxID"))),
                        def(QStringLiteral("maxID"), QStringLiteral("INT"))});
}

QString SqlCreateSysRunValues()
{
    QStringList defs{def(QStringLiteral("vlName"), QStringLiteral("VARCHAR(30)"), primaryKey(QStringLiteral("PK_runValues")))};
    addAll(defs, {{QStringLiteral("cnName"), QStringLiteral("NVARCHAR(30)")},
                  {QStringLiteral("sysValue"), QStringLiteral("NVARCHAR(200)")},
                  {QStringLiteral("valType"), QStringLiteral("VARCHAR(10)")},
                  {QStringLiteral("dropList"), QStringLiteral("NVARCHAR(200)")},
                  {QStringLiteral("sysHidee"), QStringLiteral("BIT")}});
    return createTable(QStringLiteral("sysRunValues"), defs);
}

QString SqlCreateSysSizeType(int sizes)
{
    // Unlike the row tables, the size series always has at least one SZ and one BC column: sizes 0
    // or 1 still gives SZ01 and BC01.
    const int n = sizes < 1 ? 1 : sizes;
    QStringList defs{def(QStringLiteral("sizeType"), QStringLiteral("NVARCHAR(10)"), primaryKey(QStringLiteral("PK_sizeType")))};
    addNumbered(defs, QStringLiteral("SZ"), n, QStringLiteral("NVARCHAR(6)"));
    defs << def(QStringLiteral("useBarcodee"), QStringLiteral("BIT"));
    addNumbered(defs, QStringLiteral("BC"), n, QStringLiteral("NVARCHAR(6)"));
    addAll(defs, {{QStringLiteral("wholeLen"), QStringLiteral("BYTE")},
                  {QStringLiteral("divChar"), QStringLiteral("VARCHAR(1)")},
                  {QStringLiteral("sizePos"), QStringLiteral("BYTE")},
                  {QStringLiteral("sizeLen"), QStringLiteral("BYTE")},
                  {QStringLiteral("idlePos"), QStringLiteral("BYTE")},
                  {QStringLiteral("idleLen"), QStringLiteral("BYTE")}});
    return createTable(QStringLiteral("sysSizeType"), defs);
}

QString SqlCreateSysLoginer()
{
    QStringList defs{def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), primaryKey(QStringLiteral("PK_loginer")))};
    addAll(defs, {{QStringLiteral("passmd5"), QStringLiteral("VARCHAR(50)")},
                  {QStringLiteral("defType"), QStringLiteral("BYTE")},
                  {QStringLiteral("fixNeter"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("upTime"), QStringLiteral("SMALLDATETIME")}});
    return createTable(QStringLiteral("sysLoginer"), defs);
}

QString SqlCreateSysRunImages()
{
    QStringList defs{def(QStringLiteral("vlName"), QStringLiteral("VARCHAR(30)"), primaryKey(QStringLiteral("PK_RunImages")))};
    addAll(defs, {{QStringLiteral("cnName"), QStringLiteral("NVARCHAR(30)")},
                  {QStringLiteral("sysValue"), QStringLiteral("IMAGE")},
                  {QStringLiteral("sysHidee"), QStringLiteral("BIT")}});
    return createTable(QStringLiteral("sysRunImages"), defs);
}

QString SqlCreateSysDoneRec()
{
    return createTable(QStringLiteral("sysDoneRec"),
                       {def(QStringLiteral("actionName"), QStringLiteral("NVARCHAR(50)"), primaryKey(QStringLiteral("PK_doneRecK")))});
}

// ---- master data ----

QString SqlCreateTNeter()
{
    QStringList defs{def(QStringLiteral("neter"), QStringLiteral("NVARCHAR(20)"), primaryKey(QStringLiteral("PK_neter")))};
    addAll(defs, {{QStringLiteral("tAdd"), QStringLiteral("NVARCHAR(100)")},
                  {QStringLiteral("tTel"), QStringLiteral("NVARCHAR(30)")},
                  {QStringLiteral("tMan"), QStringLiteral("NVARCHAR(10)")},
                  {QStringLiteral("defType"), QStringLiteral("BYTE")},
                  {QStringLiteral("stopp"), QStringLiteral("BIT")}});
    return createTable(QStringLiteral("tNeter"), defs);
}

QString SqlCreateTBanker()
{
    return createTable(QStringLiteral("tBanker"),
                       {def(QStringLiteral("banker"), QStringLiteral("NVARCHAR(20)"), primaryKey(QStringLiteral("PK_banker")))});
}

QString SqlCreateTVIP()
{
    QStringList defs{def(QStringLiteral("VIP"), QStringLiteral("VARCHAR(20)"), primaryKey(QStringLiteral("PK_vip")))};
    addAll(defs, {{QStringLiteral("vipName"), QStringLiteral("NVARCHAR(10)")},
                  {QStringLiteral("discount"), QStringLiteral("NUMERIC(3,2)")},
                  {QStringLiteral("sex"), QStringLiteral("BIT")},
                  {QStringLiteral("birthday"), QStringLiteral("SMALLDATETIME")},
                  {QStringLiteral("phone"), QStringLiteral("VARCHAR(20)")},
                  {QStringLiteral("mobile"), QStringLiteral("VARCHAR(20)")},
                  {QStringLiteral("QQ"), QStringLiteral("VARCHAR(20)")},
                  {QStringLiteral("MSN"), QStringLiteral("VARCHAR(30)")},
                  {QStringLiteral("email"), QStringLiteral("VARCHAR(30)")},
                  {QStringLiteral("address"), QStringLiteral("NVARCHAR(50)")},
                  {QStringLiteral("upMan"), QStringLiteral("NVARCHAR(10)")},
                  {QStringLiteral("stopp"), QStringLiteral("BIT")}});
    return createTable(QStringLiteral("tVIP"), defs);
}

QString SqlCreateTCargo(TIndustry industry)
{
    QStringList defs{def(QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)"), primaryKey(QStringLiteral("PK_cargo")))};
    addAll(defs, {{QStringLiteral("cgName"), QStringLiteral("NVARCHAR(30)")},
                  {QStringLiteral("unit"), QStringLiteral("NVARCHAR(4)")}});
    // Garment goods carry a size series in place of the barcode; Food goods also get safeDays, the
    // shelf life that safeRateExpr reads.
    if (industry == TIndustry::Garment)
        defs << def(QStringLiteral("sizeType"), QStringLiteral("NVARCHAR(10)"));
    else
        defs << def(QStringLiteral("barcode"), QStringLiteral("NVARCHAR(20)"));
    if (industry == TIndustry::Food)
        defs << def(QStringLiteral("safeDays"), QStringLiteral("INT"));
    addAll(defs, {{QStringLiteral("supplyNeter"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("setPrice"), QStringLiteral("MONEY")},
                  {QStringLiteral("newPrice"), QStringLiteral("MONEY")},
                  {QStringLiteral("retPrice"), QStringLiteral("MONEY")},
                  {QStringLiteral("lotPrice"), QStringLiteral("MONEY")}});
    // attr1..attr6: six free text columns that the row views and stock queries pass through.
    for (int k = 1; k <= 6; ++k)
        defs << def(QStringLiteral("attr%1").arg(k), QStringLiteral("NVARCHAR(20)"));
    defs << def(QStringLiteral("stopp"), QStringLiteral("BIT"));
    return createTable(QStringLiteral("tCargo"), defs);
}

QString SqlCreateTStaff()
{
    return createTable(QStringLiteral("tStaff"),
                       {def(QStringLiteral("staff"), QStringLiteral("NVARCHAR(10)"), primaryKey(QStringLiteral("PK_staff")))});
}

QString SqlCreateTStype()
{
    // No key in the definition: NewBookPrimaryKeys adds the composite key (billName, stype) after
    // the tables exist, as for tPrice, rightBill and rightQuery.
    return createTable(QStringLiteral("tStype"),
                       {def(QStringLiteral("billName"), QStringLiteral("VARCHAR(3)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("stype"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL"))});
}

QString SqlCreateTPrice()
{
    return createTable(QStringLiteral("tPrice"),
                       {def(QStringLiteral("neter"), QStringLiteral("NVARCHAR(20)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("cargoExp"), QStringLiteral("NVARCHAR(50)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("discount"), QStringLiteral("NUMERIC(5,4)")),
                        def(QStringLiteral("setDate"), QStringLiteral("SMALLDATETIME"))});
}

QString SqlCreateTSPBarcode()
{
    return createTable(QStringLiteral("tSPBarcode"),
                       {def(QStringLiteral("barcode"), QStringLiteral("NVARCHAR(30)"), primaryKey(QStringLiteral("PK_tBarcodeList"))),
                        def(QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("sizeCol"), QStringLiteral("INT"), QStringLiteral("NOT NULL"))});
}

// ---- bills ----

QString SqlCreateGoodsBillHead(const QString &billCode)
{
    // Goods bills name both a stock place and a trader; the views read either one as the stock
    // side.
    return billHead(billCode, {{QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)")},
                               {QStringLiteral("trader"), QStringLiteral("NVARCHAR(20)")},
                               {QStringLiteral("stype"), QStringLiteral("NVARCHAR(10)")},
                               {QStringLiteral("staff"), QStringLiteral("NVARCHAR(10)")},
                               {QStringLiteral("remark"), QStringLiteral("NVARCHAR(100)")}});
}

QString SqlCreateGoodsBillRows(const QString &billCode, TIndustry industry, int sizes)
{
    // Each rows table has its own auto-numbered id, with the constraint name PK_<code>dtlID.
    QStringList defs{identityKey(QStringLiteral("PK_%1dtlID").arg(billCode))};
    addAll(defs, {{QStringLiteral("billID"), QStringLiteral("INT")}, {QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}});
    if (industry == TIndustry::Food)
        defs << def(QStringLiteral("lotDate"), QStringLiteral("SMALLDATETIME"));
    addAll(defs, {{QStringLiteral("qty"), QStringLiteral("NUMERIC(19,4)")},
                  {QStringLiteral("actPrice"), QStringLiteral("MONEY")},
                  {QStringLiteral("actMoney"), QStringLiteral("MONEY")},
                  {QStringLiteral("discount"), QStringLiteral("NUMERIC(3,2)")},
                  {QStringLiteral("rowMark"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("rowTime"), QStringLiteral("SMALLDATETIME")},
                  {QStringLiteral("rowVip"), QStringLiteral("NVARCHAR(20)")}});
    // The size quantities come last, after the fixed columns.
    addSizeQuantities(defs, sizes);
    return createTable(billCode + QStringLiteral("dtl"), defs);
}

QString SqlCreateMoneyBill(const QString &billCode)
{
    // Money bills keep the amount on the head and have no rows table.
    return billHead(billCode, {{QStringLiteral("trader"), QStringLiteral("NVARCHAR(20)")},
                               {QStringLiteral("stype"), QStringLiteral("NVARCHAR(10)")},
                               {QStringLiteral("staff"), QStringLiteral("NVARCHAR(10)")},
                               {QStringLiteral("remark"), QStringLiteral("NVARCHAR(100)")},
                               {QStringLiteral("actMoney"), QStringLiteral("MONEY")}});
}

QString SqlCreateSPSdtl(TIndustry industry, int sizes)
{
    // Same columns as SPStmp; only the key name differs.
    return createTable(QStringLiteral("SPSdtl"), stockTakingColumns(QStringLiteral("PK_SPSdtlID"), industry, sizes));
}

QString SqlCreateSPStmp(TIndustry industry, int sizes)
{
    return createTable(QStringLiteral("SPStmp"), stockTakingColumns(QStringLiteral("PK_SPStmpID"), industry, sizes));
}

// ---- users and rights ----

QString SqlCreateRightBill()
{
    QStringList defs{def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL")),
                     def(QStringLiteral("billName"), QStringLiteral("VARCHAR(10)"), QStringLiteral("NOT NULL"))};
    for (const char *c : {"baseRead", "baseEdit", "priceRead", "priceEdit", "bCount", "bPrice", "bAccept", "bPrint"})
        defs << def(QLatin1String(c), QStringLiteral("BIT"));
    return createTable(QStringLiteral("rightBill"), defs);
}

QString SqlCreateRightQuery()
{
    QStringList defs{def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL")),
                     def(QStringLiteral("queryName"), QStringLiteral("VARCHAR(10)"), QStringLiteral("NOT NULL"))};
    for (const char *c : {"qQty", "qMoney", "qGain", "qPrint", "qExport"})
        defs << def(QLatin1String(c), QStringLiteral("BIT"));
    return createTable(QStringLiteral("rightQuery"), defs);
}

QString SqlCreateRightNeter()
{
    // Not among the tables CreateBookSchema makes; its composite key comes from RightNeterKey,
    // apart from NewBookPrimaryKeys.
    return createTable(QStringLiteral("rightNeter"), {def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)")),
                                                      def(QStringLiteral("neter"), QStringLiteral("NVARCHAR(20)"))});
}

QString SqlCreateRecMessage()
{
    QStringList defs{identityKey(QStringLiteral("PK_MESSAGEID"))};
    addAll(defs, {{QStringLiteral("msgType"), QStringLiteral("NVARCHAR(4)")},
                  {QStringLiteral("postTime"), QStringLiteral("SMALLDATETIME")},
                  {QStringLiteral("postNeter"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("postMan"), QStringLiteral("NVARCHAR(10)")},
                  {QStringLiteral("postMessage"), QStringLiteral("NVARCHAR(200)")},
                  {QStringLiteral("readd"), QStringLiteral("BIT")},
                  {QStringLiteral("readNeter"), QStringLiteral("NVARCHAR(20)")},
                  {QStringLiteral("readMan"), QStringLiteral("NVARCHAR(10)")},
                  {QStringLiteral("readTime"), QStringLiteral("SMALLDATETIME")},
                  {QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}});
    return createTable(QStringLiteral("recMessage"), defs);
}

QString SqlCreateSysDesktopLoginer()
{
    // The stored form is a salted hash (Argon2id string, up to 127 characters), not the typed password.
    return createTable(QStringLiteral("sysDesktopLoginer"),
                       {def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), primaryKey(QStringLiteral("PK_Desktoploginer"))),
                        def(QStringLiteral("passwd"), QStringLiteral("VARCHAR(128)"))});
}

QString SqlCreateRightDesktopBill()
{
    // Like rightBill without the count, price and accept flags.
    QStringList defs{def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL")),
                     def(QStringLiteral("billName"), QStringLiteral("VARCHAR(10)"), QStringLiteral("NOT NULL"))};
    for (const char *c : {"baseRead", "baseEdit", "priceRead", "priceEdit", "bPrint"})
        defs << def(QLatin1String(c), QStringLiteral("BIT"));
    return createTable(QStringLiteral("rightDesktopBill"), defs);
}

QString SqlCreateRightDesktopQuery()
{
    QStringList defs{def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL")),
                     def(QStringLiteral("queryName"), QStringLiteral("VARCHAR(10)"), QStringLiteral("NOT NULL"))};
    for (const char *c : {"qQty", "qMoney", "qPrint", "qExport"})
        defs << def(QLatin1String(c), QStringLiteral("BIT"));
    return createTable(QStringLiteral("rightDesktopQuery"), defs);
}

QString SqlCreateRightDesktopOption()
{
    // Each right is a row named by rightName with its on/off value, not a column.
    return createTable(QStringLiteral("rightDesktopOption"),
                       {def(QStringLiteral("loginer"), QStringLiteral("NVARCHAR(10)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("rightName"), QStringLiteral("NVARCHAR(30)"), QStringLiteral("NOT NULL")),
                        def(QStringLiteral("rightValue"), QStringLiteral("BIT"))});
}

// ---- keys and indexes ----

QList<TableKey> NewBookPrimaryKeys()
{
    // Composite keys, added to tables that exist by then; single-column keys are declared inline
    // in the table definitions.
    return {{QStringLiteral("tPrice"), QStringLiteral("PK_tPriceRel"), {QStringLiteral("neter"), QStringLiteral("cargoExp")}},
            {QStringLiteral("tStype"), QStringLiteral("PK_tStype"), {QStringLiteral("billName"), QStringLiteral("stype")}},
            {QStringLiteral("rightBill"), QStringLiteral("PK_rBill"), {QStringLiteral("loginer"), QStringLiteral("billName")}},
            {QStringLiteral("rightQuery"), QStringLiteral("PK_rQuery"), {QStringLiteral("loginer"), QStringLiteral("queryName")}}};
}

TableKey RightNeterKey()
{
    return {QStringLiteral("rightNeter"), QStringLiteral("PK_rtNeter"), {QStringLiteral("loginer"), QStringLiteral("neter")}};
}

QStringList SqlCreateIndexes()
{
    // Names follow IX_<kind>_<table>; EnsureIndexes finds the stored index by that name.
    QStringList out;
    // A date range of goods bills reads its heads in date order and joins the
    // rows by bill without touching the table.
    for (const char *bill : {"JHD", "DBD", "XSD"})
        out << createIndex(QStringLiteral("IX_dateD_%1").arg(QLatin1String(bill)), QLatin1String(bill),
                           {QStringLiteral("dateD"), QStringLiteral("billID")});
    for (const char *bill : {"SKD", "FKD"})
        out << createIndex(QStringLiteral("IX_dateD_%1").arg(QLatin1String(bill)), QLatin1String(bill), {QStringLiteral("dateD")});
    for (const char *bill : {"JHD", "DBD", "XSD"})
        out << createIndex(QStringLiteral("IX_%1_CARGO").arg(QLatin1String(bill)), QLatin1String(bill) + QStringLiteral("dtl"),
                           {QStringLiteral("cargo")});
    for (const char *bill : {"JHD", "DBD", "XSD"})
        out << createIndex(QStringLiteral("IX_%1_BID").arg(QLatin1String(bill)), QLatin1String(bill) + QStringLiteral("dtl"),
                           {QStringLiteral("billID")});
    // Balances of one partner read only these: the heads by partner and date
    // with what the sums need, the rows' amounts by bill. The receivables'
    // heads carry acceptt, so the till's accepted-only sum reads no head row.
    const QStringList byDate{QStringLiteral("dateD")};
    // JHD's partner index ends in stock, not acceptt: qUYF keeps only purchases whose stock
    // differs from the trader, a test the index can answer.
    out << createIndex(QStringLiteral("IX_trader_JHD"), QStringLiteral("JHD"),
                       {QStringLiteral("trader"), QStringLiteral("dateD"), QStringLiteral("billID"), QStringLiteral("stock")});
    for (const char *bill : {"DBD", "XSD"})
        out << createIndex(QStringLiteral("IX_trader_%1").arg(QLatin1String(bill)), QLatin1String(bill),
                           {QStringLiteral("trader"), QStringLiteral("dateD"), QStringLiteral("billID"), QStringLiteral("acceptt")});
    out << createIndex(QStringLiteral("IX_trader_FKD"), QStringLiteral("FKD"),
                       {QStringLiteral("trader"), QStringLiteral("dateD"), QStringLiteral("actMoney")});
    out << createIndex(QStringLiteral("IX_trader_SKD"), QStringLiteral("SKD"),
                       {QStringLiteral("trader"), QStringLiteral("dateD"), QStringLiteral("actMoney"), QStringLiteral("acceptt")});
    for (const char *bill : {"JHD", "XSD"})
        out << createIndex(QStringLiteral("IX_stock_%1").arg(QLatin1String(bill)), QLatin1String(bill),
                           {QStringLiteral("stock"), QStringLiteral("dateD")});
    out << createIndex(QStringLiteral("IX_stock_DBD"), QStringLiteral("DBD"),
                       {QStringLiteral("stock"), QStringLiteral("dateD"), QStringLiteral("billID"), QStringLiteral("acceptt")});
    // Money per bill from the index alone, without the rows table.
    for (const char *bill : {"JHD", "DBD", "XSD"})
        out << createIndex(QStringLiteral("IX_%1_BIDMONEY").arg(QLatin1String(bill)), QLatin1String(bill) + QStringLiteral("dtl"),
                           {QStringLiteral("billID"), QStringLiteral("actMoney")});
    return out;
}

QStringList SqlCreateVipIndexes()
{
    // For the per-member sales of SqlVipScore, which selects XSDdtl rows by rowVip.
    return {createIndex(QStringLiteral("IX_XSD_VIP"), QStringLiteral("XSDdtl"), {QStringLiteral("rowVip")})};
}

QStringList SqlCreateMoneyStockIndexes()
{
    QStringList out;
    // Money-bill indexes on the stock side; CreateBookSchema's index run does not include them.
    for (const char *bill : {"FKD", "SZD", "SKD"})
        out << createIndex(QStringLiteral("IX_stock_%1").arg(QLatin1String(bill)), QLatin1String(bill),
                           {QStringLiteral("stock"), QStringLiteral("dateD"), QStringLiteral("actMoney")});
    out << createIndex(QStringLiteral("IX_trader_SZD"), QStringLiteral("SZD"),
                       {QStringLiteral("trader"), QStringLiteral("dateD"), QStringLiteral("actMoney")});
    return out;
}

namespace {

QString indexName(const QString &createStatement)
{
    // Takes the bracketed name after CREATE INDEX; a statement not in that form yields an empty
    // name.
    static const QRegularExpression name(QStringLiteral(R"(^CREATE (?:UNIQUE )?INDEX \[([^\]]+)\])"));
    return name.match(createStatement).captured(1);
}

// The stored definition of the statement's index, or null when there is none.
QVariant storedIndex(DbConnection &conn, const QString &createStatement)
{
    // sqlite_schema and sqlite_master name the same table; the index name is matched in any case.
    return conn.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type='index' AND name=:n COLLATE NOCASE"),
                       {{QStringLiteral(":n"), indexName(createStatement)}});
}

}  // namespace

bool IndexesDiffer(DbConnection &conn, const QStringList &createStatements)
{
    // Byte-for-byte text comparison: a stored index with the same columns but other spacing, case
    // or quoting counts as different, and a missing one reads as empty and differs too.
    for (const QString &sql : createStatements)
        if (storedIndex(conn, sql).toString() != sql)
            return true;
    return false;
}

void EnsureIndexes(DbConnection &conn, const QStringList &createStatements)
{
    // Unchanged text is left alone, changed text is dropped and made again, a missing index is
    // made; a second run over the same list does nothing.
    for (const QString &sql : createStatements) {
        const QVariant stored = storedIndex(conn, sql);
        if (stored.toString() == sql)
            continue;
        if (stored.isValid())
            conn.execute(QStringLiteral("DROP INDEX %1").arg(DbDdl::quoteName(indexName(sql))));
        conn.execute(sql);
    }
}

// ---- views ----

QString SqlCreateQJHD(TIndustry industry, int sizes)
{
    return billRowView(QStringLiteral("qJHD"), QStringLiteral("JHD"), QStringLiteral("JHD"), false, industry, sizes);
}

QString SqlCreateQDBD(TIndustry industry, int sizes)
{
    return billRowView(QStringLiteral("qDBD"), QStringLiteral("DBD"), QStringLiteral("DBD"), false, industry, sizes);
}

QString SqlCreateQDRD(TIndustry industry, int sizes)
{
    // The same DBD tables as qDBD, read from the receiving side under the bill name DRD.
    return billRowView(QStringLiteral("qDRD"), QStringLiteral("DRD"), QStringLiteral("DBD"), true, industry, sizes);
}

QString SqlCreateQXSD(TIndustry industry, int sizes)
{
    return billRowView(QStringLiteral("qXSD"), QStringLiteral("XSD"), QStringLiteral("XSD"), false, industry, sizes);
}

QString SqlCreateQUKCnoDB(TIndustry industry, int sizes)
{
    // Stock from purchases and sales only; transfers between places are left out.
    return stockView(QStringLiteral("qUKCnoDB"), movesWithoutTransfers(industry, sizes), industry, sizes);
}

QString SqlCreateQUKCbyDB(TIndustry industry, int sizes)
{
    // Transfers keep their bill name: the sending place loses the goods, the receiving place gains them.
    QStringList moves = movesWithoutTransfers(industry, sizes);
    // Each transfer row enters twice: subtracted at its stock place and added at its trader.
    moves << stockMoves(QStringLiteral("DBD"), QStringLiteral("stock"), Move::Subtract, industry, sizes)
          << stockMoves(QStringLiteral("DBD"), QStringLiteral("trader"), Move::Add, industry, sizes);
    return stockView(QStringLiteral("qUKCbyDB"), moves, industry, sizes);
}

QString SqlCreateQXSDYS()
{
    // Sales whose partner's defType is not 4, or who is not in tNeter.
    return createView(QStringLiteral("qXSDYS"),
                      {groupedDelivery(QStringLiteral("销售发货"), QStringLiteral("qXSD"), QStringLiteral("trader"), false,
                                       QStringLiteral("(tNeter.defType<>4 OR tNeter.defType IS NULL)"))});
}

QString SqlCreateQDBDYS()
{
    const QString franchise = QStringLiteral("(tNeter.defType=4 OR tNeter.defType IS NULL)");
    // Transfers to the partner count positive; transfers whose stock side is the partner count
    // negated, with that partner reported as trader.
    return createView(QStringLiteral("qDBDYS"),
                      {groupedDelivery(QStringLiteral("调拨发货"), QStringLiteral("qDBD"), QStringLiteral("trader"), false, franchise),
                       groupedDelivery(QStringLiteral("调拨退货"), QStringLiteral("qDBD"), QStringLiteral("stock"), true, franchise)});
}

QString SqlCreateQUYF()
{
    // Purchases enter payables only when the stock place and the trader differ; payments are
    // subtracted through moneyBalancePart.
    return createView(QStringLiteral("qUYF"), {balanceSelect(QStringLiteral("qJHD")) + QStringLiteral(" WHERE qJHD.stock<>qJHD.trader"),
                                               moneyBalancePart(QStringLiteral("FKD"))});
}

QString SqlCreateQUYS()
{
    // Reads the grouped delivery views, so qXSDYS and qDBDYS come before it in CreateBookSchema's
    // list.
    return createView(QStringLiteral("qUYS"), {balanceSelect(QStringLiteral("qXSDYS")), balanceSelect(QStringLiteral("qDBDYS")),
                                               moneyBalancePart(QStringLiteral("SKD"))});
}

QString SqlCreateQUYK()
{
    QStringList parts;
    for (const char *bill : {"SKD", "FKD", "SZD"}) {
        const QString b = QLatin1String(bill);
        // Payments are negated; receipts and SZD amounts are kept as stored.
        const QString money = b == QLatin1String("FKD") ? QStringLiteral("0-FKD.actMoney AS actMoney") : b + QStringLiteral(".actMoney");
        parts << QStringLiteral("SELECT '%1' AS billName, %1.billID, %1.dateD, %1.proof, %1.stype, %1.staff, %1.stock, "
                                "%1.trader, %2 FROM %1")
                     .arg(b, money);
    }
    return createView(QStringLiteral("qUYK"), parts);
}

QString SqlCreateQVIPxsrec()
{
    // Rows of the current calendar year; date() is today (our local one, or the client's own).
    return QStringLiteral("CREATE VIEW qVIPxsrec AS SELECT qXSD.dateD, qXSD.rowVip AS rowVIP, qXSD.actMoney FROM qXSD "
                          "WHERE qXSD.dateD>=strftime('%Y', date())||'-01-01'");
}

QString SqlCreateQVIPScore()
{
    // Every member, also those without sales this year (empty sum and date). The
    // year's rows are summed per member first and then joined to the members: the
    // same rows as grouping the joined rows by the member's columns (VIP is the
    // key), without copying every sales row of the year for the join.
    return QStringLiteral("CREATE VIEW qVIPScore AS SELECT tVIP.VIP, tVIP.vipName, tVIP.mobile, tVIP.discount, tVIP.stopp, "
                          "s.sumMoney, s.lastDate FROM tVIP LEFT OUTER JOIN "
                          "(SELECT qVIPxsrec.rowVIP, SUM(qVIPxsrec.actMoney) AS sumMoney, MAX(qVIPxsrec.dateD) AS lastDate "
                          "FROM qVIPxsrec GROUP BY qVIPxsrec.rowVIP) s ON s.rowVIP = tVIP.VIP");
}

QString SqlVipScore()
{
    // qXSD joins the goods by a unique code: one row per sales row, as here.
    return QStringLiteral("SELECT SUM(d.actMoney) AS sumMoney, MAX(h.dateD) AS lastDate FROM XSDdtl d "
                          "INNER JOIN XSD h ON h.billID = d.billID WHERE d.rowVip = :vip AND h.dateD>=strftime('%Y', date())||'-01-01'");
}

// ---- a new book ----

void CreateBookSchema(DbConnection &conn, TIndustry industry, int sizes)
{
    // Tables first, each bill head before its rows, then the views in the order they read one
    // another: the bill-row views, the grouped deliveries, the stock queries, the balances, the
    // member views.
    QStringList sql{SqlCreateSysSizeType(sizes), SqlCreateSysLoginer(), SqlCreateSysMaxID(), SqlCreateSysRunValues(),
                    SqlCreateSysRunImages(), SqlCreateTNeter(), SqlCreateTVIP(), SqlCreateTCargo(industry),
                    SqlCreateTStaff(), SqlCreateTStype(), SqlCreateTPrice(), SqlCreateRightBill(),
                    SqlCreateRightQuery(), SqlCreateRecMessage()};
    for (const char *bill : {"JHD", "DBD", "XSD"})
        sql << SqlCreateGoodsBillHead(QLatin1String(bill));
    for (const char *bill : {"JHD", "DBD", "XSD"})
        sql << SqlCreateGoodsBillRows(QLatin1String(bill), industry, sizes);
    sql << SqlCreateSPSdtl(industry, sizes) << SqlCreateMoneyBill(QStringLiteral("FKD"))
        << SqlCreateMoneyBill(QStringLiteral("SKD"));
    sql << SqlCreateQJHD(industry, sizes) << SqlCreateQDBD(industry, sizes) << SqlCreateQDRD(industry, sizes)
        << SqlCreateQXSD(industry, sizes) << SqlCreateQDBDYS() << SqlCreateQXSDYS()
        << SqlCreateQUKCnoDB(industry, sizes) << SqlCreateQUKCbyDB(industry, sizes) << SqlCreateQUYF()
        << SqlCreateQUYS() << SqlCreateQVIPxsrec() << SqlCreateQVIPScore();
    for (const QString &statement : sql)
        conn.execute(statement);
    // The composite keys come after the tables they are added to.
    for (const TableKey &key : NewBookPrimaryKeys())
        DbDdl::addPrimaryKey(conn, key.table, key.name, key.columns);
    // Indexes last, once every table they name exists.
    for (const QString &statement : SqlCreateIndexes() + SqlCreateVipIndexes())
        conn.execute(statement);
    CreateStockTable(conn, industry, sizes);
}

void RegisterViewColumnTypes()
{
    // Result names of the views' expression columns and the type readers expect.
    // The stock queries' goods columns are lookups: they read as the goods' columns.
    static const std::pair<const char *, const char *> types[] = {
        {"billName", "VARCHAR(10)"},     {"yearD", "INT"},           {"monthD", "INT"},
        {"setMoney", "MONEY"},           {"newMoney", "MONEY"},      {"lotMoney", "MONEY"},
        {"retMoney", "MONEY"},           {"actMoney", "MONEY"},      {"qty", "NUMERIC(19,4)"},
        {"actPrice", "MONEY"},           {"safeRate", "FLOAT"},      {"sumMoney", "MONEY"},
        {"lastDate", "SMALLDATETIME"},   {"cgName", "NVARCHAR(30)"}, {"supplyNeter", "NVARCHAR(20)"},
        {"unit", "NVARCHAR(4)"},         {"sizeType", "NVARCHAR(10)"}, {"setPrice", "MONEY"},
        {"retPrice", "MONEY"},           {"newPrice", "MONEY"},      {"lotPrice", "MONEY"},
        {"attr1", "NVARCHAR(20)"},       {"attr2", "NVARCHAR(20)"},  {"attr3", "NVARCHAR(20)"},
        {"attr4", "NVARCHAR(20)"},       {"attr5", "NVARCHAR(20)"},  {"attr6", "NVARCHAR(20)"},
        {"stopp", "BIT"}};
    // Each name is registered once for all views, so a name must mean the same type wherever it
    // appears.
    for (const auto &[name, type] : types)
        DbStatement::registerExpressionType(QLatin1String(name), QLatin1String(type));
    // Size quantities computed by the stock readers read as the columns they sum.
    for (int k = 1; k <= 30; ++k)
        DbStatement::registerExpressionType(SizeColumnName(k), QStringLiteral("INT"));
}
