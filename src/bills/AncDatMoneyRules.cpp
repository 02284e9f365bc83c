/*
 * Rules of the three money bills that need no widgets: the kinds, SQL text, the amount key filter,
 * row storage and rectangles. The kind's code is also the table name, and tableOf passes it
 * through MoneyBillKindOf, so any other code throws before it is spliced. Storage always walks the
 * eight MoneyBillColumns in one order: LoadMoneyBill keeps each raw stored value beside the parsed
 * bill. UpdateMoneyBill guards on those raw values, so a row changed since loading is left as it
 * is. The layout functions only compute rectangles from measured sizes.
 */
#include "AncDatMoneyRules.h"

#include "AncDatRules.h"
#include "DatasetConflict.h"
#include "DbConnection.h"
#include "DbTransaction.h"

#include <QStringList>

namespace {

// The fields follow TMoneyBillKind's order. Only SKD shows the receivable, and only FKD leaves the
// hint bar hidden.
const std::array<TMoneyBillKind, 3> kKinds = {{
    {QStringLiteral("FKD"), QStringLiteral("供货厂商"), QStringLiteral("defType = 2"), 2,
     QStringLiteral("（付款填正、退款填负）"), QStringLiteral("厂商"),
     QStringLiteral("记录付给供应商款，供应商退款。影响减少“现金存款”、减少“货款应付”。"), false, false,
     QStringLiteral("qUYF")},
    {QStringLiteral("SZD"), QStringLiteral("收支地点"), QStringLiteral("defType < 2"), 1,
     QStringLiteral("（收入填正、开支填负）"), QStringLiteral("收支地点"),
     QStringLiteral("记录公司内部费用开支、及其它非货款收入。仅影响增加“现金存款”。"), true, false,
     QStringLiteral("qUYS")},
    {QStringLiteral("SKD"), QStringLiteral("购货客户"), QStringLiteral("defType = 3"), 3,
     QStringLiteral("（收款填正、退款填负）"), QStringLiteral("客户"),
     QStringLiteral("记录收客户款、退客户款。影响增加“现金存款”、减少“货款应收”。"), true, true,
     QStringLiteral("qUYS")},
}};

// The table is spliced into statements: only the three money bills.
const QString &tableOf(const QString &code) { return MoneyBillKindOf(code).code; }

// "dateD, proof, …, actMoney" in MoneyBillColumns' order, so SELECT positions, the INSERT values
// :v0..:v7 and the indexes of stored all line up.
QString columnList()
{
    QStringList cols;
    for (QStringView c : MoneyBillColumns)
        cols << c.toString();
    return cols.join(QStringLiteral(", "));
}

// :vN is the value of MoneyBillColumns[N]; UpdateMoneyBill builds its "col = :vN" from the same
// index.
DbParams valueParams(const TMoneyBill &bill)
{
    return {{QStringLiteral(":id"), bill.billID},       {QStringLiteral(":v0"), bill.dateD},
            {QStringLiteral(":v1"), bill.proof},        {QStringLiteral(":v2"), bill.stype},
            {QStringLiteral(":v3"), bill.staff},        {QStringLiteral(":v4"), bill.stock},
            {QStringLiteral(":v5"), bill.trader},       {QStringLiteral(":v6"), bill.remark},
            {QStringLiteral(":v7"), bill.actMoney}};
}

// "column holds the loaded value" in the form that holds for what the book
// stores: a date by its day and time, an amount to its fourth decimal, a text
// with its case (the columns ignore case, a rename by case is a change too).
QString unchanged(int i, const QVariant &loaded)
{
    // A NULL loaded value gives IS NULL with no parameter, which is why UpdateMoneyBill binds :oN
    // only for non-NULL values. Example: i = 7 with 12.5 loaded gives "abs(actMoney - :o7) <
    // 0.00005".
    const QString col = MoneyBillColumns[size_t(i)].toString();
    if (loaded.isNull())
        return col + QStringLiteral(" IS NULL");
    const QString p = QStringLiteral(":o%1").arg(i);
    if (col == u"dateD")
        return QStringLiteral("julianday(%1) = julianday(%2)").arg(col, p);
    if (col == u"actMoney")
        return QStringLiteral("abs(%1 - %2) < 0.00005").arg(col, p);
    return QStringLiteral("%1 = %2 COLLATE BINARY").arg(col, p);
}

}  // namespace

