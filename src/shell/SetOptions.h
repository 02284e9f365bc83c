#pragma once
// The system-parameters dialog "基本参数": the visible rows of sysRunValues in
// a grid of captions and values, edited as one batch that "确定" writes.
#include "Dataset.h"

#include <QDialog>
#include <QStringList>

class DataGrid;
class QPushButton;
class TBookState;

// Which keys a value cell takes, by the row's type and pick list.
enum class OptionKeys { PickOnly, Digits, Decimal, Any };
OptionKeys OptionKeysFor(const QString &valType, const QString &dropList);
// Digits (and "." for Decimal), Backspace and Tab; nothing for PickOnly; all for Any.
bool OptionKeyPasses(OptionKeys keys, QChar key);
// The items of a pick list: the text split at commas.
QStringList OptionPickItems(const QString &dropList);

// The dialog's data and checks, without the window.
class TSetOptionsData {
public:
    explicit TSetOptionsData(TBookState &book);
    TSetOptionsData(const TSetOptionsData &) = delete;
    TSetOptionsData &operator=(const TSetOptionsData &) = delete;

    // Opens the data set anew.
    void Open();
    // Posts a pending edit and writes every changed row in one transaction.
    // False when a check refused the post (its message shown) or the write
    // failed (the error's message shown); nothing is written then.
    bool Save();
    // Drops every change not yet written.
    void Cancel();
    // The key rule and pick list of the current row.
    OptionKeys currentKeys() const;
    QStringList currentPickItems() const;

    Dataset tdSet;

private:
    void checkBeforePost();
    void changeCargoLen(int wanted);
    [[noreturn]] void undoAndRefuse();

    TBookState &m_book;
    QVariant m_valueAtEdit;     // the value the row had when its edit began
    bool m_cargoLenStored = false;
};

class TFrmSetOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetOptions(TBookState &book, QWidget *parent = nullptr);

    void BtnOKClick();
    void BtnCancelClick();

    TSetOptionsData data;
    DataGrid *GrdSet = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void rowChanged();
    void fitColumns();
};
