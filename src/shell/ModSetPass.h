#pragma once
// The set-password dialog: who I am, the new password (at most 20 characters).
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TPasswordEdit;

class TFrmModSetPass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModSetPass(const QString &loginer, QWidget *parent = nullptr);

    QLabel *TxtLoginer;
    TPasswordEdit *EdtPassword;
    QCheckBox *ChkShowPass;
    QPushButton *BtnOK, *BtnCancel;
};
