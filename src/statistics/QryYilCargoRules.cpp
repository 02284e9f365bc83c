#include "QryYilCargoRules.h"

#include "Dataset.h"
#include "DbConnection.h"
#include "DbDdl.h"
#include "TavuDBSQL.h"

namespace {

const QString kText = QStringLiteral("NVARCHAR(255)");
// The run form's scratch texts: no width, so no length check on every row.
const QString kScratchText = QStringLiteral("NVARCHAR");
const QString kMoney = QStringLiteral("MONEY");
const QString kDate = QStringLiteral("SMALLDATETIME");
const QString kInt = QStringLiteral("INT");
constexpr int kNoSales = 99999;

bool garment(const TQryCriteria &c) { return c.industry == TIndustry::Garment; }

bool ticked(const TQryCriteria &c, const QString &name) { return QryBoxTicked(c.groups, name); }

QString boxCaption(const TQryCriteria &c, const QString &name) { return QryBoxCaption(c.groups, name); }

// The grouping columns in their fixed order, with the type a scratch table gives them.
struct KeyColumn {
    const char *column;
    QString type;
};
const QList<KeyColumn> &keyOrder()
{
    static const QList<KeyColumn> keys{{"stock", kText},   {"sizeType", kText}, {"cargo", kText}, {"setPrice", kMoney},
                                       {"lotDate", kDate}, {"attr1", kText},    {"attr2", kText}, {"attr3", kText},
                                       {"attr4", kText},   {"attr5", kText},    {"attr6", kText}};
    return keys;
}

QString boxOf(const QString &column)
{
    return column == QLatin1String("sizeType") ? QStringLiteral("QGsizer") : QStringLiteral("QG") + column;
}

bool sizesTicked(const TQryCriteria &c) { return garment(c) && ticked(c, QStringLiteral("QGsizer")) && c.sizes >= 1; }
bool cargoTicked(const TQryCriteria &c) { return ticked(c, QStringLiteral("QGcargo")); }
// The tag price goes with the goods when it is in use and not a grouping of its own.
bool setPriceInfo(const TQryCriteria &c) { return cargoTicked(c) && c.useSetPrice && !ticked(c, QStringLiteral("QGsetPrice")); }

// The kinds: the quantity column each fills, the view read, whether transfers.
struct MoveKind {
    const char *view;
    int col;
};
constexpr MoveKind kKinds[] = {{nullptr, 0}, {"qJHD", 1}, {"qDRD", 2}, {"qDBD", 3}, {"qXSD", 4}};

QList<int> qtyIndexes(bool places)
{
    return places ? QList<int>{0, 1, 2, 3, 4} : QList<int>{0, 1, 4};
}

// A result column: its expression over the scratch table's columns, name, title, type.
struct ResultColumn {
    QString expr, name, title, type;
};

QList<ResultColumn> resultColumns(const TQryCriteria &c)
{
    const bool places = QryYilPlacesMode(c);
    QList<ResultColumn> keys;
    const auto add = [&](const QString &expr, const QString &title, const QString &type) { keys.append({expr, title, title, type}); };
    if (ticked(c, QStringLiteral("QGstock")))
        add(QStringLiteral("stock"), boxCaption(c, QStringLiteral("QGstock")), kText);
    if (cargoTicked(c)) {
        add(QStringLiteral("cargo"), c.colNameCargo, kText);
        add(QStringLiteral("cgName"), c.colNameCgName, QStringLiteral("NVARCHAR(30)"));
        add(QStringLiteral("unit"), QStringLiteral("单位"), QStringLiteral("NVARCHAR(4)"));
        if (setPriceInfo(c))
            add(QStringLiteral("setPrice"), boxCaption(c, QStringLiteral("QGsetPrice")), kMoney);
    }
    if (sizesTicked(c))
        add(QStringLiteral("sizeName"), boxCaption(c, QStringLiteral("QGsizer")), QStringLiteral("NVARCHAR(6)"));
    for (const char *k : {"setPrice", "lotDate", "attr1", "attr2", "attr3", "attr4", "attr5", "attr6"}) {
        const QString col = QLatin1String(k);
        if (ticked(c, boxOf(col)))
            add(col, boxCaption(c, boxOf(col)), col == QLatin1String("setPrice") ? kMoney : col == QLatin1String("lotDate") ? kDate : kText);
    }
    const QString qty = garment(c) ? kInt : QStringLiteral("NUMERIC(19,4)");
    QList<ResultColumn> sums;
    static const char *const titles[] = {"期初", "进货", "调入", "调出", "销售"};
    for (const int i : qtyIndexes(places))
        sums.append({TQryYilCargoSeries::GetQtyColName(i), QString::fromUtf8(titles[i]), QString::fromUtf8(titles[i]), qty});
    sums.append({TQryYilCargoSeries::GetQtyColName(5), QStringLiteral("期末"), QStringLiteral("期末"), qty});
    sums.append({QStringLiteral("ondays"), QStringLiteral("库存可售天数"), QStringLiteral("库存可售天数"), kInt});
    // Captions are user text: an empty or repeated one is renamed after its column; the title stays.
    QSet<QString> used;
    for (const ResultColumn &s : sums)
        used.insert(s.name.toLower());
    for (ResultColumn &k : keys) {
        if (k.name.isEmpty() || used.contains(k.name.toLower())) {
            const QString base = k.name.isEmpty() ? k.expr : k.name + u'_' + k.expr;
            k.name = base;
            for (int n = 2; used.contains(k.name.toLower()); ++n)
                k.name = base + QString::number(n);
        }
        used.insert(k.name.toLower());
        if (k.title.isEmpty())
            k.title = k.name;
    }
    return keys + sums;
}

QString selectList(const QList<ResultColumn> &cols)
{
    QStringList parts;
    for (const ResultColumn &r : cols)
        parts << QStringLiteral("%1 AS %2").arg(r.expr, DbDdl::quoteName(r.name));
    return parts.join(QStringLiteral(", "));
}

// ORDER BY of the result: the grouping columns, the size number after the goods
// (or after the series when the goods are not a grouping).
QString resultOrder(const TQryCriteria &c, const QString &prefix = {})
{
    QStringList order;
    const bool sizes = sizesTicked(c), cargo = cargoTicked(c);
    for (const KeyColumn &k : keyOrder()) {
        const QString col = QLatin1String(k.column);
        if (!ticked(c, boxOf(col)) || (col == QLatin1String("sizeType") && !sizes))
            continue;
        order << prefix + col;
        if (sizes && (cargo ? col == QLatin1String("cargo") : col == QLatin1String("sizeType")))
            order << prefix + QStringLiteral("sizer");
    }
    return order.join(u',');
}

// The days of stock: real division, half to even, inside the INT range; none sold 99999.
QString ondaysExpr(int days, const QString &closing, const QString &sales)
{
    return QStringLiteral("IIF(%3>0,CLNG(max(-2147483648.0,min(2147483647.0,%1.0*%2/%3))),%4)")
        .arg(days)
        .arg(closing, sales)
        .arg(kNoSales);
}

QString sizeCol(int n) { return SizeColumnName(n); }

bool tempTableExists(DbConnection &conn, const QString &name)
{
    return conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_temp_schema WHERE type='table' AND name=:n COLLATE NOCASE"),
                       {{QStringLiteral(":n"), name}})
        .isValid();
}

}  // namespace

