/*
 * Tests and carries out the removal and deactivation of goods (tCargo) and partner (tNeter)
 * register entries. DoTestRegHasUsed and RegRemainderReason run bound single-row probes, and the
 * partner kind picks which bills, balance views or stock they look at. DoStopReg runs in one
 * transaction. It repeats the remainder test, copies the row under a key from RegStopNewKey,
 * renames every column listed by RegStopReferences, partly through RenameStockKey for goods and
 * places, and then deletes the old row. Any DbError is logged and reported as Failed.
 */
#include "RegStop.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QRandomGenerator>

namespace {

const QString kCargo = QStringLiteral("tCargo");
const QString kNeter = QStringLiteral("tNeter");
const QString kVip = QStringLiteral("tVIP");

// The comparison ignores case, so "TCARGO" matches kCargo.
bool isTable(const QString &table, const QString &name) { return table.compare(name, Qt::CaseInsensitive) == 0; }

// The first row of the statement exists; the key bound as :k.
bool anyRow(DbConnection &conn, const QString &sql, const QString &key)
{
    DbStatement st(conn, sql);
    st.bind(QStringLiteral(":k"), key);
    // Only the first step is taken, so the answer is true as soon as the statement yields any row.
    return st.next();
}

// Places of stock per the bills' kinds: warehouse and own shop.
bool isPlace(int neterType) { return neterType == 0 || neterType == 1; }

// tNeter kinds: 0 and 1 are places (isPlace), 2 is a supplier and 3 is a customer.
constexpr int kSupplier = 2;
constexpr int kCustomer = 3;

// A balance of one partner in a balance view, summed exactly, is not 0.
bool balanceOpen(DbConnection &conn, const QString &view, const QString &key)
{
    // The inner sum always yields one row, and the outer filter keeps it only when the sum is
    // non-zero. A partner with no rows sums to NULL, and NULL <> 0 is not true, so that partner
    // counts as settled.
    return anyRow(conn, QStringLiteral("SELECT 1 FROM (SELECT sum(actMoney) AS s FROM %1 WHERE trader = :k) WHERE s <> 0").arg(view), key);
}

// Some stock of the scope (one goods, or one place) summed per the other key is not 0.
bool stockLeft(DbConnection &conn, TIndustry industry, StockScope scope, const QString &key)
{
    DbStatement st(conn, SqlStockLeft(industry, scope));
    // The scope picks the parameter name: goods bind :cargo and places bind :stock.
    st.bind(scope == StockScope::Goods ? QStringLiteral(":cargo") : QStringLiteral(":stock"), key);
    return st.next();
}

}  // namespace

bool DoTestRegHasUsed(DbConnection &conn, const QString &table, const QString &KValue, int neterType)
{
    // Any other table, and a tNeter kind outside 0 to 3, leaves the list empty, so the loop finds
    // nothing and the entry counts as unused.
    QStringList sources;
    if (isTable(table, kCargo))
        sources << QStringLiteral("SELECT 1 FROM qUKCnoDB WHERE cargo = :k LIMIT 1");
    else if (isTable(table, kVip))
        sources << QStringLiteral("SELECT 1 FROM XSDdtl WHERE rowVip = :k LIMIT 1");
    else if (isTable(table, kNeter) && isPlace(neterType))
        sources << QStringLiteral("SELECT 1 FROM qUKCbyDB WHERE stock = :k LIMIT 1")
                << QStringLiteral("SELECT 1 FROM SZD WHERE trader = :k LIMIT 1");
    else if (isTable(table, kNeter) && neterType == kSupplier)
        sources << QStringLiteral("SELECT 1 FROM JHD WHERE trader = :k LIMIT 1")
                << QStringLiteral("SELECT 1 FROM FKD WHERE trader = :k LIMIT 1");
    else if (isTable(table, kNeter) && neterType == kCustomer)
        sources << QStringLiteral("SELECT 1 FROM XSD WHERE trader = :k LIMIT 1")
                << QStringLiteral("SELECT 1 FROM SKD WHERE trader = :k LIMIT 1");
    for (const QString &sql : sources)
        if (anyRow(conn, sql, KValue))
            return true;
    return false;
}

