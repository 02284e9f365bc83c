#pragma once
// TFrmModPosBack ("零售退货"): the till's return of goods that are not on the
// shelf. Made for each return; it only collects the goods, size or batch,
// price and quantity, and the till makes the cart line from them.
#include <QDateEdit>
#include <QDialog>

class DatasetModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBookState;
struct TPosReturn;

// A batch-date picker that is blank until the user changes it or closes its
// calendar: blank means no batch date.
class TPosLotDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TPosLotDateEdit(QWidget *parent = nullptr);
    bool hasDate() const { return m_hasDate; }
    // Shown blank; the calendar opens on the date.
    void setBlank(const QDate &date);

protected:
    QString textFromDateTime(const QDateTime &dateTime) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeDate();
    bool m_hasDate = false;
};

class TFrmModPosBack : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModPosBack(TBookState &book, QWidget *parent = nullptr);

    QComboBox *CbbCargo = nullptr;
    QLabel *LblSize = nullptr;
    QComboBox *CbbSize = nullptr;
    TPosLotDateEdit *CbbLotDate = nullptr;
    QLineEdit *EdtPrice = nullptr;
    QLineEdit *EdtQty = nullptr;
    QLabel *PnlMoney = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // The goods text changed: its retail price and, with several series, its sizes.
    void CbbCargoChange();
    // The amount from quantity and price.
    void DoCalcMoney();
    // OK: the checks in order, then closes with OK.
    void BtnOKClick();
    // What the till reads after OK.
    void readValues(TPosReturn &values) const;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The goods' row in tdCargo whose code is the text exactly; -1 when none.
    int exactGoodsRow(const QString &text) const;
    void fillSizes(int seriesRow);

    TBookState &m_book;
    DatasetModel *m_codes = nullptr;
    int m_lastGoodsRow = -1;
    bool m_sizesPerGoods = false;
};
