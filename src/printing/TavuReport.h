#pragma once
// The layout page on screen: a page drawn at 4 pixels per mm holding the five
// bands as they print (header, before the table, the table, after it,
// footer), their static texts, value items, logo place and table columns.
// One thing at a time is selected through the property list beside it; texts
// and the logo are dragged with the mouse. The page loads itself from a
// layout file and saves itself as one. The rules are in TavuReportRules.
#include "PrintLayoutItems.h"
#include "TavuReportList.h"
#include "TavuReportRules.h"

#include <QWidget>

class Dataset;
class QLabel;
class QPushButton;
class TLyPage;
class TLySection;
class TLyGrid;

// What every selectable thing of the page shares.
class TLyItem : public QWidget {
    Q_OBJECT
public:
    TLyItem(TLyVList *vlist, QWidget *parent);
    bool OnSelect() const { return FOnSelect; }
    void SetOnSelect(bool value);
    // Redraw from the fields (and, for bands and the table, place the children).
    virtual void PaintLyStyle() { update(); }
    TLyVList *VList;

protected:
    // Selects this thing when it is not already: the list unselects the
    // previous one, this one shows selected, the list shows its properties.
    void SelectMe();
    // The page the item lies on.
    TLyPage *page() const;
    bool FOnSelect = false;
};

class TLyColumn : public TLyItem {
    Q_OBJECT
public:
    TLyColumn(TLyVList *vlist, TLyGrid *grid);
    QString ColValue() const { return FColValue; }
    int ColOrder() const { return FColOrder; }
    int ColWidth() const { return FColWidth; }
    void SetColValue(const QString &value);
    // Moves the column to that order; ignored as MoveColumnOrder says.
    void SetColOrder(int value);
    void SetColWidth(int value);
    void PaintLyStyle() override;
    TLyGrid *grid() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    friend class TLyGrid;
    friend class TLyPage;
    friend class TLySection;
    QString FColValue;
    int FColOrder = 0;
    int FColWidth = 0;
};

// A text or the logo: placed in mm below the handle bar, dragged by the mouse.
class TLyPlaced : public TLyItem {
    Q_OBJECT
public:
    using TLyItem::TLyItem;
    int DisLeft() const { return FDisLeft; }
    int DisTop() const { return FDisTop; }
    void SetDisLeft(int value);
    void SetDisTop(int value);
    TLySection *section() const;

protected:
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void place();
    virtual bool isLogo() const { return false; }
    int FDisLeft = 0;
    int FDisTop = 0;

private:
    QPoint m_grab;        // where the left button took the element, in its own pixels
    bool m_dragging = false;
};

class TLyText : public TLyPlaced {
    Q_OBJECT
public:
    using TLyPlaced::TLyPlaced;
    QString PrintText() const { return FPrintText; }
    QString FtName() const { return FFtName; }
    int FtSize() const { return FFtSize; }
    void SetPrintText(const QString &value);
    void SetFtName(const QString &value);
    void SetFtSize(int value);
    void PaintLyStyle() override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    friend class TLyPage;
    friend class TLySection;
    QString FPrintText;
    QString FFtName;
    int FFtSize = 0;
};

// A static text, printed as it stands.
class TLyLabelText : public TLyText {
    Q_OBJECT
public:
    using TLyText::TLyText;
};

// A value item, replaced by its value when printed.
class TLyValueText : public TLyText {
    Q_OBJECT
public:
    using TLyText::TLyText;
};

// The logo place: 262 × 50 pixels showing the list's SysLogo.
class TLyImage : public TLyPlaced {
    Q_OBJECT
public:
    TLyImage(TLyVList *vlist, QWidget *parent);
    void PaintLyStyle() override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool isLogo() const override { return true; }
};

// A band: its handle bar with title and buttons on top, its elements below.
class TLySection : public TLyItem {
    Q_OBJECT
public:
    TLySection(TLyVList *vlist, QWidget *parent, TavuReportRules::BandIndex band, const QString &title);
    TavuReportRules::BandIndex band() const { return m_band; }
    // The band's name as its elements' Parent ("Header" ...).
    QString bandName() const;
    int SecHeight() const { return FSecHeight; }
    void SetSecHeight(int value);
    void PaintLyStyle() override;

    // The texts, logos and columns, in the band's order.
    QList<TLyItem *> elements() const;

    void DoAddLabelText();
    void DoAddValueText();
    void DoAddLogo();
    void DoDeleteSelected();
    void DoSelectSection() { SelectMe(); }

