// The main window's password and rights menu items.
#include "qeMain.h"

#include "MessageSink.h"
#include "ModSetPass.h"
#include "PasswordEdit.h"
#include "Passwords.h"
#include "SetUserRights.h"
#include "TavuFunctions.h"
#include "Users.h"

#include <QAction>

void TFrmMain::AcBasePasswordExecute()
{
    if (!book.isOpen())
        return;
    if (IsMultiUserBook(book.cnMain)) {
        TFrmModSetPass dlg(book.FLoginer, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        QString typed = dlg.EdtPassword->text();
        dlg.EdtPassword->clear();
        const bool hasPassword = !typed.isEmpty();
        try {
            SetUserPassword(book.cnMain, book.FLoginer, typed);
        } catch (const DbError &e) {
            Passwords::Wipe(typed);
            AppendErrLog(e.logText());
            ShowWarningBox(QStringLiteral("设置密码失败！") + e.message(), this);
            return;
        }
        Passwords::Wipe(typed);
        book.FHasPassword = hasPassword;
        updatePasswordCaption();
        return;
    }
    if (AskYesNo(QStringLiteral("　　设置密码，意味着将启用多用户功能，您需要管理“用户”、\r及对应“权限”的概念。每次打开账册都"
                                "需要使用密码登录。不同\r用户可以分配不同的权限。\r\r　　试用学习提示：建议全面熟悉软件后再"
                                "启用此功能。\r\r　　您确定现在就启用吗？"),
                 this)
        != MessageSink::Yes)
        return;
    try {
        SwitchToMultiUser(book);
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        ShowWarningBox(QStringLiteral("设置密码失败！"), this);
        return;
    }
    if (QAction *a = action(QStringLiteral("AcBaseRight")))
        a->setVisible(true);
    ApplyActionStates();
    updatePasswordCaption();
    ShowInfoBox(QStringLiteral("多用户功能已经启用。管理员初始密码为空（即不填），重新登录后可以设置新密码。"), this);
}

void TFrmMain::AcBaseRightExecute()
{
    if (!book.isOpen())
        return;
    TFrmSetUserRights dlg(book, this);
    dlg.exec();
}
