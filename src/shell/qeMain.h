#pragma once
// The main window: a multiple-document frame whose client shows the file page,
// the About page, or the book's child windows over the book summary. It owns
// the open book's state (`book`) and the shared image lists.
#include "BookState.h"
#include "FormRegistry.h"
#include "ImageLists.h"
#include "qeAbout.h"

#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

// The client area: paints the book summary beneath the child windows.
class TMainClient : public QMdiArea {
    Q_OBJECT
public:
    TMainClient(const TBookState &state, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const TBookState &m_state;
};

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(const TFormRegistry &registry, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Shows the one child window of the class: an open one is restored and
    // brought to the front; a new one is cascaded, or maximised like the
    // first child or when maxx. Null when the class is not part of the program
    // (the user is told so).
    QWidget *OpenForm(const QString &formClass, QWidget *owner = nullptr, bool maxx = false);
    // The open child window of a class (the global instances), or null.
    QWidget *form(const QString &formClass) const;
    void DoCheckFreeAbout();
    void DoDrawBookInfo() { m_client->viewport()->update(); }
    // The book's menus (items 2 to 9) and the file page's spacer caption.
    void SetBookMenusVisible(bool visible);
    // Opens the book file (see TBookState::DoOpenDB) and, on a normal open, shows
    // its menus and the welcome hint and frees the file page. A failure is shown
    // and leaves no book open. True when the book is open for work.
    bool DoOpenDB(const QString &SFromDBFile, bool NeedVerify);
    void DoCloseDB();
    // Menu 文件: back to the file page (refused while child windows are open).
    void AcFileExecute();
    // Makes the file page fill the client; newStart: its open page, as at start.
    void ShowFilePage(bool newStart);
    void RefreshOptions() { book.RefreshOptions(); }
    void ShowHint(const QString &text);
    // The menu rule applied to the actions (whenever the rights change).
    void ApplyActionStates();
    // Menu 设置密码: switches a single-user book to multi-user, or changes the password.
    void AcBasePasswordExecute();
    // Menu 分配权限: the users-and-rights editor.
    void AcBaseRightExecute();
    // Services of the open book for other windows (LeftMoney.h, CargoPicture.h, CargoImageExport.h).
    Currency GetLeftMoney(const QString &sQry, const QString &sTrader, const QString &sDate);
    void ShowCargoPicture(const QString &ACargo);
    void PasteCargoImage(const QString &xlsFile, int cargoAtCol, int cargoFromRow, int cargoToRow);

    QAction *action(const QString &name) const { return m_actions.value(name); }
    const TFormRegistry &registry() const { return m_registry; }
    TMainClient *client() const { return m_client; }
    TFrqeAbout *aboutPage() const { return m_about; }
    // The page that fills the client (the file page); freed by the About menu.
    void setFilePage(QWidget *page);
    QWidget *filePage() const { return m_filePage; }

    TBookState book;
    TImageLists images;
    QMenuBar *mmBar = nullptr;
    QWidget *PnlHint = nullptr;
    QLabel *LblHint = nullptr;
    QToolButton *BtnCloseHint = nullptr;
    QPixmap FBmpToolHover, FBmpOptnHover;

signals:
    // A modal settings dialog has closed (the open-book code reopens or refreshes).
    void sizeSettingsClosed();
    void optionsClosed();
    // The rights were applied to the menu again (child windows follow them).
    void actionStatesApplied();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The child windows close first; one that refuses (an edited bill whose
    // save stopped) keeps the program open.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption);
    QAction *addSpacer(const QString &name, const QString &caption);
    void openChild(const QString &formClass, bool maxx);
    void runSettingsDialog(const QString &formClass, void (TFrmMain::*after)());
    void showAbout();
    void fillClient(QWidget *page);
    void showBookMenus();
    void updatePasswordCaption();
    // Runs an action's work only while the rights allow the action.
    void runAllowed(const QString &name, const std::function<void()> &work);

    const TFormRegistry &m_registry;
    TMainClient *m_client = nullptr;
    QPointer<TFrqeAbout> m_about;
    QPointer<QWidget> m_filePage;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_bookMenus;  // items 2 to 9
    QAction *m_spaceFile = nullptr;
};

// The one main window of the program (set while it exists).
extern TFrmMain *FrmMain;
