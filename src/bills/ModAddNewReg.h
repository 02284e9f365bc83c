#pragma once
// TFrmModAddNewReg ("登记管理"): the add-or-delete entry of a bill head's pick
// lists. The user types a name: a new one is added to the list's table, a
// listed one deleted (unless a bill uses it). One instance lives for the run.
#include "ModAddNewRegRules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TBookState;

class TFrmModAddNewReg : public QDialog {
    Q_OBJECT
public:
    TFrmModAddNewReg(TBookState &book, QWidget *parent = nullptr);

    // The one instance, made on first use as a child of the main window.
    static TFrmModAddNewReg *Shared(TBookState &book, QWidget *mainWindow);

    // The list edited; set before showing.
    QString FInfoTable;
    QString FKeyMainField;
    QString FKeyPartField;
    QVariant FKeyPartValue;
    void setTarget(const TAddNewRegTarget &target);
    TAddNewRegTarget target() const { return {FInfoTable, FKeyMainField, FKeyPartField, FKeyPartValue}; }

    QLabel *LblValue;
    QLineEdit *EdtValue;
    QPushButton *BtnOperate, *BtnOK;

    void ResetInput();
    void LoadRegistereds();
    void PrepareOperate();
    void BtnOperateClick();
    // The operate button's mode by its image: 3 "填完回车", 0 "添加登记", 1 "删除登记".
    int operateImage() const { return m_operateImage; }
    const QStringList &registereds() const { return FRegistereds; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setOperate(int image);

    TBookState &m_book;
    QStringList FRegistereds;
    int m_operateImage = 3;
};
