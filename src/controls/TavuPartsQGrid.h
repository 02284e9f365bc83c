#pragma once
// TQGridEx: the read-only list grid of the statistics, the bill search, the
// goods-pick list and the till's shelf. Over the grid base: a coloured title
// bar over the focused column's title with a drop arrow (TMhDroper) that opens
// the grid's menu (sort, filter on the selected cell, horizontal comparison),
// and a large translucent hint about the owner's keyboard filter.
#include "DataGrid.h"

#include <QLabel>
#include <optional>

class QMenu;

// The drop arrow of the title bar: a small label in its own colour, darker
// under the mouse.
class TMhDroper : public QLabel {
    Q_OBJECT
public:
    explicit TMhDroper(QWidget *AOwner = nullptr);

    QColor BaseColor() const { return FBaseColor; }
    void setBaseColor(const QColor &c) { FBaseColor = c; }
    QColor Color() const { return m_color; }
    void setColor(const QColor &c);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor FBaseColor;
    QColor m_color;
};

class TQGridEx : public DataGrid {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TQGridEx &)>;

    explicit TQGridEx(QWidget *AOwner = nullptr);
    ~TQGridEx() override;

    // The keys the owner's keyboard filter has collected, and what it searches.
    QString FilterKeys;
    QString FilterByText = QStringLiteral("货号");

    void setPopImageList(const QList<QIcon> &images) { DataGrid::setPopImageList(images); }
    NotifyEvent HCompareQtyClick;
    NotifyEvent HCompareMoneyClick;
    bool UsePopHCompQty() const { return FUsePopHCompQty; }
    void setUsePopHCompQty(bool on) { FUsePopHCompQty = on; }
    bool UsePopHCompMoney() const { return FUsePopHCompMoney; }
    void setUsePopHCompMoney(bool on) { FUsePopHCompMoney = on; }
    bool ShowTransHint() const { return FShowTransHint; }
    void setShowTransHint(bool on);
    bool NoIndicator() const { return FNoIndicator; }
    void setNoIndicator(bool on);
    bool ShowHitKeyHint() const { return FShowHitKeyHint; }
    void setShowHitKeyHint(bool on);
    int PopImageBaseIndex() const { return popImageBaseIndex(); }
    void setPopImageBaseIndex(int base) { DataGrid::setPopImageBaseIndex(base); }

    // A translucent two-line text in the middle of the grid: SHint in red
    // "Arial" of size ftSize centred on the first line, SExp in size 20 at the
    // left of the second; opacity vAlpha (0 to 255).
    void WriteHintText(QPainter &p, const QString &SHint, const QString &SExp, int ftSize, int vAlpha);

    struct TransHint {
        QString hint;
        QString explanation;
        int size = 60;
        int alpha = 120;
    };
    // The hint the grid paints now, if any.
    std::optional<TransHint> currentTransHint() const;

    // The menu's captions and states for the selected cell; false when the
    // menu is not to show (no open dataset; one row or none, which also
    // switches the filter off).
    bool PreparePopup();

    // The parts, for tests.
    QWidget *titleBar() const { return FTitler; }
    QLabel *titleCaption() const { return FTtCaption; }
    TMhDroper *droper() const { return FDroper; }
    QMenu *popupMenu() const { return FPopupMain; }
    // Menu items in order: sort up, sort down, separator, keep, remove, clear,
    // separator, compare quantity, compare money.
    QList<QAction *> popupItems() const;

protected:
    void syncOverlays() override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PopupAtTitler();
    void DoSortAsc();
    void DoSortDesc();
    void DoFilterIn();
    void DoFilterEx();
    void DoFilterUn();

    bool FShowHitKeyHint = true;
    bool FUsePopHCompQty = true;
    bool FUsePopHCompMoney = true;
    bool FNoIndicator = false;
    QMenu *FPopupMain = nullptr;
    QAction *FPopSortA = nullptr;
    QAction *FPopSortD = nullptr;
    QAction *FPopDiv1 = nullptr;
    QAction *FPopFilterIn = nullptr;
    QAction *FPopFilterEx = nullptr;
    QAction *FPopFilterUn = nullptr;
    QAction *FPopDiv2 = nullptr;
    QAction *FPopHCompareQty = nullptr;
    QAction *FPopHCompareMoney = nullptr;
    QWidget *FTitler = nullptr;
    QLabel *FTtCaption = nullptr;
    TMhDroper *FDroper = nullptr;
    bool FShowTransHint = false;
};
