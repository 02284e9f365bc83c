#pragma once
// TFrmSetSizecodeBar ("尺码与条码设置"): the size series of a garment book with
// their size names, new, edit and delete of a series, one size column more or
// less for the whole book, and in choosing mode the pick of a series.
#include "Dataset.h"

#include <QDialog>
#include <functional>
#include <memory>

class DataGrid;
class DatasetChangeHook;
class QAction;
class QToolButton;
class QWidget;
class TBookState;
class TFrmModEditSize;

class TFrmSetSizecodeBar : public QDialog {
    Q_OBJECT
public:
    TFrmSetSizecodeBar(TBookState &book, QWidget *parent = nullptr, bool callByRegg = false, bool callByMenu = false);
    ~TFrmSetSizecodeBar() override;

    // The goods register's size chooser: modal in choosing mode; true and the
    // chosen series on OK.
    static bool ChooseSeries(TBookState &book, QWidget *parent, QString *chosen);
    // The main menu's window: no child window is open and the book is reopened
    // afterwards, so only this one may change the size columns.
    static TFrmSetSizecodeBar *FromMainMenu(TBookState &book, QWidget *parent);

    // Opened by the goods register to choose a series.
    const bool FCallByRegg;
    // Opened from the main menu (see FromMainMenu).
    const bool FCallByMenu;
    int FFloatLeft = 0;

    Dataset tdMain;
    DataGrid *GrdMain = nullptr;
    QWidget *PnlFloater = nullptr;
    QToolButton *BtnEdit = nullptr, *BtnDel = nullptr;
    QAction *AcNew, *AcAddCol, *AcDelCol, *AcAboutSeries, *AcAboutDang, *AcEdit, *AcDel;

    TBookState &book() const { return m_book; }
    // The series of the current row (empty when none).
    QString currentSeries() const;

    void AcNewExecute();
    void AcEditExecute();
    void AcDelExecute();
    void AcAddColExecute();
    void AcDelColExecute();
    void AcAboutSeriesExecute();
    void AcAboutDangExecute();
    void UpdateActions();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void done(int r) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, void (TFrmSetSizecodeBar::*execute)());
    // The creation: fields and columns for the book's size columns, the list opened.
    void DoCreate();
    void openList();
    void placeFloater();
    // True when the double click was taken (an edit, or the choice made).
    bool gridDoubleClicked(int column);
    void changeSizeColumns(bool add);
    // Typed size names are posted before anything else runs (throws when refused).
    void postTyped();
    // New, edit, delete and typing size names: the book's administrator only.
    bool mayChange() const;

    TBookState &m_book;
    class Grid;
    std::unique_ptr<DatasetChangeHook> m_observer;  // action states follow every change
};
