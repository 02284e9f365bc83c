#pragma once
// TFrmDlgRegStop ("删除资料确认"): an entry that bills use is either deleted
// anyway ("删除") or deactivated ("注销"). OK closes the dialog only through
// BtnOKClick, which refuses a deactivation while stock or a balance remains.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class QFrame;
class TBookState;

class TFrmDlgRegStop : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDlgRegStop(TBookState &book, QWidget *parent = nullptr);

    // Set by the caller before the dialog is shown.
    QString FTable;
    QString FRegCnName;
    QString FKeyColName;
    QString FOldValue;
    int FNeterType = 0;

    QLabel *LblConfirm;
    QFrame *PnlSelect;
    QRadioButton *RbTmpDel, *RbStop;
    QLabel *LblSelMark;
    QFrame *PnlOKCancel;
    QPushButton *BtnOK, *BtnCancel;

    void BtnOKClick();
    // The explanation of the chosen way, as the program words it (lines split by "\r").
    static QString SelMarkText(bool stop, const QString &oldValue, const QString &regCnName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void choose(bool stop);
    TBookState &m_book;
};
