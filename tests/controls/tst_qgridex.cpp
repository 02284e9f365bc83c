/*
 * Qt Test cases cover TQGridEx: its popup menu, which PreparePopup fills and switches for the
 * current dataset state and selected column, the menu actions with the comparison handlers, the
 * title bar and drop arrow over the focused column, the translucent keyboard hint and the
 * indicator switch. The prepare helper snapshots PreparePopup's result and the captions, enabled
 * and visible flags of chosen items into strings, so each data row can state a whole menu in one
 * compare. Datasets come from the fixture's makeBody, sometimes with extra integer columns.
 */
#include "GridFixture.h"
#include "TavuFunctions.h"
#include "TavuPartsQGrid.h"
#include "WinColor.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>

namespace {

// The dataset states the menu is prepared in.
enum class State { NoDataset, OneRow, Plain, Filtered, AfterComparison, ComparisonColumn, SummedColumn, NoComparisons };

// One prepared menu reduced to comparable values; shows is PreparePopup's return.
struct PopupView {
    bool shows = false;
    QStringList captions;   // sort up, sort down, keep, remove, clear, compare quantity, compare money
    QString enabled;        // the same items: "1" enabled, "0" disabled
    QString visible;        // second separator, compare quantity, compare money
};

// Items 2 and 6 are left out of the captions and enabled flags; item 6, with the two comparison
// items, is read for visibility only.
PopupView prepare(TQGridEx &grid)
{
    PopupView v;
    v.shows = grid.PreparePopup();
    const QList<QAction *> items = grid.popupItems();
    for (int i : {0, 1, 3, 4, 5, 7, 8}) {
        v.captions << items.at(i)->text();
        v.enabled += items.at(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    for (int i : {6, 7, 8})
        v.visible += items.at(i)->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
    return v;
}

// Darkens through WinColor so the expected colour is made by the same DarkenColor the arrow uses.
QColor darker(const QColor &c, int amount)
{
    return WinColor::toQColor(DarkenColor(WinColor::fromQColor(c), amount));
}

}  // namespace

class TstQGridEx : public QObject {
    Q_OBJECT
private slots:
    // The enabled string follows the captions: sort up, sort down, keep, remove, clear, compare
    // quantity, compare money. Plain enables all but clear; filtered enables all; after a
    // comparison, on a summed column or with comparisons off the two compare items are off; a
    // column whose title holds '<' keeps only the sorts.
    void preparePopup_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("visible");
        QTest::newRow("no dataset") << State::NoDataset << false << QString() << QString();
        QTest::newRow("one row") << State::OneRow << false << QString() << QString();
        QTest::newRow("plain") << State::Plain << true << QStringLiteral("1111011") << QStringLiteral("111");
        QTest::newRow("filtered") << State::Filtered << true << QStringLiteral("1111111") << QStringLiteral("111");
        QTest::newRow("after a comparison") << State::AfterComparison << true << QStringLiteral("1111000")
                                            << QStringLiteral("111");
        QTest::newRow("title holding <") << State::ComparisonColumn << true << QStringLiteral("1100000")
                                         << QStringLiteral("111");
        QTest::newRow("summed column") << State::SummedColumn << true << QStringLiteral("1111000")
                                       << QStringLiteral("111");
        // Hidden items are disabled too.
        QTest::newRow("comparisons off") << State::NoComparisons << true << QStringLiteral("1111000")
                                         << QStringLiteral("000");
    }

    void preparePopup()
    {
        QFETCH(State, state);
        QFETCH(bool, shows);
        QFETCH(QString, enabled);
        QFETCH(QString, visible);
        Dataset ds;
        // A size column last: never the money column.
        const bool compared = state == State::AfterComparison || state == State::ComparisonColumn;
        QList<DataFieldDef> extra;
        if (compared)
            extra << DataFieldDef(QStringLiteral("<白色>"), DbType::Integer);
        extra << DataFieldDef(QStringLiteral("SZ01"), DbType::Integer);
        // The one-row state gets a single row; the others get four.
        makeBody(ds, state == State::OneRow ? 1 : 4, extra);
        TQGridEx grid;
        if (state != State::NoDataset) {
            grid.setDataset(&ds);
            sumFooters(grid);
        }
        QVERIFY(showGrid(grid));
        // The qty < 100 filter puts the dataset in the filtered state so clear is enabled; for one
        // row it is the filter PreparePopup removes.
        if (state == State::OneRow || state == State::Filtered) {
            ds.setFilter(QStringLiteral("qty < 100"));
            ds.setFiltered(true);
        }
        if (state == State::NoComparisons) {
            grid.setUsePopHCompQty(false);
            grid.setUsePopHCompMoney(false);
        }
        // The selected column chooses the case: the comparison column, the summed qty column, or
        // cgName otherwise.
        const QString column = state == State::ComparisonColumn ? QStringLiteral("<白色>")
                               : state == State::SummedColumn   ? QStringLiteral("qty")
                                                                : QStringLiteral("cgName");
        grid.setSelectedIndex(grid.columnOfField(column));
        const PopupView v = prepare(grid);
        QCOMPARE(v.shows, shows);
        if (state == State::OneRow)
            QVERIFY(!ds.Filtered());   // one row: the filter goes, no menu
        if (!shows)
            return;
        QCOMPARE(v.enabled, enabled);
        QCOMPARE(v.visible, visible);
        const QString title = grid.columnTitle(grid.columnOfField(column));
        const QString cell = grid.selectedCellText();
        QCOMPARE(v.captions.mid(0, 5),
                 QStringList({QStringLiteral("按“") + title + QStringLiteral("”升序排列"),
                              QStringLiteral("按“") + title + QStringLiteral("”降序排列"),
                              QStringLiteral("只留“") + cell + QStringLiteral("”筛选"),
                              QStringLiteral("剔除“") + cell + QStringLiteral("”筛选"), QStringLiteral("取消筛选")}));
        // The money item names the last column that is not a size column.
        QCOMPARE(v.captions.at(5), QStringLiteral("横排比较本列数量"));
        // The size column SZ01 is added last, so the money caption names the column before it: the
        // comparison column when present, otherwise 备注.
        QCOMPARE(v.captions.at(6), QStringLiteral("横排比较本列") + (compared ? QStringLiteral("<白色>") : QStringLiteral("备注")));
    }

    // Triggers the popup actions by index, keep, clear, sort down and the two comparison items,
    // and counts how often each comparison handler runs.
    void menuActionsAndComparisonHandlers()
    {
        Dataset ds;
        makeBody(ds);
        TQGridEx grid;
        grid.setDataset(&ds);
        sumFooters(grid);
        QVERIFY(showGrid(grid));
        int quantity = 0, money = 0;
        grid.HCompareQtyClick = [&](TQGridEx &) { ++quantity; };
        grid.HCompareMoneyClick = [&](TQGridEx &) { ++money; };
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("color")));
        QVERIFY(grid.PreparePopup());
        const QList<QAction *> items = grid.popupItems();
        items.at(3)->trigger();   // keep 白色
        QCOMPARE(ds.Filter(), QStringLiteral("color = '白色'"));
        QCOMPARE(grid.footerText(grid.columnOfField(QStringLiteral("qty"))), QStringLiteral("7"));
        // Prepared again after filtering so the clear item reflects the filter now in place.
        QVERIFY(grid.PreparePopup());   // as each popup does
        items.at(5)->trigger();   // clear
        QVERIFY(!ds.Filtered());
        QCOMPARE(grid.footerText(grid.columnOfField(QStringLiteral("qty"))), QStringLiteral("24"));
        items.at(1)->trigger();
        // Sorting on color uses only cargo as tie-break, since color is itself the other
        // tie-break.
        QCOMPARE(ds.Sort(), QStringLiteral("color DESC, cargo DESC"));
        items.at(7)->trigger();
        items.at(8)->trigger();
        items.at(8)->trigger();
        QCOMPARE(quantity, 1);
        QCOMPARE(money, 2);
        // A right click pops the menu on a data cell; any click ends the keyboard hint.
        QVERIFY(grid.ShowHitKeyHint());
        QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(grid, 1, 1));
        QVERIFY(grid.popupMenu()->isVisible());
        QVERIFY(!grid.ShowHitKeyHint());
        grid.popupMenu()->hide();
    }

    // The title bar follows the focused column, takes the current row colour (light green, or pale
    // red when filtered), and carries a drop arrow that opens the popup beneath it.
    void titleBarOverTheFocusedColumn()
    {
        Dataset ds;
        makeBody(ds);
        TQGridEx grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        QWidget *bar = grid.titleBar();
        QVERIFY(bar->isVisible());   // shown on focus: two rows or more, more than one field
        // The bar is three pixels taller than the grid's title row.
        QCOMPARE(bar->height(), grid.TitleHeight() + 3);
        // The bar must sit at the column's x in grid coordinates, be as wide as the column and
        // show its title.
        const auto over = [&](int col) {
            const int logical = grid.logicalOfColumn(col);
            QCOMPARE(bar->x(), grid.viewport()->x() + grid.columnViewportPosition(logical));
            QCOMPARE(bar->width(), grid.columnWidth(logical));
            QCOMPARE(grid.titleCaption()->text(), grid.columnTitle(col));
        };
        over(0);
        QTest::keyClick(&grid, Qt::Key_Right);
        over(1);
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(180, 239, 154));
        QCOMPARE(grid.droper()->BaseColor(), QColor(180, 239, 154));
        ds.setFilter(QStringLiteral("qty > 3"));
        ds.setFiltered(true);
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(255, 221, 221));
        // The drop arrow darkens under the mouse and opens the menu under the bar.
        TMhDroper *droper = grid.droper();
        // The mouse entering the arrow darkens the base colour by 60; leaving sets it back to 30
        // darker.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(droper, &enter);
        QCOMPARE(droper->Color(), darker(QColor(255, 221, 221), 60));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(droper, &leave);
        QCOMPARE(droper->Color(), darker(QColor(255, 221, 221), 30));
        QTest::mouseClick(droper, Qt::LeftButton);
        QVERIFY(grid.popupMenu()->isVisible());
        // The menu opens one pixel left of the bar and just below it, mapped to screen
        // coordinates.
        QCOMPARE(grid.popupMenu()->pos(), grid.mapToGlobal(QPoint(bar->x() - 1, bar->height())));
        grid.popupMenu()->hide();
        // Losing the focus hides the bar; a grid of one row never shows it.
        grid.clearFocus();
        QVERIFY(!bar->isVisible());
        // The qty = 10 filter leaves one row, so focusing again must not show the bar.
        ds.setFilter(QStringLiteral("qty = 10"));
        grid.setFocus();
        QVERIFY(!bar->isVisible());
    }

    // The hint shows only when switched on and not ended by a click. With filter keys it shows
    // them: alpha 255 with the no-match message when no rows remain, 120 when rows match. Without
    // keys it needs at least four rows and shows the keyboard filter prompt at 120.
    void translucentHint_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<int>("alpha");
        const QString none;
        QTest::newRow("switched off") << false << QStringLiteral("hp") << 0 << false << none << none << 0;
        QTest::newRow("keys, no rows") << true << QStringLiteral("hp") << 0 << false << QStringLiteral("hp")
                                       << QStringLiteral("无此条件货品，空格键恢复。") << 255;
        QTest::newRow("keys, rows") << true << QStringLiteral("hp") << 2 << false << QStringLiteral("hp")
                                    << QStringLiteral("加号键选择货品，空格键取消筛选。") << 120;
        QTest::newRow("fewer than 4 rows") << true << none << 3 << false << none << none << 0;
        QTest::newRow("4 rows") << true << none << 4 << false << QStringLiteral("键盘筛选")
                                << QStringLiteral("表格任意处直接打货号查找") << 120;
        QTest::newRow("after a click") << true << none << 4 << true << none << none << 0;
    }

    void translucentHint()
    {
        QFETCH(bool, on);
        QFETCH(QString, keys);
        QFETCH(int, rows);
        QFETCH(bool, clicked);
        QFETCH(QString, hint);
        QFETCH(QString, explanation);
        QFETCH(int, alpha);
        Dataset ds;
        makeBody(ds, 4);
        // Rows are deleted down to the count the data row asks for.
        while (ds.RecordCount() > rows)
            ds.Delete();
        TQGridEx grid;
        grid.setDataset(&ds);
        grid.setShowTransHint(on);
        // Setting FilterKeys directly stands in for keys typed into the grid.
        grid.FilterKeys = keys;
        QVERIFY(showGrid(grid));
        if (clicked)
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 0));
        // An empty value means no hint; otherwise its text, explanation, a size of 60 and the
        // alpha are checked.
        const auto shown = grid.currentTransHint();
        QCOMPARE(shown.has_value(), !hint.isEmpty());
        if (!shown)
            return;
        QCOMPARE(shown->hint, hint);
        QCOMPARE(shown->explanation, explanation);
        QCOMPARE(shown->size, 60);
        QCOMPARE(shown->alpha, alpha);
    }

    // WriteHintText draws centred and blended by alpha: at 255 red text pixels appear along the
    // middle row of a white 400 by 200 image, at 0 none do, and the corner stays white in both.
    void hintIsBlendedInTheMiddle()
    {
        Dataset ds;
        makeBody(ds);
        TQGridEx grid;
        grid.setDataset(&ds);
        QImage canvas(400, 200, QImage::Format_RGB32);
        for (int alpha : {255, 0}) {
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            grid.WriteHintText(p, QStringLiteral("WWWW"), QString(), 40, alpha);
            p.end();
            // Red text in the middle when opaque; nothing at all when fully transparent.
            bool red = false;
            for (int x = 100; x < 300; ++x)
                red = red || (qRed(canvas.pixel(x, 100)) > 200 && qGreen(canvas.pixel(x, 100)) < 60);
            QCOMPARE(red, alpha == 255);
            QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
        }
    }

    // setNoIndicator hides the vertical header and makes the indicator width 0; turning it back
    // off shows the header again.
    void noIndicator()
    {
        Dataset ds;
        makeBody(ds);
        TQGridEx grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        QVERIFY(grid.verticalHeader()->isVisible());
        grid.setNoIndicator(true);
        QVERIFY(!grid.verticalHeader()->isVisible());
        QCOMPARE(grid.indicatorWidth(), 0);
        grid.setNoIndicator(false);
        QVERIFY(grid.verticalHeader()->isVisible());
    }
};

// QTEST_MAIN supplies main, and the moc include builds the meta-object for the test class declared
// here.
QTEST_MAIN(TstQGridEx)
#include "tst_qgridex.moc"
