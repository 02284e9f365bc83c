#pragma once
// TFrmAncDat: the base window of the six bills. It owns what every bill has:
// the kind and its rights, the nine bill actions, the tool and option boxes,
// the head fields and their pick lists, the numbering, navigation and search,
// the edit state with the checks before a save, the question before leaving
// an edited bill, the window's options in "DBSet.ini" and the book summary
// after a new bill. The body and the storage are the thirteen virtual
// operations below, called in this order by the base; a family fills them.
// The window is "editing" exactly while its head fields are enabled.
#include "AncDatRules.h"
#include "DbConnection.h"

#include <QDateEdit>
#include <QDateTime>
#include <QWidget>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TBookState;
class TMhDropButton;
class TPYComboBox;

// The bill date: a date or none (shown blank). Only the user's own changes
// are signalled (dateEdited); loads never are. Picking and typing stay within
// 2000-01-01 and today (read at each use); a date set by the program is kept
// as it is, whatever its year.
class TBillDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TBillDateEdit(QWidget *parent = nullptr);

    bool hasDate() const { return m_hasDate; }
    // Shows the date (no signal).
    void setStoredDate(const QDate &date);
    // No date chosen: blank, with the date behind it (no signal).
    void setNoDate(const QDate &behind);
    // The date behind becomes visible (a pick, a closed calendar, a failed check).
    void showDate();
    static QDate firstDate() { return QDate(2000, 1, 1); }

signals:
    void dateEdited(const QDate &date);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void stepBy(int steps) override;

private:
    void userChanged(const QDate &date);
    bool m_hasDate = true;
    int m_programmatic = 0;
};

class TFrmAncDat : public QWidget {
    Q_OBJECT
public:
    // objectName: "FrmDat" and the bill code ("FrmDatJHD" ... "FrmDatSKD").
    TFrmAncDat(TBookState &book, const QString &objectName, QWidget *parent = nullptr);
    ~TFrmAncDat() override;

    TBookState &book() const { return m_book; }

    // --- kind and rights (set at creation) ------------------------------
    QString FBillNameEn;
    uint8_t FBillIndex = 0;
    QString FBillNameCn;
    bool FHasBodyy = false;
    bool FCanBaseEdit = false;
    bool FCanPrint = false;

    // --- state ------------------------------------------------------------
    bool FNewBillState = false;
    bool FBillChanged = false;
    QDateTime FSelfNeterUpdateTime;
    bool editing() const;
    // The shown bill's number (DbfBillID's tag; 0 = none).
    int shownBillID() const { return m_shownBillID; }
    // Sets the number tag and its text.
    void setShownBillID(int number);

    // --- controls ---------------------------------------------------------
    QWidget *PnlMenu, *PnlHead, *PnlBody;
    QAction *AcMainPrior, *AcMainFind, *AcMainNext, *AcMainNewBill, *AcMainDelBill, *AcMainEdit, *AcMainSave,
        *AcMainCancel, *AcMainPrint, *AcToolPrintDesign;
    QList<QToolButton *> menuButtons;   // in the bar's order
    QFrame *ShpDivBox;
    TMhDropButton *BtnBoxTool, *BtnBoxOption;
    QMenu *PopupTool, *PopupOptn;
    QAction *PopOptnAllowStockNull, *PopOptnAllowTraderNull, *PopOptnMaxLayout;
    QLabel *LblBillName, *LblBillID, *DbfBillID;
    QFrame *line1, *line2;
    QLabel *LblDateD, *LblProof, *LblStype, *LblStaff, *LblStock, *LblTrader, *LblRemark, *LblMoneyLeft;
    TBillDateEdit *DbfdateD;
    QLineEdit *Dbfproof, *Dbfremark;
    TPYComboBox *DbfStype, *DbfStaff, *DbfStock, *DbfTrader;

