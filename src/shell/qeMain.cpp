/*
 * Builds the program's main window: a hint bar above a multiple-document client that paints the
 * book summary under its child windows, and a menu bar whose book menus show only while a book is
 * open. Every book menu item goes through runAllowed, which checks the rights against the book
 * state again before running the work. Child windows are made by the form registry from a class
 * name and tagged with it, so OpenForm brings back an open one instead of making a second. The
 * file page and the About page are plain widgets laid over the client and kept at its size through
 * the event filter. Opening a book through DoOpenDB frees the file page, and any call to
 * DoCheckFreeAbout frees the About page.
 */
#include "qeMain.h"

#include "ActionDispatch.h"
#include "BookInfo.h"
#include "CargoImageExport.h"
#include "CargoPicture.h"
#include "LeftMoney.h"
#include "Rights.h"
#include "TavuFunctions.h"
#include "WinColor.h"
#include "qeAbout.h"
#include "qeFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor; the destructor clears it only while it still names this window.
TFrmMain *FrmMain = nullptr;

namespace {

const QString kSixSpaces = QStringLiteral("　　　　　　");
const QString kLoginFirst = QStringLiteral("　　登录账册后显示内容菜单　");
const QString kNotAvailable = QStringLiteral("此功能暂不可用。");
// The dynamic property that holds each child window's form class; form() compares it to find the
// open child of a class.
const char *kFormClass = "mhFormClass";

}  // namespace

// ----- the client area ------------------------------------------------------------

TMainClient::TMainClient(const TBookState &state, QWidget *parent) : QMdiArea(parent), m_state(state) {}

// The base class paints first, then the summary is drawn on the viewport, so the sub-windows over
// the viewport cover it.
void TMainClient::paintEvent(QPaintEvent *event)
{
    QMdiArea::paintEvent(event);
    QPainter p(viewport());
    DrawBookInfo(p, viewport()->size(), font(), m_state);
}

void TMainClient::resizeEvent(QResizeEvent *event)
{
    QMdiArea::resizeEvent(event);
    viewport()->update();  // the summary is laid out on the whole client
}

// ----- the main window --------------------------------------------------------------

