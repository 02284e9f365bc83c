/*
 * Finds members and applies their discount at the till. FindPosVip looks up book.tdVIP by the
 * typed text and gathers the card, name, discount caption, score and last date into TPosVipShown.
 * TPosMainVip puts that in its panel, writes the found card back into the till's member field, and
 * shows the panel when it is hidden; Clear empties and hides it. The discount button parses its
 * caption back into a rate, and ApplyVipDiscount rewrites every cart line's actPrice, with the
 * till's FDiscountedd blocking a second discount.
 */
#include "PosMainVip.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "GbkCodec.h"
#include "GridDelegate.h"
#include "LeftMoney.h"
#include "PosMain.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "VipScore.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Empty or pure-ASCII text gives false; any byte of 0x80 or above after GBK encoding gives true.
bool hasHighByte(const QString &text)
{
    for (const char c : Gbk::encode(text))
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

QString VipFieldRefusedChars()
{
    return QStringLiteral(" \"',");
}

TPosVipShown FindPosVip(TBookState &book, const QString &text)
{
    TPosVipShown shown;
    Dataset &vip = book.tdVIP;
    bool found = false;
    // An inactive dataset or an empty text does no lookup and counts as not found.
    if (vip.Active() && !text.isEmpty()) {
        // The alternatives stop at the first hit: card, then mobile, then name.
        if (hasHighByte(text))
            found = vip.Locate(QStringLiteral("vipName"), text, false);
        else
            found = vip.Locate(QStringLiteral("VIP"), text, true) || vip.Locate(QStringLiteral("mobile"), text, false) ||
                    vip.Locate(QStringLiteral("vipName"), text, true);
    }
    // vip stays empty, so show() clears the member field and disables the discount button.
    if (!found) {
        shown.name = QStringLiteral("无此会员");
        return shown;
    }
    shown.found = true;
    shown.vip = vip.FieldByName(QStringLiteral("VIP")).AsString();
    shown.name = vip.FieldByName(QStringLiteral("vipName")).AsString();
    shown.discount = vip.FieldByName(QStringLiteral("discount")).AsString();
    // Uses the same parsing as the button click. "0.85" enables it, "0" disables it, and an empty
    // or non-number caption gives rate 1 and enables it.
    shown.discountEnabled = VipRateApplies(VipDiscountRate(shown.discount));
    const VipScoreValue score = VipScore(book, shown.vip);
    // No sales (a null sum) show "0". Otherwise the sum is rounded to a whole number with halves
    // to even: 12.5 gives 12, 13.5 gives 14.
    shown.score = score.sumMoney.isNull() ? QStringLiteral("0")
                                          : score.sumMoney.value<Currency>().roundedHalfEven(0).toPlainString();
    shown.lastDate = fieldValueText(DbType::DateTime, score.lastDate);
    return shown;
}

bool VipIsPartner(const TBookState &book, const QString &card)
{
    // An empty card is never a partner.
    return !card.isEmpty() && book.tdNeter.LookupRow(QStringLiteral("neter"), card) >= 0;
}

Currency VipDiscountRate(const QString &caption)
{
    // The caption is trimmed first: " 0.9 " gives 0.9, and a caption that is not a number gives 1.
    return Currency::parse(caption.trimmed()).value_or(Currency::fromInt(1));
}

bool VipRateApplies(Currency rate)
{
    return rate > Currency();
}

bool ApplyVipDiscount(TPosCart &cart, Currency rate)
{
    if (!cart.HasRows())
        return false;
    // A pending edit is posted before the walk, so the current line is rewritten from its posted
    // value.
    cart.EndEdit();
    Dataset &ds = cart.tdPos;
    // The current line is restored afterwards if its bookmark is still valid; otherwise the cursor
    // stays at the end.
    const Dataset::Bookmark at = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        DataField &price = ds.FieldByName(QStringLiteral("actPrice"));
        ds.Edit();
        // Rounds to a whole yuan, halves to even: 99 × 0.85 = 84.15 gives 84, and 10 × 0.85 = 8.5
        // gives 8.
        price.setAsCurrency((price.AsCurrency() * rate).roundedHalfEven(0));
        ds.Post();
    }
    if (ds.BookmarkValid(at))
        ds.GotoBookmark(at);
    return true;
}

QString VipDebtText(const QString &card, const ReceivableSums &sums)
{
    return QStringLiteral("记账会员%1应收欠款情况如下：\r根据全部单据计算：%2元\r根据已验收单据计算：%3元")
        .arg(card, sums.all.toPlainString(), sums.accepted.toPlainString());
}

// ---------------------------------------------------------------- the till's panel