QList<TQryBox> QryYilCargoGroupBoxes(const TQryUnnBoxesInput &in)
{
    QList<TQryBox> out{{QStringLiteral("QGstock"), QStringLiteral("地点"), false, true, true},
                       {QStringLiteral("QGcargo"), in.colNameCargo, false, true, true},
                       {QStringLiteral("QGlotDate"), QStringLiteral("生产批次"), false, in.industry == TIndustry::Food, false},
                       {QStringLiteral("QGsetPrice"), QStringLiteral("标牌价"), false, in.useSetPrice, false},
                       {QStringLiteral("QGsizer"), QStringLiteral("尺码"), false, in.industry == TIndustry::Garment, false}};
    for (int i = 1; i <= 6; ++i)
        out.append({QStringLiteral("QGattr%1").arg(i), in.attrs[size_t(i - 1)], false, true, false});
    return out;
}

QString QryYilCargoSel(const TQryCriteria &c)
{
    QString sel;
    for (const KeyColumn &k : keyOrder())
        if (ticked(c, boxOf(QLatin1String(k.column))))
            sel += QLatin1String(k.column) + u',';
    return sel;
}

bool QryYilPlacesMode(const TQryCriteria &c)
{
    return ticked(c, QStringLiteral("QGstock")) || !c.stock.isEmpty();
}

QString TQryYilCargoSeries::GetQtyColName(int index)
{
    static const char *const names[] = {"QCqty", "JHqty", "DRqty", "DCqty", "XSqty", "QMqty"};
    return index >= 0 && index < 6 ? QLatin1String(names[index]) : QString();
}

int QryYilDays(const TQryCriteria &c)
{
    return int(c.dateB.daysTo(c.dateE));
}

QList<TQryYilSizeSeries> QryYilSizeSeriesOf(Dataset &tdSize, int sizes)
{
    QList<TQryYilSizeSeries> out;
    if (!tdSize.Active())
        return out;
    const DataField *key = tdSize.FindField(QStringLiteral("sizeType"));
    for (int pos = 0; key && pos < tdSize.RecordCount(); ++pos) {
        const int row = tdSize.rowIdAt(pos);
        TQryYilSizeSeries s;
        s.sizeType = tdSize.textAt(row, key->index());
        for (int n = 1; n <= sizes; ++n) {
            const DataField *f = tdSize.FindField(sizeCol(n));
            s.names << (f ? tdSize.textAt(row, f->index()) : QString());
        }
        out << s;
    }
    return out;
}

// ---------------------------------------------------------------- the series

TQryYilCargoSeries::TQryYilCargoSeries(const TQryCriteria &c, QList<TQryYilSizeSeries> series)
    : m_c(c), m_series(std::move(series))
{
    m_sel = QryYilCargoSel(c);
    m_places = QryYilPlacesMode(c);
    m_sizes = sizesTicked(c);
    m_cargo = cargoTicked(c);
    m_setPriceInfo = setPriceInfo(c);
}

QString TQryYilCargoSeries::selCols() const
{
    return m_sel.size() < 2 ? QString() : m_sel.left(m_sel.size() - 1);
}

QString TQryYilCargoSeries::qtyType() const
{
    return garment(m_c) ? kInt : QStringLiteral("NUMERIC(19,4)");
}

QString TQryYilCargoSeries::sum(const QString &expr) const
{
    return garment(m_c) ? QStringLiteral("CLNG(SUM(%1))").arg(expr) : QStringLiteral("SUM(%1)").arg(expr);
}

QStringList TQryYilCargoSeries::keyColumns() const
{
    QStringList defs;
    for (const KeyColumn &k : keyOrder())
        if (m_sel.contains(QLatin1String(k.column) + u','))
            defs << DbDdl::columnDef(QLatin1String(k.column), k.type);
    // "attr1," does not occur inside another name; "cargo," and "stock," neither.
    if (m_sizes)
        defs << DbDdl::columnDef(QStringLiteral("sizer"), kInt);
    return defs;
}

QString TQryYilCargoSeries::GetDateCon(int kind, DbParams &params) const
{
    QString w;
    if (kind == 0) {
        w = QStringLiteral("dateD < :b");
        params.append({QStringLiteral(":b"), m_c.dateB});
    } else {
        // Both days included: before the day after the end.
        w = QStringLiteral("dateD >= :b AND dateD < :e");
        params.append({QStringLiteral(":b"), m_c.dateB});
        params.append({QStringLiteral(":e"), m_c.dateE.addDays(1)});
    }
    if (!m_c.stock.isEmpty()) {
        w += QStringLiteral(" AND stock = :stock");
        params.append({QStringLiteral(":stock"), m_c.stock});
    }
    const QString cargo = DoAppendCargoCon(params);
    if (!cargo.isEmpty())
        w += QStringLiteral(" AND ") + cargo;
    return w;
}

