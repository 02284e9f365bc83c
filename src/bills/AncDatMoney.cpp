/*
 * Runs a money bill window with one amount box in place of a goods grid. m_kind, worked out from
 * the bill's English name, sets the sign hint, captions, partner list and whether a receivable is
 * shown. The head is shown from and read back to the stored bill through LoadMoneyBill,
 * InsertMoneyBill and UpdateMoneyBill. m_amount holds the amount that counts, and it is set only
 * by a load or by DoPostInput. m_stored keeps the values last loaded or saved; an edited bill can
 * be saved only while it is set.
 */
#include "AncDatMoney.h"

#include "ActionDispatch.h"
#include "BookState.h"
#include "Clock.h"
#include "DatasetConflict.h"
#include "LeftMoney.h"
#include "TavuFunctions.h"
#include "TavuPartsPYComboBox.h"
#include "qeMain.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// The amount box is given 200 pixels of width in the layout and takes at most 10 characters.
constexpr int kAmountWidth = 200;
constexpr int kAmountLength = 10;

}  // namespace

TFrmAncDatMoney::TFrmAncDatMoney(TBookState &book, const QString &objectName, QWidget *parent)
    : TFrmAncDat(book, objectName, parent), m_kind(MoneyBillKindOf(FBillNameEn))
{
    LblActMoney = new QLabel(QStringLiteral("金额："), PnlBody);
    LblActMoney->setObjectName(QStringLiteral("LblActMoney"));
    DbfActMoney = new QLineEdit(PnlBody);
    DbfActMoney->setObjectName(QStringLiteral("DbfActMoney"));
    DbfActMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DbfActMoney->setMaxLength(kAmountLength);
    DbfActMoney->setText(MoneyEmptyAmountText());
    QFont big = DbfActMoney->font();
    big.setPointSize(14);
    big.setBold(true);
    DbfActMoney->setFont(big);
    LblActMoney->setFont(big);
    LblValueSignHint = new QLabel(m_kind.signHint, PnlBody);
    LblValueSignHint->setObjectName(QStringLiteral("LblValueSignHint"));

    LblStock->setText(MoneyAccountCaption());
    LblTrader->setText(m_kind.traderCaption);
    // Both option captions are rebuilt from their current text and the bill kind.
    for (QAction *item : {PopOptnAllowStockNull, PopOptnAllowTraderNull})
        item->setText(MoneyOptionCaption(item->text(), m_kind));

    // The window filters the amount box's keys (see eventFilter).
    DbfActMoney->installEventFilter(this);
    // textEdited fires only for typing, so text set by a load or a reset does not mark the bill
    // changed.
    connect(DbfActMoney, &QLineEdit::textEdited, this, [this] { FBillChanged = true; });
    connect(Dbfremark, &QLineEdit::returnPressed, DbfActMoney, [this] { DbfActMoney->setFocus(); });
    // activated fires only for a user's choice, and each handler runs through RunAction.
    connect(DbfStock, &QComboBox::activated, this, [this] { RunAction([this] { EvtStockChange(); }, this); });
    connect(DbfTrader, &QComboBox::activated, this, [this] { RunAction([this] { EvtTraderChange(); }, this); });

    // The lists are filled first, then the options are loaded, then the layout is done.
    DoRefreshHeadRegList();
    LoadFormOptions();
    DoLayoutForm();
}

// ---------------------------------------------------------------- the head

void TFrmAncDatMoney::showEmptyHead()
{
    // Clears m_stored as well, so saving this head as an edited bill throws the conflict error.
    setShownBillID(0);
    DbfdateD->setNoDate(Clock::today());
    Dbfproof->clear();
    Dbfremark->clear();
    for (TPYComboBox *c : {DbfStype, DbfStaff, DbfStock, DbfTrader})
        SelectStoredText(c, {});
    DbfActMoney->setText(MoneyEmptyAmountText());
    m_amount = Currency();
    m_stored.reset();
}

TMoneyBill TFrmAncDatMoney::shownBill() const
{
    TMoneyBill b;
    b.billID = shownBillID();
    // With no date shown, an invalid QDate goes into the bill.
    b.dateD = DbfdateD->hasDate() ? DbfdateD->date() : QDate();
    b.proof = Dbfproof->text();
    b.stype = ComboText(DbfStype);
    b.staff = ComboText(DbfStaff);
    b.stock = ComboText(DbfStock);
    b.trader = ComboText(DbfTrader);
    b.remark = Dbfremark->text();
    // The amount comes from m_amount, not from the box; typed text counts only after DoPostInput.
    b.actMoney = m_amount;
    return b;
}