// ---------------------------------------------------------------- kinds

const TMoneyBillKind &MoneyBillKindOf(const QString &code)
{
    for (const TMoneyBillKind &k : kKinds)
        if (k.code == code)
            return k;
    // Codes are matched exactly, so a lower-case "fkd" throws too.
    throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种收付款单据。").arg(code));
}

QString MoneyAccountCaption() { return QStringLiteral("银行账户"); }

QString MoneyOptionCaption(const QString &baseCaption, const TMoneyBillKind &kind)
{
    return OptionCaptionWords(baseCaption, MoneyAccountCaption(), kind.traderWord);
}

QString MoneyPartnerListSql(const TMoneyBillKind &kind)
{
    // partnerKinds is spliced in as SQL text; stopp = 0 leaves out stopped partners.
    return QStringLiteral("SELECT neter FROM tNeter WHERE %1 AND stopp = 0 ORDER BY neter").arg(kind.partnerKinds);
}

QString MoneyAccountListSql() { return QStringLiteral("SELECT banker FROM tBanker ORDER BY banker"); }

QString MoneySzdNote() { return QStringLiteral("（货款收支，请分别填制收款单与付款单。不要在此重复。）"); }

// ---------------------------------------------------------------- amount box

bool MoneyKeyAccepted(const QString &text, int selStart, int selLength, QChar key)
{
    // Backspace is accepted whatever the text.
    if (key == u'\b')
        return true;
    const bool digit = key >= u'0' && key <= u'9';
    if (!digit && key != u'.' && key != u'-')
        return false;
    // An out-of-range selection is clamped. Example: text "12", start 5, length 3 becomes start 2,
    // length 0.
    selStart = std::clamp(selStart, 0, int(text.size()));
    selLength = std::clamp(selLength, 0, int(text.size()) - selStart);
    // rest is the text the key joins, with the selection already removed.
    const QString rest = QString(text).remove(selStart, selLength);
    const bool first = selStart == 0;
    // A point may not go first and may appear only once: ".5" is refused, "1." is accepted.
    if (key == u'.')
        return !first && !rest.contains(u'.');
    // A minus may appear only at the start and only once.
    if (key == u'-')
        return first && !rest.contains(u'-');
    // A zero is refused at the start of a non-empty rest ("0" before "5"). It is also refused
    // anywhere after a leading zero with no point ("0" then "0"), while "0.5" still takes zeros.
    if (key == u'0') {
        if (first && !rest.isEmpty())
            return false;
        if (rest.startsWith(u'0') && !rest.contains(u'.'))
            return false;
    }
    return true;
}

// Pasted text skips the key filter, so parsing is the check for it.
std::optional<Currency> MoneyAmountOf(const QString &text) { return Currency::parse(text); }

QString MoneyAmountMessage() { return QStringLiteral("金额必须是有效的数字！"); }

QString MoneyEmptyAmountText() { return QStringLiteral("0.00"); }

// ---------------------------------------------------------------- storage

std::optional<TMoneyBillLoaded> LoadMoneyBill(DbConnection &conn, const QString &code, int billID)
{
    // Numbers below 1 are never queried.
    if (billID < 1)
        return std::nullopt;
    DbStatement st(conn, QStringLiteral("SELECT %1 FROM %2 WHERE billID = :id").arg(columnList(), tableOf(code)));
    st.bind(QStringLiteral(":id"), billID);
    if (!st.next())
        return std::nullopt;
    TMoneyBillLoaded out;
    for (size_t i = 0; i < MoneyBillColumns.size(); ++i)
        out.stored[i] = st.value(int(i));
    TMoneyBill &b = out.bill;
    b.billID = billID;
    // A NULL date reads as an invalid QDate, and NULL texts read as empty strings.
    b.dateD = out.stored[0].toDate();
    QString *texts[] = {&b.proof, &b.stype, &b.staff, &b.stock, &b.trader, &b.remark};
    for (size_t i = 0; i < std::size(texts); ++i)
        *texts[i] = out.stored[i + 1].toString();
    // A NULL amount leaves the default Currency.
    if (!out.stored[7].isNull())
        b.actMoney = out.stored[7].value<Currency>();
    return out;
}