QString TQryYilCargoSeries::DoAppendCargoCon(DbParams &params, const QString &column) const
{
    return AncQryCargoCondition(m_c.cargoRange, params, column);
}

TQryYilStatement TQryYilCargoSeries::DoBuildOpeningSQL(int size) const
{
    TQryYilStatement st;
    const QString source = m_places ? QStringLiteral("qUKCbyDB") : QStringLiteral("qUKCnoDB");
    const QString cols = selCols();
    const QString group = cols.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + cols;
    const QString order = cols.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + cols;
    const QString where = GetDateCon(0, st.params);
    const QString total = m_sizes ? QStringLiteral("CLNG(SUM(%1))").arg(sizeCol(size)) : sum(QStringLiteral("qty"));
    QStringList names{cols}, select{cols};
    if (m_sizes) {
        names << QStringLiteral("sizer");
        select << QString::number(size);
    }
    names << QStringLiteral("QCqty");
    select << total;
    names.removeAll(QString());
    select.removeAll(QString());
    st.sql = QStringLiteral("INSERT INTO temp.tmpQC (%1) SELECT %2 FROM %3 WHERE %4%5 HAVING %6<>0%7")
                 .arg(names.join(u','), select.join(u','), source, where, group, total, order);
    return st;
}

QStringList TQryYilCargoSeries::DoAddQtyColumns() const
{
    QStringList defs;
    for (const int i : qtyIndexes(m_places))
        if (i > 0)
            defs << DbDdl::columnDef(TQryYilCargoSeries::GetQtyColName(i), qtyType());
    defs << DbDdl::columnDef(TQryYilCargoSeries::GetQtyColName(5), qtyType());
    return defs;
}

TQryYilStatement TQryYilCargoSeries::DoBuildMoveSQL(int kind, int size) const
{
    TQryYilStatement st;
    const QString cols = selCols();
    const QString group = cols.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + cols;
    const QString order = cols.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + cols;
    const QString where = GetDateCon(kind, st.params);
    const QString total = m_sizes ? QStringLiteral("CLNG(SUM(%1))").arg(sizeCol(size)) : sum(QStringLiteral("qty"));
    QStringList names{cols}, select{cols};
    if (m_sizes) {
        names << QStringLiteral("sizer");
        select << QString::number(size);
    }
    for (const int i : qtyIndexes(m_places)) {
        names << TQryYilCargoSeries::GetQtyColName(i);
        select << (i == kKinds[kind].col ? total : QStringLiteral("0"));
    }
    names.removeAll(QString());
    select.removeAll(QString());
    st.sql = QStringLiteral("INSERT INTO temp.tmpQC (%1) SELECT %2 FROM %3 WHERE %4%5 HAVING %6<>0%7")
                 .arg(names.join(u','), select.join(u','), QLatin1String(kKinds[kind].view), where, group, total, order);
    return st;
}

QString TQryYilCargoSeries::DoBuildSumSQL() const
{
    QStringList keys{selCols()};
    if (m_sizes)
        keys << QStringLiteral("sizer");
    keys.removeAll(QString());
    QStringList names = keys, select = keys;
    for (const int i : qtyIndexes(m_places)) {
        names << TQryYilCargoSeries::GetQtyColName(i);
        select << QStringLiteral("SUM(tmpQC.%1)").arg(TQryYilCargoSeries::GetQtyColName(i));
    }
    names << TQryYilCargoSeries::GetQtyColName(5);
    select << QStringLiteral("0");
    const QString k = keys.join(u',');
    return QStringLiteral("INSERT INTO temp.tmpJXC (%1) SELECT %2 FROM temp.tmpQC%3")
        .arg(names.join(u','), select.join(u','), k.isEmpty() ? QString() : QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(k));
}

QString TQryYilCargoSeries::DoBuildClosingSQL() const
{
    QString e = m_places ? QStringLiteral("QCqty+JHqty+DRqty-DCqty-XSqty") : QStringLiteral("QCqty+JHqty-XSqty");
    // Decimal columns in the book's format: SQLite's floats back on the four decimals.
    if (!garment(m_c))
        e = QStringLiteral("round(%1,4)").arg(e);
    return QStringLiteral("UPDATE temp.tmpJXC SET QMqty=%1").arg(e);
}

QStringList TQryYilCargoSeries::DoBuildAddInfoSQL() const
{
    QStringList defs{DbDdl::columnDef(QStringLiteral("ondays"), kInt)};
    if (m_cargo) {
        defs << DbDdl::columnDef(QStringLiteral("cgName"), QStringLiteral("NVARCHAR(30)"))
             << DbDdl::columnDef(QStringLiteral("unit"), QStringLiteral("NVARCHAR(4)"));
        if (m_setPriceInfo)
            defs << DbDdl::columnDef(QStringLiteral("setPrice"), kMoney);
    }
    if (m_sizes)
        defs << DbDdl::columnDef(QStringLiteral("sizeName"), QStringLiteral("NVARCHAR(6)"));
    return defs;
}

QString TQryYilCargoSeries::DoBuildOndaysSQL() const
{
    return QStringLiteral("UPDATE temp.tmpJXC SET ondays=%1").arg(ondaysExpr(QryYilDays(m_c), QStringLiteral("QMqty"), QStringLiteral("XSqty")));
}

QString TQryYilCargoSeries::DoBuildCargoInfoSQL() const
{
    if (!m_cargo)
        return {};
    return QStringLiteral("UPDATE temp.tmpJXC AS a SET cgName=b.cgName, unit=b.unit%1 FROM tCargo AS b WHERE a.cargo=b.cargo")
        .arg(m_setPriceInfo ? QStringLiteral(", setPrice=b.setPrice") : QString());
}

