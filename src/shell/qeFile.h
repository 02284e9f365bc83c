#pragma once
// The account-book file page: fills the main window's client while no book is
// open. Lists the known books, creates, opens and describes books, and carries
// the compaction, backup and restore of a book file. The logic is in
// qeFileBooks.h and qeFileThreads.h; this is the widgets on top.
#include "qeFileBooks.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class TFrmMain;
class TMhImgButton;

class TFrqeFile : public QWidget {
    Q_OBJECT
public:
    explicit TFrqeFile(TFrmMain *main, QWidget *parent = nullptr);
    ~TFrqeFile() override;

    enum Page { tabNew, tabOpen, tabFileInfo, tabCompress, tabSaveas };

    void DoIniFileFrame(bool NewStartt);
    void LoadBookList();
    void SelectBookItem(const QString &path);
    // Double click on a list row.
    void DoListDoubleClick(int row);
    // The open dialog's choice (empty: cancelled).
    void AddOtherFile(const QString &path);
    void RemoveName(int row);
    // "恢复数据" on the row with the copy the user chose (empty: cancelled).
    void RestoreData(int row, const QString &chosen);
    void ShowPage(Page page);
    Page currentPage() const;
    // The new-book page: the trade button (0 garment, 1 food, 2 general).
    void ChooseTrade(int trade);
    void SetNewFileName(const QString &path);
    void ExecuteNew();
    void ExecuteCompress();
    void ExecuteSaveas();
    bool menuButtonVisible(Page page) const;
    // The row's popup menu would offer "恢复数据".
    bool offersRestore(int row) const;

    // A compaction frame: settled blocks from the bottom, the rest of 36 at
    // random cells above them.
    static QPixmap DrawCompactFrame(int settled);
    // The 128-pixel pictures of the list and the pages.
    static QPixmap BookPicture(TIndustry industry);
    static QPixmap DamagedPicture();
    static QPixmap OpenPicture();

    QList<TDBFileDtl> DBFileDtls;  // one per book item, list order
    QListWidget *LstFiles = nullptr;
    QLabel *LblListHint = nullptr;
    QLabel *LblNewCaption = nullptr;
    QLabel *LblCompress = nullptr;
    QLabel *LblCompressBook = nullptr;   // the book the compaction works on
    QLabel *ImgCompress = nullptr;
    QLabel *LblSaveResult = nullptr;
    QLabel *LblSaveTarget = nullptr;
    QLabel *LblInfoName = nullptr;
    QLabel *LblInfoDetails = nullptr;
    QToolButton *BtnExecNew = nullptr;
    QToolButton *BtnExecCompress = nullptr;
    QToolButton *BtnExecSaveas = nullptr;
    QSpinBox *edtSizes = nullptr;
    QLineEdit *edtFile = nullptr;
    QMenu *PopBook = nullptr;
    QTimer *TmMov = nullptr;
    // Pauses before the threads report (the animations' time); tests shorten them.
    int compressDelayMs = 4000;
    int saveasDelayMs = 3000;

signals:
    // A compaction or backup started here has reported (for tests and screenshots).
    void maintenanceReported(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildMenuPanel();
    QWidget *buildOpenPage();
    QWidget *buildNewPage();
    QWidget *buildInfoPage();
    QWidget *buildCompressPage();
    QWidget *buildSavePage();
    // A page's "执行" button; its click runs the work under the action guard.
    QToolButton *execButton(QWidget *parent, void (TFrqeFile::*execute)());
    void addBookItem(const QString &path);
    void askOtherFile();
    void askRestore(int row);
    void askNewFileName();
    // The trade button that is down, or -1.
    int checkedTrade() const;
    void openBook(const QString &path);
    void showBookButtons(bool visible);
    void showFileInfo();
    void showCompressPage();
    void showSavePage();
    void onCompressReported(const QString &text, bool tidy);
    void onSaveReported(const QString &text);
    void tick();
    void drawSaveScroll(bool copying);
    void layoutList();

    TFrmMain *m_main;
    QStackedWidget *m_pages = nullptr;
    QButtonGroup *m_menu = nullptr;
    QList<QToolButton *> m_menuButtons;  // by Page, then "退出系统"
    TMhImgButton *m_trades[3] = {};
    QButtonGroup *m_tradeGroup = nullptr;
    QWidget *m_sizePanel = nullptr;
    QWidget *m_fileRow = nullptr;
    QLabel *m_infoPicture = nullptr;
    QLabel *m_saveSource = nullptr;
    QLabel *m_saveSourcePicture = nullptr;
    QLabel *m_saveScroll = nullptr;
    QPixmap m_scroll;
    int m_settledStep = 0;
    int m_blankTicks = 0;
    bool m_compressAnim = false;
    bool m_saveReported = false;
    bool m_listPressed = false;   // a mouse button is down on the book list
    QString m_saveText;
};

// The page that fills the client, or null (the main window holds it).
extern TFrqeFile *FrqeFile;