TPosMainVip::TPosMainVip(TBookState &book, TFrmPosMain &till, QWidget *panel)
    : QObject(panel), PnlInfoVip(panel), m_book(book), m_till(till)
{
    auto *grid = new QGridLayout(PnlInfoVip);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    auto value = [this](const char *name) {
        auto *l = new QLabel(PnlInfoVip);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    TxtVipInfoName = value("TxtVipInfoName");
    TxtVipInfoScore = value("TxtVipInfoScore");
    TxtVipInfoLastDate = value("TxtVipInfoLastDate");
    BtnVipInfoDiscount = new QPushButton(PnlInfoVip);
    BtnVipInfoDiscount->setObjectName(QStringLiteral("BtnVipInfoDiscount"));
    BtnVipInfoDiscount->setFlat(true);
    BtnVipInfoDiscount->setToolTip(QStringLiteral("应用该折扣"));
    BtnVipInfoDiscount->setEnabled(false);
    // A click leaves focus in place, so the member field gets no FocusOut and no lookup from it.
    BtnVipInfoDiscount->setFocusPolicy(Qt::NoFocus);
    BtnVipInfoDiscount->setStyleSheet(QStringLiteral("text-align: left; padding: 0px;"));
    grid->addWidget(new QLabel(QStringLiteral("会员姓名："), PnlInfoVip), 0, 0);
    grid->addWidget(TxtVipInfoName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("年度积分："), PnlInfoVip), 0, 2);
    grid->addWidget(TxtVipInfoScore, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("享受折扣："), PnlInfoVip), 1, 0);
    grid->addWidget(BtnVipInfoDiscount, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("最近消费："), PnlInfoVip), 1, 2);
    grid->addWidget(TxtVipInfoLastDate, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    QLineEdit *field = m_till.EdtVip;
    // Space, double quote, apostrophe and comma are refused however the text enters.
    field->setValidator(new RefusedCharsValidator(VipFieldRefusedChars(), field));
    connect(field, &QLineEdit::returnPressed, this, [this] { guardAction(&m_till, [this] { EdtVipEnter(); }); });
    field->installEventFilter(this);
    connect(BtnVipInfoDiscount, &QPushButton::clicked, this,
            [this] { guardAction(&m_till, [this] { BtnVipInfoDiscountClick(); }); });
}

bool TPosMainVip::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving for another control of the till; a box or menu on top is no leaving.
    if (watched == m_till.EdtVip && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            guardAction(&m_till, [this] { EdtVipExit(); });
    }
    // The event is only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

void TPosMainVip::EdtVipEnter()
{
    // A blank field does nothing, and the panel keeps its last values.
    if (m_till.EdtVip->text().trimmed().isEmpty())
        return;
    DoFindVip();
    // Read after the lookup replaced the text with the found card, or with nothing. So the partner
    // check uses the card number, never the typed name or mobile, and an unknown member shows no
    // receivable box.
    const QString card = m_till.EdtVip->text();
    if (VipIsPartner(m_book, card))
        DoShowVipDebt(card);
}

void TPosMainVip::EdtVipExit()
{
    if (!m_till.EdtVip->text().isEmpty())
        DoFindVip();
}

void TPosMainVip::DoFindVip()
{
    show(FindPosVip(m_book, m_till.EdtVip->text()));
}

void TPosMainVip::show(const TPosVipShown &shown)
{
    m_till.EdtVip->setText(shown.vip);
    TxtVipInfoName->setText(shown.name);
    TxtVipInfoScore->setText(shown.score);
    TxtVipInfoLastDate->setText(shown.lastDate);
    BtnVipInfoDiscount->setText(shown.discount);
    BtnVipInfoDiscount->setEnabled(shown.discountEnabled);
    // The form is laid out again only when the panel's visibility changes.
    if (PnlInfoVip->isHidden()) {
        PnlInfoVip->show();
        m_till.DoLayoutForm();
    }
}

void TPosMainVip::DoShowVipDebt(const QString &card)
{
    ShowInfoBox(VipDebtText(card, GetReceivableSums(m_book.cnMain, card)), &m_till);
}

void TPosMainVip::BtnVipInfoDiscountClick()
{
    // While the flag is set no second discount applies, so rates do not compound: 100 at 0.9 stays
    // 90 rather than 81.
    if (m_till.FDiscountedd)
        return;
    const Currency rate = VipDiscountRate(BtnVipInfoDiscount->text());
    if (!VipRateApplies(rate) || !ApplyVipDiscount(m_till.cart(), rate))
        return;
    // The flag is set only after a discount went through, so an empty cart or a refused rate
    // leaves it unset.
    m_till.GrdPos->recalcFooterSums();
    m_till.FDiscountedd = true;
}

// Clears only the field and the panel; FDiscountedd and tdVIP's position are left as they are.
void TPosMainVip::Clear()
{
    m_till.EdtVip->clear();
    TxtVipInfoName->clear();
    TxtVipInfoScore->clear();
    TxtVipInfoLastDate->clear();
    BtnVipInfoDiscount->setText(QString());
    BtnVipInfoDiscount->setEnabled(false);
    if (!PnlInfoVip->isHidden()) {
        PnlInfoVip->hide();
        m_till.DoLayoutForm();
    }
}