    QWidget *FHandbar;
    QLabel *FSecTitle;
    QPushButton *FBtnAddLabel;
    QPushButton *FBtnAddValue;
    QPushButton *FBtnDel;
    QPushButton *FBtnAddLogo = nullptr;   // header only

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    // The handle bar's buttons from the right end.
    void placeButtons();
    void addText(TLyText *text, const QString &caption);
    int FSecHeight = 20;

private:
    friend class TLyPage;
    TavuReportRules::BandIndex m_band;
};

class TLyHeader : public TLySection {
    Q_OBJECT
public:
    TLyHeader(TLyVList *vlist, QWidget *parent);
};
class TLyGBefore : public TLySection {
    Q_OBJECT
public:
    TLyGBefore(TLyVList *vlist, QWidget *parent);
};
class TLyGAfter : public TLySection {
    Q_OBJECT
public:
    TLyGAfter(TLyVList *vlist, QWidget *parent);
};
class TLyFooter : public TLySection {
    Q_OBJECT
public:
    TLyFooter(TLyVList *vlist, QWidget *parent);
};

// The table band: its columns side by side.
class TLyGrid : public TLySection {
    Q_OBJECT
public:
    TLyGrid(TLyVList *vlist, QWidget *parent);
    QString PrintType() const { return FPrintType; }
    int DisLeft() const { return FDisLeft; }
    int RowHeight() const { return FRowHeight; }
    QString FtName() const { return FFtName; }
    int FtSize() const { return FFtSize; }
    void SetPrintType(const QString &value);
    void SetDisLeft(int value);
    void SetRowHeight(int value);
    void SetFtName(const QString &value);
    void SetFtSize(int value);
    void PaintLyStyle() override;
    // Sorts the columns by order and places them side by side.
    void ReOrderCol();
    QList<TLyColumn *> columns() const;
    // The bill codes whose table prints only the amount.
    bool moneyOnly() const;

    void DoAddColumn();

    QPushButton *FBtnAddCol;
    int ColCount = 0;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    friend class TLyColumn;
    friend class TLyPage;
    QString FPrintType = LayoutText::GridRuled.toString();
    int FDisLeft = 0;
    int FRowHeight = 5;
    QString FFtName = QStringLiteral("宋体");
    int FFtSize = 11;
};

// The page: the paper with its margins, the bands inside them.
class TLyPage : public TLyItem {
    Q_OBJECT
public:
    explicit TLyPage(TLyVList *vlist, QWidget *parent = nullptr);

    QString PrinterType() const { return FPrinterType; }
    int PpWidth() const { return FPpWidth; }
    int PpHeight() const { return FPpHeight; }
    void SetPrinterType(const QString &value);
    void SetPpWidth(int value);
    void SetPpHeight(int value);
    bool HolePaper() const { return FHolePaper; }
    int MgTop() const { return FMgTop; }
    int MgBottom() const { return FMgBottom; }
    int MgLeft() const { return FMgLeft; }
    int MgRight() const { return FMgRight; }

    QString UsePrinter;
    QString PrintOrient = LayoutText::Portrait.toString();
    QWidget *Container;

    // Builds the page from a layout file; a refused file (DbError naming it)
    // leaves the page as it was.
    void LoadStyle(const QString &billCode, const QString &fileName);
    // Writes the page as a layout file (DbError when it cannot).
    void SaveStyle(const QString &fileName);
    void ClearAllItems();
    // Margins 10, 5, 5, 15 mm, then the paper form on UsePrinter; when the
    // printer takes it, the margins of its printable area. No printer: its
    // message once, the margins stay.
    void ReCalcPaperMargins();
    void PaintLyStyle() override;
    int GetContentMinWidth() const;
    int GetContentMinHeight() const;
    void SelectPage() { SelectMe(); }
    void DoSelectPage() { SelectMe(); }
    // The page as a save writes it.
    TavuReportRules::ReportContent Content() const;

    TLySection *band(TavuReportRules::BandIndex band) const;
    TLyGrid *grid() const;
    // Re-stacks the bands: header and before from the top, footer and after
    // from the bottom, the table between.
    void StackBands();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void PaintHoleStrips(QPainter &p, const QRect &strip);

private:
    void placeContainer();
    void build(const TavuReportRules::ReportContent &content);

    QString FPrinterType = LayoutText::InkOrLaser.toString();
    bool FHolePaper = false;
    int FPpWidth = 210;
    int FPpHeight = 297;
    int FMgTop = 5, FMgBottom = 15, FMgLeft = 10, FMgRight = 5;
    std::array<TLySection *, 5> m_bands{};
};

// The width of a hole strip on a dot-matrix page.
inline constexpr int HoleStripWidth = 48;
