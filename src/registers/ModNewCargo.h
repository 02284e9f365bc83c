#pragma once
// TFrmModNewCargo: registers, in one step, a goods code that a goods bill met
// and the register does not hold yet. The dialog's rows by trade, their input
// rules, the goods record it makes on OK and the insert of that record are
// plain code below, so that the bills and the tests drive them directly.
#include "Currency.h"
#include "TavuConsts.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QValidator>
#include <array>

class DbConnection;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TBookState;

// What a row takes: any text but " ' , ; |; a price (digits and one point);
// digits; one of the size series (a drop-down only).
enum class NewCargoInput { General, Price, Digits, Series };

struct TNewCargoRow {
    QString name;
    QString value;        // the default
    int maxLength = 0;    // 0: none (the series row)
    NewCargoInput input = NewCargoInput::General;
    QString field;        // tCargo column it fills
};

// The rows in order, with their defaults, as the book's trade and options give them.
QList<TNewCargoRow> NewCargoRows(const TBookState &book);

// The goods row the dialog registers.
struct TNewCargoRecord {
    TIndustry industry = TIndustry::Garment;
    QString cargo, cgName, unit;
    QString sizeType;                   // Garment books
    QString barcode;                    // other books
    int safeDays = 30;                  // Food books
    Currency setPrice = Currency::fromInt(1);
    Currency newPrice, retPrice, lotPrice;
    std::array<QString, 6> attrs;
    QString pyCode;
    bool stopp = false;
};

// The record of a code and the rows' values (in the order of NewCargoRows):
// shelf life 30 when not a number, the tag price 1 when not a number or not
// used, the other prices 0 when not a number, the quick-search code from the
// code and the name.
TNewCargoRecord NewCargoRecordOf(const TBookState &book, const QString &cargo, const QList<TNewCargoRow> &rows);

// Inserts the record into tCargo with bound values: the trade's columns only.
// A code already registered throws a DbError of kind Duplicate naming the code.
void InsertNewCargo(DbConnection &conn, const TNewCargoRecord &record);

// Keeps what a row's rule lets through, whatever way the text came (typed,
// pasted, composed); a general row tells once per change that it dropped something.
class NewCargoRowValidator : public QValidator {
    Q_OBJECT
public:
    NewCargoRowValidator(NewCargoInput input, QObject *parent) : QValidator(parent), m_input(input) {}
    State validate(QString &input, int &pos) const override;
    // The text as the rule keeps it; refused: a general row's character was dropped.
    static QString kept(NewCargoInput input, const QString &text, bool *refused = nullptr);

signals:
    void refused() const;

private:
    NewCargoInput m_input;
};

class TFrmModNewCargo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModNewCargo(TBookState &book, QWidget *parent = nullptr);

    QLabel *LblCargo;
    QTableWidget *vlMain;
    QCheckBox *ChkDealWhenSave;
    QPushButton *BtnOK, *BtnCancel;
    // A decimal point is in the current price row.
    bool FEnterInputDot = false;
    // Made on OK, in place of an SQL text: the caller inserts it (InsertNewCargo).
    TNewCargoRecord FRecord;

    QList<TNewCargoRow> rows() const { return m_rows; }
    // The editor of a row (a line editor, or a combo box for the series).
    QWidget *rowEditor(int row) const;
    QString rowValue(int row) const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rowSelected(int row);
    void showRefusal();

    TBookState &m_book;
    QList<TNewCargoRow> m_rows;
    bool m_refusalPending = false;
};
