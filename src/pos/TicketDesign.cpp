/*
 * Edits the till's receipt settings in a window with two stacked pages. The simple-ticket page
 * holds the port, printer, copies, blank lines, drawer and cut commands and three template memos.
 * The wide page hosts a property list and a page editor for the layout named by DesignBill. On
 * first show, DoShowTicketSettings copies m_till.ticket into the controls and OpenDesignLayout
 * loads the layout; from then on, user edits set TicketChanged through changed(). Saving checks
 * the templates, writes the INI file, makes the till reload and then saves the layout, and closing
 * asks separately about settings and layout changes.
 */
#include "TicketDesign.h"

#include "ActionDispatch.h"
#include "BookState.h"
#include "DbError.h"
#include "IniFile.h"
#include "MakerSite.h"
#include "MessageSink.h"
#include "MuheHelp.h"
#include "PosMain.h"
#include "PrintBillValues.h"
#include "PrintDesign.h"
#include "PrintLayoutFile.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"
#include "TavuReport.h"
#include "TavuReportList.h"
#include "TicketDesignRules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The toolbar's height; the lambda below makes its buttons six pixels shorter, 36 high, so they
// fit inside the 3-pixel top and bottom margins.
constexpr int kToolHeight = 42;
constexpr int kStripHeight = 28;
// resizeEvent uses this width to centre the two choices, so changing it moves them too.
constexpr int kChoiceWidth = 90;

// The settings live in the program directory; WriteTicketSettings rewrites only its [POS] section.
QString iniPath()
{
    return JoinPath(ProgramDir::path(), QStringLiteral("MhQeSet.ini"));
}

// Turns a memo into template lines. An empty memo gives no lines, and "a\nb\n" gives ["a","b"]. A
// memo holding only a single line break gives one empty line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    // A last line ended by a line break is no line of its own.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// This is the inverse of memoLines for loading. An empty list leaves the memo empty, which
// DoShowTicketSettings then fills with the default part.
void setMemoLines(QPlainTextEdit *memo, const QStringList &lines)
{
    memo->setPlainText(lines.join(u'\n'));
}

}  // namespace

// With the till as parent but the Qt::Window flag, this is a separate top-level window that Qt
// destroys together with the till. Both pages are built here, but nothing is loaded until the
// first show.
TFrmTicketDesign::TFrmTicketDesign(TFrmPosMain &till, TBookState &book)
    : QWidget(&till, Qt::Window), m_till(till), m_book(book)
{
    setObjectName(QStringLiteral("FrmTicketDesign"));
    setWindowTitle(QStringLiteral("小票打印设置"));
    resize(900, 640);

    auto *tools = new QWidget(this);
    tools->setFixedHeight(kToolHeight);
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(5, 3, 5, 3);
    toolRow->setSpacing(3);
    // Every toolbar action is passed to RunAction with this window rather than called straight
    // from the click signal.
    const auto button = [this, toolRow](const QString &caption, int width, std::function<void()> act) {
        auto *b = new QToolButton;
        b->setText(caption);
        b->setAutoRaise(true);
        b->setFixedSize(width, kToolHeight - 6);
        connect(b, &QToolButton::clicked, this, [this, act] { RunAction(act, this); });
        toolRow->addWidget(b);
        return b;
    };
    BtnSave = button(QStringLiteral("保存"), 90, [this] { AcSaveExecute(); });
    BtnCancel = button(QStringLiteral("取消"), 90, [this] { AcCancelExecute(); });
    BtnRestore = button(QStringLiteral("恢复默认设置"), 135, [this] { AcRestoreExecute(); });
    BtnHelp = button(QStringLiteral("帮助"), 90, [this] { AcHelpExecute(); });
    toolRow->addStretch(1);
    // The stretch before it pushes 退出 to the right end. It only calls close(), so the questions
    // about unsaved changes come from closeEvent.
    BtnExit = button(QStringLiteral("退出"), 90, [this] { close(); });

    // The white strip over the pages: only its two choices switch them.
    PnlChoice = new QWidget(this);
    // Without autoFillBackground the white palette set below would not be painted.
    PnlChoice->setAutoFillBackground(true);
    QPalette white = PnlChoice->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlChoice->setPalette(white);
    PnlChoice->setFixedHeight(kStripHeight);
    // The choice buttons are in no layout, and resizeEvent places them. Being auto-exclusive among
    // the strip's children, checking one unchecks the other. A click both switches the page and
    // marks the settings changed, because the kind is itself saved as PosSimple.
    const auto choice = [this](const QString &caption, int kind) {
        auto *b = new QToolButton(PnlChoice);
        b->setText(caption);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setAutoRaise(true);
        b->setFixedSize(kChoiceWidth, kStripHeight - 2);
        connect(b, &QToolButton::clicked, this, [this, kind] {
            choose(kind);
            changed();
        });
        return b;
    };
    BtnNarrow = choice(QStringLiteral("简易小票"), 0);
    BtnWide = choice(QStringLiteral("宽幅票据"), 1);

    // The page order must match choose(): index 0 is the simple ticket and index 1 is the wide
    // one.
    Pages = new QStackedWidget(this);
    TabNarrow = buildNarrow();
    // buildWide reads width(), which is already 900 because of the resize above.
    TabWide = buildWide(book);
    Pages->addWidget(TabNarrow);
    Pages->addWidget(TabWide);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tools);
    column->addWidget(PnlChoice);
    column->addWidget(Pages, 1);
}

