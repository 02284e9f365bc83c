/*
 * Maps a bill code to the settings of one of six bill-sum statistics windows and builds the right
 * window for it. AncQrySumLeaf looks the code up in a fixed table, and NewQrySumWindow picks the
 * goods or the money window by the leaf's query index. The TFrmAncQrySum constructor copies the
 * leaf into the base window's names, labels and grouping boxes, and lays an open-bill button on
 * the grid's viewport. After each shown query the bill-number column is widened and placeOpenBill
 * moves the button over the current row's bill-number cell. Scrolling, header resizes, viewport
 * resizes, a change of current row and DoShowResultTools all call placeOpenBill again.
 */
#include "AncQrySum.h"

#include "ActionGuard.h"
#include "AncQSumCargo.h"
#include "AncQSumMoney.h"
#include "AncQryOpenBill.h"
#include "BookState.h"
#include "Dataset.h"
#include "ImageLists.h"
#include "TavuPartsQGrid.h"
#include "qeMain.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>

// Scans the table for an exact match of billCode. The loop does not stop at a match, but the six
// codes differ, so at most one row fills the leaf. With no match, queryIndex stays -1 and the
// strings stay empty, which NewQrySumWindow takes as an unknown code. Example: "XSD" gives index
// 2, view "qXSD", rangeTable "XSD" and sales true.
TQrySumLeaf AncQrySumLeaf(const QString &billCode)
{
    struct Row {
        const char *code, *nameEn, *nameCn, *stock, *trader, *traderFilter;
        // The leaf's queryIndex: 0 to 2 for the goods bills and 3 to 5 for the money bills, as
        // NewQrySumWindow splits them.
        int index;
    };
    static const Row rows[] = {
        {"JHD", "qJHD", "进货统计", "进货地点", "供货厂商", "defType=2", 0},
        {"DBD", "qDBD", "调拨统计", "调出地点", "调入地点", "defType<=1", 1},
        {"XSD", "qXSD", "销售统计", "销售地点", "购货客户", "defType=3", 2},
        {"FKD", "FKD", "付款统计", "银行账户", "供货厂商", "defType=2", 3},
        {"SZD", "SZD", "收支统计", "银行账户", "收支地点", "defType<=1", 4},
        {"SKD", "SKD", "收款统计", "银行账户", "购货客户", "defType=3", 5},
    };
    TQrySumLeaf l;
    l.queryIndex = -1;
    for (const Row &r : rows) {
        if (billCode != QLatin1String(r.code))
            continue;
        l.queryIndex = r.index;
        l.nameEn = QString::fromUtf8(r.nameEn);
        l.nameCn = QString::fromUtf8(r.nameCn);
        l.rangeTable = billCode;
        l.stockLabel = QString::fromUtf8(r.stock);
        l.traderLabel = QString::fromUtf8(r.trader);
        l.traderFilter = QString::fromUtf8(r.traderFilter);
        // Only the purchase row (index 0) and the sales row (index 2) set these flags; the
        // transfer row and the three money rows leave both false.
        l.purchase = r.index == 0;
        l.sales = r.index == 2;
    }
    return l;
}

TFrmAncQry *NewQrySumWindow(TBookState &book, const QString &billCode, QWidget *parent)
{
    const TQrySumLeaf leaf = AncQrySumLeaf(billCode);
    const QString name = QStringLiteral("FrmQrySum") + billCode;
    // The name is built first but only used once the code is known.
    if (leaf.queryIndex < 0)
        return nullptr;
    // Indexes 0 to 2 (JHD, DBD, XSD) open the goods window and 3 to 5 (FKD, SZD, SKD) open the
    // money window.
    if (leaf.queryIndex <= 2)
        return new TFrmAncQSumCargo(book, name, leaf, parent);
    return new TFrmAncQSumMoney(book, name, leaf, parent);
}

namespace {

// The images of the main window, or the window's own in tests.
QIcon openBillIcon()
{
    if (FrmMain)
        return TImageLists::at(FrmMain->images.Img16Main, 53);
    // With no main window, a static image list is made on first use and kept for the rest of the
    // program.
    static const TImageLists own;
    return TImageLists::at(own.Img16Main, 53);
}

}  // namespace

