// The goods-bill window's storage slots (75 to 81) on the bill store: the
// store runs the loading, saving and deleting; the window shows heads and reads
// the head it shows.
#include "AncDatCargo.h"

#include "AncDatCargoStore.h"
#include "Clock.h"
#include "TavuPartsPYComboBox.h"

#include <QLineEdit>

// The store is made on first use and then kept. Its callbacks capture this window, and every slot
// below reaches the store through here.
TAncDatCargoStore &TFrmAncDatCargo::store()
{
    if (m_store)
        return *m_store;
    m_store = std::make_unique<TAncDatCargoStore>(book(), FBillNameEn, tdBody);
    m_store->owner = this;
    // An undated head shows as no date, with today behind it. Each combo selects its stored text.
    m_store->ShowHead = [this](const TBillHead &h) {
        setShownBillID(h.billID);
        if (h.dateD.isValid())
            DbfdateD->setStoredDate(h.dateD);
        else
            DbfdateD->setNoDate(Clock::today());
        Dbfproof->setText(h.proof);
        Dbfremark->setText(h.remark);
        SelectStoredText(DbfStype, h.stype);
        SelectStoredText(DbfStaff, h.staff);
        SelectStoredText(DbfStock, h.stock);
        SelectStoredText(DbfTrader, h.trader);
    };
    m_store->AfterBodyOpened = [this] { DoApplyPriceRight(); };
    // Registration at save is asked only when the purchase bill's option exists and is checked; a
    // missing option answers false.
    m_store->RegCargoWhenSave = [this] { return popJHDRegCargoWhenSave && popJHDRegCargoWhenSave->isChecked(); };
    return *m_store;
}

TBillHead TFrmAncDatCargo::shownHead() const
{
    TBillHead h;
    h.billID = shownBillID();
    // Without a date the head keeps a null dateD, which the store binds as NULL.
    if (DbfdateD->hasDate())
        h.dateD = DbfdateD->date();
    h.proof = Dbfproof->text();
    h.stype = ComboText(DbfStype);
    h.staff = ComboText(DbfStaff);
    h.stock = ComboText(DbfStock);
    h.trader = ComboText(DbfTrader);
    h.remark = Dbfremark->text();
    return h;
}

void TFrmAncDatCargo::DoLoadBill(int ABillID)
{
    // Loading a bill ends the new-bill state, so a later cancel gives back no number.
    FNewBillState = false;
    store().DoLoadBill(ABillID);
}

void TFrmAncDatCargo::DoNewBill() { store().DoNewBill(); }

void TFrmAncDatCargo::DoDeleteBill() { store().DoDeleteBill(); }

void TFrmAncDatCargo::DoSaveNewBill() { store().DoSaveNewBill(shownHead()); }

void TFrmAncDatCargo::DoSaveEditedBill() { store().DoSaveEditedBill(shownHead()); }

void TFrmAncDatCargo::DoCancelNewBill()
{
    // The flag is passed before it is cleared, so only a bill begun as new gives back its number.
    store().DoCancelNewBill(FNewBillState);
    FNewBillState = false;
}

void TFrmAncDatCargo::DoReloadBill() { store().DoReloadBill(); }