// Builds the simple-ticket page: the parameter form on the left, the three template memos in the
// middle, and the value names with the test print on the right.
QWidget *TFrmTicketDesign::buildNarrow()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabNarrow"));

    auto *params = new QGroupBox(QStringLiteral("小票机参数"));
    auto *form = new QFormLayout(params);
    CbPort = new QComboBox;
    // The last item is the one that reveals CbPrinter. The port handler below and
    // DoShowTicketSettings both compare against count() - 1, so a new port must go before it.
    CbPort->addItems({QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("USB等")});
    CbPrinter = new QComboBox;
    CbPrinter->addItems(PrinterNames());
    CbPrinter->setVisible(false);
    form->addRow(QStringLiteral("连线端口："), CbPort);
    form->addRow(QString(), CbPrinter);
    // Each spin box ranges from 0 to max, and its text is read-only so values change only by the
    // arrows. Copies run from 0 to 8, and TestPrintTicket refuses 0.
    const auto spin = [this](int max) {
        auto *s = new QSpinBox;
        s->setRange(0, max);
        s->findChild<QLineEdit *>()->setReadOnly(true);   // the arrows only
        connect(s, &QSpinBox::valueChanged, this, [this] { changed(); });
        return s;
    };
    SpCopies = spin(8);
    SpHLines = spin(99);
    SpFLines = spin(99);
    form->addRow(QStringLiteral("连续打印份数："), SpCopies);
    const auto noted = [](QSpinBox *s) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(s);
        h->addWidget(new QLabel(QStringLiteral("用于控制走纸")));
        h->addStretch(1);
        return row;
    };
    form->addRow(QStringLiteral("头部打印空行数："), noted(SpHLines));
    form->addRow(QStringLiteral("尾部打印空行数："), noted(SpFLines));
    EdtPopCmd = new QLineEdit;
    EdtPopCmd->setObjectName(QStringLiteral("EdtPopCmd"));
    // The hint texts break lines with "\r", which tooltips need as "\n".
    EdtPopCmd->setToolTip(TicketDrawerCmdHint().replace(u'\r', u'\n'));
    EdtCutCmd = new QLineEdit;
    EdtCutCmd->setObjectName(QStringLiteral("EdtCutCmd"));
    EdtCutCmd->setToolTip(TicketCutCmdHint().replace(u'\r', u'\n'));
    form->addRow(QStringLiteral("弹出钱箱指令："), EdtPopCmd);
    form->addRow(QStringLiteral("自动切纸指令："), EdtCutCmd);
    // textEdited comes only from typing, not from setText, so loading the stored commands is never
    // checked or refused. m_lastPop and m_lastCut hold the last accepted text for each box.
    connect(EdtPopCmd, &QLineEdit::textEdited, this,
            [this] { RunAction([this] { cmdEdited(EdtPopCmd, m_lastPop, TicketDrawerCmdHelp()); }, this); });
    connect(EdtCutCmd, &QLineEdit::textEdited, this,
            [this] { RunAction([this] { cmdEdited(EdtCutCmd, m_lastCut, TicketCutCmdHelp()); }, this); });
    connect(CbPort, &QComboBox::currentIndexChanged, this, [this] {
        CbPrinter->setVisible(CbPort->currentIndex() == CbPort->count() - 1);
        changed();
    });
    connect(CbPrinter, &QComboBox::currentIndexChanged, this, [this] { changed(); });

    auto *content = new QGroupBox(QStringLiteral("小票内容"));
    auto *memos = new QVBoxLayout(content);
    // Each memo sends its focus events to eventFilter, which chooses the value list shown, and any
    // text change marks the settings changed.
    const auto memo = [this, memos](const char *name) {
        auto *m = new QPlainTextEdit;
        m->setObjectName(QString::fromLatin1(name));
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->installEventFilter(this);
        connect(m, &QPlainTextEdit::textChanged, this, [this] { changed(); });
        memos->addWidget(m);
        return m;
    };
    mmHeader = memo("mmHeader");
    mmGrid = memo("mmGrid");
    mmFooter = memo("mmFooter");

    auto *values = new QGroupBox(QStringLiteral("约定动态值写法"));
    auto *valueColumn = new QVBoxLayout(values);
    LblValues = new QLabel;
    LstValues = new QListWidget;
    BtnTestPrint = new QPushButton(QStringLiteral("测试打印"));
    valueColumn->addWidget(LblValues);
    valueColumn->addWidget(LstValues, 1);
    valueColumn->addWidget(BtnTestPrint);
    // A double click inserts the item's text into the memo that last had focus.
    connect(LstValues, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { RunAction([this, item] { insertValue(item->text()); }, this); });
    connect(BtnTestPrint, &QPushButton::clicked, this, [this] { RunAction([this] { BtnTestPrintClick(); }, this); });

    auto *left = new QVBoxLayout;
    left->addWidget(params);
    left->addStretch(1);
    auto *row = new QHBoxLayout(page);
    row->addLayout(left);
    row->addWidget(content, 2);
    row->addWidget(values, 1);
    return page;
}

