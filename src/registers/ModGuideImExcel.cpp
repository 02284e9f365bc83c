/*
 * A three-step wizard that imports the rows of one Excel worksheet into a grid's dataset.
 * prepare() must run before exec(): it opens the workbook lazily, keeps only worksheets, lists
 * them, and builds m_target with one ImportColumn per grid column in the same order as LBoxFields.
 * The sample table sgrdE has a letter header row and a row-number column, so sample cell (r, c)
 * shows sheet cell (r-1, c-1), and a picked sample column c is stored as sheetColumn c (A = 1, 0 =
 * unpaired). m_fixedRows, set from the "data from" spin box, shades the rows above the data and
 * chooses the title row. finish() reads the whole sheet, asks for confirmation, runs DoImportRows
 * and keeps its counts for RunExcelImportFile to copy out.
 */
#include "ModGuideImExcel.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "ImExcelMatch.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The box says what the user can act on; a library's own words go to "Errlog.txt".
void tellExcelError(const ExcelError &e, QWidget *owner)
{
    // The log gets an entry only when the error carries a detail; the box is shown either way.
    if (!e.detail().isEmpty())
        AppendErrLog(e.logText());
    ShowWarningBox(e.message(), owner);
}

// The same green as the selected-cell style of sgrdE, so a paired field and its selected sample
// column look alike.
const QColor kPaired(180, 239, 154);
// Sheet rows read for the sample; the sample table has one more row for the column letters.
constexpr int kSampleRows = 10;
// The widest sample shown, and also the width used when the first rows hold no text at all.
constexpr int kMaxSampleColumns = 50;

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

}  // namespace

