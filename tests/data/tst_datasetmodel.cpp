#include "DatasetModel.h"
#include "MessageSink.h"
#include "db/tst_dbfixture.h"
#include "tst_dataset_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// First and last row of each rows-inserted/removed signal, as "first-last".
QStringList ranges(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << QStringLiteral("%1-%2").arg(args.at(1).toInt()).arg(args.at(2).toInt());
    return out;
}

QString shownColumn(const DatasetModel &m, int column = 0)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out.join(QLatin1Char(','));
}

}  // namespace

class TstDatasetModel : public QObject {
    Q_OBJECT
private slots:
    void followsFilterSortAndEdits()
    {
        Dataset ds;
        makeGoods(ds);
        DatasetModel model(&ds);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 9);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // Filtering removes the rows that leave, in runs.
        ds.setFilter(QStringLiteral("qty > 4"));   // keeps A01, a02, C5
        ds.setFiltered(true);
        QCOMPARE(ranges(removed), QStringList({QStringLiteral("2-3")}));
        QCOMPARE(shownColumn(model), QStringLiteral("A01,a02,C5"));
        // Widening inserts them where they belong.
        ds.setFilter(QStringLiteral("qty >= 0"));   // A01, a02, B01, C5
        QCOMPARE(ranges(inserted), QStringList({QStringLiteral("2-2")}));
        ds.setFiltered(false);
        QCOMPARE(ranges(inserted), QStringList({QStringLiteral("2-2"), QStringLiteral("3-3")}));
        QCOMPARE(shownColumn(model), QStringLiteral("A01,a02,B01,b10,C5"));

        // Sorting is a layout change; persistent indexes follow their rows.
        QPersistentModelIndex c5(model.index(4, 0));
        ds.setSort(QStringLiteral("qty DESC"));
        QCOMPARE(layout.size(), 1);
        QCOMPARE(shownColumn(model), QStringLiteral("a02,C5,A01,B01,b10"));
        QCOMPARE(c5.row(), 1);

