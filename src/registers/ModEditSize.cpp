/*
 * A fixed-size dialog that edits one size series: its name, one name per size across m_sizes
 * columns and, when the barcode box is ticked, a barcode rule. In the rule, GrdCord pairs each
 * size (row 0, a read-only mirror of GrdSize kept by copySizeNames) with its code (row 1).
 * setValues fills the form; BtnOKClick reads it back through values() and runs CheckSizeSeries,
 * then either shows the refusal and focuses its field, or runs OnSave (when set) under guardAction
 * and accepts. The dialog filters each field's events: focus shows that field's help, leaving runs
 * fieldLeft, and Enter moves to the next field or cell.
 */
#include "ModEditSize.h"

#include "ActionGuard.h"
#include "TavuFunctions.h"
#include "WinColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

namespace {

// The dialog's height is the sum of the parts shown: 158 + 147 = 305 without the barcode panel,
// 305 + 180 = 485 with it; the width stays 733.
constexpr int kWidth = 733;
constexpr int kTopHeight = 158;
constexpr int kBarcodeHeight = 180;
constexpr int kButtonsHeight = 147;
// Colours given as numbers, turned into QColor by WinColor::toQColor; the first two colour the
// count help's text when highlighted and when plain.
constexpr uint32_t kCountHelpHighlight = 12018944;
constexpr uint32_t kCountHelpPlain = 4473924;
constexpr uint32_t kSilver = 12632256;

// Explains how digits and positions are counted with and without a separator; setCountHelp breaks
// it into lines before each bracketed case when highlighted.
const QString kCountHelp = QStringLiteral(
    "　　关于“位数”、“位置”的数法，分有分隔符与无分隔符两种情况：【无分隔符的情况】数法简单，一个字符就算一位；"
    "【有分隔符的情况】比较特殊，必须以分隔符分开的部分按一个整体来数。比如“6H22-006-175”这样的条码，有横杠分隔符，"
    "位数算3，尺码175的位置算3，位数算1。其它依此类推。");

// Shown when fieldLeft finds SeparatorHintDue true after the separator or total-length field loses
// focus.
const QString kSeparatorHint = QStringLiteral(
    "　　重要提示：使用分隔符的情况下，数“位数”与“位置”的方法与不使用分隔符的固定位数条码的数法不一样，"
    "请参考窗口底部文字说明。");

// A label shows the messages' \r as a line break.
QString labelText(QString text)
{
    return text.replace(u'\r', u'\n');
}

// Cells of the two tables hold at most 6 characters, as the columns do; Enter
// in a cell hands its text over and goes on to the next cell.
class CellDelegate : public QStyledItemDelegate {
public:
    // enter runs after the editor is committed and closed; cellTable passes one that moves to the
    // next cell of that table.
    CellDelegate(QObject *parent, std::function<void()> enter) : QStyledItemDelegate(parent), m_enter(std::move(enter)) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setMaxLength(6);
        return w;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The text is committed before the editor closes, so the cell holds it when
                // m_enter moves the current cell on.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_enter();
                // Consuming the key keeps the base filter from handling the same Enter a second
                // time.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> m_enter;
};

// Builds a headerless table without scrollbars and with an item in every cell, so item() is never
// null inside its bounds; every edit trigger opens an editor, and Enter in an editor calls enter
// with this table.
QTableWidget *cellTable(int rows, int cols, QWidget *parent, const QString &name, std::function<void(QTableWidget *)> enter)
{
    auto *t = new QTableWidget(rows, cols, parent);
    t->setObjectName(name);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setItemDelegate(new CellDelegate(t, [t, enter] { enter(t); }));
    t->setEditTriggers(QAbstractItemView::AllEditTriggers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            t->setItem(r, c, new QTableWidgetItem);
    return t;
}

// Both helpers tolerate a cell with no item: reading gives an empty text, and writing does
// nothing.
QString cellText(const QTableWidget *t, int row, int col)
{
    const QTableWidgetItem *item = t->item(row, col);
    return item ? item->text() : QString();
}

void setCellText(QTableWidget *t, int row, int col, const QString &text)
{
    if (QTableWidgetItem *item = t->item(row, col))
        item->setText(text);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

}  // namespace

// m_sizes is at least 1, so the tables always have a column and showEvent never divides by zero.
TFrmModEditSize::TFrmModEditSize(int sizes, QWidget *parent) : QDialog(parent), m_sizes(qMax(1, sizes))
{
    setObjectName(QStringLiteral("FrmModEditSize"));
    setWindowTitle(QStringLiteral("编辑尺码与条码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *top = new QWidget(this);
    top->setFixedHeight(kTopHeight);
    auto *topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(12, 10, 12, 4);
    EdtTypeName = new QLineEdit(top);
    EdtTypeName->setObjectName(QStringLiteral("EdtTypeName"));
    EdtTypeName->setMaxLength(10);
    EdtTypeName->setFixedWidth(160);
    topGrid->addWidget(caption(QStringLiteral("系列名称："), top), 0, 0);
    topGrid->addWidget(EdtTypeName, 0, 1, Qt::AlignLeft);
    topGrid->addWidget(caption(QStringLiteral("各档尺码名："), top), 1, 0, 1, 2);
    GrdSize = cellTable(1, m_sizes, top, QStringLiteral("GrdSize"), [this](QTableWidget *t) { nextCell(t); });
    GrdSize->setFixedHeight(26);
    GrdSize->setRowHeight(0, 24);
    topGrid->addWidget(GrdSize, 2, 0, 1, 2);
    ChkUseBarcode = new QCheckBox(QStringLiteral("使用条形码"), top);
    ChkUseBarcode->setObjectName(QStringLiteral("ChkUseBarcode"));
    topGrid->addWidget(ChkUseBarcode, 3, 0, 1, 2);
    topGrid->setColumnStretch(1, 1);

    PnlBarcode = new QWidget(this);
    PnlBarcode->setObjectName(QStringLiteral("PnlBarcode"));
    PnlBarcode->setFixedHeight(kBarcodeHeight);
    auto *rule = new QGridLayout(PnlBarcode);
    rule->setContentsMargins(12, 0, 12, 4);
    DbfRegExp = new QLineEdit(PnlBarcode);
    DbfRegExp->setObjectName(QStringLiteral("DbfRegExp"));
    DbfRegExp->setMaxLength(200);
    // numberField creates its edits on PnlBarcode, so it must be called only after PnlBarcode is
    // made.
    DbfWholeLen = numberField(QStringLiteral("DbfWholeLen"), 2);
    DbfDivChar = new QLineEdit(PnlBarcode);
    DbfDivChar->setObjectName(QStringLiteral("DbfDivChar"));
    DbfDivChar->setMaxLength(1);
    DbfDivChar->setFixedWidth(40);
    // Blank, the listed signs, the double quote and the at sign.
    DbfDivChar->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[ !#$%&*+,\\-./:;<=>\\\\^_~\"@]?")), DbfDivChar));
    DbfSizePos = numberField(QStringLiteral("DbfSizePos"), 2);
    DbfSizeLen = numberField(QStringLiteral("DbfSizeLen"), 2);
    DbfIdlePos = numberField(QStringLiteral("DbfIdlePos"), 2);
    DbfIdleLen = numberField(QStringLiteral("DbfIdleLen"), 2);
    rule->addWidget(caption(QStringLiteral("正则表达式："), PnlBarcode), 0, 0);
    rule->addWidget(DbfRegExp, 0, 1, 1, 7);
    rule->addWidget(caption(QStringLiteral("总位数："), PnlBarcode), 1, 0);
    rule->addWidget(DbfWholeLen, 1, 1);
    rule->addWidget(caption(QStringLiteral("分隔符："), PnlBarcode), 1, 2);
    rule->addWidget(DbfDivChar, 1, 3);
    rule->addWidget(caption(QStringLiteral("尺码符位置："), PnlBarcode), 1, 4);
    rule->addWidget(DbfSizePos, 1, 5);
    rule->addWidget(caption(QStringLiteral("尺码符位数："), PnlBarcode), 1, 6);
    rule->addWidget(DbfSizeLen, 1, 7);
    rule->addWidget(caption(QStringLiteral("抛弃符位置（如果有）："), PnlBarcode), 2, 0, 1, 3);
    rule->addWidget(DbfIdlePos, 2, 3);
    rule->addWidget(caption(QStringLiteral("抛弃符位数（如果有）："), PnlBarcode), 2, 4, 1, 3);
    rule->addWidget(DbfIdleLen, 2, 7);
    LblCord = caption(QStringLiteral("尺码符与条码符一对一对应关系（如相同，也要重复照填一遍）："), PnlBarcode);
    rule->addWidget(LblCord, 3, 0, 1, 8);
    // Row 0 mirrors the size names and row 1 holds each size's barcode code, column by column.
    GrdCord = cellTable(2, m_sizes, PnlBarcode, QStringLiteral("GrdCord"), [this](QTableWidget *t) { nextCell(t); });
    GrdCord->setRowHeight(0, 18);
    GrdCord->setRowHeight(1, 22);
    GrdCord->setFixedHeight(41);
    // The mirror row cannot be edited and is greyed with kSilver; copySizeNames is what writes it.
    for (int c = 0; c < m_sizes; ++c) {
        QTableWidgetItem *mirror = GrdCord->item(0, c);
        mirror->setFlags(mirror->flags() & ~Qt::ItemIsEditable);
        mirror->setBackground(WinColor::toQColor(kSilver));
    }
    rule->addWidget(GrdCord, 4, 0, 1, 8);

    PnlButtons = new QWidget(this);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    PnlButtons->setFixedHeight(kButtonsHeight);
    auto *bottom = new QHBoxLayout(PnlButtons);
    bottom->setContentsMargins(12, 4, 12, 10);
    GrpHelp = new QGroupBox(QStringLiteral("填写说明"), PnlButtons);
    auto *help = new QVBoxLayout(GrpHelp);
    help->setContentsMargins(6, 2, 6, 2);
    help->setSpacing(2);
    LblHelp = new QLabel(GrpHelp);
    LblHelp->setObjectName(QStringLiteral("LblHelp"));
    LblCountHelp = new QLabel(GrpHelp);
    LblCountHelp->setObjectName(QStringLiteral("LblCountHelp"));
    for (QLabel *l : {LblHelp, LblCountHelp}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        help->addWidget(l);
    }
    help->addStretch(1);
    // The count help starts plain and hidden; fieldEntered shows it only for the barcode rule's
    // number and separator fields.
    setCountHelp(false);
    LblCountHelp->hide();
    bottom->addWidget(GrpHelp, 1);
    auto *buttons = new QVBoxLayout;
    BtnOK = new QPushButton(QStringLiteral("确定"), PnlButtons);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), PnlButtons);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter belongs to the fields' own order, never to a default button.
    for (QPushButton *b : {BtnOK, BtnCancel}) {
        b->setAutoDefault(false);
        b->setFixedSize(80, 28);
    }
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    bottom->addLayout(buttons);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(PnlBarcode);
    column->addWidget(PnlButtons);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The toggled state is not passed on: SetBarcodeEditStatus reads the box itself to show or
    // hide the panel and resize.
    connect(ChkUseBarcode, &QCheckBox::toggled, this, [this] { SetBarcodeEditStatus(true); });
    // Both a move to another cell and a changed item recopy the names into GrdCord's mirror row.
    connect(GrdSize, &QTableWidget::currentCellChanged, this, [this] { copySizeNames(); });
    connect(GrdSize, &QTableWidget::itemChanged, this, [this] { copySizeNames(); });
    // This dialog's eventFilter receives focus and key events from each of these widgets, which
    // drives the help text, the leave checks and Enter's order.
    for (QWidget *w : std::initializer_list<QWidget *>{EdtTypeName, GrdSize, ChkUseBarcode, DbfRegExp, DbfWholeLen,
                                                       DbfDivChar, DbfSizePos, DbfSizeLen, DbfIdlePos, DbfIdleLen,
                                                       GrdCord})
        w->installEventFilter(this);
    SetBarcodeEditStatus(false);
}

// A short, digits-only edit on the barcode panel, 50 wide; an empty text also passes the
// validator.
QLineEdit *TFrmModEditSize::numberField(const QString &name, int maxLength)
{
    auto *e = new QLineEdit(PnlBarcode);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setFixedWidth(50);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

void TFrmModEditSize::setValues(const TSizeSeriesInput &in, bool newSeries)
{
    m_newSeries = newSeries;
    EdtTypeName->setText(in.sizeType);
    // An existing series' name stays disabled; its disabled palette is set so that it still reads
    // black on silver.
    EdtTypeName->setEnabled(newSeries);
    if (!newSeries) {
        // The key is shown, never changed here.
        QPalette pal = EdtTypeName->palette();
        pal.setColor(QPalette::Disabled, QPalette::Base, WinColor::toQColor(kSilver));
        pal.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
        EdtTypeName->setPalette(pal);
    }
    // Blocks itemChanged while each name is written, so the mirror is copied once below instead of
    // once per cell; the blocker lasts to the end of the method.
    const QSignalBlocker block(GrdSize);
    for (int c = 0; c < m_sizes; ++c) {
        // QStringList::value gives an empty text past the list's end, so shorter lists leave the
        // remaining cells blank.
        setCellText(GrdSize, 0, c, in.sizeNames.value(c));
        setCellText(GrdCord, 1, c, in.codes.value(c));
    }
    copySizeNames();
    DbfRegExp->setText(in.regExp);
    DbfDivChar->setText(in.divChar);
    DbfWholeLen->setText(in.wholeLen);
    DbfSizePos->setText(in.sizePos);
    DbfSizeLen->setText(in.sizeLen);
    DbfIdlePos->setText(in.idlePos);
    DbfIdleLen->setText(in.idleLen);
    LblCountHelp->hide();
    {
        // Setting the box must not fire toggled here; SetBarcodeEditStatus is called once
        // afterwards instead.
        const QSignalBlocker blockBox(ChkUseBarcode);
        ChkUseBarcode->setChecked(in.useBarcode);
    }
    SetBarcodeEditStatus(false);
}

// Always gives exactly m_sizes size names and m_sizes codes, empty texts included.
TSizeSeriesInput TFrmModEditSize::values() const
{
    TSizeSeriesInput in;
    in.sizeType = EdtTypeName->text();
    for (int c = 0; c < m_sizes; ++c) {
        in.sizeNames << cellText(GrdSize, 0, c);
        in.codes << cellText(GrdCord, 1, c);
    }
    in.useBarcode = ChkUseBarcode->isChecked();
    in.regExp = DbfRegExp->text();
    in.divChar = DbfDivChar->text();
    in.wholeLen = DbfWholeLen->text();
    in.sizePos = DbfSizePos->text();
    in.sizeLen = DbfSizeLen->text();
    in.idlePos = DbfIdlePos->text();
    in.idleLen = DbfIdleLen->text();
    return in;
}

void TFrmModEditSize::SetBarcodeEditStatus(bool)
{
    const bool shown = ChkUseBarcode->isChecked();
    PnlBarcode->setVisible(shown);
    // The fixed size follows the panel: hiding the panel shrinks the dialog by kBarcodeHeight.
    setFixedSize(kWidth, kButtonsHeight + kTopHeight + (shown ? kBarcodeHeight : 0));
    if (!shown)
        return;
    copySizeNames();
    // A size with no code yet gets its own name as its code, so codes that equal the names need no
    // typing; codes already filled stay as they are.
    for (int c = 0; c < m_sizes; ++c)
        if (cellText(GrdCord, 1, c).isEmpty())
            setCellText(GrdCord, 1, c, cellText(GrdSize, 0, c));
}

void TFrmModEditSize::copySizeNames()
{
    for (int c = 0; c < m_sizes; ++c)
        setCellText(GrdCord, 0, c, cellText(GrdSize, 0, c));
}

void TFrmModEditSize::BtnOKClick()
{
    // An open cell editor hands its text over first.
    for (QTableWidget *t : {GrdSize, GrdCord})
        if (QWidget *editor = t->indexWidget(t->currentIndex()))
            editor->clearFocus();
    // Clearing the current cells ends any editing state before values() reads the items.
    GrdSize->setCurrentCell(-1, -1);
    GrdCord->setCurrentCell(-1, -1);
    TSizeSeriesInput in = values();
    const SizeSeriesCheck check = CheckSizeSeries(in, m_newSeries);
    // On refusal the message is shown and check.field is focused; the dialog stays open.
    if (!check.ok()) {
        ShowInfoBox(check.message, this);
        focusField(check.field);
        return;
    }
    // The values in in are written back, so the form shows what is handed to OnSave.
    EdtTypeName->setText(in.sizeType);
    if (in.useBarcode) {
        copySizeNames();
        for (int c = 0; c < m_sizes; ++c)
            setCellText(GrdCord, 1, c, in.codes.value(c));
        DbfIdlePos->setText(in.idlePos);
        DbfIdleLen->setText(in.idleLen);
    }
    // When guardAction returns false the dialog stays open; without OnSave it accepts directly.
    if (OnSave && !guardAction(this, [&] { OnSave(in); }))
        return;
    accept();
}

void TFrmModEditSize::focusField(SizeSeriesField field)
{
    QWidget *w = nullptr;
    switch (field) {
    case SizeSeriesField::Name: w = EdtTypeName; break;
    case SizeSeriesField::WholeLen: w = DbfWholeLen; break;
    case SizeSeriesField::SizePos: w = DbfSizePos; break;
    case SizeSeriesField::SizeLen: w = DbfSizeLen; break;
    case SizeSeriesField::IdlePos: w = DbfIdlePos; break;
    case SizeSeriesField::IdleLen: w = DbfIdleLen; break;
    case SizeSeriesField::RegExp: w = DbfRegExp; break;
    case SizeSeriesField::None: break;
    }
    // A disabled field, such as an existing series' name, does not take the focus; None focuses
    // nothing.
    if (w && w->isEnabled())
        w->setFocus();
}

void TFrmModEditSize::setCountHelp(bool highlighted)
{
    QString text = kCountHelp;
    if (highlighted) {
        // When highlighted, the "【" after the first colon and the one after the first semicolon
        // each start a new line indented by two full-width blanks; labelText then turns the \r
        // into line breaks.
        const QString colon = QStringLiteral("：【"), semicolon = QStringLiteral("；【");
        text.replace(text.indexOf(colon), colon.size(), QStringLiteral("：\r　　【"));
        text.replace(text.indexOf(semicolon), semicolon.size(), QStringLiteral("；\r　　【"));
    }
    LblCountHelp->setText(labelText(text));
    QPalette pal = LblCountHelp->palette();
    pal.setColor(QPalette::WindowText, WinColor::toQColor(highlighted ? kCountHelpHighlight : kCountHelpPlain));
    LblCountHelp->setPalette(pal);
}

void TFrmModEditSize::fieldEntered(QWidget *field)
{
    struct Help {
        QWidget *field;
        const char *text;
        int count;   // 1 shown, 0 hidden, -1 unchanged
    };
    // Each field's help text, and whether the counting help is shown, hidden or left as it is when
    // that field takes focus.
    const Help helps[] = {
        {EdtTypeName,
         "　　简称即可，必填。用于登记货号时，指明某货号所属尺码系列。可如“身高”、“脚长”，或“衬衫”、“西裤”，或“某某厂衬衫”、“某某品牌大衣”等均可。",
         0},
        {GrdSize, "　　用于单据头部显示各档尺码，必填。从小到大，依次填写。", 0},
        {ChkUseBarcode, "　　如果不使用条码扫描功能，请不要打勾。", -1},
        {DbfRegExp,
         "　　表示条码特征的正则表达式，可以不填。只在经营品牌非常多，条码规律多而且杂，比如“总位数”相同的条码，但规则却不一样，导致扫描无法正确识别的话，则需要填写。\r　　正则表达式语法请上网搜索自行学习。",
         0},
        {DbfWholeLen, "　　该条码字符的总位数，必填。", 1},
        {DbfDivChar,
         "　　如果该条码是用横杠、星号、斜杠等符号区分款式、颜色、尺码等要素的话，那么就属于“有分隔符”规则，分隔符必填。如果是用固定位数（第几位到第几位）来识别款式、颜色、尺码等要素的话，则属于“无分隔符”规则。　　如果有分隔符，则必填；反之，则必不能填。",
         1},
        {DbfSizePos, "　　条形码中，表示尺码的字符所在位置。", 1},
        {DbfSizeLen, "　　条形码中，表示尺码的字符共占据的位数。", 1},
        {DbfIdlePos, "　　某些规则的条码中，有些字符，既不是货号，又不是尺码，那么，就应该视为“抛弃符”，需要设置其所在位置。", 1},
        {DbfIdleLen, "　　某些规则的条码中，有些字符，既不是货号，又不是尺码，那么，就应该视为“抛弃符”，需要设置其占据位数。", 1},
        {GrdCord,
         "　　有的厂家编排的条码规则，为了缩短和规范条码的位数，并不是直接将尺码编入条码的，比如在条形码中，用1、2、3、4、5、6来代表S、M、L、XL、XXL、XXXL，可见，为了能够完全识别，必须指定条形码中表示尺码字符，与实际尺码的一一对应关系。\r　　注意：如果条码中尺码符与实际尺码写法相同，那么也需要照写一遍。",
         0},
    };
    for (const Help &h : helps) {
        if (h.field != field)
            continue;
        LblHelp->setText(labelText(QString::fromUtf8(h.text)));
        // Entering the total length also highlights the counting help; fieldLeft turns it plain
        // again.
        if (field == DbfWholeLen)
            setCountHelp(true);
        if (h.count >= 0)
            LblCountHelp->setVisible(h.count == 1);
        return;
    }
}

void TFrmModEditSize::fieldLeft(QWidget *field)
{
    if (field == DbfWholeLen)
        setCountHelp(false);
    if (field == GrdSize)
        copySizeNames();
    // Leaving either the separator or the total length asks SeparatorHintDue about both texts, so
    // the hint can come from whichever of the two is left last.
    if ((field == DbfDivChar || field == DbfWholeLen) && SeparatorHintDue(DbfDivChar->text(), DbfWholeLen->text()))
        ShowInfoBox(kSeparatorHint, this);
}

void TFrmModEditSize::nextCell(QTableWidget *grid)
{
    // GrdCord's row 0 is the read-only mirror, so Enter there walks row 1.
    const int row = grid == GrdCord ? 1 : 0;
    const int col = grid->currentColumn();
    // Columns wrap: with 5 sizes, column 4 goes to 0 and column 2 goes to 3; no current cell (-1)
    // also starts at 0.
    grid->setCurrentCell(row, col + 1 >= m_sizes || col < 0 ? 0 : col + 1);
}

bool TFrmModEditSize::enterMovesOn(QWidget *field)
{
    // Enter follows the barcode rule's order; the last entry, GrdCord, has no successor, so i
    // stops one short of the end.
    QWidget *const order[] = {DbfWholeLen, DbfDivChar, DbfSizePos, DbfSizeLen, DbfIdlePos, DbfIdleLen, GrdCord};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        if (order[i] != field)
            continue;
        order[i + 1]->setFocus();
        if (order[i + 1] == GrdCord)
            GrdCord->setCurrentCell(1, 0);
        return true;
    }
    return false;
}

bool TFrmModEditSize::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        fieldEntered(w);
        break;
    case QEvent::FocusOut:
        // The focus moving into a cell editor leaves nothing.
        if (w && !w->isAncestorOf(QApplication::focusWidget()))
            guardAction(this, [&] { fieldLeft(w); });
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            break;
        // Enter on the table itself, with no editor open, moves on in the same way that Enter
        // inside an editor does through CellDelegate.
        if (w == GrdSize || w == GrdCord) {
            nextCell(static_cast<QTableWidget *>(w));
            return true;
        }
        if (enterMovesOn(w))
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmModEditSize::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (QTableWidget *t : {GrdSize, GrdCord}) {
        // Column widths depend on the tables' real width, known only once the dialog is shown; 20
        // pixels are left over. Example: 709 wide with 6 sizes gives (709 - 20) / 6 = 114 each.
        const int w = (t->width() - 20) / m_sizes;
        for (int c = 0; c < m_sizes; ++c)
            t->setColumnWidth(c, w);
    }
    // A new series starts at its name; an existing one, whose name is disabled, starts at the
    // barcode box.
    if (EdtTypeName->isEnabled())
        EdtTypeName->setFocus();
    else
        ChkUseBarcode->setFocus();
}
