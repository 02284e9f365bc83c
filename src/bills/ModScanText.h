#pragma once
// "条码文件导入": opens a hand-held scanner's text file, shows its lines and,
// when they hold several columns, asks which is the barcode and which the
// quantity. The caller splits and decodes the lines itself.
#include <QDialog>
#include <QStringList>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TFrmModScanText : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModScanText(QWidget *parent = nullptr);

    // The file's lines as the memo shows them.
    QStringList lines() const;
    int barcodeColumn() const;   // 1..9
    int qtyColumn() const;       // 0..9, 0: one piece a line

    // Loads the file into the memo (GBK unless a mark says UTF-8 or UTF-16)
    // and updates the format box; false, with the reason shown, when it cannot be read.
    bool LoadFile(const QString &path);
    // Without lines the box is hidden; otherwise it shows when the first line
    // holds a comma, a semicolon, a blank or a tab. Hidden, the columns return
    // to barcode 1 and quantity 0.
    void UpdateFormatBox();
    void BtnOKClick();

    QToolButton *BtnOpenFile = nullptr;
    QGroupBox *GrbFormat = nullptr;
    QSpinBox *eBarcode = nullptr;
    QSpinBox *eQty = nullptr;
    QPlainTextEdit *mmBars = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BtnOpenFileClick();
};