QString RegRemainderReason(DbConnection &conn, TIndustry industry, int /*sizes: the test reads qty only*/, const QString &table,
                           const QString &key, int neterType)
{
    if (isTable(table, kCargo))
        return stockLeft(conn, industry, StockScope::Goods, key) ? QStringLiteral("库存") : QString();
    if (!isTable(table, kNeter))
        return {};
    // Suppliers and customers are tested on their balance views. Every other tNeter kind, places
    // and unknown kinds alike, falls through to the place stock test.
    if (neterType == kSupplier)
        return balanceOpen(conn, QStringLiteral("qUYF"), key) ? QStringLiteral("应付余额未结清") : QString();
    if (neterType == kCustomer)
        return balanceOpen(conn, QStringLiteral("qUYS"), key) ? QStringLiteral("应收余额未结清") : QString();
    return stockLeft(conn, industry, StockScope::Place, key) ? QStringLiteral("库存未清空") : QString();
}

QString RegRemainderMessage(const QString &key, const QString &reason)
{
    return QStringLiteral("%1还有%2，不能注销！").arg(key, reason);
}

QString RegStopKeyOf(const QString &guidText, int start)
{
    QString digits = guidText.toUpper();
    digits.remove(u'{').remove(u'}').remove(u'-');
    // Start 1 takes hex digits 1 to 16 and start 12 takes digits 12 to 27. A start of 0 or 20 is
    // clamped to 1 or 12, so 16 digits always fit inside the 32.
    return QStringLiteral("注销") + digits.mid(std::clamp(start, 1, 12) - 1, 16);
}

QString RegStopNewKey(const RegStopRandom &randomStart)
{
    // bounded(1, 13) excludes 13, so the random start runs from 1 to 12, the same range the clamp
    // allows.
    const int start = randomStart ? randomStart() : int(QRandomGenerator::global()->bounded(1, 13));
    return RegStopKeyOf(NewGuidText(), start);
}

QString RegStopNameMark(const QDate &today)
{
    QString mark = today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("注销");
    mark.remove(u'-').remove(u'/');
    // Once the dashes are removed the date is 8 digits, and the mark adds two characters, so
    // left(10) keeps the whole mark.
    return mark.left(10);
}

QList<RegReference> RegStopReferences(const QString &table, int neterType)
{
    const QString cargo = QStringLiteral("cargo"), stock = QStringLiteral("stock"), trader = QStringLiteral("trader");
    if (isTable(table, kCargo))
        return {{QStringLiteral("JHDdtl"), cargo}, {QStringLiteral("DBDdtl"), cargo}, {QStringLiteral("XSDdtl"), cargo},
                {QStringLiteral("SPSdtl"), cargo}, {QStringLiteral("tSPBarcode"), cargo}};
    if (!isTable(table, kNeter))
        return {};
    QList<RegReference> refs;
    if (isPlace(neterType))
        refs = {{QStringLiteral("JHD"), stock}, {QStringLiteral("DBD"), stock}, {QStringLiteral("XSD"), stock},
                {QStringLiteral("DBD"), trader}, {QStringLiteral("SZD"), trader}};
    else if (neterType == kSupplier)
        refs = {{QStringLiteral("JHD"), trader}, {QStringLiteral("FKD"), trader}, {kCargo, QStringLiteral("supplyNeter")}};
    else if (neterType == kCustomer)
        refs = {{QStringLiteral("XSD"), trader}, {QStringLiteral("SKD"), trader}};
    // The price table's neter column is appended for every tNeter kind, even a kind that matched
    // none of the branches above.
    refs.append({QStringLiteral("tPrice"), QStringLiteral("neter")});
    return refs;
}

namespace {

QStringList tableColumns(DbConnection &conn, const QString &table)
{
    QStringList cols;
    DbStatement st(conn, QStringLiteral("SELECT name FROM pragma_table_info(:t)"));
    st.bind(QStringLiteral(":t"), table);
    while (st.next())
        cols << st.value(0).toString();
    return cols;
}

// Runs a write bound with the keys; fails unless it changed exactly `expected` rows (-1: any number).
void write(DbConnection &conn, const QString &sql, const DbParams &params, int expected)
{
    const int changed = conn.execute(sql, params);
    // An expected count of -1 accepts any number of changed rows, including zero.
    if (expected >= 0 && changed != expected)
        throw DbError(DbError::Generic, QStringLiteral("改动了%1行，应为%2行").arg(changed).arg(expected)).withSql(sql);
}

}  // namespace

