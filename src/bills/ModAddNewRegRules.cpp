/*
 * Checks head-list targets against four known shapes and builds the statements that list, measure,
 * test, add and delete names. Table and field names are spliced into SQL text, so each public
 * function calls CheckRegTarget first; names and part values are bound as :n and :p. A text part
 * value adds a filter, while a numeric one is written on insert only. The in-use test and the
 * delete run inside one DbTransaction.
 */
#include "ModAddNewRegRules.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "RegStop.h"
#include "TavuConsts.h"
#include "TavuDatabase.h"

namespace {

const QString kStype = QStringLiteral("tStype");
const QString kStaff = QStringLiteral("tStaff");
const QString kNeter = QStringLiteral("tNeter");
const QString kBanker = QStringLiteral("tBanker");

// A text part value filters the list; a number is only written.
bool partFilters(const TAddNewRegTarget &t)
{
    // RegTargetNeter stores an int, so partner lists never filter; RegTargetStype stores the bill
    // code as text, so those lists do.
    return !t.FKeyPartField.isEmpty() && t.FKeyPartValue.typeId() == QMetaType::QString;
}

QString filterSql(const TAddNewRegTarget &t)
{
    return partFilters(t) ? QStringLiteral(" AND %1 = :p").arg(t.FKeyPartField) : QString();
}

DbParams filterParams(const TAddNewRegTarget &t, const QString &name)
{
    // :n always carries the name; :p is added only when filterSql has put its condition into the
    // statement.
    DbParams params{{QStringLiteral(":n"), name}};
    if (partFilters(t))
        params.append({QStringLiteral(":p"), t.FKeyPartValue.toString()});
    return params;
}

bool anyRow(DbConnection &conn, const QString &sql, const DbParams &params)
{
    DbStatement st(conn, sql);
    st.bindAll(params);
    return st.next();
}

// The bill heads with the column, among those the book has.
bool usedByHeads(DbConnection &conn, const QStringList &heads, const QString &column, const QString &name)
{
    // Heads whose table the book lacks are skipped rather than queried.
    for (const QString &head : heads)
        if (TableExists(head, conn) &&
            anyRow(conn, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :n LIMIT 1").arg(head, column),
                   {{QStringLiteral(":n"), name}}))
            return true;
    return false;
}

QStringList allHeads()
{
    QStringList out;
    for (QStringView code : BillCodes)
        out << code.toString();
    return out;
}

}  // namespace

TAddNewRegTarget RegTargetStype(const QString &billCode)
{
    return {kStype, QStringLiteral("stype"), QStringLiteral("billName"), billCode};
}

TAddNewRegTarget RegTargetStaff() { return {kStaff, QStringLiteral("staff"), {}, {}}; }

TAddNewRegTarget RegTargetNeter(int kind) { return {kNeter, QStringLiteral("neter"), QStringLiteral("defType"), kind}; }

TAddNewRegTarget RegTargetBanker() { return {kBanker, QStringLiteral("banker"), {}, {}}; }

void CheckRegTarget(const TAddNewRegTarget &t)
{
    bool known = false;
    // The table and both field names must match one of the shapes; the part value is not compared
    // here, only for tStype below.
    for (const TAddNewRegTarget &k : {RegTargetStype({}), RegTargetStaff(), RegTargetNeter(0), RegTargetBanker()})
        known = known || (t.FInfoTable == k.FInfoTable && t.FKeyMainField == k.FKeyMainField &&
                          t.FKeyPartField == k.FKeyPartField);
    if (!known)
        throw DbError(DbError::Generic, QStringLiteral("不能在“%1”中登记名称。").arg(t.FInfoTable));
    // A sub-category's bill code must be one of BillCodes, because RegNameInUse also splices it in
    // as a head table.
    if (t.FInfoTable == kStype && BillCodes.end() == std::find(BillCodes.begin(), BillCodes.end(), t.FKeyPartValue.toString()))
        throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种单据。").arg(t.FKeyPartValue.toString()));
}

QString RegNameRefusedChars() { return QStringLiteral(" '\",;"); }

QString RegNameRefusedMessage()
{
    return QStringLiteral("名称中禁止使用单引号、双引号、逗号、分号、空格这几个特殊符号！");
}

