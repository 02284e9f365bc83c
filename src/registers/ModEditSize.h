#pragma once
// TFrmModEditSize ("编辑尺码与条码"): one size series, its size names and its
// barcode rule, with a help text for each field.
#include "SizeSeries.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrmModEditSize : public QDialog {
    Q_OBJECT
public:
    TFrmModEditSize(int sizes, QWidget *parent = nullptr);

    // Fills the fields; an existing series shows its name disabled.
    void setValues(const TSizeSeriesInput &in, bool newSeries);
    TSizeSeriesInput values() const;

    // Shows or hides the rule panel by the check box and sizes the dialog
    // (the argument has no effect); shown, every empty code takes its size name.
    void SetBarcodeEditStatus(bool Resett);
    // The OK checks; passed, the values go to OnSave and the dialog closes. A
    // save that fails is shown and keeps the dialog open, nothing typed lost.
    void BtnOKClick();
    std::function<void(const TSizeSeriesInput &)> OnSave;

    // What entering and leaving a field shows (the focus handlers).
    void fieldEntered(QWidget *field);
    void fieldLeft(QWidget *field);

    QLineEdit *EdtTypeName;
    QTableWidget *GrdSize;
    QCheckBox *ChkUseBarcode;
    QWidget *PnlBarcode;
    QLineEdit *DbfRegExp, *DbfWholeLen, *DbfDivChar, *DbfSizePos, *DbfSizeLen, *DbfIdlePos, *DbfIdleLen;
    QLabel *LblCord;
    QTableWidget *GrdCord;
    QGroupBox *GrpHelp;
    QLabel *LblHelp, *LblCountHelp;
    QWidget *PnlButtons;
    QPushButton *BtnOK, *BtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *numberField(const QString &name, int maxLength);
    void copySizeNames();
    void setCountHelp(bool highlighted);
    void focusField(SizeSeriesField field);
    // Enter in a cell of the two tables: the next cell, from the last back to the first.
    void nextCell(QTableWidget *grid);
    // Enter in a rule field: the next one in the rule's order.
    bool enterMovesOn(QWidget *field);

    const int m_sizes;
    bool m_newSeries = true;
};
