/*
 * Builds the window in which one bill's print layout is designed: a tool bar of actions, a page
 * editor in a scroll area, and a property list beside it, joined by a splitter. Open creates it
 * for a bill code. On the first show, FormShow resolves the layout file, writes a default when the
 * file is missing, and loads it into the page; the path kept then is where save, cancel and
 * restore act. Each action runs through RunAction with this window. Closing asks to save a changed
 * design and keeps the window open when that save fails.
 */
#include "PrintDesign.h"

#include "ActionDispatch.h"
#include "BookState.h"
#include "DbError.h"
#include "ImageLists.h"
#include "MakerSite.h"
#include "MessageSink.h"
#include "MuheHelp.h"
#include "PrintBillValues.h"
#include "PrintLayoutFile.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"
#include "TavuReport.h"
#include "qeMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kToolHeight = 42;
constexpr int kPageMargin = 10;   // the page's place in the scroll area
constexpr int kSpacer = 5;        // the spacer labels below and right of it

}  // namespace

TFrmPrintDesign::TFrmPrintDesign(TBookState &book, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmPrintDesign"));
    setWindowTitle(QStringLiteral("打印样式设计"));
    resize(969, 658);

    // ---- tool panel
    PnlTool = new QWidget(this);
    PnlTool->setFixedHeight(kToolHeight);
    QFont toolFont(QStringLiteral("微软雅黑"));
    toolFont.setPixelSize(13);
    PnlTool->setFont(toolFont);
    // Each action takes its image from the main form's 24-pixel list, with no icon when there is
    // no main form or the index is -1, and its handler runs inside RunAction.
    const auto action = [this](const char *name, const QString &caption, int image, void (TFrmPrintDesign::*run)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (FrmMain && image >= 0)
            a->setIcon(TImageLists::at(FrmMain->images.ImgList24, image));
        connect(a, &QAction::triggered, this, [this, run] { RunAction([this, run] { (this->*run)(); }, this); });
        return a;
    };
    AcSave = action("AcSave", QStringLiteral("保存"), 15, &TFrmPrintDesign::AcSaveExecute);
    AcCancel = action("AcCancel", QStringLiteral("取消"), 16, &TFrmPrintDesign::AcCancelExecute);
    AcRestore = action("AcRestore", QStringLiteral("恢复默认设置"), -1, &TFrmPrintDesign::AcRestoreExecute);
    AcHelp = action("AcHelp", QStringLiteral("帮助"), 17, &TFrmPrintDesign::AcHelpExecute);
    AcExit = action("AcExit", QStringLiteral("返回"), 18, &TFrmPrintDesign::AcExitExecute);
    const auto button = [this](QAction *a, int width) {
        auto *b = new QToolButton(PnlTool);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(24, 24));
        // Buttons are 6 pixels shorter than the 42-pixel panel; FormResize puts them 3 down,
        // leaving 3 above and below.
        b->setFixedSize(width, kToolHeight - 6);
        return b;
    };
    BtnSave = button(AcSave, 90);
    BtnCancel = button(AcCancel, 90);
    BtnRestore = button(AcRestore, 135);
    QFont bold = BtnRestore->font();
    bold.setBold(true);
    BtnRestore->setFont(bold);
    BtnHelp = button(AcHelp, 90);
    BtnExit = button(AcExit, 90);
    PnlTool->installEventFilter(this);

    // ---- property panel: the list with the book's settings and record set
    PnlProperty = new QWidget;
    PnlProperty->setMinimumWidth(100);
    LblSelect = new QLabel(QStringLiteral("无选中对象"), PnlProperty);
    LblSelect->setFixedHeight(30);
    LblSelect->setAlignment(Qt::AlignCenter);
    QFont selectFont(QStringLiteral("宋体"));
    selectFont.setPixelSize(19);
    LblSelect->setFont(selectFont);
    LblSelect->setAutoFillBackground(true);
    QPalette yellow = LblSelect->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 179));
    LblSelect->setPalette(yellow);
    LblPropTitle = new QLabel(QStringLiteral("属性值设定"), PnlProperty);
    LyList = new TLyVList(PnlProperty);
    // Assigns only the LayoutBookSettings part of the list from the book; the list's other members
    // are set separately below.
    static_cast<LayoutBookSettings &>(*LyList) = LayoutSettingsOf(book);
    LyList->SysSizes = book.FSizes;
    LyList->SaveDS = &book.tdPrint;
    LyList->ItemCapName = LblSelect;
    LblNote = new QLabel(QStringLiteral("注意：填写或选择值打回车键后生效"), PnlProperty);
    LblNote->setAlignment(Qt::AlignCenter);
    LblNote->setWordWrap(true);
    QPalette maroon = LblNote->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    LblNote->setPalette(maroon);
    auto *props = new QVBoxLayout(PnlProperty);
    props->setContentsMargins(0, 0, 0, 0);
    props->setSpacing(0);
    props->addWidget(LblSelect);
    props->addWidget(LblPropTitle);
    props->addWidget(LyList);
    props->addWidget(LblNote, 1);

    // ---- the page in the scroll area
    scbMain = new QScrollArea;
    auto *content = new QWidget;
    LyPage = new TLyPage(LyList, content);
    // The page sits 10 pixels in, at 840 by 1188.
    LyPage->setGeometry(kPageMargin, kPageMargin, 840, 1188);
    LyPage->UsePrinter = CurrentPrinterName();
    LblBottom = new QLabel(content);
    LblRight = new QLabel(content);
    scbMain->setWidget(content);
    // The content, viewport and page are filtered so a click on empty space selects the page and a
    // page resize refits the content.
    content->installEventFilter(this);
    scbMain->viewport()->installEventFilter(this);
    LyPage->installEventFilter(this);
    // This must follow the page's geometry: with the page at 10 and 840 by 1188, the content
    // becomes 855 by 1203.
    fitContent();

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(scbMain);
    Splitter1->addWidget(PnlProperty);
    // The page takes what the window gains; the splitter keeps both sides at least 100 wide.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    scbMain->setMinimumWidth(100);
    // The property side starts 240 wide; with the initial width of 969 the page side gets 729.
    Splitter1->setSizes({width() - 240, 240});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PnlTool);
    column->addWidget(Splitter1, 1);
}