QList<TQryYilStatement> TQryYilCargoSeries::DoFillSizerTable() const
{
    QList<TQryYilStatement> out;
    if (!m_sizes)
        return out;
    for (const TQryYilSizeSeries &s : m_series) {
        out.append({QStringLiteral("DELETE FROM temp.tmpSizer"), {}});
        TQryYilStatement ins;
        QStringList rows;
        for (int n = 1; n <= m_c.sizes; ++n) {
            rows << QStringLiteral("(%1,:n%1)").arg(n);
            ins.params.append({QStringLiteral(":n%1").arg(n), s.names.value(n - 1)});
        }
        ins.sql = QStringLiteral("INSERT INTO temp.tmpSizer (sizer,sizeName) VALUES ") + rows.join(u',');
        out << ins;
        out.append({QStringLiteral("UPDATE temp.tmpJXC AS a SET sizeName=b.sizeName FROM temp.tmpSizer AS b "
                                   "WHERE a.sizeType=:st AND a.sizer=b.sizer"),
                    {{QStringLiteral(":st"), s.sizeType}}});
    }
    return out;
}

QString TQryYilCargoSeries::DoBuildResultSQL() const
{
    const QString order = resultOrder(m_c);
    return QStringLiteral("SELECT %1 FROM temp.tmpJXC%2")
        .arg(selectList(resultColumns(m_c)), order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order);
}

void TQryYilCargoSeries::run(DbConnection &conn, Dataset &result) const
{
    for (const char *t : {"tmpQC", "tmpJXC"})
        if (tempTableExists(conn, QLatin1String(t)))
            conn.execute(QStringLiteral("DROP TABLE temp.%1").arg(QLatin1String(t)));
    // The columns the series adds later are declared with the table.
    QStringList qc = keyColumns();
    qc << DbDdl::columnDef(QStringLiteral("QCqty"), qtyType()) << DoAddQtyColumns();
    conn.execute(QStringLiteral("CREATE TEMP TABLE tmpQC (%1)").arg(qc.join(QStringLiteral(", "))));
    const int sizeRuns = m_sizes ? m_c.sizes : 1;
    for (int n = 1; n <= sizeRuns; ++n) {
        const TQryYilStatement s = DoBuildOpeningSQL(n);
        conn.execute(s.sql, s.params);
    }
    QStringList zero;
    for (const int i : qtyIndexes(m_places))
        if (i > 0)
            zero << TQryYilCargoSeries::GetQtyColName(i) + QStringLiteral("=0");
    conn.execute(QStringLiteral("UPDATE temp.tmpQC SET ") + zero.join(QStringLiteral(", ")));
    for (int n = 1; n <= sizeRuns; ++n)
        for (const int kind : {1, 2, 3, 4}) {
            if (!m_places && (kind == 2 || kind == 3))
                continue;
            const TQryYilStatement s = DoBuildMoveSQL(kind, n);
            conn.execute(s.sql, s.params);
        }
    QStringList jxc = keyColumns();
    jxc << DbDdl::columnDef(QStringLiteral("QCqty"), qtyType()) << DoAddQtyColumns() << DoBuildAddInfoSQL();
    conn.execute(QStringLiteral("CREATE TEMP TABLE tmpJXC (%1)").arg(jxc.join(QStringLiteral(", "))));
    conn.execute(DoBuildSumSQL());
    conn.execute(DoBuildClosingSQL());
    conn.execute(DoBuildOndaysSQL());
    if (m_cargo)
        conn.execute(DoBuildCargoInfoSQL());
    if (m_sizes) {
        if (tempTableExists(conn, QStringLiteral("tmpSizer")))
            conn.execute(QStringLiteral("DROP TABLE temp.tmpSizer"));
        conn.execute(QStringLiteral("CREATE TEMP TABLE tmpSizer (%1, %2)")
                         .arg(DbDdl::columnDef(QStringLiteral("sizer"), kInt, QStringLiteral("NOT NULL CONSTRAINT PK_Sidx PRIMARY KEY")),
                              DbDdl::columnDef(QStringLiteral("sizeName"), QStringLiteral("NVARCHAR(6)"))));
        for (const TQryYilStatement &s : DoFillSizerTable())
            conn.execute(s.sql, s.params);
    }
    result.Close();
    for (const auto &[column, type] : QryYilCargoColumnTypes(m_c))
        result.declareColumnType(column, type);
    result.Open(DoBuildResultSQL());
}

QList<std::pair<QString, QString>> QryYilCargoColumnTypes(const TQryCriteria &c)
{
    QList<std::pair<QString, QString>> out;
    for (const ResultColumn &r : resultColumns(c))
        out.append({r.name, r.type});
    return out;
}

// ---------------------------------------------------------------- the run form

