#pragma once
// A bill window of the tests on the bill base: its slots record their calls
// and keep the head in the book's head table (no body), and may be told to
// fail; the place and partner lists hold the active partners.
#include "AncDat.h"
#include "BookState.h"
#include "Clock.h"
#include "DbError.h"
#include "TavuPartsPYComboBox.h"

#include <QLabel>
#include <QLineEdit>

class TFrmDatLeaf : public TFrmAncDat {
public:
    TFrmDatLeaf(TBookState &book, const QString &name) : TFrmAncDat(book, name)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // For DBD bills both places are locations, so the labels read as the outgoing and incoming
        // place; any other bill shows the warehouse and the customer.
        const bool transfer = FBillNameEn == QLatin1String("DBD");
        LblStock->setText(transfer ? QStringLiteral("调出地点") : QStringLiteral("仓库"));
        LblTrader->setText(transfer ? QStringLiteral("调入地点") : QStringLiteral("客户"));
        // The lists are filled at construction, so a loaded bill's stock and trader can be
        // selected.
        DoRefreshHeadRegList();
    }

    QStringList calls;
    // A slot ("74", "78", "79") and how it fails: "error" a DbError, "stop" a silent stop.
    QString failSlot, failKind;

    void DoPostInput() override { record(QStringLiteral("74")); }
    void DoLoadBill(int id) override
    {
        calls << QStringLiteral("75:%1").arg(id);
        // This is set before the lookup, so a missing bill also leaves the new-bill state off.
        FNewBillState = false;
        DbStatement st(book().cnMain, QStringLiteral("SELECT dateD, proof, stype, staff, stock, trader, remark FROM %1 "
                                                      "WHERE billID = :i").arg(FBillNameEn));
        st.bind(QStringLiteral(":i"), id);
        // An id below 1, or one with no row, clears the head: bill 0, today's date, empty texts
        // and empty picks.
        if (id < 1 || !st.next()) {
            setShownBillID(0);
            DbfdateD->setNoDate(Clock::today());
            Dbfproof->clear();
            Dbfremark->clear();
            for (TPYComboBox *c : {DbfStype, DbfStaff, DbfStock, DbfTrader})
                SelectStoredText(c, {});
            return;
        }
        setShownBillID(id);
        DbfdateD->setStoredDate(st.value(0).toDate());
        Dbfproof->setText(st.value(1).toString());
        SelectStoredText(DbfStype, st.value(2).toString());
        SelectStoredText(DbfStaff, st.value(3).toString());
        SelectStoredText(DbfStock, st.value(4).toString());
        SelectStoredText(DbfTrader, st.value(5).toString());
        Dbfremark->setText(st.value(6).toString());
    }
    void DoNewBill() override
    {
        calls << QStringLiteral("76");
        // The head is cleared first because that sets the shown bill to 0; the fresh number is
        // shown only afterwards.
        DoLoadBill(0);
        setShownBillID(TakeNewBillID());
    }
    void DoDeleteBill() override
    {
        calls << QStringLiteral("77");
        book().cnMain.execute(QStringLiteral("DELETE FROM %1 WHERE billID = :i").arg(FBillNameEn), {{":i", shownBillID()}});
        DoLoadBill(0);
    }
    void DoSaveNewBill() override
    {
        // The call is recorded and may throw before the INSERT, so a failure leaves the table
        // unchanged.
        record(QStringLiteral("78"));
        book().cnMain.execute(QStringLiteral("INSERT INTO %1(billID, dateD, proof, stype, staff, stock, trader, remark) "
                                             "VALUES(:i, :d, :p, :t, :f, :s, :r, :m)").arg(FBillNameEn),
                              values());
    }
    void DoSaveEditedBill() override
    {
        record(QStringLiteral("79"));
        book().cnMain.execute(QStringLiteral("UPDATE %1 SET dateD = :d, proof = :p, stype = :t, staff = :f, stock = :s, "
                                             "trader = :r, remark = :m WHERE billID = :i").arg(FBillNameEn),
                              values());
    }
    void DoCancelNewBill() override
    {
        calls << QStringLiteral("80");
        // The number is given back before the clearing load, which resets the shown bill to 0.
        GiveBackBillID(shownBillID());
        DoLoadBill(0);
    }
    void DoReloadBill() override
    {
        calls << QStringLiteral("81");
        DoLoadBill(shownBillID());
    }
    void DoRefreshHeadRegList() override
    {
        TFrmAncDat::DoRefreshHeadRegList();
        // The current picks are read before the lists are refilled and selected again afterwards,
        // so a refill keeps the choice.
        const QString stock = ComboText(DbfStock), trader = ComboText(DbfTrader);
        // Both lists hold the same active entries of tNeter (stopp = 0), sorted by name.
        const QString active = QStringLiteral("SELECT neter FROM tNeter WHERE stopp = 0 ORDER BY neter");
        FillRegCombo(active, DbfStock);
        FillRegCombo(active, DbfTrader);
        SelectStoredText(DbfStock, stock);
        SelectStoredText(DbfTrader, trader);
    }

private:
    void record(const QString &slot)
    {
        calls << slot;
        // Only the slot named in failSlot throws; any failKind other than "stop" gives a DbError.
        if (slot != failSlot)
            return;
        if (failKind == QLatin1String("stop"))
            throw StopSilently();
        throw DbError(DbError::Generic, QStringLiteral("写入失败"));
    }
    DbParams values() const
    {
        // The parameter names serve both the INSERT and the UPDATE statement.
        return {{":i", shownBillID()},      {":d", DbfdateD->date()},        {":p", Dbfproof->text()},
                {":t", ComboText(DbfStype)}, {":f", ComboText(DbfStaff)},    {":s", ComboText(DbfStock)},
                {":r", ComboText(DbfTrader)}, {":m", Dbfremark->text()}};
    }
};