TMoneyPrintHead TFrmAncDatMoney::printHead() const
{
    const TMoneyBill b = shownBill();
    // Unlike shownBill, the print head carries the amount box's text as shown.
    return {{FBillNameEn, DbfBillID->text(), b.dateD, b.proof, b.stype, b.staff, b.stock, b.trader, b.remark},
            DbfActMoney->text()};
}

// ---------------------------------------------------------------- slots

void TFrmAncDatMoney::DoPostInput()
{
    if (!editing())
        return;
    // Leaving each box takes over what is still typed in it.
    Dbfremark->setFocus();
    DbfActMoney->setFocus();
    // Unparsable text shows the message, selects the box and stops the caller with StopSilently.
    // Otherwise the box is rewritten in plain form, so "12.5" might show as "12.50".
    const std::optional<Currency> amount = MoneyAmountOf(DbfActMoney->text());
    if (!amount) {
        ShowInfoBox(MoneyAmountMessage(), this);
        DbfActMoney->setFocus();
        DbfActMoney->selectAll();
        throw StopSilently();
    }
    m_amount = *amount;
    DbfActMoney->setText(amount->toPlainString());
}

void TFrmAncDatMoney::DoLoadBill(int ABillID)
{
    FNewBillState = false;
    const std::optional<TMoneyBillLoaded> loaded = LoadMoneyBill(book().cnMain, FBillNameEn, ABillID);
    // A bill that does not load shows an empty head.
    if (!loaded) {
        showEmptyHead();
        return;
    }
    const TMoneyBill &b = loaded->bill;
    setShownBillID(b.billID);
    // A bill with no valid date shows no date, with today set as the box's date.
    if (b.dateD.isValid())
        DbfdateD->setStoredDate(b.dateD);
    else
        DbfdateD->setNoDate(Clock::today());
    Dbfproof->setText(b.proof);
    Dbfremark->setText(b.remark);
    SelectStoredText(DbfStype, b.stype);
    SelectStoredText(DbfStaff, b.staff);
    SelectStoredText(DbfStock, b.stock);
    SelectStoredText(DbfTrader, b.trader);
    DbfActMoney->setText(b.actMoney.toPlainString());
    m_amount = b.actMoney;
    // Keeps the snapshot that DoSaveEditedBill hands to UpdateMoneyBill.
    m_stored = loaded->stored;
}

void TFrmAncDatMoney::DoNewBill()
{
    showEmptyHead();
    setShownBillID(TakeNewBillID());
    DbfActMoney->setText(MoneyEmptyAmountText());
}

void TFrmAncDatMoney::DoDeleteBill()
{
    DeleteMoneyBill(book().cnMain, FBillNameEn, shownBillID());
    showEmptyHead();
}

void TFrmAncDatMoney::DoSaveNewBill()
{
    const TMoneyBill b = shownBill();
    InsertMoneyBill(book().cnMain, FBillNameEn, b);
    // After each save, the snapshot is the values just written, so the next edit is compared
    // against them.
    m_stored = StoredOf(b);
}

void TFrmAncDatMoney::DoSaveEditedBill()
{
    // Without a snapshot (an empty head or a failed load), the conflict error is thrown before any
    // update.
    if (!m_stored)
        throw conflictError(FBillNameEn);
    const TMoneyBill b = shownBill();
    UpdateMoneyBill(book().cnMain, FBillNameEn, b, *m_stored);
    m_stored = StoredOf(b);
}

void TFrmAncDatMoney::DoCancelNewBill()
{
    // Only a bill in new state gives its ID back.
    if (FNewBillState)
        GiveBackBillID(shownBillID());
    showEmptyHead();
}

void TFrmAncDatMoney::DoReloadBill() { DoLoadBill(shownBillID()); }

void TFrmAncDatMoney::DoLayoutForm()
{
    TFrmAncDat::DoLayoutForm();
    TMoneyLayoutInput in;
    in.width = PnlBody->width();
    in.caption = LblActMoney->sizeHint();
    in.box = QSize(kAmountWidth, DbfActMoney->sizeHint().height());
    in.hint = LblValueSignHint->sizeHint();
    // The free height is the window's height less the menu, the head, the caption, the box and the
    // hint.
    in.freeHeight = height() - PnlMenu->height() - PnlHead->height() - in.caption.height() - in.box.height() -
                    in.hint.height();
    const TMoneyLayout l = LayoutMoneyBody(in);
    LblActMoney->setGeometry(l.caption);
    DbfActMoney->setGeometry(l.box);
    LblValueSignHint->setGeometry(l.hint);
    // Keeps the remark box's full geometry so hideMoneyLeft can restore it after ShowMoneyLeft has
    // moved it.
    m_remarkFull = Dbfremark->geometry();
    hideMoneyLeft();
}

