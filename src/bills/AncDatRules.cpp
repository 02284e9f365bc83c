/*
 * Keeps the bill base's rules that need no widgets: number counters, neighbour lookups, which
 * actions are enabled, head checks, option keys and the head's layout. Numbers are taken from, and
 * given back to, the sysMaxID row of the bill code. GiveBackBillID lowers the counter only while
 * it still equals the number, so a number taken by someone else in between is kept. Table names
 * pass checkedTable before they are spliced into SQL.
 */
#include "AncDatRules.h"

#include "DbConnection.h"
#include "IniFile.h"
#include "ModSheetOpenRules.h"

namespace {

// Bill codes are spliced as table names: only those of BillCodes.
QString checkedTable(const QString &billCode)
{
    if (BillIndexOf(billCode) < 0)
        throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种单据。").arg(billCode));
    return billCode;
}

// NULL, as from max() over an empty table, becomes 0.
int intOrZero(const QVariant &v) { return v.isNull() ? 0 : int(v.toLongLong()); }

}  // namespace

int TakeNewBillID(DbConnection &conn, const QString &billCode)
{
    // One statement raises the counter and returns the new value, so no second read can see a
    // value raised by another computer.
    const QString sql = QStringLiteral("UPDATE sysMaxID SET maxID = maxID + 1 WHERE billName = :b RETURNING maxID");
    DbStatement st(conn, sql);
    st.bind(QStringLiteral(":b"), billCode);
    if (!st.next())
        throw DbError(DbError::Generic, QStringLiteral("账册缺少%1的单据编号。").arg(billCode)).withSql(sql);
    const int number = int(st.value(0).toLongLong());
    // Stepped to its end, so the change is committed outside a transaction.
    while (st.next()) {
    }
    return number;
}

bool GiveBackBillID(DbConnection &conn, const QString &billCode, int number)
{
    try {
        // Example: this window took 12 and another then took 13; the counter holds 13, so giving
        // back 12 changes nothing and returns false.
        return conn.execute(QStringLiteral("UPDATE sysMaxID SET maxID = maxID - 1 WHERE billName = :b AND maxID = :n"),
                            {{QStringLiteral(":b"), billCode}, {QStringLiteral(":n"), number}}) > 0;
    } catch (const DbError &) {
        return false;
    }
}

namespace {

// The nearest number on one side of the shown one (or the far end with none shown).
int neighbourBillID(DbConnection &conn, const QString &billCode, int shown, bool prior)
{
    const QString table = checkedTable(billCode);
    const QString pick = prior ? QStringLiteral("max") : QStringLiteral("min");
    // With nothing shown, prior gives the largest number and next gives the smallest.
    if (shown <= 0)
        return intOrZero(conn.scalar(QStringLiteral("SELECT %1(billID) FROM %2").arg(pick, table)));
    // Example: numbers 10, 12 and 15 with 12 shown give 10 as prior and 15 as next; past the ends
    // the aggregate is NULL and comes back as 0.
    return intOrZero(conn.scalar(QStringLiteral("SELECT %1(billID) FROM %2 WHERE billID %3 :n")
                                     .arg(pick, table, prior ? QStringLiteral("<") : QStringLiteral(">")),
                                 {{QStringLiteral(":n"), shown}}));
}

}  // namespace

int GetPriorBillID(DbConnection &conn, const QString &billCode, int shown)
{
    return neighbourBillID(conn, billCode, shown, true);
}

int GetNextBillID(DbConnection &conn, const QString &billCode, int shown)
{
    return neighbourBillID(conn, billCode, shown, false);
}

QString BillNumberText(const QString &billCode, int number)
{
    if (number <= 0)
        return QStringLiteral("（无）　　　　　");
    // Zero-padded to eight digits.
    return billCode + QStringLiteral("-%1").arg(number, 8, 10, QLatin1Char('0'));
}

QString SpacedBillName(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        out += name.at(i);
        if (i < 2 && i + 1 < name.size())
            out += QChar(0x3000);
    }
    return out;
}

AncDatActionStates AncDatEnabled(bool editing, bool shown, bool canBaseEdit, bool canPrint)
{
    AncDatActionStates s{};
    // Navigation works only outside editing, and save and cancel only inside it. Delete, edit and
    // print also need a shown bill.
    s[ActPrior] = s[ActFind] = s[ActNext] = !editing;
    s[ActNewBill] = canBaseEdit && !editing;
    s[ActDelBill] = s[ActEdit] = canBaseEdit && !editing && shown;
    s[ActSave] = s[ActCancel] = canBaseEdit && editing;
    s[ActPrint] = canPrint && !editing && shown;
    return s;
}

