/*
 * Builds the barcode-file import dialog and keeps its format box in step with the loaded text.
 * Choosing a file goes through BtnOpenFileClick to LoadFile, which decodes the bytes, normalises
 * line ends into the memo and calls UpdateFormatBox. Each show clears the memo and runs the same
 * update, so every opening starts empty with barcode column 1 and quantity column 0. BtnOKClick
 * accepts only when lines exist and the two columns differ. After exec returns, the caller reads
 * lines(), barcodeColumn() and qtyColumn().
 */
#include "ModScanText.h"

#include "BillDialogs.h"
#include "CsvText.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "qeMain.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a bounded spin box whose embedded QLineEdit child is read-only, so no typed text can put
// the value outside from..to.
QSpinBox *arrowsOnlySpin(QWidget *parent, const QString &name, int from, int to, int value)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(from, to);
    spin->setValue(value);
    spin->findChild<QLineEdit *>()->setReadOnly(true);   // the arrows only
    return spin;
}

}  // namespace

TFrmModScanText::TFrmModScanText(QWidget *parent) : QDialog(parent)
{
    SetupBillDialog(this, QStringLiteral("FrmModScanText"), QStringLiteral("条码文件导入"));
    resize(520, 420);

    auto *top = new QWidget(this);
    BtnOpenFile = new QToolButton(top);
    BtnOpenFile->setObjectName(QStringLiteral("BtnOpenFile"));
    BtnOpenFile->setText(QStringLiteral("打开文件…"));
    BtnOpenFile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnOpenFile->setAutoRaise(true);
    GrbFormat = new QGroupBox(QStringLiteral("格式"), top);
    GrbFormat->setObjectName(QStringLiteral("GrbFormat"));
    // The barcode column runs from 1 to 9 and starts at 1. The quantity column runs from 0 to 9
    // and starts at 0, where 0 means each line counts as one piece.
    eBarcode = arrowsOnlySpin(GrbFormat, QStringLiteral("eBarcode"), 1, 9, 1);
    eQty = arrowsOnlySpin(GrbFormat, QStringLiteral("eQty"), 0, 9, 0);
    eQty->setToolTip(QStringLiteral("如果没有数字列（即逐件扫描，一个条码为一件），则应设为0。"));
    auto *format = new QHBoxLayout(GrbFormat);
    format->addWidget(new QLabel(QStringLiteral("条码在第几列："), GrbFormat));
    format->addWidget(eBarcode);
    format->addSpacing(12);
    format->addWidget(new QLabel(QStringLiteral("数量在第几列："), GrbFormat));
    format->addWidget(eQty);
    // Stays hidden until UpdateFormatBox finds a separator in the first line.
    GrbFormat->hide();
    auto *topRow = new QHBoxLayout(top);
    topRow->addWidget(BtnOpenFile);
    topRow->addStretch();
    topRow->addWidget(GrbFormat);

    mmBars = new QPlainTextEdit(this);
    mmBars->setObjectName(QStringLiteral("mmBars"));
    mmBars->setReadOnly(true);
    mmBars->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *bottom = new QWidget(this);
    BtnOK = new QPushButton(QStringLiteral("确定"), bottom);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), bottom);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->addStretch();
    bottomRow->addWidget(BtnOK);
    bottomRow->addWidget(BtnCancel);
    bottomRow->addStretch();

    auto *all = new QVBoxLayout(this);
    all->addWidget(top);
    all->addWidget(mmBars, 1);
    all->addWidget(bottom);

    // Icons come from the main window's image lists only when it exists; otherwise the buttons
    // show text alone.
    if (FrmMain) {
        BtnOK->setIcon(TImageLists::at(FrmMain->images.ImgList24, 6));
        BtnCancel->setIcon(TImageLists::at(FrmMain->images.ImgList24, 8));
        BtnOpenFile->setIcon(TImageLists::at(FrmMain->images.ImgList32, 1));
    }
    connect(BtnOpenFile, &QToolButton::clicked, this, &TFrmModScanText::BtnOpenFileClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmModScanText::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TFrmModScanText::lines() const
{
    const QString text = mmBars->toPlainText();
    // An empty memo yields no lines rather than the one empty string split would return, so an
    // empty file counts as nothing loaded in UpdateFormatBox and BtnOKClick.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

int TFrmModScanText::barcodeColumn() const { return eBarcode->value(); }
int TFrmModScanText::qtyColumn() const { return eQty->value(); }

void TFrmModScanText::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Clearing first makes UpdateFormatBox hide the box and reset the columns, so nothing from an
    // earlier file carries over.
    mmBars->clear();
    UpdateFormatBox();
}

bool TFrmModScanText::LoadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowInfoBox(QStringLiteral("无法读取文件 %1：%2").arg(path, f.errorString()), this);
        return false;
    }
    QString text = Csv::decode(f.readAll());
    // CRLF is replaced before lone CR, so it does not become two breaks. For example
    // "A\r\nB\rC\r\n" becomes "A\nB\nC\n", and chopping one final break leaves three lines instead
    // of three plus an empty fourth.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    mmBars->setPlainText(text);
    UpdateFormatBox();
    return true;
}

void TFrmModScanText::UpdateFormatBox()
{
    const QStringList shown = lines();
    bool several = false;
    if (!shown.isEmpty()) {
        const QString &first = shown.constFirst();
        // Only the first line decides. "6901234567890,3" shows the box; "6901234567890" hides it
        // and resets to barcode 1 and quantity 0, so a single-column file reads as one piece per
        // line.
        several = first.contains(u',') || first.contains(u';') || first.contains(u' ') || first.contains(u'\t');
    }
    GrbFormat->setVisible(several);
    if (!several) {
        eBarcode->setValue(1);
        eQty->setValue(0);
    }
}

void TFrmModScanText::BtnOKClick()
{
    // OK with nothing loaded closes as rejected, so the caller imports nothing.
    if (lines().isEmpty()) {
        reject();
        return;
    }
    // Equal columns are refused and focus moves to the quantity box. The barcode is at least 1, so
    // a quantity of 0 never clashes.
    if (eBarcode->value() == eQty->value()) {
        ShowInfoBox(QStringLiteral("数量所在列，不可能是条码所在列本身！"), this);
        eQty->setFocus();
        return;
    }
    accept();
}

void TFrmModScanText::BtnOpenFileClick()
{
    // Starts in the desktop folder and filters .txt files. A cancelled choice gives an empty name
    // and loads nothing; LoadFile reports its own failures, so its result is not needed here.
    const QString file = AskOpenFile(this, QStringLiteral("打开条码扫描纯文本文件"), GetSpecialFolder(CSIDL_DESKTOP),
                                     QStringLiteral("文本文件 (*.txt)"));
    if (!file.isEmpty())
        LoadFile(file);
}
