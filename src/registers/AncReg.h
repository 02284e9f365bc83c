#pragma once
// TFrmAncReg: the base window of the master-data registers (goods, partners,
// VIP members). One table of the open book in one editable grid, a bar with
// the four row buttons, a tool box and an option box; the window size, the
// column widths and the options are kept per register in "MhQeSet.ini".
// A concrete register overrides the handlers below and calls the base first.
#include "AncRegRules.h"
#include "Dataset.h"

#include <QMainWindow>
#include <QWidget>
#include <memory>

class AncRegBulkPosts;
class DatasetChangeHook;
class DbTransaction;
class IniFile;
class QAction;
class QFrame;
class QMenu;
class QToolButton;
class TBookState;
class TMhDBGrid;
class TMhDropButton;

class TFrmAncReg : public QWidget {
    Q_OBJECT
public:
    // objectName gives table and key ("FrmRegCargo", "FrmRegNeter", "FrmRegVIP").
    TFrmAncReg(TBookState &book, const QString &objectName, QWidget *parent = nullptr);
    ~TFrmAncReg() override;

    QString MhCellClip;
    QString FTable;
    QString FKeyField;
    Dataset tdMain;
    // A register may keep the delete action disabled.
    bool allowDelete = true;

    QAction *AcMainAppend, *AcMainDelete, *AcMainPost, *AcMainCancel;
    QAction *AcToolExport, *AcToolExExcel, *AcToolImport, *AcToolImExcel, *AcToolClearAll, *AcToolFindQuick,
        *AcToolCellCopy, *AcToolCellPaste, *AcToolHideSelectCol, *AcToolShowAllCol;
    QMenu *PopupTools, *PopupOptions;
    QAction *popOptnConfirmHitKey, *popOptnDeleteNoConfirm;
    QWidget *PnlMainBar;
    QToolButton *BtnMainAppend, *BtnMainDelete, *BtnMainPost, *BtnMainCancel;
    QFrame *spMainDiv1;
    TMhDropButton *BtnMainTools, *BtnMainOption;
    TMhDBGrid *GrdMain;

    TBookState &book() const { return m_book; }
    // "MhQeSet.ini" in the program folder.
    static QString iniPath();

    // Opens tdMain on the select statement: writable (optimistic) when the
    // user may edit, read-only otherwise. Writes go to FTable by FKeyField.
    void DoOpenMain(const QString &selectSql, bool editable);
    // The closing steps of a concrete register's creation: titles, options,
    // column widths, the first column silver and bold.
    void DoFinishCreate();

    void DoLoadPopOptions();
    void DoSavePopOptions();
    void DoLoadColWidths();
    void DoSaveColWidths();
    void DoSetColTitle(TMhDBGrid *AGrid);

    // An import is filling tdMain: the grid does not follow it and the
    // handlers stay silent.
    bool bulkMode() const { return m_bulk != nullptr || tdMain.ControlsDisabled(); }
    void setBulkMode(bool on);

    // The action states from the window's state now.
    AncRegActionInput actionInput() const;
    // Quick find: the next row from the current one on whose shown text in any
    // visible column holds the text (no case); false when none.
    bool findNext(const QString &text);

    // --- handlers (call the base first) ---------------------------------
    virtual void EvtGrdMainOnColEnter() {}
    virtual void EvtGrdMainOnColExit() {}
    // The grid column being left while EvtGrdMainOnColExit runs (-1: none).
    int colExited() const { return m_colExited; }
    virtual void EvtGrdMainOnKeyPress(QChar &key);
    virtual void EvttdMainOnBeforeEdit(Dataset &ds);
    // The in-use test, the delete-or-deactivate dialog, the question.
    virtual void EvttdMainOnBeforeDelete(Dataset &ds);
    virtual void EvttdMainOnBeforePost(Dataset &ds);
    virtual void EvttdMainOnAfterInsert(Dataset &ds);
    virtual void EvttdMainOnPostError(Dataset &ds, const DbError &e);
    virtual void EvtAclstMainOnUpdate();
    // The window was left (another child window activated) or closed.
    virtual void EvtFormOnLeave() {}

    virtual void AcMainAppendExecute();
    virtual void AcMainDeleteExecute();
    virtual void AcMainPostExecute();
    virtual void AcMainCancelExecute();
    virtual void AcToolExportExecute();
    virtual void AcToolExExcelExecute();
    virtual void AcToolImportExecute();
    virtual void AcToolImExcelExecute();
    virtual void AcToolClearAllExecute();
    virtual void AcToolFindQuickExecute();
    virtual void AcToolCellCopyExecute();
    virtual void AcToolCellPasteExecute();
    virtual void AcToolHideSelectColExecute();
    virtual void AcToolShowAllColExecute();

    // The entry occurs in the bills (neterType: the partner's kind).
    bool DoTestRegHasUsed(const QString &KValue, int neterType);

    // The text import of a file already chosen (the tool asks for it first).
    void importTextFile(const QString &fileName);
    // The Excel export to a file already chosen.
    void exportExcelFile(const QString &fileName);

protected:
    // A price column the user may not see (goods register) stays hidden.
    bool columnShowable(int col) const;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, const QString &category,
                        void (TFrmAncReg::*execute)());
    void buildBar();
    void bindHandlers();
    void replaceTradeWords();
    void hideHint();
    void pasteOrFind();
    QString keyTitle() const;
    bool keyEmpty() const;
    void selectKeyColumn();
    void deleteCurrentRow();
    int entryNeterType(Dataset &ds, const QString &key);

    TBookState &m_book;
    std::unique_ptr<AncRegBulkPosts> m_bulk;
    std::unique_ptr<DbTransaction> m_deleteTrans;   // rows deleted with the current one
    bool m_untouchedInsert = false;   // the row being posted was a new row left without values
    bool m_tradeWordsDone = false;
    bool m_leaveBound = false;
    int m_colExited = -1;
    std::unique_ptr<DatasetChangeHook> m_observer;  // action states follow every change
};
