#pragma once
// What the three goods bills (purchase, transfer, sales) differ in, in one
// table, and the window they share on the goods-bill base: the captions of
// place and partner, the partner list, the option captions, the hint bar, and
// the attachment bar's own button that opens a tool on the stored bill.
#include "AncDatCargo.h"

#include <QDate>
#include <functional>

class QToolButton;

struct TGoodsBillKind {
    QString code;            // JHD, DBD, XSD: the table as well
    QString stockCaption;    // LblStock; also the word for "stock" in the place option
    QString traderCaption;   // LblTrader
    QString partnerKinds;    // the partners listed: a condition on tNeter.defType
    int addedKind = 0;       // defType of a partner registered from the head
    QString traderWord;      // put for "trader" into the partner option's caption
    QString hintText;        // the main window's hint bar on activation
};

// The kind of a goods bill code; DbError for any other code.
const TGoodsBillKind &GoodsBillKindOf(const QString &code);
// The active partners of the kind, by name.
QString GoodsPartnerListSql(const TGoodsBillKind &kind);

// A modal tool opened on a stored bill: its owner, the bill's number, date and
// place; true when it closed with OK.
using TBillToolHook = std::function<bool(QWidget *owner, int billId, QDate date, QString place)>;
// The hook of a tool that is not part of the program: "此功能暂不可用。", false.
TBillToolHook NotAvailableTool();

class TFrmDatGoodsLeaf : public TFrmAncDatCargo {
    Q_OBJECT
public:
    // objectName: "FrmDatJHD", "FrmDatDBD" or "FrmDatXSD".
    TFrmDatGoodsLeaf(TBookState &book, const QString &objectName, QWidget *parent = nullptr);

    const TGoodsBillKind &kind() const { return m_kind; }

    // The partner list first (kept by its text), then the goods base's lists.
    void DoRefreshHeadRegList() override;

protected:
    // The base's activation, then the hint bar with the kind's text.
    void FormActivate() override;
    // The leaf's button after the two of the attachment bar, with a 16-pixel image.
    QToolButton *makeAttButton(const char *name, const QString &caption, int image);
    // The attachment bar's tool on this bill, in this order: the pages folded;
    // no date: noDate, today's date shown and focused; no place: noPlace, the
    // place list dropped down; the save action while editing (a check that
    // fails or a failed save stops here); `open` on the stored bill. Rows the
    // tool wrote are then read again with their sums, always when `always`,
    // else when it closed with OK.
    void RunOnStoredBill(const QString &noDate, const QString &noPlace, const TBillToolHook &open, bool always);
    // The shown bill read again from the book, its footer summed.
    void ReloadBody();

private:
    const TGoodsBillKind &m_kind;
};
