/*
 * Builds the money overview in two ways that give the same rows. YilMoneyStatements makes one
 * grouped SQL statement per field, and YilMoneyRunStatements runs them one by one and merges each
 * into the result through YilMoneyMergeColumn. YilMoneyAssemble makes a run plan whose final query
 * tags each row with q, the index of its field, so that its finish callback can merge runs of
 * equal q in the same way. Both paths share the field list of YilMoneyFields, the case folding of
 * keyOf and the closing removal of all-zero rows.
 */
#include "QryYilMoneyRules.h"

#include "AncQryUnnRules.h"
#include "Dataset.h"
#include "DbConnection.h"

#include <QHash>

#include <optional>

namespace {

// Any value other than 1 or 2, for example 0 or -1, is treated as deposits.
bool deposits(int moneyType) { return moneyType != 1 && moneyType != 2; }

// Maps the money type onto 0..2 for kSources and the title arrays; for example, 5 gives 0.
int typeIndex(int moneyType) { return deposits(moneyType) ? 0 : moneyType; }

// The statements' sources per money type: opening and closing, increases, decreases.
struct Sources {
    const char *balance, *increase, *decrease;
};
constexpr Sources kSources[] = {{"qUYK", "SKD", "FKD"}, {"qUYF", "qJHD", "FKD"}, {"qUYS", "qXSD", "SKD"}};

// The select, group and order parts of a statement over `source`.
struct GroupParts {
    QString select, group, order;
};
GroupParts groupParts(int moneyType, const QString &source)
{
    const QString sum = QStringLiteral("SUM(%1.actMoney) AS actMoney").arg(source);
    if (deposits(moneyType))
        return {QStringLiteral("stock,") + sum, QStringLiteral("GROUP BY stock"), QStringLiteral("ORDER BY stock")};
    // Partners are renamed stock, so every statement yields the same stock column that rowsOf and
    // the merge read.
    return {QStringLiteral("trader AS stock,") + sum, QStringLiteral("GROUP BY trader"), QStringLiteral("ORDER BY trader")};
}

// The pick's condition: the account for deposits, else the partner.
void appendPickCon(int moneyType, const QString &pick, QString &where, DbParams &params)
{
    // An empty pick adds no condition, so all accounts or partners come back.
    if (pick.isEmpty())
        return;
    where += deposits(moneyType) ? QStringLiteral(" AND stock = :pick") : QStringLiteral(" AND trader = :pick");
    params.append({QStringLiteral(":pick"), pick});
}

TYilMoneyStatement statement(int moneyType, const QString &field, const QString &source, const QString &dates, const QDate &dateB,
                             const QDate &dateE, const QString &pick)
{
    TYilMoneyStatement s;
    s.field = field;
    QString where = dates;
    // A parameter is bound only when the date text uses its placeholder: the opening uses only :b,
    // the closing only :e, and the range uses both.
    if (dates.contains(QLatin1String(":b")))
        s.params.append({QStringLiteral(":b"), dateB});
    if (dates.contains(QLatin1String(":e")))
        s.params.append({QStringLiteral(":e"), dateE.addDays(1)});
    appendPickCon(moneyType, pick, where, s.params);
    const GroupParts g = groupParts(moneyType, source);
    // The WHERE clause always starts with the date condition, which is why the pick can be
    // appended with a leading AND.
    s.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 %5").arg(g.select, source, where, g.group, g.order);
    return s;
}

// Keys as the book's text columns compare them (COLLATE NOCASE folds ASCII only).
QString keyOf(const QString &text)
{
    QString out = text;
    for (QChar &ch : out)
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
            ch = QChar(ch.unicode() + ('a' - 'A'));
    return out;
}

const QString kMoney = QStringLiteral("MONEY");
const QString kRunMoney = QStringLiteral("actMoney");

Currency currencyOf(const QVariant &v)
{
    // A null sum, as from a group with no amounts, becomes a zero Currency, which the merge and
    // the drop treat as empty.
    if (v.isNull())
        return Currency();
    // A value already typed Currency passes through unchanged; any other type is converted through
    // double.
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
}

QList<TYilMoneyRow> rowsOf(const Dataset &ds, int first, int last)
{
    QList<TYilMoneyRow> out;
    const DataField &stock = ds.FieldByName(QStringLiteral("stock")), &money = ds.FieldByName(kRunMoney);
    // Covers positions first to last-1; last is exclusive, so first equal to last gives an empty
    // list.
    for (int pos = first; pos < last; ++pos) {
        // Positions go through rowIdAt, so the dataset's current order, not its storage order,
        // decides the sequence.
        const int row = ds.rowIdAt(pos);
        const QVariant m = ds.valueAt(row, money.index());
        out.append({ds.valueAt(row, stock.index()), currencyOf(m)});
    }
    return out;
}

// The step of `steps` that reads what `step` reads (the same statement over
// the same days), or null.
const TQryRunStep *sameRead(const QList<TQryRunStep> &steps, const TQryRunStep &step)
{
    // Returns the first step on which kind, SQL, both range ends, the range table and the
    // parameters all agree.
    for (const TQryRunStep &s : steps)
        if (s.kind == step.kind && s.sql == step.sql && s.from == step.from && s.to == step.to && s.rangeTable == step.rangeTable
            && s.params == step.params)
            return &s;
    return nullptr;
}

std::shared_ptr<Dataset> emptyResult(int moneyType, const QString &moneyFormat)
{
    auto ds = std::make_shared<Dataset>();
    YilMoneyCreateFields(*ds, moneyType);
    // Field 0 is the text key and is skipped; an empty format ends the loop at once, so the fields
    // keep their default display format.
    for (int f = 1; f < ds->FieldCount() && !moneyFormat.isEmpty(); ++f)
        ds->Fields(f).setDisplayFormat(moneyFormat);
    return ds;
}

}  // namespace

