#pragma once
// TFrmTicketDesign: the till's receipt-ticket settings, the simple ticket's
// printer, commands and templates and the wide ticket's layout "POS". A
// top-level child of the till that opened it: it closes with the till, asking
// its own questions first, so it never reaches a till that is gone.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QToolButton;
class TBookState;
class TFrmPosMain;
class TLyPage;
class TLyVList;
struct TTicketSettings;

class TFrmTicketDesign : public QWidget {
    Q_OBJECT
public:
    TFrmTicketDesign(TFrmPosMain &till, TBookState &book);

    // "设置小票样式": a new window on the till, freed when closed.
    static TFrmTicketDesign *Open(TFrmPosMain &till);

    QString DesignBill = QStringLiteral("POS");
    bool TicketChanged = false;
    QPlainTextEdit *ActiveMemo = nullptr;
    TLyPage *LyPage;
    TLyVList *LyList;

    void DoShowTicketSettings();
    // False (told, focus in the box) when a template fails the check.
    bool DoSaveTicketSettings();
    void DoDefaultHeader();
    void DoDefaultGrid();
    void DoDefaultFooter();
    // The settings as the controls hold them.
    TTicketSettings screenSettings() const;

    void AcSaveExecute();
    void AcCancelExecute();
    void AcRestoreExecute();
    void AcHelpExecute();
    void BtnTestPrintClick();
    // The choice: 0 simple, 1 wide.
    void choose(int kind);
    // A double click in the value list.
    void insertValue(const QString &name);

    QToolButton *BtnSave, *BtnCancel, *BtnRestore, *BtnHelp, *BtnExit;
    QWidget *PnlChoice;
    QToolButton *BtnNarrow, *BtnWide;
    QStackedWidget *Pages;
    QWidget *TabNarrow, *TabWide;
    QComboBox *CbPort, *CbPrinter;
    QSpinBox *SpCopies, *SpHLines, *SpFLines;
    QLineEdit *EdtPopCmd, *EdtCutCmd;
    QPlainTextEdit *mmHeader = nullptr, *mmGrid = nullptr, *mmFooter = nullptr;
    QLabel *LblValues;
    QListWidget *LstValues;
    QPushButton *BtnTestPrint;
    QScrollArea *scbMain = nullptr;
    QSplitter *Splitter1;
    QLabel *LblSelect;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildNarrow();
    QWidget *buildWide(TBookState &book);
    void changed() { TicketChanged = true; }
    void cmdEdited(QLineEdit *box, QString &last, const QString &help);
    void memoEntered(QPlainTextEdit *memo);
    // "保存" of the settings: checked, written, the till reloaded. False when refused.
    bool saveSettings();
    bool saveDesign();

    TFrmPosMain &m_till;
    TBookState &m_book;
    QString m_file;   // the layout file "POS.rpt"
    QString m_lastPop, m_lastCut;
    bool m_shown = false;
};