namespace {

// Quantities in whole ten-thousandths: sums and differences stay exact.
QString units(const QString &qty)
{
    return QStringLiteral("CAST(round(coalesce(%1,0)*10000) AS INTEGER)").arg(qty);
}

// The TEMP columns of one key's sums: q<kind> without sizes, q<kind>_<size> with them.
QString slot(int kind, int size) { return size > 0 ? QStringLiteral("q%1_%2").arg(kind).arg(size) : QStringLiteral("q%1").arg(kind); }

// A goods bill's rows as they move stock at a place: bill, place column, the
// kind they count as inside the range, whether they add to the place.
struct BillPart {
    const char *bill, *place;
    int kind;
    bool adds;
};
constexpr BillPart kParts[] = {{"JHD", "stock", 1, true}, {"DBD", "trader", 2, true}, {"DBD", "stock", 3, false}, {"XSD", "stock", 4, false}};

struct RunShape {
    const TQryCriteria &c;
    bool places, sizes, lots;
    QList<int> kinds;   // the quantity indexes read (0 opening)
    bool placeKey = true;   // the rows keep their place (else NULL: not a grouping)
    QList<int> sizeNos() const
    {
        QList<int> out;
        if (!sizes)
            out << 0;
        for (int n = 1; sizes && n <= c.sizes; ++n)
            out << n;
        return out;
    }
    QList<TQryRunColumn> columns() const
    {
        QList<TQryRunColumn> cols{{QStringLiteral("cargo"), kScratchText}, {QStringLiteral("stock"), kScratchText}, {QStringLiteral("lotDate"), kDate}};
        for (const int n : sizeNos())
            for (const int k : kinds)
                cols.append({slot(k, n), kInt});
        return cols;
    }
    // One source row's quantity of size n (0: the quantity in units).
    QString amount(const QString &t, int n) const
    {
        return n > 0 ? QStringLiteral("coalesce(%1.%2,0)").arg(t, sizeCol(n)) : units(t + QStringLiteral(".qty"));
    }
};

// Select items under the names of the key table's columns.
QString named(const QStringList &exprs, const QList<TQryRunColumn> &cols)
{
    QStringList out;
    for (qsizetype i = 0; i < exprs.size(); ++i)
        out << QStringLiteral("%1 AS %2").arg(exprs[i], DbDdl::quoteName(cols[i].name));
    return out.join(QStringLiteral(", "));
}

// The rows of one bill part as the key's columns: each row takes part in the
// opening when `opening` holds ("" always), with the sign that undoes its move
// (kept stock less the row) or that makes it (rows summed up), and in its kind
// when `inRange` holds. `summed`: per key, for a grouped read.
QString partSelect(const RunShape &s, const BillPart &p, const QString &where, const QString &inRange, const QString &opening,
                   bool undo, bool summed)
{
    QStringList cols{QStringLiteral("d.cargo"), s.placeKey ? QStringLiteral("h.") + QLatin1String(p.place) : QStringLiteral("NULL"),
                     s.lots ? QStringLiteral("d.lotDate") : QStringLiteral("NULL")};
    const auto total = [summed](const QString &e) { return summed ? QStringLiteral("SUM(%1)").arg(e) : e; };
    const bool negative = undo ? p.adds : !p.adds;
    for (const int n : s.sizeNos()) {
        const QString a = s.amount(QStringLiteral("d"), n);
        for (const int k : s.kinds) {
            if (k == 0) {
                const QString signedA = negative ? QStringLiteral("0-") + a : a;
                cols << total(opening.isEmpty() ? signedA : QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(opening, signedA));
            } else {
                cols << (k == p.kind ? total(QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(inRange, a)) : QStringLiteral("0"));
            }
        }
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2 h INNER JOIN %2dtl d ON d.billID = h.billID WHERE %3")
                      .arg(named(cols, s.columns()), QLatin1String(p.bill), where);
    if (summed)
        sql += QStringLiteral(" GROUP BY d.cargo, h.%1%2").arg(QLatin1String(p.place), s.lots ? QStringLiteral(", d.lotDate") : QString());
    return sql;
}

QString partWhere(const RunShape &s, const BillPart &p, const QString &dates, const QString &cargoCond)
{
    QString w = dates;
    if (!s.c.stock.isEmpty())
        w += QStringLiteral(" AND h.%1 = :stock").arg(QLatin1String(p.place));
    if (!cargoCond.isEmpty())
        w += QStringLiteral(" AND ") + cargoCond;
    return w;
}

QList<BillPart> partsOf(bool places)
{
    QList<BillPart> out;
    for (const BillPart &p : kParts)
        if (places || qstrcmp(p.bill, "DBD") != 0)
            out << p;
    return out;
}

void addRangeParams(const RunShape &s, DbParams &params)
{
    params.append({QStringLiteral(":b"), s.c.dateB});
    params.append({QStringLiteral(":e"), s.c.dateE.addDays(1)});
    if (!s.c.stock.isEmpty())
        params.append({QStringLiteral(":stock"), s.c.stock});
}

// Rows of a page of the kept stock's codes (SqlStockListPage), their goods
// code being `code`: after :from, up to and including :to, as the pages compare.
QString pageCodeTest(const QString &code)
{
    const QString key = QStringLiteral("ifnull(%1,x'')").arg(code);
    return QStringLiteral("%1 > :from COLLATE NOCASE AND %1 <= :to COLLATE NOCASE").arg(key);
}

// The kept stock and, undoing it, every row from the begin date on (and the
// rows without a date), in pages of codes: each page reads a code's stock and
// its rows in one statement, one state, and sums them per code, place (when
// a grouping) and batch: one row per group, as a page holds a code whole,
// in the order of code, place and batch (a NULL code's page comes last).
TQryRunStep keptStep(const RunShape &shape, const DbParams &cargoParams, const QString &keptCargo, const QString &rowCargo)
{
    RunShape s = shape;
    s.placeKey = ticked(s.c, QStringLiteral("QGstock"));
    TQryRunStep st;
    st.kind = TQryRunStep::Kind::Paged;
    st.table = QStringLiteral("yilKey");
    st.columns = s.columns();
    st.summedKeys = 3;   // cargo, stock, lotDate lead the columns
    st.summedOrder = TQryRunStep::SumOrder::Keys;
    const StockScope scope = s.c.stock.isEmpty() ? StockScope::All : StockScope::Place;
    const QString kept = SqlStockUnitsPage(s.c.industry, s.c.sizes, scope, !s.lots, s.placeKey);
    st.pageEndSql = SqlStockPageEnd(s.c.industry, scope, !s.lots, true);
    if (scope == StockScope::Place)
        st.pageEndParams.append({QStringLiteral(":stock"), s.c.stock});
    const QString pageRows = pageCodeTest(QStringLiteral("d.cargo"));
    QStringList cur{QStringLiteral("k.cargo"), s.placeKey ? QStringLiteral("k.stock") : QStringLiteral("NULL"),
                    s.lots ? QStringLiteral("k.lotDate") : QStringLiteral("NULL")};
    for (const int n : s.sizeNos())
        for (const int k : s.kinds)
            cur << (k == 0 ? (n > 0 ? QStringLiteral("k.") + sizeCol(n) : QStringLiteral("k.qty")) : QStringLiteral("0"));
    QStringList parts{QStringLiteral("SELECT %1 FROM (%2) k%3")
                          .arg(named(cur, st.columns), kept, keptCargo.isEmpty() ? QString() : QStringLiteral(" WHERE ") + keptCargo)};
    for (const BillPart &p : partsOf(s.places))
        parts << partSelect(s, p,
                            partWhere(s, p, QStringLiteral("(h.dateD >= :b OR h.dateD IS NULL) AND ") + pageRows, rowCargo),
                            QStringLiteral("h.dateD < :e"), {}, true, false);
    st.sql = parts.join(QStringLiteral(" UNION ALL "));
    st.params = cargoParams;
    addRangeParams(s, st.params);
    return st;
}

// The rows up to the end date in date slices, per bill part and key: the
// opening from those before the begin date, the kinds from the range.
QList<TQryRunStep> slicedSteps(const RunShape &s, const DbParams &cargoParams, const QString &rowCargo)
{
    QList<TQryRunStep> out;
    for (const BillPart &p : partsOf(s.places)) {
        TQryRunStep st;
        st.kind = TQryRunStep::Kind::Sliced;
        st.table = QStringLiteral("yilPart%1").arg(out.size());
        st.columns = s.columns();
        // A NULL key never meets its like: the batch is a key only where it is read.
        st.keys = {QStringLiteral("cargo"), QStringLiteral("stock")};
        if (s.lots)
            st.keys << QStringLiteral("lotDate");
        st.rangeTable = QLatin1String(p.bill);
        st.to = std::max(s.c.dateE.addDays(1), s.c.dateB);
        st.sql = partSelect(s, p, partWhere(s, p, QStringLiteral("h.dateD >= :s AND h.dateD < :t"), rowCargo),
                            QStringLiteral("h.dateD >= :b AND h.dateD < :e"), QStringLiteral("h.dateD < :b"), false, true);
        st.params = cargoParams;
        addRangeParams(s, st.params);
        out << st;
    }
    return out;
}

// A yilSum column of a quantity (0-4 by kind, 5 closing, 6 days) of size n (0: no sizes).
QString sumValue(int index, int size)
{
    const QString name = index == 6 ? QStringLiteral("ondays") : TQryYilCargoSeries::GetQtyColName(index);
    return size > 0 ? QStringLiteral("%1_%2").arg(name).arg(size) : name;
}

// The sums per grouping as an Exec step on the TEMP tables, and the ORDER BY
// of the final statement over them.
struct SumTable {
    TQryRunStep step;
    QString order;
};

// The rows of `temps` summed per grouping into yilSum: with the goods code a
// key, by the rows' own keys only (code, place, batch), the register's columns
// looked up once per group after (they follow from the code); without it, by
// the register's columns looked up per row. A group is kept when any of its
// sums is not zero; `sizeMask` has a '1' at each size that has one (a text:
// a book may have more size columns than a number has bits). `grouped`: the
// rows are one per code, place and batch already.
SumTable sumTable(const RunShape &s, const QString &temps, bool grouped)
{
    const TQryCriteria &c = s.c;
    const bool g = garment(c), cargoKey = cargoTicked(c);
    const QString sel = QryYilCargoSel(c);
    QList<TQryRunColumn> cols;
    QStringList items, jItems, jGroup;
    bool goodsInRows = false, goodsAfter = cargoKey;
    for (const KeyColumn &k : keyOrder()) {
        const QString col = QLatin1String(k.column);
        if (!sel.contains(col + u','))
            continue;
        cols.append({col, k.type == kText ? kScratchText : k.type});
        const bool fromRows = col == QLatin1String("stock") || col == QLatin1String("cargo") || col == QLatin1String("lotDate");
        if (fromRows || !cargoKey) {
            const QString e = (fromRows ? QStringLiteral("u.") : QStringLiteral("g.")) + col;
            jItems << QStringLiteral("%1 AS %2").arg(e, col);
            jGroup << e;
            items << QStringLiteral("j.") + col;
            goodsInRows = goodsInRows || !fromRows;
        } else {
            items << QStringLiteral("g.") + col;
        }
    }
    if (cargoKey) {
        QStringList info{QStringLiteral("cgName"), QStringLiteral("unit")};
        if (setPriceInfo(c))
            info << QStringLiteral("setPrice");
        for (const QString &col : info) {
            cols.append({col, col == QLatin1String("setPrice") ? kMoney : kScratchText});
            items << QStringLiteral("g.") + col;
        }
    }
    // With the goods code a key, rows one per group need no grouping again;
    // without the place a key they lie in the result's order already, but for
    // the NULL code's, which the pages read last (see keptStep).
    const bool once = grouped && cargoKey;
    const bool inOrder = once && !s.sizes && !ticked(c, QStringLiteral("QGstock"));
    for (const int n : s.sizeNos())
        for (const int k : s.kinds)
            jItems << (once ? QStringLiteral("u.%1 AS %1") : QStringLiteral("SUM(u.%1) AS %1")).arg(slot(k, n));
    // Sizes are whole numbers; quantities come in ten-thousandths.
    const auto qtyOf = [&](const QString &v) {
        if (s.sizes)
            return v;
        return g ? QStringLiteral("CLNG(%1/10000.0)").arg(v) : QStringLiteral("(%1/10000.0)").arg(v);
    };
    const QString qtyType = g ? kInt : QStringLiteral("FLOAT");
    QStringList anyNonZero, mask;
    for (const int n : s.sizeNos()) {
        QStringList nonZero, closing;
        for (const int k : s.kinds) {
            const QString v = QStringLiteral("j.") + slot(k, n);
            cols.append({sumValue(k, n), qtyType});
            items << qtyOf(v);
            nonZero << v + QStringLiteral("<>0");
            closing << (k == 0 || k == 1 || k == 2 ? QStringLiteral("+") : QStringLiteral("-")) + v;
        }
        const QString qm = qtyOf(QStringLiteral("(%1)").arg(closing.join(QString()).mid(1)));
        cols.append({sumValue(5, n), qtyType});
        items << qm;
        cols.append({sumValue(6, n), kInt});
        items << ondaysExpr(QryYilDays(c), qm, qtyOf(QStringLiteral("j.") + slot(4, n)));
        const QString any = QStringLiteral("(%1)").arg(nonZero.join(QStringLiteral(" OR ")));
        anyNonZero << any;
        mask << QStringLiteral("IIF(%1,'1','0')").arg(any);
    }
    if (s.sizes) {
        cols.append({QStringLiteral("sizeMask"), kScratchText});
        items << mask.join(QStringLiteral("||"));
    }
    if (inOrder)
        jItems.prepend(QStringLiteral("u.rowid AS rid"));
    const QString j = QStringLiteral("SELECT %1 FROM %2 u%3%4")
                    .arg(jItems.join(QStringLiteral(", ")), inOrder ? QStringLiteral("temp.yilKey") : u'(' + temps + u')',
                         goodsInRows ? QStringLiteral(" LEFT JOIN temp.yilGoods g ON g.cargo = u.cargo") : QString(),
                         once ? QString() : QStringLiteral(" GROUP BY ") + jGroup.join(u','));
    QStringList names, defs;
    for (const TQryRunColumn &col : cols) {
        names << DbDdl::quoteName(col.name);
        defs << DbDdl::columnDef(col.name, col.jetType);
    }
    QStringList sql{QStringLiteral("CREATE TEMP TABLE yilSum (%1)").arg(defs.join(QStringLiteral(", "))),
                    QStringLiteral("INSERT INTO temp.yilSum (%1) SELECT %2 FROM (%3) j%4 WHERE %5")
                        .arg(names.join(u','), items.join(QStringLiteral(", ")), j,
                             goodsAfter ? QStringLiteral(" LEFT JOIN temp.yilGoods g ON g.cargo = j.cargo") : QString(),
                             anyNonZero.join(QStringLiteral(" OR ")))};
    SumTable out;
    if (inOrder) {
        const QString ins = sql[1];
        sql[1] = ins + QStringLiteral(" AND j.cargo IS NULL ORDER BY j.rid");
        sql.insert(2, ins + QStringLiteral(" AND j.cargo IS NOT NULL ORDER BY j.rid"));
        out.order = QStringLiteral("s.rowid");
    } else if (!s.sizes) {
        // A group is a result row: yilSum takes them in the result's order,
        // and the final statement reads it so, by rowid.
        QStringList by;
        for (const QString &term : resultOrder(c).split(u',', Qt::SkipEmptyParts)) {
            const auto at = std::find_if(cols.cbegin(), cols.cend(), [&](const TQryRunColumn &col) { return col.name == term; });
            const qsizetype i = at - cols.cbegin();
            by << items[i] + (at->jetType == kScratchText ? QStringLiteral(" COLLATE NOCASE") : QString());
        }
        if (!by.isEmpty()) {
            sql[1] += QStringLiteral(" ORDER BY ") + by.join(u',');
            out.order = QStringLiteral("s.rowid");
        }
    }
    if (!s.sizes) {
        out.step.kind = TQryRunStep::Kind::Exec;
        out.step.sql = sql.join(QStringLiteral(";\n"));
        return out;
    }
    // The index gives the order up to the size; with the goods a key, a group
    // is one row of it there, and its sizes follow in their numbers' order.
    QStringList indexed, order;
    bool afterSizer = false;
    for (const QString &term : resultOrder(c).split(u',', Qt::SkipEmptyParts)) {
        if (term == QLatin1String("sizer")) {
            order << (cargoKey ? QStringLiteral("s.rowid,z.sizer") : QStringLiteral("z.sizer"));
            afterSizer = true;
            continue;
        }
        order << QStringLiteral("s.") + term;
        if (!afterSizer)
            indexed << DbDdl::quoteName(term);
    }
    if (!indexed.isEmpty())
        sql << QStringLiteral("CREATE INDEX temp.yilSum_order ON yilSum(%1)").arg(indexed.join(u','));
    if (s.sizes) {
        QStringList nos;
        for (int n = 1; n <= c.sizes; ++n)
            nos << QStringLiteral("(%1)").arg(n);
        sql << QStringLiteral("CREATE TEMP TABLE yilSizer (sizer INTEGER PRIMARY KEY)")
            << QStringLiteral("INSERT INTO temp.yilSizer VALUES %1").arg(nos.join(u','));
    }
    out.step.kind = TQryRunStep::Kind::Exec;
    out.step.sql = sql.join(QStringLiteral(";\n"));
    out.order = order.join(u',');
    return out;
}

// A result column's value in the final statement over yilSum s, size z, size name n.
QString finalValue(const RunShape &s, const QString &expr)
{
    if (expr == QLatin1String("sizeName"))
        return QStringLiteral("n.sizeName");
    int index = -1;
    for (int i = 0; i <= 5; ++i)
        if (expr == TQryYilCargoSeries::GetQtyColName(i))
            index = i;
    if (expr == QLatin1String("ondays"))
        index = 6;
    if (index < 0 || !s.sizes)
        return QStringLiteral("s.") + expr;
    QStringList cases;
    for (int n = 1; n <= s.c.sizes; ++n)
        cases << QStringLiteral("WHEN %1 THEN s.%2").arg(n).arg(sumValue(index, n));
    return QStringLiteral("CASE z.sizer %1 END").arg(cases.join(u' '));
}

// The run's copy of the size series' names by series and size number.
TQryRunStep sizeNamesStep(const TQryCriteria &c, const QList<TQryYilSizeSeries> &series)
{
    TQryRunStep names;
    names.kind = TQryRunStep::Kind::Read;
    names.table = QStringLiteral("yilSizeName");
    names.columns = {{QStringLiteral("sizeType"), kScratchText}, {QStringLiteral("sizer"), kInt}, {QStringLiteral("sizeName"), kScratchText}};
    QStringList values;
    int p = 0;
    for (const TQryYilSizeSeries &ser : series)
        for (int n = 1; n <= c.sizes; ++n) {
            values << QStringLiteral("SELECT :t%1, %2, :n%1").arg(p).arg(n);
            names.params.append({QStringLiteral(":t%1").arg(p), ser.sizeType});
            names.params.append({QStringLiteral(":n%1").arg(p), ser.names.value(n - 1)});
            ++p;
        }
    names.sql = values.isEmpty() ? QStringLiteral("SELECT NULL, NULL, NULL WHERE 0") : values.join(QStringLiteral(" UNION ALL "));
    return names;
}

}  // namespace

TQryAssembly QryYilCargoAssemble(const TQryCriteria &c, DbConnection &conn, const QList<TQryYilSizeSeries> &series,
                                 TQryYilWay way)
{
    TQryAssembly a;
    if (QryYilCargoSel(c).isEmpty()) {
        a.refusal = QryYilCargoNoGroup;
        return a;
    }
    const QList<ResultColumn> cols = resultColumns(c);
    for (const ResultColumn &r : cols)
        a.titles << r.title;
    for (int i = 0; i < cols.size(); ++i) {
        const QString &e = cols[i].expr;
        if (e == QLatin1String("cargo"))
            a.colCargo = i;
        else if (e == QLatin1String("stock"))
            a.colStock = i;
        else if (e == QLatin1String("lotDate"))
            a.colLotDate = i;
        else if (e == QLatin1String("QCqty"))
            a.QGrpCols = i;
    }
    a.QChkCargo = a.colCargo >= 0;
    a.QChkLotDate = a.colLotDate >= 0;
    a.QChkSizer = sizesTicked(c);

    RunShape s{c, QryYilPlacesMode(c), sizesTicked(c), c.industry == TIndustry::Food && ticked(c, QStringLiteral("QGlotDate")),
               qtyIndexes(QryYilPlacesMode(c))};
    DbParams cargoParams;
    const QString rowCargo = AncQryCargoCondition(c.cargoRange, cargoParams, QStringLiteral("d.cargo"));
    DbParams same;
    const QString keptCargo = AncQryCargoCondition(c.cargoRange, same, QStringLiteral("k.cargo"));

    bool sliced = way == TQryYilWay::Sliced;
    if (way == TQryYilWay::Auto)
        sliced = c.dateB.isValid() && CheaperStockAtDateWay(conn, c.dateB.addDays(-1)) == StockAtDateWay::SumUpTo;

    TQryRunPlan plan;
    plan.bookPath = c.bookPath;
    QStringList temps;
    if (sliced) {
        plan.steps = slicedSteps(s, cargoParams, rowCargo);
    } else {
        plan.steps << keptStep(s, cargoParams, keptCargo, rowCargo);
    }
    for (const TQryRunStep &st : plan.steps)
        temps << QStringLiteral("SELECT * FROM temp.%1").arg(st.table);
    // The goods' columns in a short read of their own: the final statement then
    // reads TEMP tables only and holds no lock of the book while the result is made.
    const bool g = garment(c);
    TQryRunStep goods;
    goods.kind = TQryRunStep::Kind::Read;
    goods.table = QStringLiteral("yilGoods");
    goods.keys = {QStringLiteral("cargo")};
    QStringList goodsCols;
    // Only the columns the sums look up: each is read once per group.
    const QString sel = QryYilCargoSel(c);
    const bool info = cargoTicked(c);
    for (const char *col : {"cargo", "cgName", "unit", "sizeType", "setPrice", "attr1", "attr2", "attr3", "attr4", "attr5", "attr6"}) {
        const QString name = QLatin1String(col);
        const bool asInfo = info && (name == QLatin1String("cgName") || name == QLatin1String("unit")
                                     || (name == QLatin1String("setPrice") && setPriceInfo(c)));
        if (name != QLatin1String("cargo") && !asInfo && !sel.contains(name + u','))
            continue;
        goods.columns.append({name, name == QLatin1String("setPrice") ? kMoney : kScratchText});
        // Only garment books register a size series.
        goodsCols << (name == QLatin1String("sizeType") && !g ? QStringLiteral("NULL") : name);
    }
    // "WHERE" keeps the upsert's ON from reading as a join.
    goods.sql = QStringLiteral("SELECT %1 FROM tCargo WHERE 1").arg(goodsCols.join(QStringLiteral(", ")));
    plan.steps << goods;

    // Per grouping: its sums, every size's quantities and days side by side in
    // one row of TEMP yilSum, in the result's order (with sizes, an index in
    // it); the final statement reads it so, the sizes laid out as rows, with
    // no sort.
    const SumTable sum = sumTable(s, temps.join(QStringLiteral(" UNION ALL ")), !sliced);
    plan.steps << sum.step;
    QString from = QStringLiteral("temp.yilSum s");
    if (s.sizes) {
        plan.steps << sizeNamesStep(c, series);
        from += QStringLiteral(" CROSS JOIN temp.yilSizer z LEFT JOIN temp.yilSizeName n ON n.sizeType = s.sizeType AND n.sizer = z.sizer");
    }
    QStringList items;
    for (const ResultColumn &r : cols)
        items << QStringLiteral("%1 AS %2").arg(finalValue(s, r.expr), DbDdl::quoteName(r.name));
    plan.finalSql = QStringLiteral("SELECT %1 FROM %2%3%4")
                        .arg(items.join(QStringLiteral(", ")), from,
                             s.sizes ? QStringLiteral(" WHERE substr(s.sizeMask, z.sizer, 1) = '1'") : QString(),
                             sum.order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + sum.order);
    plan.columnTypes = QryYilCargoColumnTypes(c);
    for (const ResultColumn &r : cols)
        if (r.type == kMoney && !c.moneyFormat.isEmpty())
            plan.displayFormats.append({r.name, c.moneyFormat});
    a.plan = plan;
    a.sql = TQryYilCargoSeries(c, series).DoBuildResultSQL();
    return a;
}
