/*
 * Qt Test cases drive TMhDBGrid against a Dataset filled by the fixture's makeBody. Each slot
 * builds its own dataset and grid, shows the grid, then works it through keys, mouse clicks, the
 * row buttons or direct dataset calls. It checks the side widgets the grid keeps in step with the
 * dataset state: the row button panel, the footer help label and the popup menu. It also checks
 * cell colours, sort and filter strings and record positions. Data-driven slots pair a _data
 * function listing inputs and expected results with a slot that fetches one row per run.
 */
#include "GridFixture.h"
#include "MessageSink.h"
#include "QtMessageSink.h"
#include "common/BoxAnswerer.h"
#include "TavuPartsDBGrid.h"

#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

// Clicks the middle of the header section that shows visual column col; the column is first mapped
// to its logical section because the header's position and size calls take logical indexes, and
// the point is in the header viewport's coordinates.
void clickTitle(DataGrid &grid, int col)
{
    QHeaderView *h = grid.horizontalHeader();
    const int logical = grid.logicalOfColumn(col);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2));
}

// Right button click with no modifiers at a point given in the grid viewport's coordinates, so
// callers pass cell centres or viewport corners directly.
void rightClick(DataGrid &grid, QPoint at)
{
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, at);
}

}  // namespace

class TstMhDBGrid : public QObject {
    Q_OBJECT
private slots:
    // Each row picks one way to make the grid uneditable through how: 0 changes nothing, 1 locks
    // the dataset read-only, 2 makes the grid read-only, 3 disallows editing; shown is whether the
    // row button panel should appear.
    void rowButtonsShowOnlyOnAnEditableGrid_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("shown");
        QTest::newRow("editable") << 0 << true;
        QTest::newRow("read-only dataset") << 1 << false;
        QTest::newRow("read-only grid") << 2 << false;
        QTest::newRow("editing not allowed") << 3 << false;
    }

    void rowButtonsShowOnlyOnAnEditableGrid()
    {
        QFETCH(int, how);
        QFETCH(bool, shown);
        Dataset ds;
        makeBody(ds);
        // The dataset is locked before it is attached, so the grid sees the lock from the start.
        if (how == 1)
            ds.setLockType(LockType::ReadOnly);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        grid.setReadOnly(how == 2);
        grid.setAllowEditing(how != 3);
        QVERIFY(showGrid(grid));
        QWidget *panel = grid.rowerPanel();
        // Through browsing, editing and moving, the panel shows exactly on an editable grid.
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(panel->isVisible(), shown);
            // Step 0 checks the browsing grid and then types a key to open an edit, step 1 checks
            // during that edit and then moves down a row, step 2 checks after the move, so
            // visibility holds in all three states.
            if (step == 0)
                typeKeys(grid, QStringLiteral("x"));
            else if (step == 1)
                QTest::keyClick(&grid, Qt::Key_Down);
        }
        // Placement is only checked where the panel shows.
        if (!shown)
            return;
        // Over the current row's indicator cell, as wide as the indicator but one.
        const QRect row = grid.visualRect(grid.currentIndex());
        // The panel's y is in the grid's coordinates while visualRect is in the viewport's, so the
        // viewport's own offset is added to the row's top.
        QCOMPARE(panel->y(), grid.viewport()->y() + row.top());
        QCOMPARE(panel->width(), grid.indicatorWidth() - 1);
        // The floater column width reported by the grid equals the full indicator width, one more
        // than the panel.
        QCOMPARE(grid.GetFloaterIndicatorColWidth(), grid.indicatorWidth());
    }

    // Buttons 1 and 2 change role with the dataset state: in browse they append and delete, in
    // insert or edit they post and cancel, and their tooltips, joined here by a bar, change with
    // them.
    void rowButtonsFollowTheDatasetState()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        QToolButton *one = grid.rowerButton(1);
        QToolButton *two = grid.rowerButton(2);
        const auto hints = [&] { return one->toolTip() + QLatin1Char('|') + two->toolTip(); };
        QCOMPARE(hints(), QStringLiteral("新增一行|删除该行"));
        one->click();   // append
        QCOMPARE(ds.State(), DatasetState::Insert);
        // makeBody gives four rows, so the append makes five and the cancel drops back to four.
        QCOMPARE(ds.RecordCount(), 5);
        QCOMPARE(hints(), QStringLiteral("完成提交本行|取消本行编辑"));
        two->click();   // cancel
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(hints(), QStringLiteral("新增一行|删除该行"));
        // Post takes the text still in the cell editor.
        typeKeys(grid, QStringLiteral("Q7"));
        // Typing opened an edit in the current cell, the cargo column here, and button 1 now posts
        // it, so the cell editor's text must reach the field before the post.
        one->click();
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("Q7"));
        two->click();   // delete
        QCOMPARE(ds.RecordCount(), 3);
        // Deleting the edited row leaves the other three in their order.
        QCOMPARE(cargoOrder(ds), QStringLiteral("A01,B02,C03"));
        // An empty dataset still offers the append button over the first row.
        while (!ds.IsEmpty())
            two->click();
        QVERIFY(grid.rowerPanel()->isVisible());
        QCOMPARE(hints(), QStringLiteral("新增一行|删除该行"));
        // On an empty dataset the delete button must do nothing, and the append button must still
        // start an insert.
        two->click();   // nothing to delete
        one->click();
        QCOMPARE(ds.State(), DatasetState::Insert);
    }

    // The help label covers the footer sums whenever the dataset is in edit or insert, whether
    // reached by typing, the append button or a direct ds.Edit, and hides on post or cancel.
    void footerHelpCoversTheSumsWhileARowIsEdited()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        grid.setUseFooterLine(false);
        grid.setFooterColor(Qt::white);
        grid.setFooterHelpText(QStringLiteral("光标所停留当前行正在输入，状态不确定，暂不显示合计……"));
        sumFooters(grid);
        QVERIFY(showGrid(grid));
        QLabel *help = grid.footerHelpPanel();
        QVERIFY(!help->isVisible());
        typeKeys(grid, QStringLiteral("x"));
        QVERIFY(help->isVisible());
        QCOMPARE(help->text(), QStringLiteral("光标所停留当前行正在输入，状态不确定，暂不显示合计……"));
        // The label sits above the footer area, spans the whole grid and is four pixels taller
        // than a default row.
        QVERIFY(help->geometry().top() < grid.footerRect().top());
        QCOMPARE(help->width(), grid.width());
        QCOMPARE(help->height(), grid.DefaultRowHeight() + 4);
        // Down in the open editor posts the edit, which must hide the label.
        QTest::keyClick(cellEditor(grid), Qt::Key_Down);   // posts
        QVERIFY(!help->isVisible());
        grid.rowerButton(1)->click();   // append
        QVERIFY(help->isVisible());
        grid.rowerButton(2)->click();   // cancel
        QVERIFY(!help->isVisible());
        // Direct dataset calls toggle the label too, so the grid follows the dataset's state and
        // not only its own controls.
        ds.Edit();
        QVERIFY(help->isVisible());
        ds.Post();
        QVERIFY(!help->isVisible());
    }

    // The draw hook paints every cell yellow, but the current row overrides it: the focused cell
    // gets a dark green background with black text and the rest of the row a light green; under a
    // filter these become red and a pale red.
    void currentRowColours()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        grid.OnDrawColumnCell = [](DataGrid &, GridCellLook &look) { look.background = Qt::yellow; };
        // Builds the model index from a row and a visual column and asks the grid for the look it
        // would paint there.
        const auto look = [&](int row, int col) {
            const QModelIndex i = grid.datasetModel()->index(row, grid.logicalOfColumn(col));
            return grid.cellLook(i, grid.visualRect(i));
        };
        // The colour checks below are made with the grid focused.
        QVERIFY(grid.hasFocus());
        QCOMPARE(look(0, 0).background, QColor(97, 153, 21));
        QCOMPARE(look(0, 0).text, QColor(Qt::black));
        QCOMPARE(look(0, 1).background, QColor(180, 239, 154));
        QCOMPARE(look(1, 1).background, QColor(Qt::yellow));   // the hook's colour on other rows
        ds.setFilter(QStringLiteral("qty > 3"));
        ds.setFiltered(true);
        QCOMPARE(look(0, 0).background, QColor(Qt::red));
        QCOMPARE(look(0, 1).background, QColor(255, 221, 221));
        ds.setFiltered(false);
        QCOMPARE(look(0, 1).background, QColor(180, 239, 154));
    }

    // Each title click sorts on the clicked field, then on cargo and color as tie-breaks in the
    // same direction; the third click returns to ascending. A field that is itself a tie-break is
    // not repeated, and a name holding '<' is bracketed. descending is a run of cargo codes
    // expected within the order after the second click.
    void titleClicksSortWithTies_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("sorts");
        QTest::addColumn<QString>("descending");   // rows in this order after the second click
        QTest::newRow("quantity") << QStringLiteral("qty")
                                  << QStringList{QStringLiteral("qty ASC, cargo ASC, color ASC"),
                                                 QStringLiteral("qty DESC, cargo DESC, color DESC"),
                                                 QStringLiteral("qty ASC, cargo ASC, color ASC")}
                                  << QStringLiteral("B02,A04,A01,C03");
        QTest::newRow("the tie field itself") << QStringLiteral("color")
                                              << QStringList{QStringLiteral("color ASC, cargo ASC"),
                                                             QStringLiteral("color DESC, cargo DESC"),
                                                             QStringLiteral("color ASC, cargo ASC")}
                                              << QStringLiteral("C03,A01");   // the two 白色 rows
        // With the values 3, 0, 7, 0 set in the slot, descending order puts C03 (7) and A01 (3)
        // first, then the two zero rows by cargo descending, B02 before A04.
        QTest::newRow("a comparison column")
            << QStringLiteral("<白色>")
            << QStringList{QStringLiteral("[<白色>] ASC, cargo ASC, color ASC"),
                           QStringLiteral("[<白色>] DESC, cargo DESC, color DESC"),
                           QStringLiteral("[<白色>] ASC, cargo ASC, color ASC")}
            << QStringLiteral("C03,A01,B02,A04");
    }

    // The integer field is added before makeBody so it exists when the rows are built, and each
    // row then gets its value.
    void titleClicksSortWithTies()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, sorts);
        QFETCH(QString, descending);
        Dataset ds;
        ds.addField({QStringLiteral("<白色>"), DbType::Integer});
        makeBody(ds);
        // "<白色>": a comparison result; equal values leave the order to the tie-breaks.
        const int values[] = {3, 0, 7, 0};
        // RecNo counts from 1, so row i + 1 receives values[i]; each value is set inside an Edit
        // and Post pair.
        for (int i = 0; i < 4; ++i) {
            ds.setRecNo(i + 1);
            ds.Edit();
            ds.FieldByName(QStringLiteral("<白色>")).setAsInteger(values[i]);
            ds.Post();
        }
        TMhDBGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        const int col = grid.columnOfField(field);
        // Ascending shows the Down marker and descending the Up marker, following the three sorts
        // listed in the data.
        const SortMarker markers[] = {SortMarker::Down, SortMarker::Up, SortMarker::Down};
        for (int click = 0; click < 3; ++click) {
            clickTitle(grid, col);
            QCOMPARE(ds.Sort(), sorts.at(click));
            QCOMPARE(grid.titleMarker(col), markers[click]);
            // contains is used because a row may list only the rows that matter, such as the two
            // tied color rows.
            if (click == 1)
                QVERIFY2(cargoOrder(ds).contains(descending), qPrintable(cargoOrder(ds)));
        }
        // Another title takes the marker; the first loses it.
        clickTitle(grid, grid.columnOfField(QStringLiteral("cgName")));
        QCOMPARE(grid.titleMarker(col), SortMarker::None);
        QCOMPARE(ds.Sort(), QStringLiteral("cgName ASC, cargo ASC, color ASC"));
    }

    // The same refused characters are delivered three ways: typed keys, a clipboard paste into the
    // open editor, and an input method commit.
    void refusedCharactersNeverReachTheCell_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("typed") << 0;
        QTest::newRow("pasted") << 1;
        QTest::newRow("input method") << 2;
    }

    // In the color column, comma, space, single quote and double quote are refused, so the text
    // a,b c'd"e must land as abcde whichever way it arrives.
    void refusedCharactersNeverReachTheCell()
    {
        QFETCH(int, way);
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        int hooked = 0;
        // Counts the hook's calls to show it also runs for keys that are then refused.
        grid.OnKeyPress = [&](DataGrid &, QChar &) { ++hooked; };
        QVERIFY(showGrid(grid));
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("color")));
        const QString text = QStringLiteral("a,b c'd\"e");
        if (way == 0) {
            typeKeys(grid, text);
            QCOMPARE(hooked, text.size());   // the window's handler sees every key once
        } else {
            // F2 opens the editor without typing anything, so the paste and commit start from the
            // cell's own editor.
            QTest::keyClick(&grid, Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(cellEditor(grid));
            QVERIFY(editor);
            if (way == 1) {
                QApplication::clipboard()->setText(text);
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            } else {
                // A preedit string is sent first and then the full commit string; only the
                // filtered commit may remain in the editor.
                QInputMethodEvent composing(QStringLiteral("a,b"), {});
                QApplication::sendEvent(editor, &composing);
                QInputMethodEvent commit;
                commit.setCommitString(text);
                QApplication::sendEvent(editor, &commit);
            }
        }
        auto *editor = qobject_cast<QLineEdit *>(cellEditor(grid));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("abcde"));
        QTest::keyClick(editor, Qt::Key_Return);   // Enter moves on like Tab
        QCOMPARE(ds.FieldByName(QStringLiteral("color")).AsString(), QStringLiteral("abcde"));
        // A refused key typed while no editor is open starts no edit.
        ds.Cancel();
        QTest::keyClick(&grid, ',');
        QCOMPARE(ds.State(), DatasetState::Browse);
        QVERIFY(!grid.editorOpen());
    }

    // A hook that warns in a real box, as the registers do: the box takes the
    // focus for a moment, the editor stays open with its text and cursor.
    void refusedKeyWarningKeepsTheEdit()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        // The Qt box sink replaces the current one until it is restored below, and the answerer
        // closes each box it sees and keeps its text.
        QtMessageSink boxes;
        MessageSink *before = MessageSink::install(&boxes);
        BoxAnswerer answerer;
        // Refused keys are blanked to a null QChar, which drops them, and each one raises one
        // warning box parented to the grid.
        grid.OnKeyPress = [](DataGrid &g, QChar &key) {
            if (key == u',' || key == u' ' || key == u'"' || key == u'\'') {
                key = QChar();
                MessageSink::current().warning(QStringLiteral("禁止逗号、空格、单引号、双引号"), &g);
            }
        };
        QVERIFY(showGrid(grid));
        grid.activateWindow();
        // The grid must be the active window with focus before typing, so the warning boxes take
        // the focus from it and hand it back.
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("rowMark")));
        const QString typed = QStringLiteral("上海市\"南京路\",100号, 3楼");
        // The first character goes to the grid and opens the editor; every later one goes to the
        // editor; Key_unknown with text means only the character matters.
        for (const QChar c : typed) {
            QWidget *to = cellEditor(grid) ? cellEditor(grid) : static_cast<QWidget *>(&grid);
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        MessageSink::install(before);
        // The typed text holds two double quotes, two commas and one space, hence five warnings.
        QCOMPARE(answerer.texts.size(), 5);
        auto *editor = qobject_cast<QLineEdit *>(cellEditor(grid));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("上海市南京路100号3楼"));
        // The cursor stays at the end of the text after each box, so later characters append.
        QCOMPARE(editor->cursorPosition(), int(editor->text().size()));
        // Writes the editor's text into the field without moving the cursor, so the stored value
        // can be read back.
        grid.commitEditor();
        QCOMPARE(ds.FieldByName(QStringLiteral("rowMark")).AsString(), QStringLiteral("上海市南京路100号3楼"));
    }

    // A hook may blank a key to drop it or replace it: with x dropped and a raised, typing xaxb
    // leaves Ab.
    void keyPressHookMayDropOrChangeAKey()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        grid.OnKeyPress = [](DataGrid &, QChar &key) {
            if (key == QLatin1Char('x'))
                key = QChar();
            else if (key == QLatin1Char('a'))
                key = QLatin1Char('A');
        };
        QVERIFY(showGrid(grid));
        typeKeys(grid, QStringLiteral("xaxb"));
        QCOMPARE(qobject_cast<QLineEdit *>(cellEditor(grid))->text(), QStringLiteral("Ab"));
    }

    // Uses two rows. Return behaves as Tab: next column, then first column of the next row, then a
    // new row past the last; Backtab goes back and cancels the new empty row.
    void enterMovesLikeTab()
    {
        Dataset ds;
        makeBody(ds, 2);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        const int last = grid.ColumnCount() - 1;
        grid.setSelectedIndex(last - 1);
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(grid.SelectedIndex(), last);
        QTest::keyClick(&grid, Qt::Key_Return);   // past the last column: first column, next row
        QCOMPARE(grid.SelectedIndex(), 0);
        // RecNo counts from 1, so 2 is the second row.
        QCOMPARE(ds.RecNo(), 2);
        grid.setSelectedIndex(last);
        QTest::keyClick(&grid, Qt::Key_Return);   // past the last row: a new one
        QCOMPARE(ds.State(), DatasetState::Insert);
        // The inserted row is the third, model row 2.
        QCOMPARE(grid.currentIndex().row(), 2);
        QTest::keyClick(&grid, Qt::Key_Backtab);  // back: the last column of the row before, new row gone
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(grid.SelectedIndex(), last);
    }

    // Right click menu on data cells: captions name the selected cell's column and value, actions
    // narrow or clear the filter and sort, and footers recompute with each filter.
    void rightClickMenu()
    {
        Dataset ds;
        makeBody(ds);
        TMhDBGrid grid;
        grid.setDataset(&ds);
        sumFooters(grid);
        QVERIFY(showGrid(grid));
        QMenu *menu = grid.popupMenu();
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("cgName")));
        // Row 3 is made current so the captions use its cgName value even though the click lands
        // elsewhere.
        ds.setRecNo(3);
        // On a data cell the menu shows with the selected cell's captions, wherever the click is.
        rightClick(grid, cellCentre(grid, 0, 4));
        QVERIFY(menu->isVisible());
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << a->text();
        QCOMPARE(captions, QStringList({QStringLiteral("按品名升序排列"), QStringLiteral("按品名降序排列"),
                                        QStringLiteral("只留“长衫”筛选"), QStringLiteral("剔除“长衫”筛选"),
                                        QStringLiteral("取消筛选")}));
        QCOMPARE(ds.RecNo(), 3);   // the right click did not move
        menu->hide();
        // Remove equal, then keep equal on another column: the filter narrows, the sums follow.
        menu->actions().at(3)->trigger();
        QCOMPARE(ds.Filter(), QStringLiteral("cgName <> '长衫'"));
        QCOMPARE(ds.RecordCount(), 3);
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("color")));
        ds.First();
        // Action 2 keeps rows equal to the selected color, joined to the existing filter with AND,
        // leaving one row whose qty sum is 5.
        menu->actions().at(2)->trigger();
        QCOMPARE(ds.Filter(), QStringLiteral("cgName <> '长衫' AND color = '白色'"));
        QCOMPARE(cargoOrder(ds), QStringLiteral("A01"));
        QCOMPARE(grid.footerText(grid.columnOfField(QStringLiteral("qty"))), QStringLiteral("5"));
        // One row left: a right click clears the filter and shows no menu; a left click does neither.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 1));
        QVERIFY(ds.Filtered());
        rightClick(grid, cellCentre(grid, 0, 1));
        QVERIFY(!ds.Filtered());
        QVERIFY(!menu->isVisible());
        QCOMPARE(grid.footerText(grid.columnOfField(QStringLiteral("qty"))), QStringLiteral("24"));
        // The sorts of the menu: the selected column with the tie-breaks; the marker follows.
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("qty")));
        // Action 1 sorts the selected column descending with the tie-breaks and sets the Up marker
        // on its title.
        menu->actions().at(1)->trigger();
        QCOMPARE(ds.Sort(), QStringLiteral("qty DESC, cargo DESC, color DESC"));
        QCOMPARE(grid.titleMarker(grid.columnOfField(QStringLiteral("qty"))), SortMarker::Up);
        // A click far below the last row opens nothing.
        rightClick(grid, QPoint(grid.viewport()->width() - 2, grid.viewport()->height() - 2));
        QVERIFY(!menu->isVisible());
    }

    // The grid sits at (30, 40) inside a larger window; CargoRect must equal the current cell's
    // rectangle mapped into the window's coordinates, keeping the cell's size.
    void cargoRectFollowsTheFirstColumnsCell()
    {
        Dataset ds;
        makeBody(ds);
        QWidget window;
        auto *grid = new TMhDBGrid(&window);
        grid->move(30, 40);
        grid->resize(600, 240);
        grid->setDataset(&ds);
        QVERIFY(showGrid(window, QSize(700, 320)));
        ds.setRecNo(3);
        const QRect cell = grid->visualRect(grid->currentIndex());
        const QPoint inWindow = grid->viewport()->mapTo(&window, cell.topLeft());
        QCOMPARE(grid->CargoRect(), QRect(inWindow, cell.size()));
    }
};

// QTEST_MAIN supplies main with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstMhDBGrid)
#include "tst_mhdbgrid.moc"