TFrmMain::TFrmMain(const TFormRegistry &registry, QWidget *parent) : QMainWindow(parent), m_registry(registry)
{
    // The global points at this window from construction on, before any menu or child window
    // exists.
    FrmMain = this;
    setWindowTitle(QStringLiteral("沐禾进销存Tavu单机内网版"));
    setMinimumSize(800, 560);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    setFont(f);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PnlHint = new QWidget(central);
    PnlHint->setObjectName(QStringLiteral("PnlHint"));
    PnlHint->setAutoFillBackground(true);
    QPalette pal = PnlHint->palette();
    // The hint bar is filled with its own background colour, apart from the rest of the window.
    pal.setColor(QPalette::Window, WinColor::toQColor(13303807));
    PnlHint->setPalette(pal);
    auto *hintRow = new QHBoxLayout(PnlHint);
    hintRow->setContentsMargins(4, 2, 4, 2);
    LblHint = new QLabel(QStringLiteral("智能提示条"), PnlHint);
    LblHint->setObjectName(QStringLiteral("LblHint"));
    LblHint->setAlignment(Qt::AlignCenter);
    BtnCloseHint = new QToolButton(PnlHint);
    BtnCloseHint->setObjectName(QStringLiteral("BtnCloseHint"));
    BtnCloseHint->setAutoRaise(true);
    BtnCloseHint->setIcon(TImageLists::at(images.Img16Main, 85));
    // The close button only hides the bar; the next ShowHint shows it again.
    connect(BtnCloseHint, &QToolButton::clicked, PnlHint, &QWidget::hide);
    hintRow->addWidget(LblHint, 1);
    hintRow->addWidget(BtnCloseHint);
    column->addWidget(PnlHint);

    // The client keeps a reference to `book`, so the summary it paints always reflects the current
    // book state.
    m_client = new TMainClient(book, central);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setBackground(QApplication::palette().color(QPalette::Dark));
    // Lets eventFilter see the client's resizes, so the file page and the About page keep filling
    // it.
    m_client->installEventFilter(this);
    column->addWidget(m_client, 1);
    setCentralWidget(central);

    buildMenu();
    SetBookMenusVisible(false);  // no book yet
    book.ResetSummary();
    CurDBFile.clear();
    // Job results die with the window: the state is its member.
    book.ShowJobMessage = [this](const QString &text) { ShowInfoBox(text, this); };
    // The quick-search codes fill beside the user's work; the hint bar counts them.
    connect(&book.jobs, &TBookJobs::pyCodeProgress, this, [this](quint64 bookId, int filled, int total) {
        // A count that comes from an earlier book, or one that comes after the book is closed, is
        // dropped by comparing the book id.
        if (bookId != book.FBookId || !book.isOpen())
            return;
        // While filled is below total the count is shown, e.g. "120/500"; at filled == total the
        // welcome hint comes back.
        ShowHint(filled < total ? QStringLiteral("正在整理商品拼音码：%1/%2，您可以继续工作").arg(filled).arg(total)
                                : TBookState::WelcomeHint(CurDBFile));
    });
    // After the size settings dialog the open book is opened again without verification, so
    // DoOpenDB only re-reads it and applies the action states.
    connect(this, &TFrmMain::sizeSettingsClosed, this, [this] {
        if (book.isOpen())
            DoOpenDB(CurDBFile, false);
    });
    connect(this, &TFrmMain::optionsClosed, this, [this] {
        if (book.isOpen())
            RefreshOptions();
    });
    FBmpToolHover = MakeHoverBitmap(TImageLists::at(images.ImgList32, 9), images.ImgDropdown);
    FBmpOptnHover = MakeHoverBitmap(TImageLists::at(images.ImgList32, 15), images.ImgDropdown);
}

TFrmMain::~TFrmMain()
{
    if (FrmMain == this)
        FrmMain = nullptr;
}

// Each action is registered under its object name so action() finds it; a second action with the
// same name replaces the first in the hash.
QAction *TFrmMain::addAction(QMenu *menu, const QString &name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    menu->addAction(a);
    m_actions.insert(name, a);
    return a;
}

// A spacer is a disabled bar entry that keeps a gap between the menus; its caption sets the width
// of the gap.
QAction *TFrmMain::addSpacer(const QString &name, const QString &caption)
{
    QAction *a = mmBar->addAction(caption);
    a->setObjectName(name);
    a->setEnabled(false);
    m_actions.insert(name, a);
    return a;
}

