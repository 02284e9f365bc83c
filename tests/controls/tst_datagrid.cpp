#include "GridFixture.h"
#include "MessageSink.h"
#include "TavuFunctionsExport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

QLineEdit *openEditor(DataGrid &grid)
{
    return qobject_cast<QLineEdit *>(cellEditor(grid));
}

QString qtyText(Dataset &ds)
{
    return QString::number(shownQty(ds));
}

}  // namespace

class TstDataGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsComeFromTheFields()
    {
        Dataset ds;
        makeBody(ds);
        ds.FieldByName(QStringLiteral("rowMark")).setVisible(false);
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        QCOMPARE(grid.ColumnCount(), 6);   // the hidden field has none
        QCOMPARE(grid.columnTitle(0), QStringLiteral("货号"));
        QCOMPARE(grid.columnTitle(5), QStringLiteral("金额"));
        // The field's display format, unless the column has its own.
        QCOMPARE(grid.cellText(0, 5), QStringLiteral("62.50"));
        grid.Column(5).displayFormat = QStringLiteral("0.0000");
        grid.Column(0).title = QStringLiteral("编号");
        grid.applyColumns();
        QCOMPARE(grid.cellText(0, 5), QStringLiteral("62.5000"));
        QCOMPARE(grid.columnTitle(0), QStringLiteral("编号"));
        // Widths fit the title at least; a set width holds.
        const QFontMetrics fm(grid.font());
        for (int c = 0; c < grid.ColumnCount(); ++c)
            QVERIFY(grid.columnWidth(grid.logicalOfColumn(c)) > fm.horizontalAdvance(grid.columnTitle(c)));
        grid.Column(1).width = 140;
        grid.applyColumns();
        QCOMPARE(grid.columnWidth(grid.logicalOfColumn(1)), 140);
        // A pick list over an integer shows the item of the value.
        grid.Column(3).pickList = QStringList{QStringLiteral("零"), QStringLiteral("一"), QStringLiteral("二")};
        grid.applyColumns();
        QCOMPARE(grid.cellText(2, 3), QStringLiteral("二"));   // qty 2
        QCOMPARE(grid.cellText(0, 3), QString());              // 5 is past the list

        // Named columns: that order, a hidden one kept but not shown; settings kept by name.
        grid.setColumns({QStringLiteral("qty"), QStringLiteral("cargo"), QStringLiteral("cgName")});
        grid.Column(2).visible = false;
        grid.applyColumns();
        QCOMPARE(grid.ColumnCount(), 3);
        QCOMPARE(grid.columnWidth(grid.logicalOfColumn(2)), 0);
        QVERIFY(grid.horizontalHeader()->isSectionHidden(grid.logicalOfColumn(2)));
        QVERIFY(grid.columnViewportPosition(grid.logicalOfColumn(0)) <
                grid.columnViewportPosition(grid.logicalOfColumn(1)));
        QCOMPARE(grid.columnTitle(1), QStringLiteral("编号"));
        // Reopening keeps the named columns.
        ds.Close();
        ds.CreateDataSet();
        QCOMPARE(grid.ColumnCount(), 3);
        QCOMPARE(grid.logicalOfColumn(0), grid.datasetModel()->columnOfField(QStringLiteral("qty")));
    }

    // "upper|lower" titles: neighbours with the same upper text share it, drawn
    // once across them in the upper band; the lower band keeps each column's line.
    void twoLevelTitles()
    {
        Dataset ds;
        for (const char *label : {"联系|电话", "联系|地址", "联系|手机", "备注", "联系|传真"}) {
            DataFieldDef d(QStringLiteral("f%1").arg(ds.FieldCount()), DbType::Text, 10);
            d.displayLabel = QString::fromUtf8(label);
            ds.addField(d);
        }
        ds.CreateDataSet();
        DataGrid grid;
        grid.setTitleHeight(40);
        grid.setDataset(&ds);
        for (int c = 0; c < grid.ColumnCount(); ++c)
            grid.Column(c).width = 90;
        grid.applyColumns();
        QVERIFY(showGrid(grid));
        const std::pair<int, int> spans[] = {{0, 2}, {0, 2}, {0, 2}, {3, 3}, {4, 4}};
        for (int c = 0; c < grid.ColumnCount(); ++c)
            QCOMPARE(grid.titleSpan(c), spans[c]);
        QHeaderView *title = grid.horizontalHeader();
        const QImage img = title->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb line = grid.palette().color(QPalette::Mid).rgb();
        const int between = title->sectionViewportPosition(grid.logicalOfColumn(1)) - 1;   // right edge of column 0
        const int lastOfSpan = title->sectionViewportPosition(grid.logicalOfColumn(3)) - 1;
        const int upper = img.height() / 4, lower = 3 * img.height() / 4;
        QCOMPARE(img.pixel(between, lower), line);
        QVERIFY(img.pixel(between, upper) != line);
        QCOMPARE(img.pixel(lastOfSpan, upper), line);
        QCOMPARE(img.pixel(lastOfSpan, lower), line);
    }

    void columnsGoToTheCommonGridRoutines()
    {
        Dataset ds;
        makeBody(ds, 2);
        DataGrid grid;
        grid.setDataset(&ds);
        grid.setColumns({QStringLiteral("qty"), QStringLiteral("cargo"), QStringLiteral("color"), QStringLiteral("actMoney")});
        grid.Column(0).pickList = QStringList{QStringLiteral("零"), QStringLiteral("一"), QStringLiteral("二")};
        grid.Column(2).visible = false;
        grid.Column(3).footerType = FooterValueType::Sum;
        grid.applyColumns();
        const QList<TavuGridColumn> columns = grid.gridColumns();
        QCOMPARE(columns.size(), 4);
        QCOMPARE(columns.at(1).title, QStringLiteral("货号"));
        QVERIFY(!columns.at(2).visible);
        QVERIFY(columns.at(3).footerSums);
        QCOMPARE(columns.at(3).displayFormat, QStringLiteral("0.00"));   // the field's own
        // The export reads them in the grid's order, without the hidden column.
        QCOMPARE(GridCsvLines(ds, columns).mid(0, 2),
                 QStringList({QStringLiteral("数量,货号,金额"), QStringLiteral("5,A01,62.5")}));
    }

    void titleOfAColumnChangesAloneAndFooterBoldPerColumn()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        grid.setFooterRowCount(1);
        QFont bold = grid.font();
        bold.setBold(true);
        grid.setFooterFont(bold);
        QVERIFY(showGrid(grid));
        // The user's width and order stay: a title set alone is no new layout.
        const int logical = grid.logicalOfColumn(1);
        grid.horizontalHeader()->resizeSection(logical, 133);
        grid.setColumnTitle(1, QStringLiteral("尺码"));
        QCOMPARE(grid.columnTitle(1), QStringLiteral("尺码"));
        QCOMPARE(grid.horizontalHeader()->sectionSize(logical), 133);
        QCOMPARE(grid.Column(1).width, 133);
        grid.setColumnTitle(1, QString());   // an empty title stays empty
        QCOMPARE(grid.columnTitle(1), QString());
        grid.setColumnTitle(99, QStringLiteral("x"));   // no such column: nothing
        // The footer is bold where the column keeps it.
        grid.Column(2).footerBold = false;
        QVERIFY(grid.footerFont(1).bold());
        QVERIFY(!grid.footerFont(2).bold());
    }

    void footerSumsFollowFilterSortAndEdits()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setFooterRowCount(1);
        grid.setDataset(&ds);
        sumFooters(grid);
        QVERIFY(showGrid(grid));
        const int qty = grid.columnOfField(QStringLiteral("qty"));
        const int money = grid.columnOfField(QStringLiteral("actMoney"));
        const auto check = [&] {
            QCOMPARE(grid.footerText(qty), qtyText(ds));
            QCOMPARE(grid.footerText(money), shownMoney(ds).toString(2));
        };
        QCOMPARE(grid.footerText(0), QStringLiteral("合计"));
        QCOMPARE(grid.footerText(qty), QStringLiteral("24"));
        check();
        ds.setFilter(QStringLiteral("color = '白色'"));
        ds.setFiltered(true);
        QCOMPARE(grid.footerText(qty), QStringLiteral("7"));
        check();
        ds.setSort(QStringLiteral("qty DESC"));
        check();
        // An edit typed into the grid counts at once, and after the post.
        grid.setCurrentIndex(grid.datasetModel()->index(0, grid.logicalOfColumn(qty)));
        typeKeys(grid, QStringLiteral("40"));
        QTest::keyClick(openEditor(grid), Qt::Key_Tab);
        QCOMPARE(ds.State(), DatasetState::Edit);
        QCOMPARE(grid.footerText(qty), QStringLiteral("42"));
        check();
        ds.Post();
        check();
        ds.setFiltered(false);
        QCOMPARE(grid.footerText(qty), QStringLiteral("59"));
        check();
        ds.Append();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(1);
        check();
        ds.Cancel();
        check();
        // The sum list switched off keeps no sums.
        grid.setSumListActive(false);
        QCOMPARE(grid.footerText(qty), QString());
    }

    void footerCellsStayUnderTheirColumns()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setFooterRowCount(1);
        grid.setDataset(&ds);
        sumFooters(grid);
        QVERIFY(showGrid(grid, QSize(300, 220)));   // narrower than the columns
        const auto aligned = [&] {
            for (int c = 0; c < grid.ColumnCount(); ++c) {
                const int logical = grid.logicalOfColumn(c);
                const QRect cell = grid.footerCellRect(c);
                QCOMPARE(cell.left(), grid.viewport()->x() + grid.columnViewportPosition(logical));
                QCOMPARE(cell.width(), grid.columnWidth(logical));
            }
        };
        aligned();
        grid.horizontalHeader()->resizeSection(grid.logicalOfColumn(1), 170);
        QCOMPARE(grid.Column(1).width, 170);   // the user's width is kept
        aligned();
        QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        aligned();
        // The footer lies under the rows and above the scroll bar; the last row scrolls clear of it.
        const QRect footer = grid.footerRect();
        QCOMPARE(footer.top(), grid.viewport()->geometry().bottom() + 1);
        QVERIFY(footer.bottom() < grid.horizontalScrollBar()->mapTo(&grid, QPoint(0, 0)).y());
        for (int i = 0; i < 12; ++i)
            ds.Append(), ds.Post();
        grid.scrollToBottom();
        const QRect last = grid.visualRect(grid.datasetModel()->index(ds.RecordCount() - 1, 0));
        QVERIFY(last.bottom() < grid.viewport()->height());
    }

    void typingEditsTheCurrentRowAndMovingPostsIt()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        ds.setRecNo(2);
        QCOMPARE(grid.currentIndex().row(), 1);   // the grid follows the dataset
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("color")));

        // The first key starts the edit and is the editor's first character.
        QTest::keyClick(&grid, Qt::Key_O);
        QCOMPARE(ds.State(), DatasetState::Edit);
        QLineEdit *editor = openEditor(grid);
        QVERIFY(editor);
        typeKeys(grid, QStringLiteral("k"));
        QCOMPARE(editor->text(), QStringLiteral("ok"));
        // Leaving the cell gives the field its text; the row stays in editing.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(ds.FieldByName(QStringLiteral("color")).AsString(), QStringLiteral("ok"));
        QCOMPARE(grid.SelectedIndex(), grid.columnOfField(QStringLiteral("qty")));
        QCOMPARE(ds.State(), DatasetState::Edit);
        // Moving to another row posts it.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.RecNo(), 3);
        QCOMPARE(ds.valueAt(ds.rowIdAt(1), ds.FieldByName(QStringLiteral("color")).index()).toString(),
                 QStringLiteral("ok"));
        // A click moves the dataset too, posting what was typed.
        typeKeys(grid, QStringLiteral("9"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 0));
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.valueAt(ds.rowIdAt(2), ds.FieldByName(QStringLiteral("qty")).index()).toInt(), 9);
    }

    void anEditorStartsTheEditAtItsFirstKeystroke()
    {
        Dataset ds;
        makeBody(ds);
        bool refuse = false;
        int asked = 0;
        ds.BeforeEdit = [&](Dataset &) {
            ++asked;
            if (refuse)
                throw StopSilently();
        };
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        // F2 and a double click open the editor; the row is not edited before a key.
        QTest::keyClick(&grid, Qt::Key_F2);
        QVERIFY(openEditor(grid));
        QCOMPARE(ds.State(), DatasetState::Browse);
        QTest::keyClick(openEditor(grid), Qt::Key_Escape);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
        QVERIFY(openEditor(grid));
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(asked, 0);
        typeKeys(grid, QStringLiteral("z"));
        QCOMPARE(ds.State(), DatasetState::Edit);
        QCOMPARE(asked, 1);
        QTest::keyClick(openEditor(grid), Qt::Key_Escape);
        QTest::keyClick(&grid, Qt::Key_Escape);
        // A refused edit leaves no editor and no edit, however it was begun.
        refuse = true;
        typeKeys(grid, QStringLiteral("y"));
        QVERIFY(!openEditor(grid));
        QTest::keyClick(&grid, Qt::Key_F2);
        typeKeys(grid, QStringLiteral("y"));
        QVERIFY(!openEditor(grid));
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("蓝裤"));
    }

    void escapeGivesUpTheTextThenTheRow()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        typeKeys(grid, QStringLiteral("Z9"));
        QCOMPARE(ds.State(), DatasetState::Edit);
        QTest::keyClick(openEditor(grid), Qt::Key_Escape);
        QVERIFY(!openEditor(grid));
        QCOMPARE(ds.State(), DatasetState::Edit);   // the typed text is gone, the row still edited
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("A01"));
        QTest::keyClick(&grid, Qt::Key_Escape);
        QCOMPARE(ds.State(), DatasetState::Browse);
        // Esc on an editor nothing was typed into gives up the row at once.
        grid.setSelectedIndex(1);
        typeKeys(grid, QStringLiteral("n"));
        QTest::keyClick(openEditor(grid), Qt::Key_Tab);   // field assigned, row in editing
        QTest::keyClick(&grid, Qt::Key_F2);
        QVERIFY(openEditor(grid));
        QTest::keyClick(openEditor(grid), Qt::Key_Escape);
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("红衫"));
    }

    void rowKeys()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        // Down past the last row appends one; an untouched new row takes no second one, Up drops it.
        ds.Last();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.State(), DatasetState::Insert);
        QCOMPARE(ds.RecordCount(), 5);
        QCOMPARE(grid.currentIndex().row(), 4);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.RecordCount(), 5);
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(ds.State(), DatasetState::Browse);
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(ds.RecNo(), 4);
        // Ins makes a row before the current one; leaving it untouched drops it.
        ds.setRecNo(2);
        QTest::keyClick(&grid, Qt::Key_Insert);
        QCOMPARE(ds.State(), DatasetState::Insert);
        QCOMPARE(ds.RecNo(), 2);
        QCOMPARE(ds.RecordCount(), 5);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("B02"));
        // Ctrl+Del deletes the current row, without asking.
        ScriptedMessageSink sink;
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(sink.log.size(), 0);
        QCOMPARE(grid.datasetModel()->rowCount(), 3);
        // Typing into an empty grid starts its first row.
        while (!ds.IsEmpty())
            ds.Delete();
        typeKeys(grid, QStringLiteral("N1"));
        QCOMPARE(ds.State(), DatasetState::Insert);
        // Down posts it and, past the last row, starts the next.
        QTest::keyClick(openEditor(grid), Qt::Key_Down);
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(ds.State(), DatasetState::Insert);
        QTest::keyClick(&grid, Qt::Key_Escape);
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("N1"));
    }

    void aRefusedPostKeepsTheRow()
    {
        Dataset ds;
        makeBody(ds);
        ds.BeforePost = [](Dataset &d) {
            if (d.FieldByName(QStringLiteral("qty")).AsInteger() < 0)
                throw DbError(DbError::Generic, QStringLiteral("数量不能为负数。"));
        };
        DataGrid grid;
        grid.setDataset(&ds);
        QVERIFY(showGrid(grid));
        ScriptedMessageSink sink;
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("qty")));
        typeKeys(grid, QStringLiteral("-3"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 0));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("数量不能为负数。")});
        QCOMPARE(ds.State(), DatasetState::Edit);
        QCOMPARE(ds.RecNo(), 1);
        QTRY_COMPARE(grid.currentIndex().row(), 0);
        // A value the field cannot take is refused with the field's message; the row keeps its value.
        QTest::keyClick(&grid, Qt::Key_Escape);
        sink.clear();
        grid.setSelectedIndex(grid.columnOfField(QStringLiteral("qty")));
        typeKeys(grid, QStringLiteral("abc"));
        QTest::keyClick(openEditor(grid), Qt::Key_Tab);
        QCOMPARE(sink.log.size(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 5);
    }

    void aFailingCellHookIsToldOnce()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        grid.OnDrawColumnCell = [](DataGrid &, GridCellLook &look) {
            if (look.row == 1)
                throw DbError(DbError::Generic, QStringLiteral("颜色设置有误。"));
            look.background = Qt::yellow;
        };
        ScriptedMessageSink sink;
        QVERIFY(showGrid(grid));
        const QImage first = grid.grab().toImage();
        grid.grab();
        QApplication::processEvents();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("颜色设置有误。")});
        // The other rows keep the hook's colour; the failing row the grid's own.
        // Just inside the right edge of a text cell: background, never text.
        const auto blank = [&](int row) {
            const QRect r = grid.visualRect(grid.datasetModel()->index(row, grid.logicalOfColumn(2)));
            return grid.viewport()->mapTo(&grid, QPoint(r.right() - 3, r.center().y()));
        };
        const QPoint other = blank(2), failing = blank(1);
        QCOMPARE(first.pixelColor(other), QColor(Qt::yellow));
        QCOMPARE(first.pixelColor(failing), grid.Color());
    }

    void readOnlyRowsTakeNoKeys_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("read-only dataset") << 0;
        QTest::newRow("read-only grid") << 1;
        QTest::newRow("editing not allowed") << 2;
        QTest::newRow("read-only column") << 3;
    }

    void readOnlyRowsTakeNoKeys()
    {
        QFETCH(int, how);
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        if (how == 0)
            ds.setLockType(LockType::ReadOnly);
        else if (how == 1)
            grid.setReadOnly(true);
        else if (how == 2)
            grid.setAllowEditing(false);
        else
            grid.Column(0).readOnly = true;
        QVERIFY(showGrid(grid));
        typeKeys(grid, QStringLiteral("x"));
        QCOMPARE(ds.State(), DatasetState::Browse);
        QVERIFY(!openEditor(grid));
        QTest::keyClick(&grid, Qt::Key_Insert);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        ds.Last();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.RecordCount(), how == 3 ? 5 : 4);
        QCOMPARE(ds.State(), how == 3 ? DatasetState::Insert : DatasetState::Browse);
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