TMoneyBillStored StoredOf(const TMoneyBill &bill)
{
    // An invalid date becomes NULL and texts stay as given, in the order LoadMoneyBill fills
    // stored, so the result can serve as UpdateMoneyBill's loaded values.
    return {bill.dateD.isValid() ? QVariant(bill.dateD) : QVariant(), bill.proof, bill.stype, bill.staff,
            bill.stock, bill.trader, bill.remark, QVariant::fromValue(bill.actMoney)};
}

void InsertMoneyBill(DbConnection &conn, const QString &code, const TMoneyBill &bill)
{
    DbTransaction t(conn);
    conn.execute(QStringLiteral("INSERT INTO %1(billID, %2) VALUES(:id, :v0, :v1, :v2, :v3, :v4, :v5, :v6, :v7)")
                     .arg(tableOf(code), columnList()),
                 valueParams(bill));
    // Commit is reached only when the insert returns without throwing.
    t.commit();
}

void UpdateMoneyBill(DbConnection &conn, const QString &code, const TMoneyBill &bill, const TMoneyBillStored &loaded)
{
    QStringList sets, where{QStringLiteral("billID = :id")};
    DbParams params = valueParams(bill);
    for (size_t i = 0; i < MoneyBillColumns.size(); ++i) {
        sets << QStringLiteral("%1 = :v%2").arg(MoneyBillColumns[i].toString()).arg(i);
        where << unchanged(int(i), loaded[i]);
        // Non-NULL values only, matching unchanged()'s IS NULL branch.
        if (!loaded[i].isNull())
            params.append({QStringLiteral(":o%1").arg(i), DbValue::fromVariant(loaded[i])});
    }
    DbTransaction t(conn);
    const int changed = conn.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tableOf(code), sets.join(QStringLiteral(", ")),
                                                        where.join(QStringLiteral(" AND "))),
        params);
    // Zero rows means the row is gone or some column differs from what was loaded; the throw comes
    // before commit.
    if (changed != 1)
        throw conflictError(tableOf(code));
    t.commit();
}

void DeleteMoneyBill(DbConnection &conn, const QString &code, int billID)
{
    DbTransaction t(conn);
    // No count is checked, so deleting a missing number is not an error.
    conn.execute(QStringLiteral("DELETE FROM %1 WHERE billID = :id").arg(tableOf(code)), {{QStringLiteral(":id"), billID}});
    t.commit();
}

// ---------------------------------------------------------------- layout

TMoneyLayout LayoutMoneyBody(const TMoneyLayoutInput &in)
{
    TMoneyLayout l;
    // Example: width 600, free height 300, caption 50×20, box 200×30, hint 180×18 gives caption at
    // (200,100), box at y 125, hint at (210,157). A negative free height puts the caption at the
    // top.
    const int top = std::max(in.freeHeight, 0) / 3;
    const int boxLeft = (in.width - in.box.width()) / 2;
    l.caption = QRect(QPoint(boxLeft, top), in.caption);
    l.box = QRect(QPoint(boxLeft, l.caption.bottom() + 1 + 5), in.box);
    l.hint = QRect(QPoint((in.width - in.hint.width()) / 2, l.box.bottom() + 1 + 2), in.hint);
    return l;
}

QRect PlaceMoneyNote(const QRect &hint, int width, const QSize &note)
{
    // Centred across the width, 2 below the hint's bottom.
    return QRect(QPoint((width - note.width()) / 2, hint.bottom() + 1 + 2), note);
}

TMoneyLeftPlace PlaceMoneyLeft(const QRect &traderCaption, const QRect &trader, const QRect &staff, const QRect &remark)
{
    TMoneyLeftPlace p;
    p.label = QRect(trader.left(), remark.top(), trader.right() + 1 - traderCaption.left(), remark.height());
    // Clamped to width 0 when the staff combo ends left of the remark's start.
    p.remark = QRect(remark.left(), remark.top(), std::max(staff.right() + 1 - remark.left(), 0), remark.height());
    return p;
}

QString MoneyLeftText(Currency amount) { return QStringLiteral("应收金额：") + amount.toString(2); }

QString MoneyLeftColor(Currency amount)
{
    // By the amount as shown: a residue below a fen is zero.
    amount = amount.rounded(2);
    // Example: 0.004 rounds to 0.00 and shows black.
    if (amount > Currency())
        return QStringLiteral("#ff0000");
    if (amount < Currency())
        return QStringLiteral("#008000");
    return QStringLiteral("#000000");
}