TFrmAncQrySum::TFrmAncQrySum(TBookState &book, const QString &objectName, bool cargoo, const TQrySumLeaf &leaf,
                             QWidget *parent)
    : TFrmAncQry(book, objectName, cargoo, parent), m_leaf(leaf)
{
    // The leaf goes into the base window's fields before the group boxes are added, because
    // boxesInput reads m_leaf together with the book's settings.
    FQueryIndex = leaf.queryIndex;
    QryNameEn = leaf.nameEn;
    QryNameCn = leaf.nameCn;
    // Every bill-sum window hides the show-zero option and the money-type box.
    QWShowZero->hide();
    GbMoneyType->hide();
    LblStock->setText(leaf.stockLabel);
    LblTrader->setText(leaf.traderLabel);
    // The grouping boxes follow from the leaf's flags and labels and from the book's industry,
    // set-price, attribute and goods-name settings.
    for (const TQryBox &b : AncQrySumGroupBoxes(boxesInput()))
        addGroupBox(b);

    // The open-bill button lives on the grid's viewport, over the current bill-number cell.
    PnlOpenBill = new QFrame(GrdMain->viewport());
    PnlOpenBill->setObjectName(QStringLiteral("PnlOpenBill"));
    PnlOpenBill->setFrameShape(QFrame::NoFrame);
    BtnOpenBill = new QToolButton(PnlOpenBill);
    BtnOpenBill->setObjectName(QStringLiteral("BtnOpenBill"));
    BtnOpenBill->setIcon(openBillIcon());
    BtnOpenBill->setToolTip(QStringLiteral("打开该单据"));
    BtnOpenBill->setAutoRaise(true);
    // The button stays hidden until placeOpenBill finds a current bill-number cell on screen.
    PnlOpenBill->hide();
    connect(BtnOpenBill, &QToolButton::clicked, this, [this] { guardAction(this, [this] { BtnOpenBillClick(); }); });
    // It follows the current row, scrolling and resizing.
    const auto follow = [this] { placeOpenBill(); };
    connect(GrdMain->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(GrdMain->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(GrdMain->horizontalHeader(), &QHeaderView::sectionResized, this, follow);
    connect(GrdMain->verticalHeader(), &QHeaderView::sectionResized, this, follow);
    // Resizes of the viewport itself reach eventFilter, which places the button again.
    GrdMain->viewport()->installEventFilter(this);
    // Runs after each query; a query whose result was not shown leaves the grid and the button as
    // they are.
    connect(this, &TFrmAncQry::queryEnded, this, [this](bool shown) {
        if (!shown)
            return;
        // The bill numbers leave room for the button.
        const int col = lastAssembly().colBillID >= 0 && result()
                            ? GrdMain->columnOfField(result()->Fields(lastAssembly().colBillID).fieldName())
                            : -1;
        // Adds 25 pixels to the bill-number column's width to make room for the button drawn over
        // the left end of the cell.
        if (col >= 0) {
            GrdMain->Column(col).width += 25;
            GrdMain->applyColumns();
        }
        // A query can bring a new selection model, so the connection is made here after each
        // query. Qt::UniqueConnection keeps a model that stays the same from being connected
        // twice.
        if (GrdMain->selectionModel())
            connect(GrdMain->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this] { placeOpenBill(); }, Qt::UniqueConnection);
        placeOpenBill();
    });
}

// Read fresh from the leaf and the book on each call, so the boxes reflect the book's current
// settings.
TQrySumBoxesInput TFrmAncQrySum::boxesInput() const
{
    TQrySumBoxesInput in;
    in.cargoo = FCargoo;
    in.purchase = m_leaf.purchase;
    in.sales = m_leaf.sales;
    in.stockLabel = m_leaf.stockLabel;
    in.traderLabel = m_leaf.traderLabel;
    in.industry = book().FIndustry;
    in.useSetPrice = book().FUseSetPrice;
    in.attrs = book().FAttrs;
    in.colNameCargo = book().FColNameCargo;
    return in;
}

// Adds the leaf's bill head and purchase flag to the base criteria, so a run can bound an open
// date range by that head's dates.
TQryCriteria TFrmAncQrySum::DoReadCriteria() const
{
    TQryCriteria c = TFrmAncQry::DoReadCriteria();
    c.rangeTable = m_leaf.rangeTable;
    c.purchase = m_leaf.purchase;
    return c;
}

void TFrmAncQrySum::DoShowResultTools(bool show)
{
    TFrmAncQry::DoShowResultTools(show);
    // placeOpenBill shows the button only while this is true.
    m_showTools = show;
    placeOpenBill();
}

bool TFrmAncQrySum::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdMain->viewport() && event->type() == QEvent::Resize)
        placeOpenBill();
    return TFrmAncQry::eventFilter(watched, event);
}

void TFrmAncQrySum::placeOpenBill()
{
    // Hides the button unless all of these hold: tools are shown, the result has the bill-number
    // field, the grid shows that field, and a current row's cell in that column intersects the
    // viewport. The field's index in the result becomes a grid column through its name, then a
    // logical section for visualRect.
    const Dataset *ds = result();
    const int field = lastAssembly().colBillID;
    const QModelIndex current = GrdMain->currentIndex();
    const int col = m_showTools && ds && field >= 0 && field < ds->FieldCount()
                        ? GrdMain->columnOfField(ds->Fields(field).fieldName())
                        : -1;
    const QRect cell = col >= 0 && current.isValid()
                           ? GrdMain->visualRect(current.sibling(current.row(), GrdMain->logicalOfColumn(col)))
                           : QRect();
    if (cell.isEmpty() || !GrdMain->viewport()->rect().intersects(cell)) {
        PnlOpenBill->hide();
        return;
    }
    // The button is a square as high as the row. It takes the row's height, else the grid's
    // default height, else 24 when both are 10 or less. Example: a 22-pixel row gives a 22 by 22
    // button one pixel in from the cell's top left.
    int h = GrdMain->rowHeight(current.row());
    if (h <= 10)
        h = GrdMain->DefaultRowHeight();
    if (h <= 10)
        h = 24;
    PnlOpenBill->setGeometry(cell.left() + 1, cell.top() + 1, h, h);
    BtnOpenBill->setGeometry(0, 0, h, h);
    BtnOpenBill->setIconSize(QSize(16, 16));
    PnlOpenBill->show();
    PnlOpenBill->raise();
}

void TFrmAncQrySum::BtnOpenBillClick()
{
    const Dataset *ds = result();
    const int field = lastAssembly().colBillID;
    // Does nothing without a result, without a valid bill-number field or with no rows; otherwise
    // it reads the current record's bill id.
    if (!ds || field < 0 || field >= ds->FieldCount() || ds->RecordCount() == 0)
        return;
    const int billID = int(ds->Fields(field).AsInteger());
    // The bill code is the view name without its leading 'q': "qJHD" gives "JHD", while "FKD"
    // stays as it is.
    const QString code = QryNameEn.startsWith(u'q') ? QryNameEn.mid(1) : QryNameEn;
    AncQryOpenBill(book(), code, billID, this);
}
