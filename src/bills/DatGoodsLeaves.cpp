/*
 * Holds the purchase, transfer and sales bills' differences in one static table, plus the window
 * class they share. The constructor looks up its kind by bill code, sets the captions from it and
 * refills the partner list with that kind's SQL. Leaf windows add their own buttons through
 * makeAttButton. They run their tools through RunOnStoredBill, which checks the date and place,
 * saves an edited bill, calls the hook with the stored bill's number and then reloads the body.
 */
#include "DatGoodsLeaves.h"

#include "AncDatRules.h"
#include "Clock.h"
#include "DbError.h"
#include "ImageLists.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "qeMain.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <array>

namespace {

// Each row differs in its partner condition and the kind it registers: JHD lists defType=2 and
// registers 2, DBD lists defType<2 and registers 1, XSD lists defType=3 and registers 3.
const std::array<TGoodsBillKind, 3> kKinds = {{
    {QStringLiteral("JHD"), QStringLiteral("存入店库"), QStringLiteral("供货厂商"), QStringLiteral("defType=2"), 2,
     QStringLiteral("厂商"), QStringLiteral("记录进货、退货。影响增加“货品库存”、增加“货款应付”。")},
    {QStringLiteral("DBD"), QStringLiteral("调出地点"), QStringLiteral("调入地点"), QStringLiteral("defType<2"), 1,
     QStringLiteral("调入地点"), QStringLiteral("记录不同地点间货品转移。影响“具体地点货品库存”、不影响“总货品库存”。")},
    {QStringLiteral("XSD"), QStringLiteral("销售地点"), QStringLiteral("购货客户"), QStringLiteral("defType=3"), 3,
     QStringLiteral("客户"), QStringLiteral("记录销售、退货。影响减少“货品库存”、增加“货款应收”。")},
}};

}  // namespace

// Returns a reference into kKinds, which lives for the whole run, so m_kind can keep it safely.
const TGoodsBillKind &GoodsBillKindOf(const QString &code)
{
    for (const TGoodsBillKind &k : kKinds)
        if (k.code == code)
            return k;
    throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种货品单据。").arg(code));
}

QString GoodsPartnerListSql(const TGoodsBillKind &kind)
{
    // partnerKinds comes only from kKinds and is spliced in as text; for XSD this yields "...
    // WHERE defType=3 AND stopp=0 ORDER BY neter".
    return QStringLiteral("SELECT neter FROM tNeter WHERE %1 AND stopp=0 ORDER BY neter").arg(kind.partnerKinds);
}

TBillToolHook NotAvailableTool()
{
    // Ignores its arguments and returns false, so RunOnStoredBill reloads the body only when
    // called with always.
    return [](QWidget *owner, int, QDate, QString) {
        ShowInfoBox(QStringLiteral("此功能暂不可用。"), owner);
        return false;
    };
}

// ---------------------------------------------------------------- creation

TFrmDatGoodsLeaf::TFrmDatGoodsLeaf(TBookState &book, const QString &objectName, QWidget *parent)
    : TFrmAncDatCargo(book, objectName, parent), m_kind(GoodsBillKindOf(FBillNameEn))
{
    LblStock->setText(m_kind.stockCaption);
    LblTrader->setText(m_kind.traderCaption);
    for (QAction *item : {PopOptnAllowStockNull, PopOptnAllowTraderNull})
        item->setText(OptionCaptionWords(item->text(), m_kind.stockCaption, m_kind.traderWord));
    // The base's creation filled its own lists only.
    DoRefreshHeadRegList();
}

void TFrmDatGoodsLeaf::DoRefreshHeadRegList()
{
    // The chosen partner's text is saved before the refill and selected again afterwards.
    const QString trader = ComboText(DbfTrader);
    FillRegCombo(GoodsPartnerListSql(m_kind), DbfTrader);
    SelectStoredText(DbfTrader, trader);
    TFrmAncDatCargo::DoRefreshHeadRegList();
}

void TFrmDatGoodsLeaf::FormActivate()
{
    TFrmAncDatCargo::FormActivate();
    if (FrmMain)
        FrmMain->ShowHint(m_kind.hintText);
}

QToolButton *TFrmDatGoodsLeaf::makeAttButton(const char *name, const QString &caption, int image)
{
    return AddAttButton(QLatin1String(name), caption, FrmMain ? TImageLists::at(FrmMain->images.Img16Main, image) : QIcon());
}

// ---------------------------------------------------------------- tools on the stored bill

void TFrmDatGoodsLeaf::RunOnStoredBill(const QString &noDate, const QString &noPlace, const TBillToolHook &open,
                                       bool always)
{
    DoFoldAttPages();
    // A missing date puts today into the field and stops, so the next click runs with that date.
    if (!DbfdateD->hasDate()) {
        ShowInfoBox(noDate, this);
        DbfdateD->setStoredDate(Clock::today());
        DbfdateD->setFocus();
        throw StopSilently();
    }
    const QString place = ComboText(DbfStock);
    if (place.isEmpty()) {
        ShowInfoBox(noPlace, this);
        DbfStock->setFocus();
        DbfStock->showPopup();
        throw StopSilently();
    }
    // The tool writes rows of a stored bill only: an edited or new bill is
    // saved first, so its number and rows are the book's before the tool runs.
    if (editing()) {
        AcMainSaveExecute();
        ApplyActionStates();
    }
    // A save that failed or was refused leaves no stored number, so the tool does not run.
    if (shownBillID() < 1)
        throw StopSilently();
    bool ok = false;
    try {
        ok = open(this, shownBillID(), DbfdateD->date(), place);
    } catch (...) {
        if (always)
            ReloadBody();
        throw;
    }
    if (ok || always)
        ReloadBody();
}

void TFrmDatGoodsLeaf::ReloadBody()
{
    DoReloadBill();
    // Reloading leaves edit mode and clears the changed flag, so rows the tool wrote do not count
    // as an unsaved edit.
    DoSetEditMode(false);
    FBillChanged = false;
    GrdBody->recalcFooterSums();
    DoFoldAttPages();
}