AncDatSaveCheck CheckBillHead(const QString &billCode, bool hasDate, bool stockChosen, bool traderChosen,
                              bool allowStockNull, const QString &stockCaption, const QString &traderCaption)
{
    // The transfer bill says "调出地点" for the place and also requires the receiving place;
    // allowStockNull waives both checks.
    const bool transfer = billCode == QLatin1String("DBD");
    if (!hasDate)
        return {AncDatField::Date, QStringLiteral("日期必填！")};
    if (!stockChosen && !allowStockNull)
        return {AncDatField::Stock, (transfer ? QStringLiteral("调出地点") : stockCaption) + QStringLiteral("必填！")};
    if (transfer && !traderChosen && !allowStockNull)
        return {AncDatField::Trader, traderCaption + QStringLiteral("必填！")};
    return {};
}

QString OptionKey(const QString &itemName) { return QStringLiteral("optn") + itemName.mid(3); }

bool ReadOption(const IniFile &ini, const QString &billCode, const QString &itemName)
{
    const QString key = OptionKey(itemName);
    // Only the place option defaults to checked when its key is absent; every other option
    // defaults to unchecked.
    if (itemName == QLatin1String("PopOptnAllowStockNull") && !ini.valueExists(billCode, key))
        return true;
    return ini.readBool(billCode, key, false);
}

QString OptionCaptionWords(const QString &baseCaption, const QString &stockWord, const QString &traderWord)
{
    QString out = baseCaption;
    if (const qsizetype at = out.indexOf(QLatin1String("stock")); at >= 0)
        out.replace(at, 5, stockWord);
    if (const qsizetype at = out.indexOf(QLatin1String("trader")); at >= 0)
        out.replace(at, 6, traderWord);
    return out;
}

AncDatLayout LayoutBillHead(const AncDatLayoutInput &in)
{
    AncDatLayout out;
    const int w = in.headWidth;
    out.firstButtonMargin =
        (w - in.buttons * in.buttonWidth - 2 * in.dividerMargin - 2 * in.boxWidth) / 2;

    constexpr int caption = 50, wideCaption = 62, field = 150, columns = 462;
    // Example: width 600 gives 150, width 800 gives 258, width 900 is capped at 300.
    const int place = w < 692 ? field : std::min(w - 542, 300);
    const int room = w - place - columns;
    const int margin = in.maxLayout ? 0 : room / 4;
    // Normally the spare room goes a quarter to the left margin and a quarter to each gap.
    // maxLayout drops the margin and splits the room between the two gaps. Width 800: room 80,
    // columns at 20, 240 and 460, and the place combo ends at 780.
    const int gap = in.maxLayout ? room / 2 : room / 4;
    const int x1 = margin, x2 = x1 + caption + field + gap, x3 = x2 + caption + field + gap;

    out.name = QRect(QPoint((w - in.nameSize.width()) / 2, 5), in.nameSize);
    const int lineWidth = in.nameSize.width() + 60;
    const int lineLeft = (w - lineWidth) / 2;
    out.line1 = QRect(lineLeft, out.name.bottom() + 2, lineWidth, 2);
    out.line2 = QRect(lineLeft, out.line1.bottom() + 2, lineWidth, 3);

    const int h = in.fieldHeight;
    const int row1 = out.line2.bottom() + 1 + 10, row2 = row1 + h + 5, row3 = row2 + h + 5;
    // A caption and its field behind it.
    const auto pair = [h](QRect &label, QRect &box, int x, int y, int labelWidth, int boxWidth) {
        label = QRect(x, y, labelWidth, h);
        box = QRect(x + labelWidth, y, boxWidth, h);
    };
    pair(out.dateCaption, out.date, x1, row1, caption, field);
    pair(out.proofCaption, out.proof, x1, row2, caption, field);
    pair(out.stypeCaption, out.stype, x2, row1, caption, field);
    pair(out.staffCaption, out.staff, x2, row2, caption, field);
    pair(out.stockCaption, out.stock, x3, row1, wideCaption, place);
    pair(out.traderCaption, out.trader, x3, row2, wideCaption, place);
    out.remarkCaption = QRect(x1, row3, caption, h);
    // The remark runs from the date field's left edge to the partner combo's right edge.
    out.remark = QRect(out.date.left(), row3, out.trader.right() - out.date.left() + 1, h);

    // The number right-aligned to the place combo, both labels on the name's baseline.
    const int bottom = out.name.bottom();
    // The number is right-aligned to the place combo. Its caption sits to its left, and both
    // labels have their bottom on the name's bottom.
    out.id = QRect(out.stock.right() + 1 - in.idSize.width(), bottom + 1 - in.idSize.height(), in.idSize.width(),
                   in.idSize.height());
    out.idCaption = QRect(out.id.left() - in.idCaptionSize.width(), bottom + 1 - in.idCaptionSize.height(),
                          in.idCaptionSize.width(), in.idCaptionSize.height());
    out.headHeight = out.remark.bottom() + 1 + 5;
    return out;
}