// Builds the wide page: the scrolled page editor on the left and the property list on the right,
// with a splitter between them that cannot collapse either side.
QWidget *TFrmTicketDesign::buildWide(TBookState &book)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabWide"));

    auto *props = new QWidget;
    props->setMinimumWidth(100);
    LblSelect = new QLabel(QStringLiteral("无选中对象"));
    LblSelect->setFixedHeight(30);
    LblSelect->setAlignment(Qt::AlignCenter);
    LyList = new TLyVList(props);
    // Only the LayoutBookSettings part of LyList is assigned from the book, and its other members
    // are left as constructed.
    static_cast<LayoutBookSettings &>(*LyList) = LayoutSettingsOf(book);
    LyList->SysSizes = book.FSizes;
    // LyList keeps a pointer into the till's book, which lives at least as long as this window
    // because the window is the till's child.
    LyList->SaveDS = &book.tdPrint;
    LyList->ItemCapName = LblSelect;
    auto *note = new QLabel(QStringLiteral("注意：填写或选择值打回车键后生效"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    auto *propColumn = new QVBoxLayout(props);
    propColumn->setContentsMargins(0, 0, 0, 0);
    propColumn->setSpacing(0);
    propColumn->addWidget(LblSelect);
    propColumn->addWidget(new QLabel(QStringLiteral("属性值设定")));
    propColumn->addWidget(LyList);
    propColumn->addWidget(note, 1);

    scbMain = new QScrollArea;
    auto *content = new QWidget;
    LyPage = new TLyPage(LyList, content);
    // The page sits 10 pixels in from each edge of its 860 by 1208 content widget.
    LyPage->setGeometry(10, 10, 840, 1188);
    LyPage->UsePrinter = CurrentPrinterName();
    content->resize(860, 1208);
    scbMain->setWidget(content);
    // Clicks on the content or on the viewport's empty area reach eventFilter, which selects the
    // page itself.
    content->installEventFilter(this);
    scbMain->viewport()->installEventFilter(this);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(scbMain);
    Splitter1->addWidget(props);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // With the window 900 wide this gives the editor 660 and the properties 240. The stretch
    // factors give any later growth to the editor.
    Splitter1->setSizes({width() - 240, 240});
    auto *fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Splitter1);
    return page;
}

