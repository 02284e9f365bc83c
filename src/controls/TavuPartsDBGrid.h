#pragma once
// TMhDBGrid: the editable grid of the bill bodies, the registers and the
// stock-taking counts. Over the grid base: two row buttons floating over the
// current row's indicator cell, a footer help that covers the sums while a row
// is edited, a title click that sorts with tie-breaks, a right-click menu to
// sort and filter on the selected cell, and the refusal of the characters the
// program's CSV files and SQL texts cannot take.
#include "DataGrid.h"

class QLabel;
class QMenu;
class QToolButton;

class TMhDBGrid : public DataGrid {
    Q_OBJECT
public:
    explicit TMhDBGrid(QWidget *AOwner = nullptr);
    ~TMhDBGrid() override;

    bool UseFooterLine() const { return FUseFooterLine; }
    void setUseFooterLine(bool on);
    void setPopImageList(const QList<QIcon> &images) { DataGrid::setPopImageList(images); }
    void setFooterHelpText(const QString &text) { FFooterHelpText = text; }
    int PopImageBaseIndex() const { return popImageBaseIndex(); }
    void setPopImageBaseIndex(int base) { DataGrid::setPopImageBaseIndex(base); }
    // The focused first-column cell, in the parent's coordinates.
    QRect CargoRect() const { return FInputCargoRect; }

    // The footer help along the bottom, with the footer help text.
    void ShowFooterHelp();
    // A 3-pixel white line along the grid's bottom edge from now on.
    void RePaintFooterLine();
    int GetFloaterIndicatorColWidth() const;

    // The parts, for the windows that place things by them and for tests.
    QWidget *rowerPanel() const;
    QToolButton *rowerButton(int i) const { return i == 1 ? FBtnRower1 : FBtnRower2; }
    QLabel *footerHelpPanel() const { return FPnlFooter; }
    QMenu *popupMenu() const { return FPopupMain; }

    QString refusedChars() const override;

protected:
    void titleBtnClick(int col) override;
    void syncOverlays() override;
    void drawFooter(QPainter &p) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetRowerMode(bool browsing);
    void layoutFooterHelp();
    void DoRowAppend();
    void DoRowDelete();
    void DoRowPost();
    void DoRowCancel();
    void DoSortAsc();
    void DoSortDesc();
    void DoFilterIn();
    void DoFilterEx();
    void DoFilterUn();

    QString FFooterHelpText;
    bool FUseFooterLine = true;
    QLabel *FPnlFooter = nullptr;
    QWidget *FPnlRower = nullptr;
    QToolButton *FBtnRower1 = nullptr;
    QToolButton *FBtnRower2 = nullptr;
    QMenu *FPopupMain = nullptr;
    QAction *FPopSortA;
    QAction *FPopSortD;
    QAction *FPopFilterIn;
    QAction *FPopFilterEx;
    QAction *FPopFilterUn;
    QRect FInputCargoRect;
    bool m_browsing = true;
    bool m_whiteBottomLine = false;
};
