#pragma once
// The login dialog of a multi-user book: pick a user, type the password; four
// wrong tries, and the next press ends the program.
#include "Users.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class TBookState;
class TPasswordEdit;

class TFrmModLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModLogin(DbConnection &conn, QWidget *parent = nullptr);

    QString chosenUser() const { return m_user; }
    // Whether the user logged in with a password that is not empty (the typed
    // text itself is not kept).
    bool hasPassword() const { return m_hasPassword; }
    // Too many tries: the program ends.
    bool programEnds() const { return m_ends; }
    void BtnLoginClick();

    QComboBox *CbbUser;
    TPasswordEdit *EdtPassword;
    QPushButton *BtnLogin, *BtnCancel;

private:
    TLoginCheck m_check;
    QString m_user;
    bool m_hasPassword = false;
    bool m_ends = false;
};

// The book's login hook: runs the dialog and, on OK, logs the user in with his
// rights. Too many tries quit the program.
bool RunLogin(TBookState &state);
