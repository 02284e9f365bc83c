/*
 * Builds and runs the dialog that asks how to remove an entry the bills use: delete it or
 * deactivate it. Each program-made show clears both radio buttons, hides the explanation and
 * disables OK. Picking a way shows that way's explanation and enables OK. OK accepts unless a
 * deactivation is chosen and RegRemainderReason finds something left; in that case it shows the
 * reason and disables OK again. showEvent and choose read the F fields, so the caller sets them
 * before exec.
 */
#include "DlgRegStop.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "RegStop.h"
#include "TavuFunctions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QFont pixelFont(int px)
{
    QFont f(QStringLiteral("微软雅黑"));
    // Sizes are given in pixels, so the fixed dialog size below fits the text whatever the
    // screen's DPI setting.
    f.setPixelSize(px);
    return f;
}

}  // namespace

TFrmDlgRegStop::TFrmDlgRegStop(TBookState &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("FrmDlgRegStop"));
    setWindowTitle(QStringLiteral("删除资料确认"));
    setFont(pixelFont(13));
    setFixedSize(486, 262);

    LblConfirm = new QLabel(this);
    LblConfirm->setObjectName(QStringLiteral("LblConfirm"));
    LblConfirm->setWordWrap(true);

    PnlSelect = new QFrame(this);
    PnlSelect->setObjectName(QStringLiteral("PnlSelect"));
    RbTmpDel = new QRadioButton(QStringLiteral("删除"), PnlSelect);
    RbTmpDel->setObjectName(QStringLiteral("RbTmpDel"));
    RbStop = new QRadioButton(QStringLiteral("注销"), PnlSelect);
    RbStop->setObjectName(QStringLiteral("RbStop"));
    auto *sel = new QHBoxLayout(PnlSelect);
    for (QRadioButton *rb : {RbTmpDel, RbStop}) {
        // Both radio buttons get the larger 16-pixel font and sit side by side, left-aligned by
        // the stretch after them.
        rb->setFont(pixelFont(16));
        sel->addWidget(rb, 0, Qt::AlignVCenter);
    }
    sel->addStretch(1);

    LblSelMark = new QLabel(this);
    LblSelMark->setObjectName(QStringLiteral("LblSelMark"));
    LblSelMark->setFont(pixelFont(16));
    LblSelMark->setWordWrap(true);
    LblSelMark->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PnlOKCancel = new QFrame(this);
    PnlOKCancel->setObjectName(QStringLiteral("PnlOKCancel"));
    BtnOK = new QPushButton(QStringLiteral("确定"), PnlOKCancel);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), PnlOKCancel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto *buttons = new QHBoxLayout(PnlOKCancel);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(LblConfirm);
    main->addWidget(PnlSelect);
    // The stretch factor 1 gives the explanation label all the spare height of the fixed-size
    // dialog.
    main->addWidget(LblSelMark, 1);
    main->addWidget(PnlOKCancel);

    connect(RbTmpDel, &QRadioButton::clicked, this, [this] { choose(false); });
    connect(RbStop, &QRadioButton::clicked, this, [this] { choose(true); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnOKClick(); }); });
    // Cancel rejects directly, and the caller then throws StopSilently.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmDlgRegStop::SelMarkText(bool stop, const QString &oldValue, const QString &regCnName)
{
    // The old key fills %1 and the register's name fills %2; the texts split their lines with
    // "\r", which choose turns into "\n" for the label.
    return (stop ? QStringLiteral("　　注销后，重新登记“%1”，它将代表新的%2。\r　　因此，注销后重新登记，不代表还原。")
                 : QStringLiteral("　　删除后，重新登记“%1”，它仍是原来的%2。\r　　因此，删除后重新登记，代表完全还原，没任何影响。"))
        .arg(oldValue, regCnName);
}

void TFrmDlgRegStop::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show the window system makes, such as after a minimize, keeps the current choice; only a
    // show by the program resets it.
    if (event->spontaneous())
        return;
    // Neither way chosen: the radio buttons are exclusive, so clear them together.
    for (QRadioButton *rb : {RbTmpDel, RbStop}) {
        // While auto-exclusive is on, a checked button cannot be unchecked by setChecked(false);
        // turning it off for a moment lets both end unchecked.
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
    BtnOK->setEnabled(false);
    LblSelMark->hide();
    LblConfirm->setText(QStringLiteral("系统检测到该%1已有使用记录，请选择删除方式：").arg(FKeyColName));
}

void TFrmDlgRegStop::choose(bool stop)
{
    LblSelMark->setText(SelMarkText(stop, FOldValue, FRegCnName).replace(u'\r', u'\n'));
    QPalette p = LblSelMark->palette();
    // Deactivation is explained in red and deletion in dark green.
    p.setColor(QPalette::WindowText, stop ? QColor(Qt::red) : QColor(0, 0x80, 0));
    LblSelMark->setPalette(p);
    LblSelMark->show();
    BtnOK->setEnabled(true);
}

void TFrmDlgRegStop::BtnOKClick()
{
    // Only a deactivation asks what remains: a deletion goes without the stock sums.
    const QString reason = RbStop->isChecked() ? RegRemainderReason(m_book.cnMain, m_book.FIndustry, m_book.FSizes,
                                                                    FTable, FOldValue, FNeterType)
                                               : QString();
    if (reason.isEmpty()) {
        accept();
        return;
    }
    // After a refusal OK stays disabled until a radio button is clicked again, so the same refused
    // choice cannot be confirmed by clicking OK once more.
    BtnOK->setEnabled(false);
    ShowInfoBox(RegRemainderMessage(FOldValue, reason), this);
}