        // Append inserts one row at the end; posting changes it; delete removes it.
        inserted.clear();
        removed.clear();
        changed.clear();
        ds.Append();
        QCOMPARE(ranges(inserted), QStringList({QStringLiteral("5-5")}));
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("N1"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 5);
        QCOMPARE(model.data(model.index(5, 0)).toString(), QStringLiteral("N1"));   // the row being typed
        ds.Post();
        ds.setRecNo(2);
        ds.Delete();
        QCOMPARE(ranges(removed), QStringList({QStringLiteral("1-1")}));
        QCOMPARE(shownColumn(model), QStringLiteral("a02,A01,B01,b10,N1"));
        // Cancelling an appended row removes it again.
        removed.clear();
        ds.Append();
        ds.Cancel();
        QCOMPARE(ranges(removed), QStringList({QStringLiteral("5-5")}));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.rowCount(), ds.RecordCount());
    }

    // Qt's own checks while the model follows a book's query through filters,
    // sorts, edits and requeries; a change of many scattered rows is one layout
    // change and a requery one reset, never a signal per run of rows.
    void underQtsModelTester()
    {
        TestBook book;
        DbConnection conn;
        conn.open(book.path);
        conn.execute(QStringLiteral("CREATE TABLE t (%1, %2, %3)")
                         .arg(DbDdl::columnDef(QStringLiteral("id"), QStringLiteral("INT IDENTITY"),
                                               QStringLiteral("NOT NULL PRIMARY KEY")),
                              DbDdl::columnDef(QStringLiteral("name"), QStringLiteral("NVARCHAR(20)")),
                              DbDdl::columnDef(QStringLiteral("n"), QStringLiteral("INT"))));
        conn.beginTrans();
        for (int i = 1; i <= 300; ++i)
            conn.execute(QStringLiteral("INSERT INTO t (name, n) VALUES (:a, :n)"),
                         {{":a", QStringLiteral("货品%1").arg(i * 37 % 300)}, {":n", i % 7}});
        conn.commitTrans();
        Dataset ds(&conn);
        ds.setLockType(LockType::BatchOptimistic);
        ds.Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
        DatasetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const auto follows = [&] {
            if (model.rowCount() != ds.RecordCount())
                return false;
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.data(model.index(r, 0), DatasetModel::ValueRole) != ds.valueAt(ds.rowIdAt(r), 0))
                    return false;
            return true;
        };
        const auto signalCounts = [&] {
            return QList<qsizetype>{inserted.size(), removed.size(), layout.size(), reset.size()};
        };
        const auto clearSpies = [&] {
            inserted.clear();
            removed.clear();
            layout.clear();
            reset.clear();
        };

        // Scattered matches: one layout change; kept rows keep their indexes.
        QPersistentModelIndex kept(model.index(2, 1));     // id 3, n = 3
        QPersistentModelIndex dropped(model.index(3, 1));  // id 4, n = 4
        ds.setFilter(QStringLiteral("n = 3"));
        ds.setFiltered(true);
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 0, 1, 0}));
        QVERIFY(follows());
        QCOMPARE(model.rowCount(), 43);
        QCOMPARE(kept.row(), 0);
        QCOMPARE(kept.column(), 1);
        QVERIFY(!dropped.isValid());

        // One run less: told as rows removed.
        clearSpies();
        ds.setFilter(QStringLiteral("n = 3 AND id < 290"));
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 1, 0, 0}));
        QVERIFY(follows());

        // Sorting: a layout change.
        clearSpies();
        ds.setSort(QStringLiteral("name DESC"));
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 0, 1, 0}));
        QVERIFY(follows());

        // Edits: rows inserted, changed, removed.
        clearSpies();
        postRow(ds, true, {{"name", QStringLiteral("新货")}, {"n", 3}});
        ds.First();
        postRow(ds, false, {{"name", QStringLiteral("改名")}});
        ds.Next();
        ds.Delete();
        QCOMPARE(signalCounts(), (QList<qsizetype>{1, 1, 0, 0}));
        QVERIFY(follows());
        ds.UpdateBatch();

        // Requery, filtered and sorted: one reset.
        clearSpies();
        ds.Requery();
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 0, 0, 1}));
        QVERIFY(follows());
        QCOMPARE(model.rowCount(), 40);   // the new row (id 301) is past the filter, one row deleted

        // Off again: every row back in one layout change.
        clearSpies();
        ds.setFiltered(false);
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 0, 1, 0}));
        QCOMPARE(model.rowCount(), 300);
        QVERIFY(follows());

        // Reopening another query: one reset.
        clearSpies();
        ds.Open(QStringLiteral("SELECT name FROM t WHERE n = 0"));
        QCOMPARE(signalCounts(), (QList<qsizetype>{0, 0, 0, 1}));
        QCOMPARE(model.columnCount(), 1);
        QVERIFY(follows());
        ds.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // A hook that throws while the grid asks for a cell shows its message once,
    // after the paint, and the cell stays empty.
    void failingHooksAreShownOnce()
    {
        ScriptedMessageSink sink;
        Dataset ds;
        makeGoods(ds);
        ds.FieldByName(QStringLiteral("cgName")).setDisplayLabel(QStringLiteral("品名"));
        DatasetModel model(&ds);
        ds.FieldByName(QStringLiteral("cgName")).OnGetText = [](DataField &, QString &, bool) {
            throw std::runtime_error("no colour table");
        };
        for (int r = 0; r < model.rowCount(); ++r)
            QCOMPARE(model.data(model.index(r, 1)), QVariant());
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("A01"));
        QVERIFY(sink.log.isEmpty());   // not inside the paint
        QCoreApplication::processEvents();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("显示“品名”时出错：no colour table")});
        model.data(model.index(0, 1));
        QCoreApplication::processEvents();
        QCOMPARE(sink.log.size(), 1);

        // Reopened: a new failure is shown again; a quiet stop shows nothing.
        ds.FieldByName(QStringLiteral("cargo")).OnGetText = [](DataField &, QString &, bool) {
            throw DbError(DbError::Generic, QStringLiteral("坏了"));
        };
        ds.CreateDataSet();
        postRow(ds, true, {{"cargo", QStringLiteral("X")}});
        model.data(model.index(0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(sink.texts().last(), QStringLiteral("显示“cargo”时出错：坏了"));
        ds.FieldByName(QStringLiteral("cargo")).OnGetText = [](DataField &, QString &, bool) { throw StopSilently(); };
        ds.CreateDataSet();
        model.data(model.index(0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(sink.log.size(), 2);

        // Typing into a cell whose change handler throws reports it, never to Qt.
        postRow(ds, true, {{"cargo", QStringLiteral("Y")}});
        ds.FieldByName(QStringLiteral("qty")).OnChange = [](DataField &) { throw std::logic_error("refused"); };
        QVERIFY(!model.setData(model.index(0, model.columnOfField(QStringLiteral("qty"))), QStringLiteral("3")));
        QCOMPARE(model.lastError(), QStringLiteral("refused"));
    }

    void disabledControlsGiveOneReset()
    {
        Dataset ds;
        makeGoods(ds);
        DatasetModel model(&ds);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy current(&model, &DatasetModel::currentRowChanged);
        ds.DisableControls();
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("X%1").arg(i));
            ds.Post();
        }
        ds.Last();
        QCOMPARE(model.rowCount(), 5);   // the grid neither follows nor repaints
        QVERIFY(inserted.isEmpty() && current.isEmpty());
        ds.EnableControls();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 8);
        QCOMPARE(current.last().at(0).toInt(), 7);
    }

    // A view asked to paint while the controls are disabled and the dataset was
    // reopened meanwhile (the horizontal comparison does this) shows nothing wrong.
    void paintingWhileDisabledAndReopened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ds.tmp"));
        Dataset small;
        small.addField({QStringLiteral("only"), DbType::Text});
        small.CreateDataSet();
        postRow(small, true, {{"only", QStringLiteral("x")}});
        small.SaveToFile(path);

        Dataset ds;
        makeGoods(ds);
        DatasetModel model(&ds);
        ds.DisableControls();
        ds.Close();
        ds.clearFields();
        ds.LoadFromFile(path);
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                model.data(model.index(r, c));
        ds.EnableControls();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("x"));
    }

    void cellsAndHeaders()
    {
        Dataset ds;
        makeGoods(ds);
        ds.FieldByName(QStringLiteral("price")).setDisplayFormat(QStringLiteral("0.00"));
        ds.FieldByName(QStringLiteral("cgName")).setDisplayLabel(QStringLiteral("品名"));
        DatasetModel model(&ds);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const int price = model.columnOfField(QStringLiteral("PRICE"));
        QCOMPARE(model.data(model.index(0, price)).toString(), QStringLiteral("12.50"));
        QCOMPARE(model.data(model.index(0, price), Qt::EditRole).toString(), QStringLiteral("12.5"));
        QCOMPARE(model.data(model.index(0, price), DatasetModel::ValueRole).value<Currency>(),
                 Currency::fromUnits(125000));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
        QVERIFY(model.flags(model.index(0, price)) & Qt::ItemIsEditable);

        // Hiding a field takes its column away.
        ds.FieldByName(QStringLiteral("cgName")).setVisible(false);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(model.columnOfField(QStringLiteral("cgName")), -1);

        // Typing into a cell edits that row of the dataset; a refused value reports why.
        QVERIFY(model.setData(model.index(2, model.columnOfField(QStringLiteral("qty"))), QStringLiteral("8")));
        QCOMPARE(ds.RecNo(), 3);
        QCOMPARE(ds.State(), DatasetState::Edit);
        QVERIFY(!model.setData(model.index(2, model.columnOfField(QStringLiteral("qty"))), QStringLiteral("eight")));
        QVERIFY(model.lastError().contains(QStringLiteral("qty")));
        ds.Post();
        QCOMPARE(model.data(model.index(2, model.columnOfField(QStringLiteral("qty")))).toString(),
                 QStringLiteral("8"));
        // The get-text hook sees the row being painted, not the current one.
        ds.FieldByName(QStringLiteral("cargo")).OnGetText = [](DataField &f, QString &text, bool) {
            text = f.dataset()->FieldByName(QStringLiteral("qty")).AsString() + QLatin1Char('/') + text;
        };
        ds.First();
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("10/a02"));

        ds.setLockType(LockType::ReadOnly);
        QVERIFY(!(model.flags(model.index(0, price)) & Qt::ItemIsEditable));
    }

    // While the controls are disabled the grid still shows rows the dataset has
    // filtered away; typing into one must not change the current row instead.
    void typingIntoARowThatLeftEditsNothing()
    {
        Dataset ds;
        makeGoods(ds);
        DatasetModel model(&ds);
        ds.DisableControls();
        ds.setFilter(QStringLiteral("qty > 4"));
        ds.setFiltered(true);
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!model.setData(model.index(3, 0), QStringLiteral("X")));   // b10, filtered away
        QCOMPARE(ds.State(), DatasetState::Browse);
        ds.EnableControls();
        QCOMPARE(shownColumn(model), QStringLiteral("A01,a02,C5"));
    }

    void datasetGoneOrClosed()
    {
        DatasetModel model;
        QCOMPARE(model.rowCount(), 0);
        {
            Dataset ds;
            makeGoods(ds);
            model.setDataset(&ds);
            QCOMPARE(model.rowCount(), 5);
            ds.Close();
            QCOMPARE(model.rowCount(), 0);
            ds.CreateDataSet();
            ds.Append();
            ds.Post();
            QCOMPARE(model.rowCount(), 1);
        }
        QCOMPARE(model.dataset(), nullptr);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TstDatasetModel)
#include "tst_datasetmodel.moc"