// Deposits get six fields and the other types five, because only deposits carry SZmoney. Field 0,
// stock, is the merge key.
QList<TYilMoneyField> YilMoneyFields(int moneyType)
{
    const QString opening = QStringLiteral("期初余额"), closing = QStringLiteral("期末余额");
    QList<TYilMoneyField> out{
        {QStringLiteral("stock"), {QStringLiteral("存款账户"), QStringLiteral("应付账户"), QStringLiteral("应收账户")}},
        {QStringLiteral("QCmoney"), {opening, opening, opening}},
        {QStringLiteral("BaseZmoney"),
         {QStringLiteral("销售收款增加"), QStringLiteral("采购进货增加"), QStringLiteral("销售发货增加")}},
        {QStringLiteral("BaseJmoney"),
         {QStringLiteral("进货付款减少"), QStringLiteral("采购付款减少"), QStringLiteral("销售收款减少")}}};
    if (deposits(moneyType))
        out.append({QStringLiteral("SZmoney"), {QStringLiteral("其它收支增加"), QString(), QString()}});
    out.append({QStringLiteral("QMmoney"), {closing, closing, closing}});
    return out;
}

QStringList YilMoneyTitles(int moneyType)
{
    QStringList out;
    for (const TYilMoneyField &f : YilMoneyFields(moneyType))
        out << f.titles[size_t(typeIndex(moneyType))];
    return out;
}

void YilMoneyCreateFields(Dataset &ds, int moneyType)
{
    // The dataset is closed first so its fields can be cleared and defined again.
    ds.Close();
    ds.clearFields();
    const QList<TYilMoneyField> fields = YilMoneyFields(moneyType);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Field 0 is a text key of width 20; every later field is a currency with precision 19 and
        // scale 4.
        DataFieldDef def(fields[i].name, i == 0 ? DbType::Text : DbType::Currency, i == 0 ? 20 : 0,
                         fields[i].titles[size_t(typeIndex(moneyType))]);
        if (i > 0) {
            def.precision = 19;
            def.scale = 4;
        }
        ds.addField(def);
    }
    ds.CreateDataSet();
}

QList<TYilMoneyStatement> YilMoneyStatements(int moneyType, const QDate &dateB, const QDate &dateE, const QString &pick)
{
    // All statements share one source triple; for payables, for example, the opening and closing
    // read qUYF, increases read qJHD and decreases read FKD.
    const Sources &src = kSources[typeIndex(moneyType)];
    // A half-open range from dateB up to, but not including, dateE+1.
    const QString range = QStringLiteral("dateD >= :b AND dateD < :e");
    QList<TYilMoneyStatement> out{
        statement(moneyType, QStringLiteral("QCmoney"), QLatin1String(src.balance), QStringLiteral("dateD < :b"), dateB, dateE, pick),
        statement(moneyType, QStringLiteral("BaseZmoney"), QLatin1String(src.increase), range, dateB, dateE, pick),
        statement(moneyType, QStringLiteral("BaseJmoney"), QLatin1String(src.decrease), range, dateB, dateE, pick)};
    if (deposits(moneyType))
        out << statement(moneyType, QStringLiteral("SZmoney"), QStringLiteral("SZD"), range, dateB, dateE, pick);
    // The closing reads everything before the end, so it equals the opening plus the movements
    // when the sources agree.
    out << statement(moneyType, QStringLiteral("QMmoney"), QLatin1String(src.balance), QStringLiteral("dateD < :e"), dateB, dateE, pick);
    return out;
}

