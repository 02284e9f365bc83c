/*
 * Builds the set-password dialog; apart from the show-password toggle it has no logic. The typed
 * password stays in EdtPassword whichever button ends the dialog, and the dialog neither checks
 * nor stores it.
 */
#include "ModSetPass.h"

#include "PasswordEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmModSetPass::TFrmModSetPass(const QString &loginer, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置密码"));
    TxtLoginer = new QLabel(loginer, this);
    TxtLoginer->setObjectName(QStringLiteral("TxtLoginer"));
    TxtLoginer->setAlignment(Qt::AlignCenter);
    EdtPassword = new TPasswordEdit(this);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    // The edit's validator only swaps single quotes for double quotes, so the cap counts the
    // characters as typed.
    EdtPassword->setMaxLength(20);
    ChkShowPass = new QCheckBox(QStringLiteral("显示密码字符"), this);
    ChkShowPass->setObjectName(QStringLiteral("ChkShowPass"));
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // Default, so Return in the password box accepts the dialog.
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("我是谁："), TxtLoginer);
    form->addRow(QStringLiteral("新密码："), EdtPassword);
    // An empty label keeps the check box aligned under the fields.
    form->addRow(QString(), ChkShowPass);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    setFixedWidth(320);

    // The check box only changes the echo mode; unchecking masks the text again.
    connect(ChkShowPass, &QCheckBox::toggled, this, [this](bool shown) {
        EdtPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The user line is a fixed label, so focus starts in the password box.
    EdtPassword->setFocus();
}