void TFrmAncDatMoney::DoSetEditMode(bool AEditing)
{
    TFrmAncDat::DoSetEditMode(AEditing);
    LblActMoney->setEnabled(AEditing);
    DbfActMoney->setEnabled(AEditing);
    hideMoneyLeft();
}

void TFrmAncDatMoney::DoRefreshHeadRegList()
{
    // The chosen texts are kept across the refills and selected again afterwards.
    const QString account = ComboText(DbfStock), partner = ComboText(DbfTrader);
    FillRegCombo(MoneyPartnerListSql(m_kind), DbfTrader);
    SelectStoredText(DbfTrader, partner);
    TFrmAncDat::DoRefreshHeadRegList();
    FillRegCombo(MoneyAccountListSql(), DbfStock);
    SelectStoredText(DbfStock, account);
}

// ---------------------------------------------------------------- handlers

void TFrmAncDatMoney::EvtStockChange()
{
    FBillChanged = true;
    DoEditRegList(QStringLiteral("登记或删除") + LblStock->text(), QStringLiteral("tBanker"), DbfStock, {}, {},
                  QStringLiteral("banker"));
}

void TFrmAncDatMoney::EvtTraderChange()
{
    FBillChanged = true;
    // Choosing the last entry opens the register list for partners and skips the receivable
    // display.
    if (DbfTrader->currentIndex() == DbfTrader->count() - 1) {
        DoEditRegList(QStringLiteral("登记或删除") + LblTrader->text(), QStringLiteral("tNeter"), DbfTrader,
                      m_kind.addedKind, QStringLiteral("defType"), QStringLiteral("neter"));
        return;
    }
    if (m_kind.showsReceivable)
        ShowMoneyLeft();
}

void TFrmAncDatMoney::ShowMoneyLeft()
{
    const QString partner = ComboText(DbfTrader);
    if (partner.isEmpty())
        return;
    // Reads the partner's balance from qUYS as of today.
    const Currency left = GetLeftMoney(book().cnMain, QStringLiteral("qUYS"), partner,
                                       Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    const TMoneyLeftPlace place =
        PlaceMoneyLeft(LblTrader->geometry(), DbfTrader->geometry(), DbfStaff->geometry(), m_remarkFull);
    // The remark box takes the geometry PlaceMoneyLeft gives so the balance label fits beside it.
    Dbfremark->setGeometry(place.remark);
    LblMoneyLeft->setGeometry(place.label);
    LblMoneyLeft->setText(MoneyLeftText(left));
    LblMoneyLeft->setStyleSheet(QStringLiteral("color: %1").arg(MoneyLeftColor(left)));
    LblMoneyLeft->show();
    LblMoneyLeft->raise();
}

void TFrmAncDatMoney::hideMoneyLeft()
{
    LblMoneyLeft->hide();
    // Before the first layout, m_remarkFull is an invalid QRect and the remark box is left where
    // it is.
    if (m_remarkFull.isValid())
        Dbfremark->setGeometry(m_remarkFull);
}

void TFrmAncDatMoney::FormActivate()
{
    TFrmAncDat::FormActivate();
    if (!FrmMain)
        return;
    // The payment bill leaves a closed hint bar closed.
    if (m_kind.showHintBar)
        FrmMain->ShowHint(m_kind.hintText);
    else if (FrmMain->LblHint)
        FrmMain->LblHint->setText(m_kind.hintText);
}

bool TFrmAncDatMoney::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DbfActMoney && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QChar typed;
        // Only Backspace, as '\b', and a single printable character without Ctrl, Alt or Meta are
        // checked. Arrows, Delete and Ctrl+V pass through unchecked.
        if (key->key() == Qt::Key_Backspace)
            typed = u'\b';
        else if (key->text().size() == 1 && key->text()[0].isPrint() &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            typed = key->text()[0];
        if (!typed.isNull()) {
            // A selection is what the key replaces; without one, the key goes in at the cursor
            // with length 0.
            const int start = DbfActMoney->hasSelectedText() ? DbfActMoney->selectionStart() : DbfActMoney->cursorPosition();
            const int length = DbfActMoney->hasSelectedText() ? int(DbfActMoney->selectedText().size()) : 0;
            // Returning true swallows a key that MoneyKeyAccepted refuses.
            if (!MoneyKeyAccepted(DbfActMoney->text(), start, length, typed))
                return true;
        }
        return false;
    }
    return TFrmAncDat::eventFilter(watched, event);
}