TFrmPrintDesign *TFrmPrintDesign::Open(TBookState &book, const QString &billCode)
{
    auto *w = new TFrmPrintDesign(book);
    // The window deletes itself when closed, so the returned pointer is only valid until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->DesignBill = billCode;
    w->showMaximized();
    return w;
}

void TFrmPrintDesign::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showMaximized and any later re-show raise this event again; m_shown makes the layout load
    // run once.
    if (m_shown)
        return;
    m_shown = true;
    FormResize();
    bool opened = false;
    RunAction(
        [this, &opened] {
            FormShow();
            opened = true;
        },
        this);
    // Without a book there is no layout file to design.
    if (!opened && m_file.isEmpty())
        QTimer::singleShot(0, this, [this] { close(); });
}

void TFrmPrintDesign::FormShow()
{
    // The file of the book open now: every later save goes there, whatever book is open then.
    OpenDesignLayout(*LyList, *LyPage, DesignBill, m_file);
}

void OpenDesignLayout(TLyVList &list, TLyPage &page, const QString &billCode, QString &file)
{
    list.BillName = billCode;
    // The path is set before anything in building or loading can throw, so a failed load still
    // leaves it for restore and cancel.
    file = LayoutFilePath(billCode);
    // Only a missing file gets a default; an existing file is left to LoadStyle as it stands.
    if (!QFileInfo::exists(file))
        list.BuildDefaultReportFile(billCode, list.SysIndustry, file);
    page.LoadStyle(billCode, file);
}

void TFrmPrintDesign::FormResize()
{
    int left = 5;
    // Lays the first four buttons out from x 5 with 3-pixel gaps: widths 90, 90, 135 and 90 put
    // them at 5, 98, 191 and 329; the exit button sits 5 from the right edge.
    for (QToolButton *b : {BtnSave, BtnCancel, BtnRestore, BtnHelp}) {
        b->move(left, 3);
        left += b->width() + 3;
    }
    BtnExit->move(PnlTool->width() - BtnExit->width() - 5, 3);
}

void TFrmPrintDesign::fitContent()
{
    QWidget *content = scbMain->widget();
    const int w = LyPage->x() + LyPage->width();
    const int h = LyPage->y() + LyPage->height();
    // Spacer labels just past the page's right and bottom edges extend the content, so the scroll
    // area shows a 5-pixel strip beyond the page.
    LblRight->setGeometry(w, 0, kSpacer, kSpacer);
    LblBottom->setGeometry(0, h, kSpacer, kSpacer);
    content->resize(w + kSpacer, h + kSpacer);
}

bool TFrmPrintDesign::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PnlTool && event->type() == QEvent::Resize)
        FormResize();
    else if (watched == LyPage && event->type() == QEvent::Resize)
        fitContent();
    else if ((watched == scbMain->widget() || watched == scbMain->viewport()) &&
             event->type() == QEvent::MouseButtonPress)
        RunAction([this] { LyPage->SelectPage(); }, this);
    // Every event still goes on to the base filter; none is consumed here.
    return QWidget::eventFilter(watched, event);
}

void TFrmPrintDesign::AcSaveExecute()
{
    SaveDesignLayout(*LyList, *LyPage, m_file);
}

void SaveDesignLayout(TLyVList &list, TLyPage &page, const QString &file)
{
    // Commits the value still being edited in the list so it reaches the saved style.
    list.ApplyOpenEdit();
    // A page with no grid holds no loaded style to save, and the message points the user to
    // restoring the defaults.
    if (!page.grid())
        throw DbError(DbError::Generic, QStringLiteral("打印样式未能打开，不能保存。可先恢复默认设置。"));
    page.SaveStyle(file);
}

// Cancel drops unsaved edits by reloading the last saved file.
void TFrmPrintDesign::AcCancelExecute() { LyPage->LoadStyle(DesignBill, m_file); }

void TFrmPrintDesign::AcRestoreExecute()
{
    // Restore overwrites the file on disk with the default before loading it, so the previous
    // design cannot be got back afterwards.
    LyList->BuildDefaultReportFile(DesignBill, LyList->SysIndustry, m_file);
    LyPage->LoadStyle(DesignBill, m_file);
}

void TFrmPrintDesign::AcHelpExecute() { TFrmMuheHelp::OpenHelp(HelpPageUrl(QStringLiteral("CFdyyssj.htm"))); }

void TFrmPrintDesign::closeEvent(QCloseEvent *event)
{
    // A change still open in the editor is applied first so that it counts toward DesignChangedd.
    LyList->ApplyOpenEdit();
    // Answering no, or leaving the design unchanged, closes without saving.
    if (LyList->DesignChangedd && AskYesNo(QStringLiteral("设计有改动，要保存更改吗？"), this) == MessageSink::Yes) {
        bool saved = false;
        RunAction(
            [this, &saved] {
                AcSaveExecute();
                saved = true;
            },
            this);
        // A save that failed keeps the window and its edits.
        if (!saved) {
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}