void YilMoneyMergeColumn(Dataset &result, const QString &fieldName, const QList<TYilMoneyRow> &rows)
{
    // Rows are only appended while merging: positions stay.
    QHash<QString, int> at;
    // Null keys get their own slot, because a null key and empty text would both fold to an empty
    // string and would otherwise share a row.
    std::optional<int> nullAt;
    const int stock = result.FieldByName(QStringLiteral("stock")).index();
    for (int pos = 0; pos < result.RecordCount(); ++pos) {
        const QVariant v = result.valueAt(result.rowIdAt(pos), stock);
        const QString key = keyOf(v.toString());
        // When keys repeat in the result, the earliest position wins, so later rows that match
        // keep editing that first row.
        if (v.isNull())
            nullAt = nullAt.value_or(pos);
        else if (!at.contains(key))
            at.insert(key, pos);
    }
    DataField &field = result.FieldByName(fieldName);
    for (const TYilMoneyRow &r : rows) {
        const QString key = r.stock.isNull() ? QString() : keyOf(r.stock.toString());
        const std::optional<int> found = r.stock.isNull() ? nullAt : at.contains(key) ? std::optional<int>(at.value(key)) : std::nullopt;
        if (found) {
            // setRecNo counts from 1 while positions count from 0.
            result.setRecNo(*found + 1);
            result.Edit();
        } else {
            result.Append();
            // A new row takes the statement's spelling, and later rows that differ only in case
            // reuse it.
            result.Fields(stock).setValue(r.stock);
        }
        if (r.money != Currency())
            field.setAsCurrency(r.money);
        result.Post();
        // The appended row is registered, so a later row of the same list, for example "Bank"
        // after "bank", edits it instead of appending a second row.
        if (!found) {
            const int pos = result.RecordCount() - 1;
            if (r.stock.isNull())
                nullAt = pos;
            else
                at.insert(key, pos);
        }
    }
}

void YilMoneyDropEmptyRows(Dataset &result)
{
    // Only currency fields are collected, so the text key never keeps a row alive.
    QList<int> money;
    for (int f = 0; f < result.FieldCount(); ++f)
        if (result.Fields(f).dataType() == DbType::Currency)
            money << f;
    // The walk goes backwards, so deleting a row does not shift the positions still to be visited.
    for (int pos = result.RecordCount() - 1; pos >= 0; --pos) {
        const int row = result.rowIdAt(pos);
        bool empty = true;
        for (int f : money) {
            const QVariant v = result.valueAt(row, f);
            // A null value and a zero both count as empty; one non-zero field keeps the row.
            empty = empty && currencyOf(v) == Currency();
        }
        if (empty) {
            result.setRecNo(pos + 1);
            result.Delete();
        }
    }
    // Leaves the cursor on the first remaining row.
    result.First();
}

std::shared_ptr<Dataset> YilMoneyRunStatements(DbConnection &conn, int moneyType, const QDate &dateB, const QDate &dateE,
                                               const QString &pick)
{
    // The result gets no display format.
    auto result = emptyResult(moneyType, {});
    for (const TYilMoneyStatement &s : YilMoneyStatements(moneyType, dateB, dateE, pick)) {
        Dataset q(&conn);
        q.setLockType(LockType::ReadOnly);
        q.declareColumnType(kRunMoney, kMoney);
        q.Open(s.sql, s.params);
        YilMoneyMergeColumn(*result, s.field, rowsOf(q, 0, q.RecordCount()));
    }
    YilMoneyDropEmptyRows(*result);
    return result;
}

