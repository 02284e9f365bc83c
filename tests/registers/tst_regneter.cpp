// The partner register on a real book: the kind shown and stored as text, the
// checks before a post, the pick list on a key, and how the main window's
// partner lookup follows the register's changes.
#include "RegNeter.h"

#include "BookState.h"
#include "Clock.h"
#include "MessageSink.h"
#include "RegisterBook.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"
#include "FileDialogAnswer.h"
#include "WizardDrive.h"
#include "XlsxWriter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QtTest>

// Each test runs on a fresh RegisterBook built in init and destroyed in cleanup, so rows added by
// one test never reach the next; m_book is a raw pointer into that book and is valid only between
// the two.
class TestRegNeter : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    std::unique_ptr<RegisterBook> m_rb;
    TBookState *m_book = nullptr;

    void addNeter(const QString &name, const QVariant &kind)
    {
        // A null kind takes its own statement with a literal NULL; any other value is bound after
        // toInt, so a non-numeric QVariant would be stored as 0.
        if (kind.isNull())
            m_book->cnMain.execute(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, NULL, 0)"),
                                   {{":n", name}});
        else
            m_book->cnMain.execute(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, :k, 0)"),
                                   {{":n", name}, {":k", kind.toInt()}});
    }
    // name/kind of every partner in the book, NULL kinds as "null".
    QStringList stored()
    {
        QStringList out;
        // Concatenating in SQL makes each entry read like "B01/1", or "B01/null" for a NULL kind;
        // ORDER BY neter ignores insertion order, which is why expected lists are alphabetical,
        // such as imported, pasted, typed.
        DbStatement st(m_book->cnMain,
                       QStringLiteral("SELECT neter || '/' || ifnull(defType, 'null') FROM tNeter ORDER BY neter"));
        while (st.next())
            out << st.value(0).toString();
        return out;
    }
    QStringList lookupNames() const
    {
        QStringList out;
        // Walks the book's tdNeter dataset, not the table, so it shows what that lookup last
        // loaded; rows inserted into tNeter stay invisible here until the dataset is requeried.
        Dataset &ds = m_book->tdNeter;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("neter")).AsString();
        return out;
    }
    // The returned unique_ptr owns the window, so it is deleted when the pointer leaves scope.
    std::unique_ptr<TFrmRegNeter> makeRegister() { return m_rb->make<TFrmRegNeter>(); }