RegStopResult DoStopReg(DbConnection &conn, const RegStopRequest &request)
{
    RegStopResult result;
    // A key supplied in the request is used unchanged, so the caller can show the key before the
    // call.
    result.newKey = request.newKey.isEmpty() ? RegStopNewKey() : request.newKey;
    const bool goods = isTable(request.table, kCargo);
    // These two parameters serve the reference renames. The copy adds :name to them, and the
    // delete takes only :old.
    const DbParams keys{{QStringLiteral(":old"), request.oldKey}, {QStringLiteral(":new"), result.newKey}};
    try {
        const LargeCache cache(conn);
        DbTransaction trans(conn);
        // Again under the write lock: stock booked since the dialog's test counts.
        result.reason = RegRemainderReason(conn, request.industry, request.sizes, request.table, request.oldKey,
                                           request.neterType);
        // This returns before commit, with outcome Remains and the reason word for the caller's
        // message.
        if (!result.reason.isEmpty()) {
            result.outcome = RegStopResult::Remains;
            return result;
        }
        const QString table = DbDdl::quoteName(request.table);
        const QString key = DbDdl::quoteName(request.keyField);
        QStringList targets, values;
        // The INSERT's lists are built from the table's current columns. The key column gets :new,
        // stopp gets 1, and a goods row's cgName gets :name; every other column copies itself from
        // the old row.
        for (const QString &c : tableColumns(conn, request.table)) {
            targets << DbDdl::quoteName(c);
            if (c.compare(request.keyField, Qt::CaseInsensitive) == 0)
                values << QStringLiteral(":new");
            else if (c.compare(QStringLiteral("stopp"), Qt::CaseInsensitive) == 0)
                values << QStringLiteral("1");
            else if (goods && c.compare(QStringLiteral("cgName"), Qt::CaseInsensitive) == 0)
                values << QStringLiteral(":name");
            else
                values << DbDdl::quoteName(c);
        }
        DbParams copy = keys;
        if (goods)
            copy.append({QStringLiteral(":name"), request.oldKey + RegStopNameMark(request.today)});
        // Exactly one row must be copied. Zero rows means the old key no longer exists, and the
        // resulting DbError ends in Failed.
        write(conn,
              QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %1 WHERE %4 = :old")
                  .arg(table, targets.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), key),
              copy, 1);
        // A reference table that has no matching rows is fine, because every rename accepts any
        // number of changed rows.
        const auto renameReferences = [&] {
            for (const RegReference &r : RegStopReferences(request.table, request.neterType))
                // Special barcodes are a table of Garment books only.
                if (TableExists(r.table, conn))
                    write(conn,
                          QStringLiteral("UPDATE %1 SET %2 = :new WHERE %2 = :old")
                              .arg(DbDdl::quoteName(r.table), DbDdl::quoteName(r.column)),
                          keys, -1);
        };
        // Goods and places are keys of the kept stock; suppliers and customers are not.
        if (goods)
            RenameStockKey(conn, StockScope::Goods, request.oldKey, result.newKey, renameReferences);
        else if (isPlace(request.neterType))
            RenameStockKey(conn, StockScope::Place, request.oldKey, result.newKey, renameReferences);
        else
            renameReferences();
        // Only :old is bound, because the DELETE names no :new. The old row goes only after the
        // copy and the renames have succeeded.
        write(conn, QStringLiteral("DELETE FROM %1 WHERE %2 = :old").arg(table, key), {keys.first()}, 1);
        trans.commit();
        result.outcome = RegStopResult::Done;
    } catch (const DbError &e) {
        AppendErrLog(e.sql() + QString(16, u' ') + e.message());
        result.outcome = RegStopResult::Failed;
    }
    return result;
}

QString RegStopFailedMessage()
{
    return QStringLiteral("注销不成功，请重新尝试！");
}

QString RegStopDoneMessage(const QString &oldKey)
{
    return oldKey + QStringLiteral("注销完成！");
}