TQryAssembly YilMoneyAssemble(const TQryCriteria &c, int moneyType)
{
    TQryAssembly a;
    // An invalid date on either side skips the check, so only two valid dates in reverse order are
    // refused.
    if (c.dateB.isValid() && c.dateE.isValid() && c.dateB > c.dateE) {
        a.refusal = QStringLiteral("开始日期不能晚于截止日期！");
        return a;
    }
    const bool dep = deposits(moneyType);
    // The pick is the account for deposits and the partner for the other types.
    const QString pick = dep ? c.stock : c.trader;
    a.titles = YilMoneyTitles(moneyType);
    a.QGrpCols = 1;
    (dep ? a.colStock : a.colTrader) = 0;

    // The end is exclusive, as in the statements: one day past the chosen end date.
    const QDate end = c.dateE.addDays(1);
    TQryRunPlan &run = a.plan;
    run.bookPath = c.bookPath;
    if (!dep)
        run.cacheKiB = kQryMoneyPartsCacheKiB;
    // The history before the begin date and the balance's movements within the
    // dates, each passed once: the closing is the opening plus the movements.
    const TQryMoneyParts opening = AncQryMoneyBalanceParts(moneyType, pick, QDate(), c.dateB, QStringLiteral("yilOpen"));
    const TQryMoneyParts moves = AncQryMoneyBalanceParts(moneyType, pick, c.dateB, end, QStringLiteral("yilMove"));
    run.steps << opening.steps << moves.steps;
    // Increases, decreases and other as the statements read them.
    struct Sum {
        const char *table, *bill, *key;
        bool goodsRows;
    };
    QList<Sum> sums;
    // Goods bills (JHD, XSD) sum the amounts of their detail lines, and the other bills sum the
    // head amount.
    if (dep)
        sums = {{"yilZ", "SKD", "h.stock", false}, {"yilJ", "FKD", "h.stock", false}, {"yilS", "SZD", "h.stock", false}};
    else if (moneyType == 1)
        sums = {{"yilZ", "JHD", "h.trader", true}, {"yilJ", "FKD", "h.trader", false}};
    else
        sums = {{"yilZ", "XSD", "h.trader", true}, {"yilJ", "SKD", "h.trader", false}};
    // Part 0 is the opening. Each sum i is tagged i+1 and the closing gets sums.size()+1, so for
    // deposits q runs 0..4 over QCmoney, BaseZmoney, BaseJmoney, SZmoney and QMmoney, and for
    // payables q runs 0..3 without SZmoney.
    QStringList parts{QStringLiteral("SELECT 0 AS q, k AS stock, m/10000.0 AS actMoney FROM qc")};
    for (qsizetype i = 0; i < sums.size(); ++i) {
        const Sum &s = sums[i];
        const QString amount = s.goodsRows ? QStringLiteral("d.actMoney") : QStringLiteral("h.actMoney");
        const auto sumStep = [&](const QString &signedAmount) {
            return AncQryMoneySumStep(QLatin1String(s.table), QLatin1String(s.bill), QLatin1String(s.key), signedAmount, s.goodsRows, {},
                                      pick, c.dateB, end);
        };
        const TQryRunStep step = sumStep(amount);
        // A movement of the balance that reads the same rows already holds the
        // sum (or its negative): the same bills are not read twice.
        QString table = step.table, sum = QStringLiteral("SUM(m)");
        if (const TQryRunStep *same = sameRead(moves.steps, step)) {
            table = same->table;
        } else if (const TQryRunStep *negated = sameRead(moves.steps, sumStep(QStringLiteral("0-") + amount))) {
            table = negated->table;
            // The matching movement step stored the negated amount, so its sum is negated back.
            sum = QStringLiteral("(0-SUM(m))");
        } else {
            // Only a sum that no movement step already reads is added to the run as its own step.
            run.steps << step;
        }
        // Grouped again: a keyed TEMP table keeps a NULL key's row per slice.
        parts << QStringLiteral("SELECT %1, k, %2/10000.0 FROM temp.%3 GROUP BY k").arg(i + 1).arg(sum, table);
    }
    // The closing is the opening plus the movements per key, summed over the union of qc and mv.
    parts << QStringLiteral("SELECT %1, k, SUM(m)/10000.0 FROM (SELECT k, m FROM qc UNION ALL SELECT k, m FROM mv) GROUP BY k").arg(sums.size() + 1);
    // Ordering by q first keeps each field's rows together, which the finish loop depends on;
    // within a field, keys sort without regard to ASCII case.
    run.finalSql = QStringLiteral("WITH qc AS (SELECT k, SUM(m) AS m FROM (%1) GROUP BY k), mv AS (SELECT k, SUM(m) AS m FROM (%2) GROUP BY k) "
                                  "SELECT q, stock, actMoney FROM (%3) ORDER BY q, stock COLLATE NOCASE")
                       .arg(opening.rows, moves.rows, parts.join(QStringLiteral(" UNION ALL ")));
    run.columnTypes = {{kRunMoney, kMoney}};
    // The merge on the job's thread: the statements' rows come in running order.
    const QStringList fields = [&] {
        QStringList out;
        for (const TYilMoneyField &f : YilMoneyFields(moneyType))
            out << f.name;
        // Dropping stock makes the position in the list equal to q.
        return out.mid(1);
    }();
    const QString format = c.moneyFormat;
    // Everything is captured by value, because finish runs after this function has returned.
    run.finish = [moneyType, fields, format](const Dataset &rows) {
        auto result = emptyResult(moneyType, format);
        const int q = rows.FieldByName(QStringLiteral("q")).index();
        // Each pass takes one run of equal q, from first up to the first row with another q, and
        // the next pass starts there.
        for (int first = 0, last = 0; first < rows.RecordCount(); first = last) {
            const qint64 step = rows.valueAt(rows.rowIdAt(first), q).toLongLong();
            while (last < rows.RecordCount() && rows.valueAt(rows.rowIdAt(last), q).toLongLong() == step)
                ++last;
            YilMoneyMergeColumn(*result, fields.value(int(step)), rowsOf(rows, first, last));
        }
        YilMoneyDropEmptyRows(*result);
        return result;
    };
    return a;
}
