/*
 * Runs the login dialog of a multi-user book. The user list comes from the connection, each press
 * hands the chosen user and typed password to TLoginCheck, and its result keeps the dialog open,
 * accepts it or rejects it. RunLogin then logs the user in or out of the book state and quits the
 * application when the check ended the tries. Only the user and whether a password was given
 * outlive the dialog.
 */
#include "ModLogin.h"

#include "BookState.h"
#include "PasswordEdit.h"
#include "Passwords.h"
#include "TavuFunctions.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Closing the list sends the user on to the password.
class UserCombo : public QComboBox {
public:
    UserCombo(QWidget *next, QWidget *parent) : QComboBox(parent), m_next(next) {}
    // Moving focus once the popup closes lets the user pick a name and type the password at once.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        m_next->setFocus();
    }

private:
    QWidget *m_next;
};

}  // namespace

TFrmModLogin::TFrmModLogin(DbConnection &conn, QWidget *parent) : QDialog(parent), m_check(conn)
{
    setWindowTitle(QStringLiteral("该账册需要登录验证"));
    EdtPassword = new TPasswordEdit(this);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    CbbUser = new UserCombo(EdtPassword, this);
    CbbUser->setObjectName(QStringLiteral("CbbUser"));
    CbbUser->setMaxVisibleItems(10);
    CbbUser->addItems(LoginUserList(conn));
    // No user is preselected; with index -1 the press passes an empty user to the check.
    CbbUser->setCurrentIndex(-1);
    BtnLogin = new QPushButton(QStringLiteral("登录"), this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // With neither button auto-default, Return in the password box fires only returnPressed, so
    // one Return is one try.
    BtnLogin->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户："), CbbUser);
    form->addRow(QStringLiteral("密码："), EdtPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLogin);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    setFixedWidth(320);

    connect(BtnLogin, &QPushButton::clicked, this, &TFrmModLogin::BtnLoginClick);
    connect(EdtPassword, &QLineEdit::returnPressed, this, &TFrmModLogin::BtnLoginClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    CbbUser->setFocus();
}

void TFrmModLogin::BtnLoginClick()
{
    QString typed = EdtPassword->text();
    const QString user = CbbUser->currentIndex() >= 0 ? CbbUser->currentText() : QString();
    const TLoginCheck::Result r = m_check.Press(user, typed);
    // Taken before the wipe, which clears typed.
    const bool hasPassword = !typed.isEmpty();
    // Wiped right after the check, before any message box is shown.
    Passwords::Wipe(typed);
    switch (r) {
    case TLoginCheck::Terminate:
        // Set before reject so RunLogin can read it after exec returns.
        m_ends = true;
        EdtPassword->clear();
        reject();
        return;
    case TLoginCheck::NoUser:
        ShowInfoBox(QStringLiteral("请选择用户！"), this);
        return;
    case TLoginCheck::Wrong:
        ShowWarningBox(QStringLiteral("密码不对！"), this);
        EdtPassword->setFocus();
        // Selecting the wrong text lets the next try overwrite it.
        EdtPassword->selectAll();
        return;
    case TLoginCheck::Ok:
        break;
    }
    m_user = user;
    m_hasPassword = hasPassword;
    EdtPassword->clear();
    accept();
}

bool RunLogin(TBookState &state)
{
    TFrmModLogin dlg(state.cnMain, QApplication::activeWindow());
    // dlg lives to the end of the function, so its getters still answer after exec.
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (dlg.programEnds())
        QCoreApplication::quit();
    if (!ok) {
        LogUserOut(state);
        return false;
    }
    LogUserIn(state, dlg.chosenUser(), dlg.hasPassword());
    return true;
}