void TFrmMain::buildMenu()
{
    mmBar = menuBar();
    mmBar->setObjectName(QStringLiteral("mmBar"));

    // The file entry is a bar action rather than a menu, so one click runs AcFileExecute at once.
    QAction *file = mmBar->addAction(QStringLiteral("文件(&Y)"));
    file->setObjectName(QStringLiteral("AcFile"));
    m_actions.insert(file->objectName(), file);
    connect(file, &QAction::triggered, this, [this] { RunAction([this] { AcFileExecute(); }, this); });
    // This spacer is not among the book menus, so it stays visible; SetBookMenusVisible swaps its
    // caption.
    m_spaceFile = addSpacer(QStringLiteral("AcSpaceFile"), kSixSpaces);

    // Every menu made here joins m_bookMenus, so all of them hide while no book is open.
    auto menu = [this](const QString &caption) {
        auto *m = new QMenu(caption, this);
        m_bookMenus << mmBar->addMenu(m);
        return m;
    };
    // A menu item whose work runs only while the rights allow it.
    auto item = [this](QMenu *m, const QString &name, const QString &caption, std::function<void()> work) {
        connect(addAction(m, name, caption), &QAction::triggered, this,
                [this, name, work = std::move(work)] { runAllowed(name, work); });
    };
    // freeAbout clears the About page and the hint before the child window is opened.
    auto child = [this, item](QMenu *m, const QString &name, const QString &caption, const QString &formClass,
                              bool freeAbout = false) {
        item(m, name, caption, [this, formClass, freeAbout] {
            if (freeAbout)
                DoCheckFreeAbout();
            openChild(formClass, false);
        });
    };

    QMenu *base = menu(QStringLiteral("基础(&U)"));
    // The closing signal is passed as a member pointer; runSettingsDialog emits it once the dialog
    // has closed.
    item(base, QStringLiteral("AcBaseSize"), QStringLiteral("尺码设置(&Z)"), [this] {
        runSettingsDialog(QStringLiteral("TFrmSetSizecodeBar"), &TFrmMain::sizeSettingsClosed);
    });
    child(base, QStringLiteral("AcBaseNeter"), QStringLiteral("往来单位(&U)"), QStringLiteral("TFrmRegNeter"), true);
    child(base, QStringLiteral("AcBaseCargo"), QStringLiteral("货品资料(&Y)"), QStringLiteral("TFrmRegCargo"), true);
    base->addSeparator();
    item(base, QStringLiteral("AcBaseOption"), QStringLiteral("系统参数(&X)"),
         [this] { runSettingsDialog(QStringLiteral("TFrmSetOptions"), &TFrmMain::optionsClosed); });
    item(base, QStringLiteral("AcBasePassword"), QStringLiteral("设置密码(&W)"), [this] { AcBasePasswordExecute(); });
    item(base, QStringLiteral("AcBaseRight"), QStringLiteral("分配权限(&V)"), [this] { AcBaseRightExecute(); });

    m_bookMenus << addSpacer(QStringLiteral("AcSpace1"), QStringLiteral("　"));

    struct Pair {
        const char *menu;
        int bill1, bill2;  // bill indexes of the menu's two bills
    };
    // Each entry pairs two bill indexes into BillCodes and BillNames; e.g. {…, 0, 3} makes the
    // first menu from bills 0 and 3.
    const Pair pairs[] = {{"进货(&J)", 0, 3}, {"调拨(&D)", 1, 4}, {"销售(&X)", 2, 5}};
    for (const Pair &pair : pairs) {
        QMenu *m = menu(QString::fromUtf8(pair.menu));
        const QString c1 = BillCodes[size_t(pair.bill1)].toString(), c2 = BillCodes[size_t(pair.bill2)].toString();
        const QString n1 = BillNames[size_t(pair.bill1)].toString(), n2 = BillNames[size_t(pair.bill2)].toString();
        // Names are built from the bill code: action "AcDat" + code opens form "TFrmDat" + code,
        // and the statistics item opens "TFrmQrySum" + code.
        child(m, QStringLiteral("AcDat") + c1, n1 + QStringLiteral("(&Z)"), QStringLiteral("TFrmDat") + c1);
        // The statistics caption starts with the first two characters of the bill's name.
        child(m, QStringLiteral("AcQry") + c1, n1.left(2) + QStringLiteral("统计(&Y)"), QStringLiteral("TFrmQrySum") + c1);
        m->addSeparator();
        child(m, QStringLiteral("AcDat") + c2, n2 + QStringLiteral("(&X)"), QStringLiteral("TFrmDat") + c2);
        child(m, QStringLiteral("AcQry") + c2, n2.left(2) + QStringLiteral("统计(&W)"), QStringLiteral("TFrmQrySum") + c2);
    }
    // The second spacer shows the same action as the first: a twin, since a bar holds an action once.
    QAction *space1 = mmBar->addAction(action(QStringLiteral("AcSpace1"))->text());
    // This twin shares the object name but is not put in m_actions, so action("AcSpace1") still
    // returns the first spacer.
    space1->setObjectName(QStringLiteral("AcSpace1"));
    space1->setEnabled(false);
    m_bookMenus << space1;

    QMenu *stock = menu(QStringLiteral("库存(&C)"));
    child(stock, QStringLiteral("AcQryUnnCargo"), QStringLiteral("货品库存统计(&Z)"), QStringLiteral("TFrmQryUnnCargo"));
    child(stock, QStringLiteral("AcQryYilCargo"), QStringLiteral("货品进销存一览(&Y)"), QStringLiteral("TFrmQryYilCargo"));
    stock->addSeparator();
    child(stock, QStringLiteral("AcQryUnnMoney"), QStringLiteral("钱款结余统计(&X)"), QStringLiteral("TFrmQryUnnMoney"));
    child(stock, QStringLiteral("AcQryYilMoney"), QStringLiteral("钱款进销存一览(&W)"), QStringLiteral("TFrmQryYilMoney"));

    m_bookMenus << addSpacer(QStringLiteral("AcSpaceAbout"), kSixSpaces);
    // The About entry is not among the book menus, so it shows with or without a book.
    QAction *about = mmBar->addAction(QStringLiteral("关于(&Z)"));
    about->setObjectName(QStringLiteral("AcAbout"));
    m_actions.insert(about->objectName(), about);
    connect(about, &QAction::triggered, this, [this] { RunAction([this] { showAbout(); }, this); });
}