TFrmModGuideImExcel::TFrmModGuideImExcel(QWidget *parent) : QDialog(parent)
{
    // Rows that fail to import are written to this file in the program's directory; its path is
    // shown in the final message.
    FFailFile = JoinPath(ProgramDir::path(), QStringLiteral("导入错误记录.txt"));
    setWindowTitle(QStringLiteral("EXCEL导入向导"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    PgcM = new QTabWidget(this);
    PgcM->setStyleSheet(QStringLiteral("QTabBar::tab { height: 30px; width: 220px; color: blue; }"));

    auto *tab1 = new QWidget;
    LBoxSheets = new QListWidget(tab1);
    auto *l1 = new QVBoxLayout(tab1);
    l1->addWidget(label(QStringLiteral("电子表格如果含有一个以上工作表，请指定要导入数据所在的工作表："), tab1));
    l1->addWidget(LBoxSheets);
    PgcM->addTab(tab1, QStringLiteral("第一步：选择工作表"));

    auto *tab2 = new QWidget;
    SetDataFrom = new QSpinBox(tab2);
    // The 1-based sheet row where the data starts; 1 means the sheet has no title row.
    SetDataFrom->setRange(1, 9);
    SetDataFrom->setValue(2);
    SetDataFrom->findChild<QLineEdit *>()->setReadOnly(true);   // arrows only
    auto *l2 = new QVBoxLayout(tab2);
    auto *row2 = new QHBoxLayout;
    // One line beside its spin box: wrapped, it would break inside a word.
    QLabel *dataFrom = label(QStringLiteral("参见下面表格示例，正式表格数据从第几行开始？"), tab2);
    dataFrom->setWordWrap(false);
    row2->addWidget(dataFrom);
    row2->addWidget(SetDataFrom);
    row2->addStretch();
    l2->addLayout(row2);
    l2->addWidget(label(QStringLiteral("（注意不要将标题行作为数据。非导入数据部分在下面的示例表格中，以灰色显示。）"), tab2));
    l2->addStretch();
    PgcM->addTab(tab2, QStringLiteral("第二步：确定数据区"));

    auto *tab3 = new QWidget;
    LBoxFields = new QListWidget(tab3);
    LblSelectedField = new QLabel(QStringLiteral("货号>>>"), tab3);
    BtnSameName = new QPushButton(QStringLiteral("<-同名自动配对->"), tab3);
    auto *group = new QGroupBox(QStringLiteral("电子表格列"), tab3);
    LblColName = new QLabel(group);
    LblColTitle = new QLabel(group);
    auto *lg = new QVBoxLayout(group);
    lg->addWidget(LblColName);
    lg->addWidget(LblColTitle);
    lg->addWidget(new QLabel(QStringLiteral("（请在示例表格中用鼠标点选）"), group));
    auto *grey = new QLabel(QStringLiteral("=> 未指定EXCEL匹配列的，显示红色，该列将导入空格或0。"), tab3);
    grey->setStyleSheet(QStringLiteral("color: grey"));
    auto *l3 = new QVBoxLayout(tab3);
    l3->addWidget(label(QStringLiteral("请分别指定沐禾软件中每列的数据，分别在电子表格中的哪一列？"), tab3));
    auto *row3 = new QHBoxLayout;
    row3->addWidget(LBoxFields, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(LblSelectedField);
    side->addWidget(BtnSameName);
    side->addWidget(group);
    side->addStretch();
    row3->addLayout(side);
    l3->addLayout(row3);
    l3->addWidget(grey);
    PgcM->addTab(tab3, QStringLiteral("第三步：匹配列名"));

    LblSample = new QLabel(QStringLiteral("工作表%s的示例数据："), this);
    sgrdE = new QTableWidget(this);
    sgrdE->horizontalHeader()->hide();
    sgrdE->verticalHeader()->hide();
    sgrdE->verticalHeader()->setDefaultSectionSize(20);
    sgrdE->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicks select whole columns, because step three pairs a field with a sheet column.
    sgrdE->setSelectionBehavior(QAbstractItemView::SelectColumns);
    sgrdE->setSelectionMode(QAbstractItemView::SingleSelection);
    sgrdE->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(180,239,154); color: black; }"));

    BtnLast = new QPushButton(QStringLiteral("上一步"), this);
    BtnNext = new QPushButton(QStringLiteral("下一步"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLast);
    buttons->addWidget(BtnNext);
    buttons->addWidget(cancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(PgcM);
    main->addWidget(LblSample);
    main->addWidget(sgrdE, 1);
    main->addLayout(buttons);
    resize(760, 560);

    // prepare() sets m_sheet to -1, so row 0 counts as a change and its sample loads; picking the
    // sheet already shown does nothing.
    connect(LBoxSheets, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_book && row != m_sheet)
            DoLoadSheetSample(row);
    });
    // Each change repaints the shading, so the grey rows follow the spin box.
    connect(SetDataFrom, &QSpinBox::valueChanged, this, [this](int v) { setFixedRows(v); });
    connect(LBoxFields, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            SelectField(row);
    });
    // Only step three pairs columns, and column 0 holds row numbers rather than sheet data.
    connect(sgrdE, &QTableWidget::cellClicked, this, [this](int, int col) {
        if (currentStep() == 2 && col > 0)
            PickSampleColumn(col);
    });
    connect(BtnSameName, &QPushButton::clicked, this, &TFrmModGuideImExcel::sameNamePairing);
    connect(BtnNext, &QPushButton::clicked, this, &TFrmModGuideImExcel::next);
    connect(BtnLast, &QPushButton::clicked, this, &TFrmModGuideImExcel::last);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmModGuideImExcel::~TFrmModGuideImExcel() = default;

bool TFrmModGuideImExcel::prepare()
{
    try {
        WaitCursor wait;
        // The sample needs the first rows only; a sheet is read whole when imported.
        auto book = std::make_unique<ExcelBook>(ExcelBook::openLazily(FFile));
        // Only worksheets hold rows to import: no chart, macro or dialog sheets.
        book->sheets.removeIf([](const ExcelSheet &s) { return s.type != ExcelSheet::Type::Worksheet; });
        // This error is caught below like a read error: it is shown and prepare() returns false.
        if (book->sheets.isEmpty())
            throw ExcelError(QStringLiteral("“%1”中没有工作表。").arg(FFile));
        // Only the first kSampleRows rows of the first sheet are read now.
        book->readSheet(0, kSampleRows);
        // m_book is set only after everything above succeeded, so the sheet-list handler never
        // sees a half-read book.
        m_book = std::move(book);
    } catch (const ExcelError &e) {
        tellExcelError(e, parentWidget());
        return false;
    }
    LBoxSheets->clear();
    for (const ExcelSheet &s : m_book->sheets)
        LBoxSheets->addItem(s.name);
    m_sheet = -1;
    LBoxSheets->setCurrentRow(0);

    // Without a grid or dataset m_target is still reset, with no columns; finish() then does
    // nothing.
    Dataset *ds = FGrid ? FGrid->dataset() : nullptr;
    m_target = ImportTarget{ds, {}, FBulkMode};
    LBoxFields->clear();
    if (FGrid && ds) {
        for (int i = 0; i < FGrid->ColumnCount(); ++i) {
            const GridColumn &gc = FGrid->Column(i);
            // A column is read-only when either it or the whole grid is; sheetColumn 0 means
            // unpaired.
            ImportColumn c{gc.fieldName, FGrid->columnTitle(i), gc.pickList, gc.readOnly || FGrid->ReadOnly(), 0};
            // Columns not imported count as paired, so they never show red.
            if (ImportColumnSkipped(*ds, c))
                c.sheetColumn = 1;
            // Appended in grid order, so list row i and m_target.columns[i] always describe the
            // same column.
            m_target.columns << c;
            LBoxFields->addItem(ImportColumnSkipped(*ds, c) ? c.title + QStringLiteral("（不用导入）") : c.title);
        }
    }
    paintFields();
    // Always starts at the first step, even if the dialog was prepared before.
    ShowStep(0);
    return true;
}

int TFrmModGuideImExcel::sheetCount() const
{
    return m_book ? int(m_book->sheets.size()) : 0;
}

int TFrmModGuideImExcel::currentStep() const
{
    return PgcM->currentIndex();
}

void TFrmModGuideImExcel::ShowStep(int step)
{
    // Only the current tab is visible, so the user moves between steps only with the two buttons.
    for (int i = 0; i < PgcM->count(); ++i)
        PgcM->setTabVisible(i, i == step);
    PgcM->setCurrentIndex(step);
    BtnLast->setEnabled(step > 0);
    BtnNext->setText(step == 2 ? QStringLiteral("完成") : QStringLiteral("下一步"));
    if (step < 2) {
        sgrdE->clearSelection();
        // With no selection, the current cell is set at grid row m_fixedRows, which is the first
        // data row: with data from 2, grid row 2 shows sheet row 2.
        sgrdE->setCurrentCell(m_fixedRows, 1, QItemSelectionModel::NoUpdate);
    } else if (LBoxFields->count() > 0) {
        // Entering step three selects the first field, which also shows its pairing.
        LBoxFields->setCurrentRow(0);
        SelectField(0);
    }
}

void TFrmModGuideImExcel::DoLoadSheetSample(int index)
{
    WaitCursor wait;
    // Set before the read, so a sheet that fails to read is still the current one and its sample
    // is shown empty.
    m_sheet = index;
    try {
        m_book->readSheet(index, kSampleRows);
    } catch (const ExcelError &e) {
        // The sample stays empty; the import of this sheet says so again.
        tellExcelError(e, this);
    }
    const ExcelSheet &sheet = m_book->sheets[index];
    // The sample width is the rightmost non-empty column within the first rows, up to the limit:
    // text in column H (index 7) gives 8 columns.
    int used = 0;
    for (const ExcelSheet::Entry &e : sheet.cells())
        if (e.row < kSampleRows && e.column < kMaxSampleColumns && !e.cell.valueText().isEmpty())
            used = std::max(used, e.column + 1);
    m_sampleColumns = used > 0 ? used : kMaxSampleColumns;
    sgrdE->clear();
    // One extra row for the letters and one extra column for the row numbers.
    sgrdE->setRowCount(kSampleRows + 1);
    sgrdE->setColumnCount(m_sampleColumns + 1);
    sgrdE->setColumnWidth(0, 20);
    sgrdE->setRowHeight(0, 17);
    const int charWidth = GetAvgCharSize(sgrdE->font()).width();
    for (int r = 1; r <= kSampleRows; ++r)
        sgrdE->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    for (int c = 1; c <= m_sampleColumns; ++c) {
        // Sheet column widths are measured in characters, so they are scaled by the font's average
        // character width.
        sgrdE->setColumnWidth(c, int(std::lround(sheet.columnWidth(c - 1) * charWidth)));
        sgrdE->setItem(0, c, new QTableWidgetItem(ExcelColumnName(c - 1)));
        for (int r = 1; r <= kSampleRows; ++r)
            sgrdE->setItem(r, c, new QTableWidgetItem(sheet.cell(r - 1, c - 1).valueText()));
    }
    LblSample->setText(QStringLiteral("工作表") + sheet.name + QStringLiteral("的示例数据"));
    paintSample();
}

void TFrmModGuideImExcel::setFixedRows(int rows)
{
    m_fixedRows = rows;
    paintSample();
}

int TFrmModGuideImExcel::titleRow() const
{
    // 0-based sheet row: the one above the data, or the first data row.
    return m_fixedRows >= 2 ? m_fixedRows - 2 : 0;
}

// Grid row 0, the number column and the sheet rows above the data are painted in the button
// colour; with data from 2, grid rows 0 and 1 are shaded.
void TFrmModGuideImExcel::paintSample()
{
    const QColor face = palette().color(QPalette::Button);
    for (int r = 0; r < sgrdE->rowCount(); ++r)
        for (int c = 0; c < sgrdE->columnCount(); ++c)
            if (QTableWidgetItem *it = sgrdE->item(r, c)) {
                const bool fixed = r < m_fixedRows || c == 0;
                it->setBackground(fixed ? face : QColor(Qt::white));
                // Grey text marks only sheet cells above the data; the letters and numbers stay
                // black.
                it->setForeground(fixed && r > 0 && c > 0 ? QColor(Qt::darkGray) : QColor(Qt::black));
                it->setTextAlignment(r == 0 || c == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            }
}

void TFrmModGuideImExcel::paintFields()
{
    for (int i = 0; i < LBoxFields->count(); ++i) {
        QListWidgetItem *it = LBoxFields->item(i);
        // A positive sheetColumn counts as paired; unpaired fields are shown red on white.
        const bool paired = m_target.columns[i].sheetColumn > 0;
        it->setForeground(paired ? QColor(Qt::black) : QColor(Qt::red));
        it->setBackground(paired ? kPaired : QColor(Qt::white));
        QFont f = LBoxFields->font();
        // The current field is shown in bold, so every field is repainted whenever the selection
        // changes.
        f.setBold(i == LBoxFields->currentRow());
        it->setFont(f);
        it->setSizeHint(QSize(0, QFontMetrics(f).height() + 6));
    }
}

void TFrmModGuideImExcel::SelectField(int index)
{
    if (index < 0 || index >= m_target.columns.size())
        return;
    LblSelectedField->setText(m_target.columns[index].title + QStringLiteral(">>>"));
    const int col = m_target.columns[index].sheetColumn;
    // A pairing outside the sample, or none, shows "?" and clears the column selection.
    if (col <= 0 || col > m_sampleColumns) {
        LblColName->setText(QStringLiteral("?"));
        LblColTitle->setText(QStringLiteral("?"));
        sgrdE->clearSelection();
        sgrdE->setCurrentCell(m_fixedRows, 1, QItemSelectionModel::NoUpdate);
    } else {
        LblColName->setText(ExcelColumnName(col - 1));
        // The column's title is read from titleRow() of the current sheet.
        LblColTitle->setText(m_book->sheets[m_sheet].cell(titleRow(), col - 1).valueText());
        sgrdE->scrollToItem(sgrdE->item(0, col));
        sgrdE->selectColumn(col);
    }
    paintFields();
}

void TFrmModGuideImExcel::PickSampleColumn(int column)
{
    const int field = LBoxFields->currentRow();
    if (field < 0 || column <= 0 || column > m_sampleColumns)
        return;
    sgrdE->selectColumn(column);
    // The sample column number is stored as is: the row-number column makes sample column c the
    // same as sheet column c.
    m_target.columns[field].sheetColumn = column;
    LblColName->setText(ExcelColumnName(column - 1));
    LblColTitle->setText(m_book->sheets[m_sheet].cell(titleRow(), column - 1).valueText());
    paintFields();
}

void TFrmModGuideImExcel::sameNamePairing()
{
    // Pairing by name needs a title row, which exists only when the data starts at row 2 or later.
    if (m_fixedRows < 2) {
        ShowInfoBox(QStringLiteral("电子表格中没有列标题行，不能进行同名自动配对！\r\r请回到上一步，确认第一行是数据还是列标题。"), this);
        return;
    }
    for (ImportColumn &c : m_target.columns)
        if (!ImportColumnSkipped(*m_target.dataset, c))
            c.sheetColumn = FindSampleColumn(m_book->sheets[m_sheet], m_sampleColumns, titleRow(), c.title);
    // Reselecting the current field (or the first when none is current) refreshes its labels and
    // every field's colours.
    SelectField(std::max(0, LBoxFields->currentRow()));
}

void TFrmModGuideImExcel::next()
{
    switch (currentStep()) {
    case 0:
        // Leaving step one always resets the data start to 2; setFixedRows is also called directly
        // because setValue emits no change when the value is already 2.
        SetDataFrom->setValue(2);
        setFixedRows(2);
        ShowStep(1);
        break;
    case 1:
        ShowStep(2);
        break;
    default:
        finish();
    }
}

void TFrmModGuideImExcel::last()
{
    if (currentStep() > 0)
        ShowStep(currentStep() - 1);
}

QString ExcelImportCounts::doneText() const
{
    // Without failures the failure file is left out of the message.
    if (failed <= 0)
        return QStringLiteral("导入完成！共导入%1行数据。").arg(posted);
    return QStringLiteral("导入完成！共导入%1行数据。另有%2行数据导入不成功。\r\r未导入数据保存在%3文件中。")
        .arg(posted)
        .arg(failed)
        .arg(failFile);
}

void TFrmModGuideImExcel::finish()
{
    // Nothing to import into: the click does nothing and the dialog stays open.
    if (!m_target.dataset || m_target.columns.isEmpty())
        return;
    // The first column is the walk's key: without it no row end can be told.
    if (m_target.columns.first().sheetColumn <= 0) {
        ShowInfoBox(QStringLiteral("请先为第一列“%1”指定电子表格列，导入以该列判断数据行是否结束。")
                        .arg(m_target.columns.first().title), this);
        return;
    }
    try {
        WaitCursor wait;
        // Called without a row limit, which reads the whole sheet, unlike the sample reads.
        m_book->readSheet(m_sheet);
    } catch (const ExcelError &e) {
        tellExcelError(e, this);
        return;
    }
    const ExcelSheet &sheet = m_book->sheets[m_sheet];
    // The match summary is shown first; any answer other than 6 leaves the dialog open with
    // nothing imported.
    if (AskYesNo(DoBuildMatchText(m_target, sheet, titleRow(), FFailFile), this) != 6)
        return;
    WaitCursor wait;
    // m_fixedRows - 1 turns the 1-based data row into a 0-based sheet row: data from 2 starts at
    // row index 1.
    const DoImportRows::Result r = DoImportRows(sheet, m_target, m_fixedRows - 1, FFailFile).run();
    // The counts are kept even when the import stops part way.
    FPostRows = r.posted;
    FFailRows = r.failed;
    // An import that never started shows its reason and keeps the dialog open.
    if (!r.started) {
        ShowWarningBox(r.interrupted, this);
        return;
    }
    // An import interrupted after it started still closes the dialog, after showing how many rows
    // were posted and how many failed.
    if (!r.interrupted.isEmpty())
        ShowWarningBox(QStringLiteral("导入中断：%1\r\r已导入%2行，失败%3行。").arg(r.interrupted).arg(r.posted).arg(r.failed), this);
    accept();
}

bool RunExcelImport(QWidget *owner, DataGrid *grid, const std::function<void(bool on)> &bulkMode, ExcelImportCounts &counts)
{
    const QString fileName = AskOpenFile(owner, QStringLiteral("选择文件"), GetSpecialFolder(CSIDL_DESKTOP),
                                         QStringLiteral("EXCEL文件 (*.xls *.xlsx)"));
    // An empty name means the file dialog was cancelled.
    if (fileName.isEmpty())
        return false;
    return RunExcelImportFile(owner, fileName, grid, bulkMode, counts);
}

bool RunExcelImportFile(QWidget *owner, const QString &fileName, DataGrid *grid,
                        const std::function<void(bool on)> &bulkMode, ExcelImportCounts &counts)
{
    // Called before the wizard reads the grid's columns and dataset.
    grid->commitEditor();
    TFrmModGuideImExcel wizard(owner);
    wizard.FFile = fileName;
    wizard.FGrid = grid;
    wizard.FBulkMode = bulkMode;
    {
        WaitCursor wait;
        // If prepare() fails it has already shown the reason, and the dialog is never shown.
        if (!wizard.prepare())
            return false;
    }
    if (wizard.exec() != QDialog::Accepted)
        return false;
    // The counts are copied only when the wizard was accepted, that is, after an import ran.
    counts.posted = wizard.FPostRows;
    counts.failed = wizard.FFailRows;
    counts.failFile = wizard.failFile();
    return true;
}

