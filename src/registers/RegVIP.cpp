/*
 * Builds and runs the register window for VIP members, on top of the TFrmAncReg register base. The
 * constructor defines the tVIP fields with the book's member captions, lays out the grid and opens
 * the members that are not deactivated. Overridden events fill defaults for a new member, keep the
 * discount between 0 and 1, and re-read the book's member dataset when the window is left.
 */
#include "RegVIP.h"

#include "BookState.h"
#include "Clock.h"
#include "TavuPartsDBGrid.h"
#include "WinColor.h"

namespace {

// A colour value that WinColor::toQColor converts when the upMan cells are drawn.
constexpr uint32_t kReadOnlyColor = 15658734;

}  // namespace

std::array<QString, 6> VipAttrCaptions(const std::array<QString, 6> &fromBook)
{
    static const std::array<QString, 6> defaults{QStringLiteral("电话"), QStringLiteral("手机"), QStringLiteral("QQ"),
                                                 QStringLiteral("MSN"), QStringLiteral("电子邮件"),
                                                 QStringLiteral("寄件地址")};
    std::array<QString, 6> out;
    // Each index is replaced separately, so a book can rename some captions and keep the defaults
    // for the rest.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = fromBook[i].isEmpty() ? defaults[i] : fromBook[i];
    return out;
}

TFrmRegVIP::TFrmRegVIP(TBookState &book, QWidget *parent) : TFrmAncReg(book, QStringLiteral("FrmRegVIP"), parent)
{
    setWindowTitle(QStringLiteral("登记会员资料"));

    const std::array<QString, 6> attrs = VipAttrCaptions(book.FVipAttrs);
    tdMain.addField(DataFieldDef(QStringLiteral("VIP"), DbType::Text, 20, QStringLiteral("VIP号")));
    DataFieldDef discount(QStringLiteral("discount"), DbType::Bcd, 0, QStringLiteral("享受折扣"));
    discount.precision = 3;
    // Precision 3 and scale 2 hold values such as 0.85 or 1.00.
    discount.scale = 2;
    tdMain.addField(discount);
    tdMain.addField(DataFieldDef(QStringLiteral("vipName"), DbType::Text, 10, QStringLiteral("姓名")));
    tdMain.addField(DataFieldDef(QStringLiteral("sex"), DbType::Boolean, 0, QStringLiteral("男")));
    tdMain.addField(DataFieldDef(QStringLiteral("birthday"), DbType::Date, 0, QStringLiteral("生日")));
    tdMain.addField(DataFieldDef(QStringLiteral("phone"), DbType::Text, 20, attrs[0]));
    tdMain.addField(DataFieldDef(QStringLiteral("mobile"), DbType::Text, 20, attrs[1]));
    tdMain.addField(DataFieldDef(QStringLiteral("QQ"), DbType::Text, 20, attrs[2]));
    tdMain.addField(DataFieldDef(QStringLiteral("MSN"), DbType::Text, 30, attrs[3]));
    tdMain.addField(DataFieldDef(QStringLiteral("email"), DbType::Text, 30, attrs[4]));
    tdMain.addField(DataFieldDef(QStringLiteral("address"), DbType::Text, 50, attrs[5]));
    DataFieldDef upMan(QStringLiteral("upMan"), DbType::Text, 10, QStringLiteral("登记人"));
    upMan.readOnly = true;   // nobody fills it: shown, never edited
    tdMain.addField(upMan);
    tdMain.addField(DataFieldDef(QStringLiteral("stopp"), DbType::Boolean, 0, QStringLiteral("注销")));

    // stopp is loaded as a field but is not a grid column. The 12 widths follow this list in
    // order.
    const QStringList columns{QStringLiteral("VIP"),   QStringLiteral("discount"), QStringLiteral("vipName"),
                              QStringLiteral("sex"),   QStringLiteral("birthday"), QStringLiteral("phone"),
                              QStringLiteral("mobile"), QStringLiteral("QQ"),      QStringLiteral("MSN"),
                              QStringLiteral("email"), QStringLiteral("address"),  QStringLiteral("upMan")};
    const int widths[] = {110, 40, 66, 30, 90, 120, 100, 90, 150, 150, 200, 60};
    GrdMain->setColumns(columns);
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        GrdMain->Column(c).width = widths[c];
    // These indices follow the column list: 3 is sex, 4 is birthday and 11 is upMan.
    GrdMain->Column(3).checkBox = true;
    GrdMain->Column(4).dateEditor = true;
    GrdMain->Column(11).readOnly = true;
    GrdMain->applyColumns();

    // Only rows with stopp = 0 are loaded, so deactivated members never appear.
    DoOpenMain(QStringLiteral("SELECT VIP, discount, vipName, sex, birthday, phone, mobile, QQ, MSN, email, address, "
                              "upMan, stopp FROM tVIP WHERE stopp = 0 ORDER BY VIP"),
               book.FRightVipEdit);
    DoFinishCreate();

    // The registrar's cells in their own colour, after the key column's look.
    const auto keyLook = GrdMain->OnDrawColumnCell;
    const int upManColumn = GrdMain->columnOfField(QStringLiteral("upMan"));
    // The handler that was in place after DoFinishCreate is captured and called first, so the key
    // column's look survives; the upMan column then takes the fixed colour.
    GrdMain->OnDrawColumnCell = [keyLook, upManColumn](DataGrid &grid, GridCellLook &look) {
        if (keyLook)
            keyLook(grid, look);
        if (look.column == upManColumn)
            look.background = WinColor::toQColor(kReadOnlyColor);
    };
}

void TFrmRegVIP::EvtGrdMainOnColExit()
{
    TFrmAncReg::EvtGrdMainOnColExit();
    // Defaults are filled only while inserting, only on leaving column 0, and only once a key has
    // been typed.
    if (tdMain.State() != DatasetState::Insert || colExited() != 0 || tdMain.FieldByName(FKeyField).IsNull())
        return;
    // A new member's usual start: no discount off, born twenty years ago.
    tdMain.FieldByName(QStringLiteral("sex")).setAsBoolean(false);
    tdMain.FieldByName(QStringLiteral("discount")).setAsCurrency(Currency::fromInt(1));
    // If today falls in year Y, the birthday becomes January 1 of Y − 20.
    tdMain.FieldByName(QStringLiteral("birthday")).setValue(QDate(Clock::today().year() - 20, 1, 1));
}

void TFrmRegVIP::EvttdMainOnAfterInsert(Dataset &ds)
{
    TFrmAncReg::EvttdMainOnAfterInsert(ds);
    // In bulk mode the selection is left where it is.
    if (!bulkMode())
        GrdMain->setSelectedIndex(0);
}

void TFrmRegVIP::EvttdMainOnBeforePost(Dataset &ds)
{
    TFrmAncReg::EvttdMainOnBeforePost(ds);
    DataField &discount = ds.FieldByName(QStringLiteral("discount"));
    // An empty discount stays empty and is not clamped.
    if (discount.IsNull())
        return;
    const Currency d = discount.AsCurrency();
    // A typed 1.2 is stored as 1, −0.1 as 0, and 0.85 is kept.
    if (d > Currency::fromInt(1))
        discount.setAsCurrency(Currency::fromInt(1));
    else if (d < Currency::fromInt(0))
        discount.setAsCurrency(Currency::fromInt(0));
}

void TFrmRegVIP::EvtFormOnLeave()
{
    // The book's member dataset is re-read only if it is open.
    if (book().tdVIP.Active())
        book().tdVIP.Requery();
}