void TFrmMain::SetBookMenusVisible(bool visible)
{
    for (QAction *a : m_bookMenus)
        a->setVisible(visible);
    // With the menus hidden, the spacer after the file entry carries the prompt to log in to a
    // book.
    m_spaceFile->setText(visible ? kSixSpaces : kLoginFirst);
}

// A DbError from the book state hides the menus, repaints the summary and is shown as a warning,
// so no half-opened book stays on screen.
bool TFrmMain::DoOpenDB(const QString &SFromDBFile, bool NeedVerify)
{
    TBookState::OpenResult result;
    try {
        result = book.DoOpenDB(SFromDBFile, NeedVerify);
    } catch (const DbError &e) {
        SetBookMenusVisible(false);
        DoDrawBookInfo();
        ShowWarningBox(e.message(), this);
        return false;
    }
    // The action states are applied both on a reopen without verification and on a full open.
    ApplyActionStates();
    // A reopen stops here, leaving the menus, hint and file page as they are.
    if (!NeedVerify)
        return true;
    DoDrawBookInfo();
    if (result == TBookState::OpenResult::LoginCancelled)
        return false;  // menus stay hidden, the file page stays
    showBookMenus();
    ShowHint(TBookState::WelcomeHint(CurDBFile));
    // The file page goes once the open has returned to the event loop.
    // Only the page the book was opened from: the file menu may have made a new one meanwhile.
    QTimer::singleShot(100, this, [page = m_filePage] {
        if (page)
            delete page;
    });
    return true;
}

void TFrmMain::showBookMenus()
{
    // The book's word for goods heads these captions, e.g. the word + "资料(&Y)".
    const QString oral = book.FCargoOral;
    const auto recaption = [&](const char *name, const QString &rest) {
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setText(oral + rest);
    };
    recaption("AcBaseCargo", QStringLiteral("资料(&Y)"));
    recaption("AcQryUnnCargo", QStringLiteral("库存统计(&Z)"));
    recaption("AcQryYilCargo", QStringLiteral("进销存一览(&Y)"));
    // The size settings item shows only for a garment book, and the rights item only when the book
    // has a login user.
    if (QAction *a = action(QStringLiteral("AcBaseSize")))
        a->setVisible(book.FIndustry == TIndustry::Garment);
    if (QAction *a = action(QStringLiteral("AcBaseRight")))
        a->setVisible(!book.FLoginer.isEmpty());
    updatePasswordCaption();
    SetBookMenusVisible(true);
}

void TFrmMain::updatePasswordCaption()
{
    // Three captions: a user with a password gets "change the login password", a login user
    // without one gets "set password", and a book without a login user gets "password and rights".
    if (QAction *a = action(QStringLiteral("AcBasePassword")))
        a->setText(book.FHasPassword           ? QStringLiteral("更换登录密码")
                   : !book.FLoginer.isEmpty() ? QStringLiteral("设置密码")
                                              : QStringLiteral("密码与权限"));
}