// Opens a window on the till's own book, and WA_DeleteOnClose frees it once closeEvent lets it
// close.
TFrmTicketDesign *TFrmTicketDesign::Open(TFrmPosMain &till)
{
    auto *w = new TFrmTicketDesign(till, till.book());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

// showEvent also runs after a minimise and restore, so m_shown limits the load to the first show
// and keeps later shows from overwriting edits.
void TFrmTicketDesign::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    DoShowTicketSettings();
    // The settings load first; then the layout load runs through RunAction with m_file, which
    // save, cancel and restore reuse.
    RunAction([this] { OpenDesignLayout(*LyList, *LyPage, DesignBill, m_file); }, this);
}

// Lays out the strip for three choice widths. For example, a strip 900 wide gives left = (900 -
// 270) / 2 = 315, so 简易小票 sits at 315 and 宽幅票据 at 495, leaving one empty width between them.
void TFrmTicketDesign::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // "简易小票" centred for three choice widths, "宽幅票据" two widths to its right.
    const int left = (PnlChoice->width() - 3 * kChoiceWidth) / 2;
    BtnNarrow->move(left, 1);
    BtnWide->move(left + 2 * kChoiceWidth, 1);
}

// A FocusIn on a memo switches the value list, and a mouse press on the scroll area's content or
// viewport selects the page. The event is always passed on to the base handling, so focus and
// clicks still reach their targets.
bool TFrmTicketDesign::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (QPlainTextEdit *m : {mmHeader, mmGrid, mmFooter})
            if (watched == m)
                memoEntered(m);
    } else if (scbMain && (watched == scbMain->widget() || watched == scbMain->viewport()) &&
               event->type() == QEvent::MouseButtonPress) {
        // scbMain is checked in the condition above because the memos install this filter in
        // buildNarrow before buildWide creates the scroll area.
        RunAction([this] { LyPage->SelectPage(); }, this);
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the value list with the names the focused part allows. The early return matters because
// insertValue gives focus back to the memo, which would otherwise clear and refill the list after
// every insert.
void TFrmTicketDesign::memoEntered(QPlainTextEdit *memo)
{
    if (ActiveMemo == memo)
        return;
    ActiveMemo = memo;
    LstValues->clear();
    if (memo == mmHeader) {
        LblValues->setText(QStringLiteral("小票头可用动态值"));
        LstValues->addItems(DoListHeaderValues());
    } else if (memo == mmGrid) {
        LblValues->setText(QStringLiteral("小票行可用动态值"));
        LstValues->addItems(DoListGridValues(m_book.FCargoOral));
    } else {
        LblValues->setText(QStringLiteral("小票尾可用动态值"));
        LstValues->addItems(DoListFooterValues());
    }
}

void TFrmTicketDesign::insertValue(const QString &name)
{
    // Until a memo has had focus there is nowhere to insert, so nothing happens.
    if (!ActiveMemo)
        return;
    ActiveMemo->textCursor().insertText(name);   // over the selection, at the cursor
    ActiveMemo->setFocus();
}

// Keeps typed text only when every character passes TicketCmdTextAllowed, and otherwise restores
// the last accepted text and explains why. For example, with last = "CHR(27)" and an "x" typed
// after "CHR", the cursor is at 4; the box goes back to "CHR(27)" with its cursor at min(7, 4) =
// 4.
void TFrmTicketDesign::cmdEdited(QLineEdit *box, QString &last, const QString &help)
{
    if (TicketCmdTextAllowed(box->text())) {
        last = box->text();
        changed();
        return;
    }
    const int cursor = std::min(int(last.size()), box->cursorPosition());
    box->setText(last);
    box->setCursorPosition(cursor);
    ShowInfoBox(help, this);
}

// setChecked from code emits no clicked signal, so choose marks nothing changed on its own; the
// strip buttons add changed() themselves.
void TFrmTicketDesign::choose(int kind)
{
    (kind == 0 ? BtnNarrow : BtnWide)->setChecked(true);
    Pages->setCurrentIndex(kind);
}

// Replaces everything on the simple page with the till's in-memory ticket and leaves the screen
// counted as unchanged.
void TFrmTicketDesign::DoShowTicketSettings()
{
    const TTicketSettings &s = m_till.ticket;
    for (QPlainTextEdit *m : {mmHeader, mmGrid, mmFooter})
        m->clear();
    choose(s.PosSimple ? 0 : 1);
    // A stored port that is not in the list falls back to the first item, LPT1.
    const int port = CbPort->findText(s.PosPort);
    CbPort->setCurrentIndex(port >= 0 ? port : 0);
    CbPrinter->setCurrentIndex(CbPrinter->findText(s.PosPrinter));
    if (CbPrinter->currentIndex() < 0 && !s.PosPrinter.isEmpty()) {
        // A stored printer that is not installed here is kept, not replaced.
        CbPrinter->addItem(s.PosPrinter);
        CbPrinter->setCurrentIndex(CbPrinter->count() - 1);
    }
    // This is set explicitly because the port's change handler only runs when the index actually
    // changes.
    CbPrinter->setVisible(CbPort->currentIndex() == CbPort->count() - 1);
    SpCopies->setValue(s.PosCopies);
    SpHLines->setValue(s.PosHLines);
    SpFLines->setValue(s.PosFLines);
    EdtPopCmd->setText(s.PosPopCmd);
    EdtCutCmd->setText(s.PosCutCmd);
    m_lastPop = s.PosPopCmd;
    m_lastCut = s.PosCutCmd;
    // Templates are loaded only when PosLists is set; otherwise the memos stay cleared and the
    // default parts below fill them.
    if (s.PosLists) {
        setMemoLines(mmHeader, s.PosHeaders);
        setMemoLines(mmGrid, s.PosGrids);
        setMemoLines(mmFooter, s.PosFooters);
    }
    // A part that is empty or only whitespace gets its default text.
    if (mmHeader->toPlainText().trimmed().isEmpty())
        DoDefaultHeader();
    if (mmGrid->toPlainText().trimmed().isEmpty())
        DoDefaultGrid();
    if (mmFooter->toPlainText().trimmed().isEmpty())
        DoDefaultFooter();
    // The setters above fire the change signals, which set TicketChanged, so clearing it last
    // makes a freshly loaded screen count as unchanged.
    TicketChanged = false;
}

void TFrmTicketDesign::DoDefaultHeader() { setMemoLines(mmHeader, DefaultTicketHeader()); }
// The default rows depend on the book's FCargoOral, as the row value names do.
void TFrmTicketDesign::DoDefaultGrid() { setMemoLines(mmGrid, DefaultTicketGrid(m_book.FCargoOral)); }
void TFrmTicketDesign::DoDefaultFooter() { setMemoLines(mmFooter, DefaultTicketFooter()); }

TTicketSettings TFrmTicketDesign::screenSettings() const
{
    TTicketSettings s;
    s.PosSimple = BtnNarrow->isChecked();
    s.PosPort = CbPort->currentText();
    s.PosPrinter = CbPrinter->currentText();
    s.PosCopies = SpCopies->value();
    s.PosHLines = SpHLines->value();
    s.PosFLines = SpFLines->value();
    s.PosPopCmd = EdtPopCmd->text();
    s.PosCutCmd = EdtCutCmd->text();
    // Templates are kept only for the simple ticket: WriteTicketSettings writes them only when
    // PosSimple is set, and DoShowTicketSettings reads them only when PosLists is set.
    s.PosLists = s.PosSimple;
    s.PosHeaders = memoLines(mmHeader);
    s.PosGrids = memoLines(mmGrid);
    s.PosFooters = memoLines(mmFooter);
    return s;
}

bool TFrmTicketDesign::DoSaveTicketSettings()
{
    const TTicketSettings s = screenSettings();
    // bad is 0, 1 or 2 for header, rows or footer, the same order as the memos array below; -1
    // means every part passed.
    const int bad = CheckTicketTemplates(s, m_book.FCargoOral);
    if (bad >= 0) {
        ShowWarningBox(TicketCheckMessage(bad), this);
        QPlainTextEdit *memos[] = {mmHeader, mmGrid, mmFooter};
        memos[bad]->setFocus();
        return false;
    }
    // A failed read or write throws DbError, so that failure leaves by the exception rather than
    // by returning false.
    WriteTicketSettings(iniPath(), s);
    return true;
}

bool TFrmTicketDesign::saveSettings()
{
    if (!DoSaveTicketSettings())
        return false;
    // After a successful write the till rereads its ticket settings, so later prints use them.
    m_till.LoadTicketSettings();
    TicketChanged = false;
    return true;
}

bool TFrmTicketDesign::saveDesign()
{
    // The result is true whenever SaveDesignLayout returns.
    SaveDesignLayout(*LyList, *LyPage, m_file);
    return true;
}

// The layout is saved only after the settings are accepted, so a refused template leaves both
// unsaved.
void TFrmTicketDesign::AcSaveExecute()
{
    if (saveSettings())
        saveDesign();
}

// Discards screen edits: the settings come back from the till's ticket and the layout from m_file.
void TFrmTicketDesign::AcCancelExecute()
{
    DoShowTicketSettings();
    LyPage->LoadStyle(DesignBill, m_file);
}

// Restores only the kind whose choice is checked. The simple ticket gets the first port, 1 copy, 0
// header lines, 8 footer lines, empty commands and the default templates. The wide ticket gets its
// default report file rebuilt into m_file and reloaded. Either way TicketChanged is set, so
// closing asks.
void TFrmTicketDesign::AcRestoreExecute()
{
    if (BtnNarrow->isChecked()) {
        CbPort->setCurrentIndex(0);
        SpCopies->setValue(1);
        SpHLines->setValue(0);
        SpFLines->setValue(8);
        EdtPopCmd->clear();
        EdtCutCmd->clear();
        // The last accepted commands are cleared along with the boxes, so a refused key restores
        // an empty box.
        m_lastPop.clear();
        m_lastCut.clear();
        DoDefaultHeader();
        DoDefaultGrid();
        DoDefaultFooter();
    } else {
        LyList->BuildDefaultReportFile(DesignBill, LyList->SysIndustry, m_file);
        LyPage->LoadStyle(DesignBill, m_file);
    }
    TicketChanged = true;
}

// The help window is a child of this window and is freed when it is closed.
void TFrmTicketDesign::AcHelpExecute()
{
    auto *help = new TFrmMuheHelp(this);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->navigate(HelpPageUrl(QStringLiteral("CFxpdysz.htm")));
    help->show();
}

// Prints with what is on screen, unsaved and with templates not yet checked.
void TFrmTicketDesign::BtnTestPrintClick() { TestPrintTicket(screenSettings(), this); }

// Each question lets the window close unless the user answers yes and the save then fails. The
// settings are asked about first, so a refused settings save keeps the window open before the
// layout is asked about.
void TFrmTicketDesign::closeEvent(QCloseEvent *event)
{
    // A save that fails (a refused template, an unwritable file) keeps the window and its edits.
    const auto ask = [this](const QString &question, const std::function<bool()> &save) {
        if (AskYesNo(question, this) != MessageSink::Yes)
            return true;
        bool saved = false;
        // saved is set only when save() returns, so a save that leaves by an exception counts as
        // not saved.
        RunAction([&] { saved = save(); }, this);
        return saved;
    };
    if (TicketChanged && !ask(QStringLiteral("设置有改动，要保存更改吗？"), [this] { return saveSettings(); })) {
        event->ignore();
        return;
    }
    // ApplyOpenEdit runs before DesignChangedd is read, so whatever it does to that flag counts in
    // the question.
    LyList->ApplyOpenEdit();
    if (LyList->DesignChangedd && !ask(QStringLiteral("设计有改动，要保存更改吗？"), [this] { return saveDesign(); })) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
