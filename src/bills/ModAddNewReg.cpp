/*
 * Builds the fixed-size name dialog and drives it by m_operateImage: 3 while a name is unjudged, 0
 * to add, 1 to delete. Typing resets the mode to 3. Enter on a non-empty name compares it with
 * FRegistereds and picks 0 or 1. The button then adds or deletes the name through the rules
 * functions and updates FRegistereds in place. Each show clears the entry and reloads the list for
 * the target set beforehand.
 */
#include "ModAddNewReg.h"

#include "ActionDispatch.h"
#include "BillDialogs.h"
#include "BookState.h"
#include "GridDelegate.h"
#include "TavuFunctions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// QPointer becomes null when the dialog is destroyed, so Shared makes a new one then.
QPointer<TFrmModAddNewReg> g_shared;

}  // namespace

TFrmModAddNewReg::TFrmModAddNewReg(TBookState &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    SetupBillDialog(this, QStringLiteral("FrmModAddNewReg"), QStringLiteral("登记管理"));
    setFixedSize(451, 166);

    LblValue = new QLabel(QStringLiteral("要【添加】或【删除】的名称："), this);
    LblValue->setStyleSheet(QStringLiteral("color: gray"));
    LblValue->setGeometry(24, 18, 400, 20);
    EdtValue = new QLineEdit(this);
    EdtValue->setObjectName(QStringLiteral("EdtValue"));
    QFont big = font();
    big.setPixelSize(19);
    EdtValue->setFont(big);
    EdtValue->setGeometry(24, 44, 280, 34);
    BtnOperate = new QPushButton(this);
    BtnOperate->setObjectName(QStringLiteral("BtnOperate"));
    // With autoDefault off on both buttons, Enter in the entry does not press a button;
    // returnPressed handles it instead.
    BtnOperate->setAutoDefault(false);
    BtnOperate->setGeometry(314, 44, 113, 34);
    BtnOK = new QPushButton(QStringLiteral("返回单据"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setAutoDefault(false);
    BtnOK->setGeometry(314, 112, 113, 32);

    auto *validator = new RefusedCharsValidator(RegNameRefusedChars(), EdtValue);
    EdtValue->setValidator(validator);
    connect(validator, &RefusedCharsValidator::refused, this, [this] { ShowInfoBox(RegNameRefusedMessage(), this); });
    // Enter on an empty entry does nothing, so the button stays disabled.
    connect(EdtValue, &QLineEdit::returnPressed, this, [this] {
        if (!EdtValue->text().isEmpty())
            PrepareOperate();
    });
    // A changed name needs Enter again: the button never acts on a name it did not judge.
    connect(EdtValue, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires for user edits only, so the clear inside ResetInput does not come back
        // here.
        if (text.isEmpty())
            ResetInput();
        else
            setOperate(3);
    });
    connect(BtnOperate, &QPushButton::clicked, this, &TFrmModAddNewReg::BtnOperateClick);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    setOperate(3);
}

TFrmModAddNewReg *TFrmModAddNewReg::Shared(TBookState &book, QWidget *mainWindow)
{
    // A request for another book replaces the shared instance; the same book reuses it along with
    // its last target.
    if (!g_shared || &g_shared->m_book != &book)
        g_shared = new TFrmModAddNewReg(book, mainWindow);
    return g_shared;
}

void TFrmModAddNewReg::setTarget(const TAddNewRegTarget &t)
{
    FInfoTable = t.FInfoTable;
    FKeyMainField = t.FKeyMainField;
    FKeyPartField = t.FKeyPartField;
    FKeyPartValue = t.FKeyPartValue;
}

void TFrmModAddNewReg::setOperate(int image)
{
    m_operateImage = image;
    BtnOperate->setText(image == 0   ? QStringLiteral("添加登记")
                        : image == 1 ? QStringLiteral("删除登记")
                                     : QStringLiteral("填完回车"));
    BtnOperate->setEnabled(image != 3);
}

void TFrmModAddNewReg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ResetInput();
    LoadRegistereds();
}

void TFrmModAddNewReg::ResetInput()
{
    EdtValue->clear();
    setOperate(3);
    EdtValue->setFocus();
}

void TFrmModAddNewReg::LoadRegistereds()
{
    RunAction(
        [this] {
            // The entry's length is capped at the name column's width, then the list is read; a
            // bad target throws inside RunAction.
            EdtValue->setMaxLength(RegNameWidth(m_book.cnMain, target()));
            FRegistereds = ::LoadRegistereds(m_book.cnMain, target());
        },
        this);
}

void TFrmModAddNewReg::PrepareOperate()
{
    // A listed name selects delete, compared with ASCII case folded; for example, typing abc while
    // ABC is listed gives 1.
    setOperate(RegNameListed(FRegistereds, EdtValue->text()) ? 1 : 0);
    BtnOperate->setFocus();
}

void TFrmModAddNewReg::BtnOperateClick()
{
    const QString name = EdtValue->text();
    if (m_operateImage == 3 || name.isEmpty())
        return;
    RunAction(
        [&] {
            if (m_operateImage == 0) {
                AddRegName(m_book.cnMain, target(), name);
                // The local list is updated in place instead of being read again from the book.
                FRegistereds.append(name);
                ResetInput();
                return;
            }
            switch (DeleteRegName(m_book.cnMain, target(), name, m_book.FRightNeterEdit)) {
            case RegDeleteResult::NoRight:
                ShowWarningBox(NoRightMessage(), this);
                return;
            case RegDeleteResult::InUse:
                ShowInfoBox(RegNameInUseMessage(name), this);
                return;
            case RegDeleteResult::Deleted:
                // Every case-folded match is removed, so ABC and abc listed together both leave
                // the list.
                FRegistereds.removeIf([&](const QString &s) { return RegNameListed({s}, name); });
                ResetInput();
                return;
            }
        },
        this);
}