QStringList LoadRegistereds(DbConnection &conn, const TAddNewRegTarget &t)
{
    CheckRegTarget(t);
    // Uses the same filter as filterSql, but as the first condition it needs WHERE instead of AND.
    const QString where = partFilters(t) ? QStringLiteral(" WHERE %1 = :p").arg(t.FKeyPartField) : QString();
    DbStatement st(conn, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %1").arg(t.FKeyMainField, t.FInfoTable, where));
    if (partFilters(t))
        st.bind(QStringLiteral(":p"), t.FKeyPartValue.toString());
    QStringList out;
    while (st.next())
        out << st.value(0).toString();
    return out;
}

int RegNameWidth(DbConnection &conn, const TAddNewRegTarget &t)
{
    CheckRegTarget(t);
    DbStatement st(conn, QStringLiteral("SELECT %1 FROM %2").arg(t.FKeyMainField, t.FInfoTable));
    // The width is taken from the statement's column description, without fetching a row.
    return st.column(0).width;
}

bool RegNameListed(const QStringList &registereds, const QString &name)
{
    // NOCASE folds the 26 ASCII letters only.
    const auto fold = [](const QString &s) {
        QString out = s;
        for (QChar &c : out)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return out;
    };
    const QString key = fold(name);
    for (const QString &s : registereds)
        if (fold(s) == key)
            return true;
    return false;
}

bool RegNameInUse(DbConnection &conn, const TAddNewRegTarget &t, const QString &name)
{
    CheckRegTarget(t);
    if (t.FInfoTable == kNeter) {
        // Every row of that name, whatever its kind, as the delete removes them all.
        DbStatement st(conn, QStringLiteral("SELECT defType FROM tNeter WHERE neter = :n"));
        st.bind(QStringLiteral(":n"), name);
        QList<int> kinds;
        // All kinds are collected before any use test runs; the first kind found in use makes the
        // answer true.
        while (st.next())
            kinds << int(st.value(0).toLongLong());
        for (int kind : kinds)
            if (DoTestRegHasUsed(conn, kNeter, name, kind))
                return true;
        return false;
    }
    if (t.FInfoTable == kStaff)
        return usedByHeads(conn, allHeads(), QStringLiteral("staff"), name);
    if (t.FInfoTable == kStype)
        return usedByHeads(conn, {t.FKeyPartValue.toString()}, QStringLiteral("stype"), name);
    // After CheckRegTarget, only tBanker reaches this point; its names are checked in the stock
    // column of the FKD, SZD and SKD heads.
    return usedByHeads(conn, {QStringLiteral("FKD"), QStringLiteral("SZD"), QStringLiteral("SKD")},
                       QStringLiteral("stock"), name);
}

void AddRegName(DbConnection &conn, const TAddNewRegTarget &t, const QString &name)
{
    CheckRegTarget(t);
    if (t.FKeyPartField.isEmpty()) {
        conn.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(:n)").arg(t.FInfoTable, t.FKeyMainField),
                     {{QStringLiteral(":n"), name}});
        return;
    }
    // For example, RegTargetNeter(3) gives INSERT INTO tNeter(neter, defType) VALUES(:n, :p), with
    // :p bound to 3.
    conn.execute(QStringLiteral("INSERT INTO %1(%2, %3) VALUES(:n, :p)").arg(t.FInfoTable, t.FKeyMainField, t.FKeyPartField),
                 {{QStringLiteral(":n"), name}, {QStringLiteral(":p"), DbValue::fromVariant(t.FKeyPartValue)}});
}

RegDeleteResult DeleteRegName(DbConnection &conn, const TAddNewRegTarget &t, const QString &name, bool rightNeterEdit)
{
    CheckRegTarget(t);
    // The right is checked before the transaction opens, so a refused delete touches nothing.
    if (t.FInfoTable == kNeter && !rightNeterEdit)
        return RegDeleteResult::NoRight;
    DbTransaction trans(conn);
    // A name in use returns before the commit, with nothing written.
    if (RegNameInUse(conn, t, name))
        return RegDeleteResult::InUse;
    // For partners no :p filter applies, so every row with the name is deleted whatever its
    // defType, matching the test above.
    conn.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :n%3").arg(t.FInfoTable, t.FKeyMainField, filterSql(t)),
                 filterParams(t, name));
    trans.commit();
    return RegDeleteResult::Deleted;
}

QString RegNameInUseMessage(const QString &name) { return QStringLiteral("“%1”已在单据中使用，不能删除！").arg(name); }

QString NoRightMessage() { return QStringLiteral("您没有执行此项操作的权限！"); }