void TFrmMain::ApplyActionStates()
{
    // ActionStates is keyed by action name; a name with no action in m_actions is skipped.
    const QHash<QString, bool> states = ActionStates(book);
    for (auto it = states.begin(); it != states.end(); ++it)
        if (QAction *a = action(it.key()))
            a->setEnabled(it.value());
    // Open query windows listen to this signal and apply their own rights again.
    emit actionStatesApplied();
}

void TFrmMain::runAllowed(const QString &name, const std::function<void()> &work)
{
    // The rights may have changed since the menu was drawn.
    if (!ActionAllowed(book, name)) {
        // A refused action only refreshes the menu states, so the item now shows as disabled.
        ApplyActionStates();
        return;
    }
    work();
}

void TFrmMain::DoCloseDB()
{
    // The menus are hidden before the book state closes, so none of them can run against a closing
    // book.
    SetBookMenusVisible(false);
    book.DoCloseDB();
    DoDrawBookInfo();
}

void TFrmMain::AcFileExecute()
{
    DoCheckFreeAbout();
    // The file page replaces the book, so it is refused while any child window is open.
    if (!m_client->subWindowList().isEmpty()) {
        ShowInfoBox(QStringLiteral("请先关闭所有子窗口！"), this);
        return;
    }
    // When the file page is already shown, the book is left as it is.
    if (m_filePage)
        return;
    DoCloseDB();
    // When CurDBFile is empty or no longer exists, the page starts as a new start.
    ShowFilePage(!QFileInfo::exists(CurDBFile));
}

void TFrmMain::ShowFilePage(bool newStart)
{
    // An existing page is reused and only initialised again.
    if (!m_filePage)
        setFilePage(new TFrqeFile(this));
    if (auto *page = qobject_cast<TFrqeFile *>(m_filePage.data()))
        page->DoIniFileFrame(newStart);
    // While the file page shows, the spacer carries the login prompt.
    m_spaceFile->setText(kLoginFirst);
}

void TFrmMain::ShowHint(const QString &text)
{
    LblHint->setText(text);
    PnlHint->show();
}

Currency TFrmMain::GetLeftMoney(const QString &sQry, const QString &sTrader, const QString &sDate)
{
    // These services forward the open book's connection and settings to the shared helper
    // functions.
    return ::GetLeftMoney(book.cnMain, sQry, sTrader, sDate);
}

void TFrmMain::ShowCargoPicture(const QString &ACargo)
{
    ::ShowCargoPicture(ACargo, book.FColNameCargo, this);
}

void TFrmMain::PasteCargoImage(const QString &xlsFile, int cargoAtCol, int cargoFromRow, int cargoToRow)
{
    ::PasteCargoImage(xlsFile, cargoAtCol, cargoFromRow, cargoToRow, book.FExImageW);
}

void TFrmMain::openChild(const QString &formClass, bool maxx)
{
    // The child is opened inside RunAction with this window as parent, like the other menu
    // actions.
    RunAction([&] { OpenForm(formClass, nullptr, maxx); }, this);
}

QWidget *TFrmMain::form(const QString &formClass) const
{
    // A linear search over the sub-windows; the first one whose widget has the class tag wins.
    for (QMdiSubWindow *sub : m_client->subWindowList())
        if (sub->widget() && sub->widget()->property(kFormClass).toString() == formClass)
            return sub->widget();
    return nullptr;
}

