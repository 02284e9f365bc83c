/*
 * A goods-bill window over the goods-bill base. Loading a bill reopens its detail rows for that
 * bill number and selects the partner stored in its head. Saving, new or edited, writes only the
 * detail batch. Delete and cancel reload bill zero, and a new bill first loads zero, then takes a
 * fresh number and today's date.
 */
#pragma once
// A goods bill of the tests over the goods-bill base: its loading opens the
// body for the bill's number and shows the head's partner; saving writes the
// batch; the partner list holds the kind's partners.
#include "AncDatCargo.h"
#include "BookState.h"
#include "Clock.h"
#include "TavuPartsPYComboBox.h"

#include <QLabel>

class TFrmDatCargoLeaf : public TFrmAncDatCargo {
public:
    TFrmDatCargoLeaf(TBookState &book, const QString &name) : TFrmAncDatCargo(book, name)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        LblStock->setText(QStringLiteral("销售地点"));
        LblTrader->setText(QStringLiteral("购货客户"));
        DoRefreshHeadRegList();
    }

    void DoLoadBill(int id) override
    {
        setShownBillID(id);
        tdBody.Close();
        // The body is editable in batch mode only when base or price editing is allowed; otherwise
        // it opens read-only, and saving then has nothing to write.
        tdBody.setLockType(canBaseEdit() || canPriceEdit() ? LockType::BatchOptimistic : LockType::ReadOnly);
        tdBody.Open(QStringLiteral("SELECT * FROM %1dtl WHERE billID = :b ORDER BY id").arg(FBillNameEn), {{":b", id}});
        DbStatement st(book().cnMain, QStringLiteral("SELECT trader FROM %1 WHERE billID = :b").arg(FBillNameEn));
        st.bind(QStringLiteral(":b"), id);
        // With no head row, as for bill zero or a freshly taken number, there is nothing to
        // select, so the partner box gets an empty text.
        SelectStoredText(DbfTrader, st.next() ? st.value(0).toString() : QString());
        DoApplyPriceRight();
    }
    void DoNewBill() override
    {
        // Loading zero first empties the body, so the new number starts with no detail rows.
        DoLoadBill(0);
        setShownBillID(TakeNewBillID());
        DbfdateD->setStoredDate(Clock::today());
    }
    void DoDeleteBill() override { DoLoadBill(0); }
    void DoSaveNewBill() override { tdBody.UpdateBatch(); }
    void DoSaveEditedBill() override { tdBody.UpdateBatch(); }
    void DoCancelNewBill() override { DoLoadBill(0); }
    void DoReloadBill() override { DoLoadBill(shownBillID()); }
    void DoRefreshHeadRegList() override
    {
        // The partner shown before the refill is read first and selected again afterwards, so
        // refilling the list keeps the current choice.
        const QString trader = ComboText(DbfTrader);
        FillRegCombo(QStringLiteral("SELECT neter FROM tNeter WHERE defType=3 ORDER BY neter"), DbfTrader);
        SelectStoredText(DbfTrader, trader);
        TFrmAncDatCargo::DoRefreshHeadRegList();
    }
};
