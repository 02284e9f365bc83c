/*
 * Tests the options settings: TSetOptionsData loads the visible sysRunValues rows into the dataset
 * tdSet, each posted edit is checked by its value type, pick list and name, and nothing reaches
 * the database until Save, while Cancel discards. Save writes all pending rows together, so a
 * failure on any row writes none and keeps them pending. The goods-code length is different:
 * widening it asks first, then commits at once, widens the cargo columns of four tables and
 * survives a Cancel. init builds a fresh fixture book for every test and cleanup releases the book
 * before the fixture. The last two tests drive the TFrmSetOptions grid with keystrokes.
 */
#include "BookState.h"
#include "DataGrid.h"
#include "MessageSink.h"
#include "SetOptions.h"
#include "TempProgramDir.h"
#include "common/BookFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

class TstSetOptions : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;
    std::unique_ptr<BookFixture> m_fx;
    std::unique_ptr<TBookState> m_book;

    QString stored(const QString &name)
    {
        // Reads straight from the database, bypassing the dataset, so it shows only what has been
        // committed.
        return m_book->cnMain.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName=:n"), {{":n", name}}).toString();
    }
    int cargoWidth(const char *table)
    {
        DbStatement st(m_book->cnMain, QStringLiteral("SELECT cargo FROM %1").arg(QLatin1String(table)));
        // Declared width of the cargo column in the named table.
        return st.column(0).width;
    }
    // Edits the row's value and posts it; true when the post went through.
    bool postValue(TSetOptionsData &data, const QString &name, const QString &value)
    {
        // Hidden or absent rows are not found, so nothing is edited.
        if (!data.tdSet.Locate(QStringLiteral("vlName"), name))
            return false;
        data.tdSet.Edit();
        data.tdSet.FieldByName(QStringLiteral("sysValue")).setValue(value);
        try {
            data.tdSet.Post();
        } catch (const StopSilently &) {
            return false;
        }
        return true;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<BookFixture>(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(m_fx->ok);
        // Rows of each kind the checks tell apart; the book's own are kept.
        m_fx->conn.execute(QStringLiteral(
            "INSERT INTO sysRunValues(vlName, cnName, sysValue, valType, dropList, sysHidee) VALUES "
            "('scoreMinDiscount', '积分最低折扣', '0.5', 'NUMERIC', '', 0), ('tstNumber', '数值', '1', 'NUMERIC', '', 0), "
            "('tstHidden', '隐藏', 'x', 'VARCHAR', '', 1)"));
        // The fixture's connection is closed so the book opens the file on its own connection.
        m_fx->conn.close();
        m_book = std::make_unique<TBookState>();
        m_book->cnMain.open(m_fx->path());
        m_book->FIndustry = TIndustry::Spares;
        // A width of 20 is where the cargoLen cases start, so "20" counts as no change.
        m_book->FCargoLen = 20;
        m_book->FColNameCargo = QStringLiteral("条码");
    }
    void cleanup()
    {
        m_book.reset();
        m_fx.reset();
    }

    void keys_data()
    {
        QTest::addColumn<QString>("valType");
        QTest::addColumn<QString>("dropList");
        // Which of the seven probe characters pass; backspace and tab pass for every type without
        // a list.
        QTest::addColumn<QString>("passing");   // of "0 9 . - a \b \t"
        QTest::newRow("integer") << "INTEGER" << "" << "09\b\t";
        QTest::newRow("numeric") << "NUMERIC" << "" << "09.\b\t";
        QTest::newRow("text") << "VARCHAR" << "" << "09.-a\b\t";
        // With a pick list every key is refused, even when the type is INTEGER.
        QTest::newRow("pick list") << "BIT" << "是,否" << "";
        QTest::newRow("integer with a list") << "INTEGER" << "1,2" << "";
    }
    void keys()
    {
        QFETCH(QString, valType);
        QFETCH(QString, dropList);
        QFETCH(QString, passing);
        QString passed;
        // Each probe character is tested against the key class derived from the type and the list.
        for (QChar c : QStringLiteral("09.-a\b\t"))
            if (OptionKeyPasses(OptionKeysFor(valType, dropList), c))
                passed += c;
        QCOMPARE(passed, passing);
    }

    void checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");   // empty: posted
        QTest::newRow("number") << "tstNumber" << "12.5" << "";
        QTest::newRow("not a number") << "tstNumber" << "1.2.3" << "非法的数值！";
        // The discount range includes both ends, 0 and 1.
        QTest::newRow("discount 0") << "scoreMinDiscount" << "0" << "";
        QTest::newRow("discount 1") << "scoreMinDiscount" << "1" << "";
        QTest::newRow("discount 1.01") << "scoreMinDiscount" << "1.01" << "折扣值必须介于0与1之间！";
        QTest::newRow("whole number") << "exportImageWidth" << "80" << "";
        QTest::newRow("fraction as integer") << "exportImageWidth" << "8.5" << "非法的数值！";
        // An empty value is not a valid integer.
        QTest::newRow("empty integer") << "exportImageWidth" << "" << "非法的数值！";
        QTest::newRow("list item") << "useCargoPY" << "是" << "";
        QTest::newRow("not in the list") << "useCargoPY" << "对" << "必须在下拉框中选择一个合法值！";
        QTest::newRow("free text") << "attrVip1Name" << "微信, 号" << "";
    }
    void checks()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ScriptedMessageSink sink;
        TSetOptionsData data(*m_book);
        data.Open();
        // Captured from the database before the edit, to show that posting writes nothing.
        const QString before = stored(name);
        QCOMPARE(postValue(data, name, value), message.isEmpty());
        QCOMPARE(sink.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(stored(name), before);   // nothing written before "确定"
        if (message.isEmpty()) {
            // Only Save writes the posted value.
            QVERIFY(data.Save());
            QCOMPARE(stored(name), value);
        } else {
            QCOMPARE(data.tdSet.State(), DatasetState::Edit);   // a refused post keeps the row in edit
            // With the row still in edit, Save fails and the stored value is unchanged.
            QVERIFY(!data.Save());
            QCOMPARE(stored(name), before);
        }
    }

    void hiddenRowsAndCaptions()
    {
        TSetOptionsData data(*m_book);
        data.Open();
        // The hidden row is never loaded.
        QVERIFY(!data.tdSet.Locate(QStringLiteral("vlName"), QStringLiteral("tstHidden")));
        QVERIFY(data.tdSet.Locate(QStringLiteral("vlName"), QStringLiteral("exportImageWidth")));
        QCOMPARE(data.tdSet.FieldByName(QStringLiteral("cnName")).DisplayText(), QStringLiteral("导出EXCEL中条码图片宽度象素值"));
        QVERIFY(data.tdSet.Locate(QStringLiteral("vlName"), QStringLiteral("useCargoPY")));
        // Pick items come from splitting the row's comma-separated list, and such a row accepts
        // picks only.
        QCOMPARE(data.currentPickItems(), (QStringList{"是", "否"}));
        QCOMPARE(data.currentKeys(), OptionKeys::PickOnly);
    }

    void cancelDiscards()
    {
        TSetOptionsData data(*m_book);
        data.Open();
        QVERIFY(postValue(data, QStringLiteral("exportImageWidth"), QStringLiteral("90")));
        QVERIFY(postValue(data, QStringLiteral("useCargoPY"), QStringLiteral("是")));
        // Cancel discards both posted edits and also restores the dataset's value.
        data.Cancel();
        QCOMPARE(stored(QStringLiteral("exportImageWidth")), QStringLiteral("60"));
        QCOMPARE(stored(QStringLiteral("useCargoPY")), QStringLiteral("否"));
        QVERIFY(data.tdSet.Locate(QStringLiteral("vlName"), QStringLiteral("exportImageWidth")));
        QCOMPARE(data.tdSet.FieldByName(QStringLiteral("sysValue")).AsString(), QStringLiteral("60"));
    }

    void failureOnTheSecondRowWritesNothing()
    {
        // The trigger aborts any update of useCargoPY, so the second row of the Save fails.
        m_book->cnMain.execute(QStringLiteral("CREATE TRIGGER refuseTest BEFORE UPDATE ON sysRunValues WHEN NEW.vlName='useCargoPY' "
                                              "BEGIN SELECT RAISE(ABORT, '写入被拒绝'); END"));
        ScriptedMessageSink sink;
        TSetOptionsData data(*m_book);
        data.Open();
        QVERIFY(postValue(data, QStringLiteral("exportImageWidth"), QStringLiteral("90")));
        QVERIFY(postValue(data, QStringLiteral("useCargoPY"), QStringLiteral("是")));
        // Save writes the rows together: the first row's update is undone and one message carries
        // the trigger's text.
        QVERIFY(!data.Save());
        QCOMPARE(sink.log.size(), 1);
        QVERIFY2(sink.texts().value(0).contains(QStringLiteral("写入被拒绝")), qPrintable(sink.texts().value(0)));
        QCOMPARE(stored(QStringLiteral("exportImageWidth")), QStringLiteral("60"));
        // The edits stay pending, so the user can try again.
        QVERIFY(data.tdSet.UpdatesPending());   // kept for another try
    }

    void cargoLen_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("shown");   // the cell's value afterwards
        QTest::addColumn<int>("width");       // of the goods-code columns afterwards
        const QString question = QStringLiteral("注意，该值增加后不能减小，除非十分必要，否则不要修改该值！\r确定要更改此值吗？");
        // Rows: an unchanged width asks nothing; a smaller one is refused; a larger one asks,
        // where No refuses and Yes widens; above 100 is refused before any question, even though
        // Yes is queued.
        QTest::newRow("same width, no question") << "20" << 0 << QStringList() << true << "20" << 20;
        QTest::newRow("smaller") << "19" << 0 << QStringList{"该值只能增加不能减小！"} << false << "20" << 20;
        QTest::newRow("larger, No") << "30" << int(MessageSink::No) << QStringList{question} << false << "20" << 20;
        QTest::newRow("larger, Yes") << "30" << int(MessageSink::Yes) << QStringList{question} << true << "30" << 30;
        QTest::newRow("beyond the open's bound") << "256" << int(MessageSink::Yes) << QStringList{"该值不能大于100！"} << false << "20" << 20;
    }
    void cargoLen()
    {
        QFETCH(QString, value);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, posted);
        QFETCH(QString, shown);
        QFETCH(int, width);
        ScriptedMessageSink sink;
        // The queued answer replies to the widening question; 0 where no question is asked.
        sink.answers = {answer};
        TSetOptionsData data(*m_book);
        data.Open();
        QCOMPARE(postValue(data, QStringLiteral("strlenOfCargo"), value), posted);
        QCOMPARE(sink.texts(), messages);
        QCOMPARE(data.tdSet.FieldByName(QStringLiteral("sysValue")).AsString(), shown);
        // A widening is committed at once, with its value, and stays when the dialog is cancelled.
        data.Cancel();
        // All four tables holding goods codes get the same column width.
        for (const char *table : {"tCargo", "JHDdtl", "DBDdtl", "XSDdtl"})
            QCOMPARE(cargoWidth(table), width);
        QCOMPARE(int(m_book->FCargoLen), width);
        QCOMPARE(stored(QStringLiteral("strlenOfCargo")), QString::number(width));
    }

    void widenedRowIsNotWrittenAgain()
    {
        ScriptedMessageSink sink;
        sink.answers = {MessageSink::Yes};
        TSetOptionsData data(*m_book);
        data.Open();
        QVERIFY(postValue(data, QStringLiteral("strlenOfCargo"), QStringLiteral("40")));
        QVERIFY(postValue(data, QStringLiteral("exportImageWidth"), QStringLiteral("70")));
        QVERIFY(data.Save());
        // No information message on Save, so the already-committed width row is not written a
        // second time.
        QCOMPARE(sink.count(MessageSink::Info), 0);
        QCOMPARE(stored(QStringLiteral("strlenOfCargo")), QStringLiteral("40"));
        QCOMPARE(stored(QStringLiteral("exportImageWidth")), QStringLiteral("70"));
    }

    // Typing into the dialog's grid: "-" reaches no number cell, digits do.
    void typingIntoTheGrid()
    {
        ScriptedMessageSink sink;
        TFrmSetOptions dlg(*m_book);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Dataset &ds = dlg.data.tdSet;
        for (const char *name : {"exportImageWidth", "tstNumber"}) {
            QVERIFY(ds.Locate(QStringLiteral("vlName"), QString::fromLatin1(name)));
            const QString before = ds.FieldByName(QStringLiteral("sysValue")).AsString();
            dlg.GrdSet->setFocus();
            // Index 1 selects the value column.
            dlg.GrdSet->setSelectedIndex(1);
            // A dash never starts an edit on either number cell: the dataset stays in browse and
            // the value is unchanged.
            QTest::keyClicks(dlg.GrdSet, QStringLiteral("-"));
            QCOMPARE(ds.State(), DatasetState::Browse);
            QCOMPARE(ds.FieldByName(QStringLiteral("sysValue")).AsString(), before);
        }
        QVERIFY(ds.Locate(QStringLiteral("vlName"), QStringLiteral("exportImageWidth")));
        dlg.GrdSet->setSelectedIndex(1);
        // A digit opens the cell editor with "7".
        QTest::keyClicks(dlg.GrdSet, QStringLiteral("7"));
        // The dash is dropped and the 5 appended, giving "75"; the keys go to the editor the first
        // key opened.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-5"));
        // Return posts the row, and OK then saves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        dlg.BtnOK->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(stored(QStringLiteral("exportImageWidth")), QStringLiteral("75"));
        QVERIFY(sink.log.isEmpty());
    }

    void entersTheValueColumn()
    {
        TFrmSetOptions dlg(*m_book);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Column 0 is read-only, so selecting it moves the selection to the value column.
        dlg.GrdSet->setSelectedIndex(0);
        QCOMPARE(dlg.GrdSet->SelectedIndex(), 1);
        QVERIFY(dlg.GrdSet->Column(0).readOnly);
    }
};

// Creates the application and runs each private slot, with init and cleanup around each one.
QTEST_MAIN(TstSetOptions)
#include "tst_setoptions.moc"