QWidget *TFrmMain::OpenForm(const QString &formClass, QWidget *owner, bool maxx)
{
    DoCheckFreeAbout();
    if (QWidget *open = form(formClass)) {
        // addSubWindow wrapped the form in a sub-window, so the form's parent is that frame.
        auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget());
        if (sub->isMinimized())
            sub->showNormal();
        m_client->setActiveSubWindow(sub);
        sub->raise();
        open->setFocus();
        return open;
    }
    // A class the registry does not know gives an empty factory; the user is told and null comes
    // back.
    const TFormRegistry::ChildFactory make = m_registry.child(formClass);
    if (!make) {
        ShowInfoBox(kNotAvailable, this);
        return nullptr;
    }
    // Painting is held off until the new frame is placed and shown, then turned on again.
    setUpdatesEnabled(false);
    // The list is taken before the new window is added, so its last entry is the frame that was on
    // top.
    const QList<QMdiSubWindow *> before = m_client->subWindowList(QMdiArea::StackingOrder);
    QWidget *w = make(owner ? owner : this);
    w->setProperty(kFormClass, formClass);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_client->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The first child of the frame is the one on top.
    if (!before.isEmpty() && before.last()->isMaximized()) {
        sub->showMaximized();
    } else {
        // Windows cascade 20 pixels apart: with two already open n is 3 and the new one goes to
        // (40, 40); the first goes to (0, 0).
        const int n = int(before.size()) + 1;
        sub->move(20 * n - 20, 20 * n - 20);
        if (maxx)
            sub->showMaximized();
        else
            sub->show();
    }
    setUpdatesEnabled(true);
    w->setFocus();
    return w;
}

void TFrmMain::runSettingsDialog(const QString &formClass, void (TFrmMain::*after)())
{
    // The settings dialogs edit the whole book, so they are refused while child windows are open.
    RunAction(
        [&] {
            DoCheckFreeAbout();
            if (!m_client->subWindowList().isEmpty()) {
                ShowInfoBox(QStringLiteral("请先关闭所有子窗口！"), this);
                return;
            }
            const TFormRegistry::DialogFactory make = m_registry.dialog(formClass);
            if (!make) {
                ShowInfoBox(kNotAvailable, this);
                return;
            }
            QDialog *dlg = make(this);
            dlg->exec();
            // The dialog is deleted before `after` runs, so a reopen triggered by the signal
            // happens with the dialog gone.
            delete dlg;
            (this->*after)();
        },
        this);
}

// Always hides the hint; when the About page exists it is deleted and the sub-windows that
// showAbout minimised are shown normally again.
void TFrmMain::DoCheckFreeAbout()
{
    PnlHint->hide();
    if (!m_about)
        return;
    delete m_about;
    for (QMdiSubWindow *sub : m_client->subWindowList())
        sub->showNormal();
}

void TFrmMain::showAbout()
{
    PnlHint->hide();
    const QList<QMdiSubWindow *> subs = m_client->subWindowList();
    // Every sub-window is minimised so the About page is seen over an empty client.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->showMinimized();
    // Showing About deletes the file page; the QPointer then reads null, so ShowFilePage makes a
    // new page later.
    if (m_filePage)
        delete m_filePage;
    // A second About click keeps the page that is already there.
    if (m_about)
        return;
    m_about = new TFrqeAbout(m_client);
    // Double-clicking the page closes it the same way as a menu choice.
    connect(m_about, &TFrqeAbout::doubleClicked, this, &TFrmMain::DoCheckFreeAbout);
    fillClient(m_about);
}

void TFrmMain::setFilePage(QWidget *page)
{
    m_filePage = page;
    if (page)
        fillClient(page);
}

void TFrmMain::fillClient(QWidget *page)
{
    // The page goes onto the client, fills its rect and is raised over the sub-windows and
    // summary.
    page->setParent(m_client);
    page->setGeometry(m_client->rect());
    page->show();
    page->raise();
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only the client's resizes matter here; both pages are refitted, and a page that was freed
    // reads as null.
    if (watched == m_client && event->type() == QEvent::Resize) {
        for (QWidget *page : {static_cast<QWidget *>(m_about.data()), m_filePage.data()})
            if (page)
                page->setGeometry(m_client->rect());
    }
    // The base result is returned, so the resize still reaches the client.
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // closeAllSubWindows asks each child to close; one that refuses stays visible, and the window
    // then stays open.
    m_client->closeAllSubWindows();
    for (const QMdiSubWindow *sub : m_client->subWindowList())
        if (sub->isVisible()) {
            event->ignore();
            return;
        }
    QMainWindow::closeEvent(event);
}
