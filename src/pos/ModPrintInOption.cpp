/*
 * Runs the checkout options dialog: it shows the amount due, takes the cash to work out the
 * change, offers post and print, post only or print only, and takes a remark. Execute resets every
 * field through Prepare and runs the dialog modally. Only after OK does it hand back the choice
 * and the remark. The event filter limits cash keys and moves the focus on Enter and the arrows.
 * The change is worked out when the cash box loses focus or on Enter or Down in it. F8 and F9 only
 * move the focus to OK and Cancel.
 */
#include "ModPrintInOption.h"

#include "Currency.h"
#include "WinColor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr uint32_t kBackground = 13551093;
// Placeholder text shown while the cash box is empty.
const QString kCashHint = QStringLiteral("如拉卡 不用填");

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// An amount as the cart's footer shows it ("¥1,088.50" or "88.5").
std::optional<Currency> amountOf(QString text)
{
    // Both the half-width and the full-width yen sign are removed; the rest goes to
    // Currency::parse, and nullopt means it did not parse.
    text.remove(u'¥').remove(u'￥');
    return Currency::parse(text.trimmed());
}

}  // namespace

TFrmModPrintInOption::TFrmModPrintInOption(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("零售入账选项"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(kBackground));
    setPalette(pal);

    QFont big = font();
    // The three amount rows use a larger bold font.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);

    auto *grid = new QGridLayout;
    auto label = [&](const QString &text, int row) {
        auto *l = new QLabel(text, this);
        l->setFont(big);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
    };
    label(QStringLiteral("应收："), 0);
    PnlSum = new QLabel(this);
    PnlSum->setObjectName(QStringLiteral("PnlSum"));
    PnlSum->setFont(big);
    PnlSum->setFrameShape(QFrame::Panel);
    PnlSum->setFrameShadow(QFrame::Sunken);
    PnlSum->setMinimumWidth(180);
    grid->addWidget(PnlSum, 0, 1);
    label(QStringLiteral("收现："), 1);
    EdtCash = new QLineEdit(this);
    EdtCash->setObjectName(QStringLiteral("EdtCash"));
    EdtCash->setFont(big);
    EdtCash->setPlaceholderText(kCashHint);
    grid->addWidget(EdtCash, 1, 1);
    label(QStringLiteral("找零："), 2);
    PnlDibs = new QLabel(this);
    PnlDibs->setObjectName(QStringLiteral("PnlDibs"));
    PnlDibs->setFont(big);
    PnlDibs->setFrameShape(QFrame::Panel);
    PnlDibs->setFrameShadow(QFrame::Sunken);
    grid->addWidget(PnlDibs, 2, 1);

    auto *choices = new QGroupBox(this);
    auto *cl = new QHBoxLayout(choices);
    RbInPrint = new QRadioButton(QStringLiteral("入账并开票"), choices);
    RbInput = new QRadioButton(QStringLiteral("仅入账"), choices);
    RbPrint = new QRadioButton(QStringLiteral("仅开票"), choices);
    for (QRadioButton *b : {RbInPrint, RbInput, RbPrint})
        cl->addWidget(b);
    RbInPrint->setObjectName(QStringLiteral("RbInPrint"));
    RbInput->setObjectName(QStringLiteral("RbInput"));
    RbPrint->setObjectName(QStringLiteral("RbPrint"));

    auto *remarkRow = new QHBoxLayout;
    remarkRow->addWidget(new QLabel(QStringLiteral("备注："), this));
    EdtRemark = new QLineEdit(this);
    EdtRemark->setObjectName(QStringLiteral("EdtRemark"));
    remarkRow->addWidget(EdtRemark);

    auto *buttons = new QHBoxLayout;
    BtnOK = new QPushButton(QStringLiteral("确定 F8"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消 F9"), this);
    for (QPushButton *b : {BtnOK, BtnCancel}) {
        b->setAutoDefault(false);   // Enter moves to OK first; a second Enter presses it
        b->setMinimumHeight(36);
        buttons->addWidget(b);
    }

    auto *all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(choices);
    all->addLayout(remarkRow);
    all->addLayout(buttons);
    // The dialog takes the size of its layout and cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The quote marks never enter the remark, typed or pasted; the length
    // counts what is kept.
    connect(EdtRemark, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The usual case: the text is kept as it stands and stored in m_remark as the last value
        // accepted.
        if (!text.contains(u'\'') && !text.contains(u'"') && text.size() <= RemarkLength) {
            m_remark = text;
            return;
        }
        // The cursor moves left once for each quote removed before it. Example: a"b with the
        // cursor at 3 becomes ab with the cursor at 2.
        int cursor = EdtRemark->cursorPosition();
        QString kept;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] == u'\'' || text[i] == u'"') {
                if (i < cursor)
                    --cursor;
            } else {
                kept += text[i];
            }
        }
        if (kept.size() > RemarkLength && m_remark.size() == RemarkLength) {
            // Full already: the new characters are not taken.
            cursor -= int(kept.size() - RemarkLength);
            // Example: one character typed into a full remark at cursor 5 makes kept one over the
            // limit. The cursor becomes 5 and the old text returns.
            kept = m_remark;
        }
        // When the old remark was not full, an overlong paste keeps only its first characters.
        kept.truncate(RemarkLength);
        m_remark = kept;
        // setText runs this slot again, but the new text now takes the early return.
        EdtRemark->setText(kept);
        EdtRemark->setCursorPosition(std::clamp<int>(cursor, 0, int(kept.size())));
    });
    // The shortcuts only move the focus; OK is then pressed with Enter, through the filter below.
    auto key = [this](Qt::Key k, QWidget *target) {
        auto *s = new QShortcut(QKeySequence(k), this);
        connect(s, &QShortcut::activated, target, [target] { target->setFocus(); });
    };
    key(Qt::Key_F8, BtnOK);
    key(Qt::Key_F9, BtnCancel);
    // The radio buttons are filtered too, so Enter on them moves the focus to OK.
    for (QWidget *w : std::initializer_list<QWidget *>{EdtCash, EdtRemark, BtnOK, BtnCancel, RbInPrint, RbInput, RbPrint})
        w->installEventFilter(this);
}