private slots:
    void init()
    {
        m_rb = std::make_unique<RegisterBook>(TIndustry::Spares);
        // The book must report ok before anything below touches it.
        QVERIFY(m_rb->ok);
        m_book = &m_rb->book;
        m_book->tdNeter.setLockType(LockType::ReadOnly);
        // Loaded once here and read-only; it only changes when something requeries it, which is
        // what mainWindowFollows checks.
        m_book->tdNeter.Open(QStringLiteral("SELECT neter, defType FROM tNeter ORDER BY neter"));
        // Removes the register's saved ini so settings stored by an earlier test cannot carry into
        // this one.
        QFile::remove(TFrmAncReg::iniPath());
    }
    void cleanup()
    {
        // Clock is static state; resetting it keeps the fixed times set in mainWindowFollows out
        // of later tests.
        Clock::reset();
        // Cleared before the book it points into is destroyed.
        m_book = nullptr;
        m_rb.reset();
    }

    void window()
    {
        auto w = makeRegister();
        QCOMPARE(w->objectName(), QStringLiteral("FrmRegNeter"));
        QCOMPARE(w->windowTitle(), QStringLiteral("登记往来单位资料"));
        QCOMPARE(w->FTable, QStringLiteral("tNeter"));
        TMhDBGrid *grid = w->GrdMain;
        QStringList columns;
        for (int c = 0; c < grid->ColumnCount(); ++c)
            columns << QStringLiteral("%1 %2").arg(grid->columnTitle(c)).arg(grid->Column(c).width);
        // Five columns in order with their widths; the pick list below is in value order, so list
        // index i is the name of kind i.
        QCOMPARE(columns, (QStringList{"单位名称 150", "往来性质 80", "送货地址 400", "送货电话 150", "收件人 80"}));
        QCOMPARE(grid->Column(1).pickList, (QStringList{"仓库", "自营店", "供货厂商", "批发客户"}));
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("tAdd")).size(), 100);
    }

    // Active rows only, by kind, then by name in pinyin order.
    void order()
    {
        addNeter(QStringLiteral("张三"), 3);
        addNeter(QStringLiteral("李四"), 3);
        addNeter(QStringLiteral("阿五"), 3);
        addNeter(QStringLiteral("总仓"), 0);
        addNeter(QStringLiteral("北店"), 1);
        // A stopped row (stopp 1) of kind 0 would sort first by kind; it must not appear at all.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('注销0123', 0, 1)"));
        auto w = makeRegister();
        QStringList names;
        for (int r = 0; r < w->tdMain.RecordCount(); ++r)
            names << w->GrdMain->cellText(r, 0);
        // Kind 0, then kind 1, then the three kind-3 names in pinyin order rather than by code
        // point or insertion order.
        QCOMPARE(names, (QStringList{"总仓", "北店", "阿五", "李四", "张三"}));
    }

    void kindShown_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << QVariant(0) << "仓库";
        QTest::newRow("1") << QVariant(1) << "自营店";
        QTest::newRow("2") << QVariant(2) << "供货厂商";
        QTest::newRow("3") << QVariant(3) << "批发客户";
        // Kind 4 and any unknown value show empty text, while a NULL kind shows the same name as
        // 0.
        QTest::newRow("4, franchise") << QVariant(4) << "";
        QTest::newRow("7") << QVariant(7) << "";
        QTest::newRow("null") << QVariant() << "仓库";
    }
    void kindShown()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        addNeter(QStringLiteral("A"), value);
        auto w = makeRegister();
        // The grid cell, the field's Text and NeterTypeText must all give the same text for each
        // value.
        QCOMPARE(w->GrdMain->cellText(0, 1), text);
        QCOMPARE(w->tdMain.FieldByName(QStringLiteral("defType")).Text(), text);
        QCOMPARE(NeterTypeText(value), text);
    }

    // Typed into the cell, pasted, or read by the text import: one rule.
    void kindStored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("仓库") << "仓库" << 0;
        QTest::newRow("自营店") << "自营店" << 1;
        QTest::newRow("供货厂商") << "供货厂商" << 2;
        QTest::newRow("批发客户") << "批发客户" << 3;
        // Text that is not one of the four names, the empty text included, stores 1, not 0.
        QTest::newRow("not a name") << "自营" << 1;
        QTest::newRow("empty") << "" << 1;
    }
    void kindStored()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // Checked through the free function first, then through the three window paths below,
        // which must all store the same value v.
        QCOMPARE(NeterTypeValue(text), value);
        const QString v = QString::number(value);
        ScriptedMessageSink sink;
        {
            // Scoped so this window is destroyed before the import window is made.
            auto w = makeRegister();
            QAbstractItemModel *model = w->GrdMain->model();
            w->tdMain.Append();
            // Typed path: setData on the model of a freshly appended row, then postRow writes it.
            QVERIFY(model->setData(model->index(0, 0), QStringLiteral("typed")));
            QVERIFY(model->setData(model->index(0, 1), text));
            w->GrdMain->postRow();

            // Paste path: the text in MhCellClip is pasted into column 1 of a row appended by the
            // action; the name is set on the field so the post passes the name check.
            w->MhCellClip = text;
            w->AcMainAppend->trigger();
            w->tdMain.FieldByName(QStringLiteral("neter")).setAsString(QStringLiteral("pasted"));
            w->GrdMain->setSelectedIndex(1);
            w->AcToolCellPasteExecute();
            w->GrdMain->postRow();
        }
        QFile csv(m_programDir.file(QStringLiteral("in.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // A BOM and CRLF lines, with a header naming the grid's columns and one data row carrying
        // the kind text and blank other fields.
        csv.write((QChar(0xFEFF) + QStringLiteral("单位名称,往来性质,送货地址,送货电话,收件人\r\nimported,%1,,,\r\n").arg(text)).toUtf8());
        csv.close();
        auto w = makeRegister();
        w->importTextFile(csv.fileName());
        // The import must report completion and no other message.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("导入完成！")});
        // All three rows share v; for the empty text each reads name/1.
        QCOMPARE(stored(), (QStringList{"imported/" + v, "pasted/" + v, "typed/" + v}));
    }

    void beforePost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("book");
        // The book after a refused post: only the seeded A01 row.
        const QStringList before{"A01/3"};
        // A null kind is stored as 1 on post, not as 0 even though a null is displayed with the
        // name of 0.
        QTest::newRow("null kind becomes own shop") << "B01" << QVariant() << "" << QStringList{"A01/3", "B01/1"};
        QTest::newRow("kind kept") << "B01" << QVariant(2) << "" << QStringList{"A01/3", "B01/2"};
        QTest::newRow("empty name") << "" << QVariant(2) << "单位名称必填！（或者取消本行编辑）" << before;
        QTest::newRow("name of blanks") << "  " << QVariant(2) << "单位名称必填！（或者取消本行编辑）" << before;
        // The duplicate check ignores case, so a01 collides with the stored A01.
        QTest::newRow("case variant") << "a01" << QVariant(3) << "该单位名称已经登记过，不能重复登记！" << before;
    }
    void beforePost()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, book);
        addNeter(QStringLiteral("A01"), 3);
        ScriptedMessageSink sink;
        auto w = makeRegister();
        w->tdMain.Append();
        w->tdMain.FieldByName(QStringLiteral("neter")).setAsString(name);
        w->tdMain.FieldByName(QStringLiteral("defType")).setValue(kind);
        w->tdMain.FieldByName(QStringLiteral("tAdd")).setAsString(QStringLiteral("addr"));
        // Selection starts on column 2; a refused post keeps the row in Insert and moves selection
        // to column 0, while an accepted post returns to Browse.
        w->GrdMain->setSelectedIndex(2);
        w->GrdMain->postRow();
        QCOMPARE(sink.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w->tdMain.State(), message.isEmpty() ? DatasetState::Browse : DatasetState::Insert);
        if (!message.isEmpty())
            QCOMPARE(w->GrdMain->SelectedIndex(), 0);
        QCOMPARE(stored(), book);
    }

    // A printable key in the kind column drops its list down; the arrows move.
    void pickListOnKey()
    {
        addNeter(QStringLiteral("A01"), 3);
        addNeter(QStringLiteral("B01"), 3);
        ScriptedMessageSink sink;
        auto w = makeRegister();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TMhDBGrid *grid = w->GrdMain;
        QAbstractItemModel *model = grid->model();
        grid->setFocus();
        // On the kind column, arrow keys move the row and open no editor.
        grid->setCurrentIndex(model->index(0, 1));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QVERIFY(!grid->editorOpen());

        // A printable key opens a combo as the cell's index widget and drops its list, but the key
        // is not written into the cell, so the dataset stays in Browse.
        QTest::keyClick(grid, Qt::Key_A);
        QPointer<QComboBox> combo = qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(w->tdMain.State(), DatasetState::Browse);   // nothing typed into the cell
        combo->hidePopup();
        QTest::qWait(50);
        // A key into the closed list's editor (or the grid, once it went) drops it down again.
        QTest::keyClick(combo ? static_cast<QWidget *>(combo) : grid, Qt::Key_1);
        combo = qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(combo);
        QTRY_VERIFY(combo && combo->view()->isVisible());
        // Picking a name stores its kind.
        const QModelIndex shop = combo->view()->model()->index(2, 0);
        combo->view()->setCurrentIndex(shop);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        grid->commitEditor();
        grid->postRow();
        QCOMPARE(stored(), (QStringList{"A01/3", "B01/2"}));

        // Other columns take the key as typed.
        grid->setCurrentIndex(model->index(0, 2));
        // In the address column the same key opens no combo, and nothing in this test raises a
        // message.
        QTest::keyClick(grid, Qt::Key_A);
        QVERIFY(!qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex())));
        QCOMPARE(sink.texts(), QStringList());
        w->close();
    }

    // Posts and deletions move the update time; the lookup follows when the
    // window is left or closed after a change, and not without one.
    void mainWindowFollows()
    {
        addNeter(QStringLiteral("A01"), 3);
        m_book->tdNeter.Requery();
        ScriptedMessageSink sink;
        // Created with new and watched through a QPointer, because closing it in the frame is
        // expected to delete it.
        auto *w = new TFrmRegNeter(*m_book);
        QPointer<TFrmRegNeter> alive(w);
        // Deletes without a confirmation dialog, so the delete action needs no queued sink answer.
        w->popOptnDeleteNoConfirm->setChecked(true);
        RegisterInFrame frame(w);
        QVERIFY(frame.shown);
        frame.reg->showMaximized();

        // Left without a change: the lookup is not read again.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('X01', 3, 0)"));
        frame.leave();
        QCOMPARE(lookupNames(), QStringList{"A01"});

        frame.enter();
        const QDateTime t1(QDate(2026, 3, 1), QTime(9, 0));
        // With Clock fixed, the post stamps FNeterUpdateTime with exactly that time and sets
        // FNeterUpdated, but the lookup is not reloaded yet.
        Clock::setNow(t1);
        w->AcMainAppend->trigger();
        w->tdMain.FieldByName(QStringLiteral("neter")).setAsString(QStringLiteral("C01"));
        w->AcMainPost->trigger();
        QCOMPARE(m_book->FNeterUpdateTime, t1);
        QVERIFY(w->FNeterUpdated);
        QCOMPARE(lookupNames(), QStringList{"A01"});
        frame.leave();
        // Leaving after a change requeries, which also picks up X01 from earlier, and clears the
        // flag.
        QCOMPARE(lookupNames(), (QStringList{"A01", "C01", "X01"}));
        QVERIFY(!w->FNeterUpdated);

        // A deletion, then the window closed.
        frame.enter();
        const QDateTime t2(QDate(2026, 3, 2), QTime(9, 0));
        Clock::setNow(t2);
        QVERIFY(w->tdMain.Locate(QStringLiteral("neter"), QStringLiteral("A01")));
        // A deletion stamps the time the same way; closing the window afterwards reloads the
        // lookup, now without A01.
        w->AcMainDelete->trigger();
        QCOMPARE(m_book->FNeterUpdateTime, t2);
        QVERIFY(w->FNeterUpdated);
        frame.reg->close();
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(lookupNames(), (QStringList{"C01", "X01"}));
        QCOMPARE(sink.texts(), QStringList());
    }

    // The Excel import takes a kind by its name; an unknown name fails its row.
    void excelImportKinds()
    {
        ExcelSheetModel sheet;
        const QStringList cells{"单位名称", "往来性质", "A01", "批发客户", "B01", "加盟商", "C01", "仓库"};
        for (int i = 0; i < cells.size(); ++i)
            sheet.setValue(i / 2, i % 2, cells.at(i));
        const QString xlsx = m_programDir.file(QStringLiteral("kinds.xlsx"));
        WriteXlsxFile(xlsx, {sheet});
        ScriptedMessageSink sink;
        auto w = makeRegister();
        DialogSeen seen;
        // The file dialog is answered with the xlsx path and the wizard is driven automatically;
        // the single queued Yes answers the wizard's pairing question.
        answerDialog(seen, xlsx);
        WizardDrive drive;
        sink.answers << MessageSink::Yes;   // the wizard's pairing question
        w->AcToolImExcel->trigger();
        QVERIFY(drive.driven);
        // Two rows imported and one failed, B01, whose kind text is not one of the four names; the
        // failed row is written to a text file in the program dir.
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("导入完成！共导入2行数据。另有1行数据导入不成功。\r\r未导入数据保存在%1文件中。")
                     .arg(m_programDir.file(QStringLiteral("导入错误记录.txt"))));
        // B01 is absent: here an unknown name fails the row instead of falling back to 1 as the
        // text import does.
        QCOMPARE(stored(), (QStringList{"A01/3", "C01/0"}));
    }

    // Without the edit right nothing in the register changes.
    void readOnlyWithoutRight()
    {
        addNeter(QStringLiteral("A01"), 3);
        // Without the right the dataset is read-only, no row action is enabled even with clip text
        // and a selected cell, export stays enabled and no cell accepts editing.
        m_book->FRightNeterEdit = false;
        auto w = makeRegister();
        w->MhCellClip = QStringLiteral("x");
        w->GrdMain->setSelectedIndex(2);
        QCOMPARE(w->tdMain.lockType(), LockType::ReadOnly);
        QCOMPARE(enabledRowActions(*w), QStringList());
        QVERIFY(w->AcToolExport->isEnabled());
        QVERIFY(!anyCellEditable(*w));
    }
};

QTEST_MAIN(TestRegNeter)
#include "tst_regneter.moc"
