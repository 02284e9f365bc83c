#pragma once
// The print-layout designer: the layout page of one bill code in a scroll
// area and its property list on the right. Each request opens a new window,
// which frees itself when closed. The window keeps the layout file and the
// settings of the book it opened on, so it saves there even after that book
// was closed and another one opened.
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;
class TBookState;
class TLyPage;
class TLyVList;

class TFrmPrintDesign : public QWidget {
    Q_OBJECT
public:
    // FormCreate: the list with the book's settings and record set, the page
    // on the current printer.
    explicit TFrmPrintDesign(TBookState &book, QWidget *parent = nullptr);

    // A new designer of the bill code, shown maximised and modeless.
    static TFrmPrintDesign *Open(TBookState &book, const QString &billCode);

    QString DesignBill;
    // The layout file, fixed when the window shows.
    QString layoutFile() const { return m_file; }

    void AcSaveExecute();
    void AcCancelExecute();
    void AcRestoreExecute();
    void AcHelpExecute();
    void AcExitExecute() { close(); }

    TLyPage *LyPage;
    TLyVList *LyList;
    QWidget *PnlTool;
    QToolButton *BtnSave, *BtnCancel, *BtnRestore, *BtnHelp, *BtnExit;
    QAction *AcSave, *AcCancel, *AcRestore, *AcHelp, *AcExit;
    QScrollArea *scbMain;
    QLabel *LblBottom, *LblRight;
    QSplitter *Splitter1;
    QWidget *PnlProperty;
    QLabel *LblSelect, *LblPropTitle, *LblNote;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // FormShow: the file of the book open now; its default written when
    // missing; then the layout loaded.
    void FormShow();
    // The tool buttons: at top 3, from the left 3 pixels apart, "返回" at the right end.
    void FormResize();
    // The scroll area's content follows the page's size.
    void fitContent();

    QString m_file;
    bool m_shown = false;
};