    // --- the thirteen operations in slot order ---------------------------
    virtual void DoPostInput() = 0;                 // 74
    virtual void DoLoadBill(int ABillID) = 0;       // 75
    virtual void DoNewBill() = 0;                   // 76
    virtual void DoDeleteBill() = 0;                // 77
    virtual void DoSaveNewBill() = 0;               // 78
    virtual void DoSaveEditedBill() = 0;            // 79
    virtual void DoCancelNewBill() = 0;             // 80
    virtual void DoReloadBill() = 0;                // 81
    // Until bill printing is part of the program: "此功能暂不可用。".
    virtual void DoPrintBill();                     // 82
    virtual void DoLayoutForm();                    // 83
    virtual void DoSetEditMode(bool AEditing);      // 84
    // The item's check was toggled by its click.
    virtual void DoOptionClick(QAction *AItem);     // 85
    virtual void DoRefreshHeadRegList();            // 86

    // --- services of the base ---------------------------------------------
    int TakeNewBillID();
    bool GiveBackBillID(int ANumber);
    int GetPriorBillID();
    int GetNextBillID();
    // Fills a head combo from a one-column query (values bound), ending with
    // "<添加或删除……>"; no signal fires.
    void FillRegCombo(const QString &ASQL, TPYComboBox *ACombo, const DbParams &params = {});
    // The add-or-delete entry: runs the shared dialog when the last item was chosen.
    void DoEditRegList(const QString &ATitle, const QString &ATable, TPYComboBox *ACombo,
                       const QVariant &AKeyPartValue, const QString &AKeyPartField, const QString &AKeyMainField);
    // Shows a stored text in a combo: its item, or (a name the list lacks, a
    // deactivated partner) an extra grey item, selected, so it is written back
    // unless the user picks another. Empty: no item selected. No signal fires.
    void SelectStoredText(TPYComboBox *ACombo, const QString &AText);
    // The chosen item's text, "" when none (the add-or-delete entry counts as none).
    static QString ComboText(const TPYComboBox *ACombo);
    void CheckNotEditing();
    void CheckEditing();
    void LoadFormOptions();
    void SaveFormOptions();
    void UpdateBillStats();
    void DoShowFirst();
    // The question before leaving an edited, changed bill; false when a save stopped.
    bool DoLeaveSaveCheck();
    // Opens a bill for the statistics; while editing, the leave question first.
    void DoOpenBillByID(int ABillID);
    // The nine actions' enabling from the window's state now.
    void ApplyActionStates();

    // --- the actions (run through RunAction by their buttons) --------------
    void AcMainPriorExecute();
    void AcMainFindExecute();
    void AcMainNextExecute();
    void AcMainNewBillExecute();
    void AcMainDelBillExecute();
    void AcMainEditExecute();
    void AcMainSaveExecute();
    void AcMainCancelExecute();
    void AcMainPrintExecute();
    void AcToolPrintDesignExecute();

    // The summary colour's index among the ten (the program's generator when empty).
    std::function<int()> RandomColorIndex;

protected:
    // An action of the menu bar with its 32-pixel image: its work runs through
    // RunAction, then the nine actions' enabling.
    QAction *makeBarAction(const char *name, const QString &caption, int image, const std::function<void()> &execute);
    // The menu bar's button of an action (not yet in menuButtons).
    QToolButton *makeMenuButton(QAction *action);
    // A checkable item at the end of the option box; stored by its name.
    QAction *addOptionItem(const char *name, const QString &caption);
    // The window became the active one: the head lists are read again when
    // another window changed a list since. Leaves extend it.
    virtual void FormActivate();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, int image, void (TFrmAncDat::*execute)());
    void buildMenuBar();
    void buildHead();
    void bindHead();
    void replaceTradeWords();
    void hideHint();
    QWidget *mainWindow() const;
    bool runSaveForLeaving();
    void DoStypeChange();
    void DoStaffChange();

    TBookState &m_book;
    int m_shownBillID = 0;
    bool m_firstShowDone = false;
    QList<QWidget *> m_enterOrder;   // the head fields in tab order
};