void TFrmModPrintInOption::Prepare(const QString &due)
{
    PnlSum->setText(due);
    // Each checkout starts from post and print, with empty cash, change and remark.
    RbInPrint->setChecked(true);
    EdtCash->clear();
    PnlDibs->clear();
    setChangeColour(false);
    EdtRemark->clear();
    EdtCash->setFocus();
}

bool TFrmModPrintInOption::Execute(const QString &due, TCheckoutChoice &choice, QString &remark)
{
    Prepare(due);
    // On cancel, choice and remark are left as the caller passed them.
    if (exec() != QDialog::Accepted)
        return false;
    choice = Choice();
    remark = EdtRemark->text();
    return true;
}

TCheckoutChoice TFrmModPrintInOption::Choice() const
{
    if (RbInput->isChecked())
        return TCheckoutChoice::PostOnly;
    if (RbPrint->isChecked())
        return TCheckoutChoice::PrintOnly;
    // Also the result when no radio button is checked.
    return TCheckoutChoice::PostAndPrint;
}

void TFrmModPrintInOption::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus is set again once the dialog is shown, so the cash box has it when the dialog
    // appears.
    EdtCash->setFocus();
}

void TFrmModPrintInOption::setChangeColour(bool red)
{
    // m_short records whether the cash falls short of the amount due.
    m_short = red;
    QPalette p = PnlDibs->palette();
    p.setColor(QPalette::WindowText, red ? Qt::red : Qt::black);
    PnlDibs->setPalette(p);
}

void TFrmModPrintInOption::DoCalcChange()
{
    const std::optional<Currency> cash = amountOf(EdtCash->text());
    // Empty cash, or pasted text that does not parse, clears both boxes and resets the colour.
    if (EdtCash->text().trimmed().isEmpty() || !cash) {
        EdtCash->clear();
        PnlDibs->clear();
        setChangeColour(false);
        return;
    }
    const Currency due = amountOf(PnlSum->text()).value_or(Currency());
    // Example: due "¥88.50" and cash 100 give 11.50 in black; cash 50 gives -38.50 in red.
    PnlDibs->setText((*cash - due).toPlainString());
    setChangeColour(*cash < due);
}

bool TFrmModPrintInOption::cashKey(QKeyEvent *key)
{
    const QString text = key->text();
    // Backspace, Tab and Left go to the edit unchanged.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Left)
        return false;
    if (text.size() != 1)
        return !(key->modifiers() & Qt::ControlModifier) && key->key() != Qt::Key_Shift;
    const QChar c = text[0];
    // Only ASCII digits pass; full-width digits are dropped.
    if (c.isDigit() && c.unicode() < 128)
        return false;
    if (c == u'.')
        return EdtCash->text().contains(u'.');
    // As in the till's other number boxes, a minus in an empty box types a sign, and in a box with
    // text it clears the box.
    if (c == u'-') {
        if (EdtCash->text().isEmpty())
            return false;
        EdtCash->clear();
        return true;
    }
    return true;   // any other key is dropped
}

bool TFrmModPrintInOption::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched == EdtCash) {
        // The change is worked out whichever way the focus leaves; the event then goes on as
        // usual.
        DoCalcChange();
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int k = ke->key();
    const auto go = [](QWidget *w) {
        w->setFocus();
        return true;
    };
    if (watched == EdtCash) {
        if (isEnter(k)) {
            DoCalcChange();
            // The change is worked out first, so the first Enter shows it and a second Enter, on
            // OK, confirms.
            return go(BtnOK);
        }
        if (k == Qt::Key_Down) {
            DoCalcChange();
            return go(RbInPrint);
        }
        if (k == Qt::Key_Right)
            return go(BtnOK);
        return cashKey(ke);
    }
    if (watched == BtnOK) {
        if (isEnter(k)) {
            // click emits clicked, which runs accept.
            BtnOK->click();
            return true;
        }
        if (k == Qt::Key_Left)
            return go(EdtCash);
        if (k == Qt::Key_Up)
            return go(EdtRemark);
        if (k == Qt::Key_Down)
            return go(BtnCancel);
    } else if (watched == BtnCancel) {
        if (k == Qt::Key_Left)
            return go(EdtCash);
        if (k == Qt::Key_Up)
            return go(BtnOK);
    } else if (watched == EdtRemark) {
        if (k == Qt::Key_Down)
            return go(BtnOK);
        if (k == Qt::Key_Up)
            return go(RbPrint);
    }
    // Enter on any other filtered widget, Cancel and the radio buttons included, moves the focus
    // to OK.
    if (isEnter(k))
        return go(BtnOK);
    return QDialog::eventFilter(watched, event);
}
