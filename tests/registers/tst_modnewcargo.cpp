// The new-goods dialog: its rows by trade, their input rules, the goods record
// it makes and the insert of that record into a real book.
#include "ModNewCargo.h"

#include "DbError.h"
#include "MessageSink.h"
#include "OpenedBook.h"
#include "TempProgramDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Returns the position of the dialog row with this name, or -1 when the trade has no such row,
// such as 尺码系列 outside Garment.
int rowNamed(const TFrmModNewCargo &dlg, const QString &name)
{
    const QList<TNewCargoRow> rows = dlg.rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows.at(r).name == name)
            return r;
    return -1;
}

QLineEdit *lineOf(const TFrmModNewCargo &dlg, const QString &name)
{
    // qobject_cast gives null when the row's editor is not a line edit, as for the size series
    // combo box.
    return qobject_cast<QLineEdit *>(dlg.rowEditor(rowNamed(dlg, name)));
}

}  // namespace

class TestModNewCargo : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    OpenedBook m_opened;

    // Opens a fresh book of the given trade with size series S1 and S2 and six attribute names.
    // setPrice decides whether the tag-price row exists.
    void open(TIndustry industry, bool setPrice = false)
    {
        QVERIFY(m_opened.open(industry, {QStringLiteral("S1"), QStringLiteral("S2")}, [&](TBookState &b) {
            b.FUseSetPrice = setPrice;
            b.FAttrs = {QStringLiteral("季节"), QStringLiteral("色号"), QStringLiteral("品牌"), QStringLiteral("档次"),
                        QStringLiteral("用途"), QStringLiteral("外型")};
        }));
    }
    TBookState &book() { return *m_opened.book; }
    // The stored goods row: the trade's own column, then the common ones.
    QString storedRow(const QString &cargo, const QString &tradeColumns)
    {
        // tradeColumns is spliced in between unit and setPrice, so each expected string lists the
        // trade's own columns at that place. pyCode and stopp come last.
        DbStatement st(book().cnMain,
                       QStringLiteral("SELECT cgName,unit,%1,setPrice,newPrice,retPrice,lotPrice,attr1,pyCode,stopp "
                                      "FROM tCargo WHERE cargo=:c")
                           .arg(tradeColumns));
        st.bind(QStringLiteral(":c"), cargo);
        if (!st.next())
            return QStringLiteral("<none>");
        QStringList out;
        for (int i = 0; i < st.columnCount(); ++i)
            out << BookFixture::text(st, i);
        // Columns are joined with '|', so an empty value shows as two bars side by side.
        return out.join(u'|');
    }

private slots:
    void initTestCase()
    {
        // AppDir ends in a slash because the ini path and other program files are built by
        // appending names to it. Both point into a temporary directory.
        AppDir = m_programDir.path() + u'/';
        AppIniFile = AppDir + QStringLiteral("MhQeSet.ini");
    }
    // Each test opens its own book, so the previous one is dropped here.
    void cleanup() { m_opened.reset(); }

    void rowsByTrade_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("rows");
        // Every trade ends with these rows: three prices starting at 0, then the six attribute
        // rows named by FAttrs from open(), starting empty.
        const QString prices = QStringLiteral("参考进货价=0 参考零售价=0 参考批发价=0 季节= 色号= 品牌= 档次= 用途= 外型=");
        // The Garment size series starts at the first series, S1.
        QTest::newRow("Garment") << int(TIndustry::Garment) << false << "品名=未知 单位=未知 尺码系列=S1 " + prices;
        // Food adds barcode and a shelf life of 30 days. With tag prices on, it also gets a 固定标牌价
        // row starting at 1.
        QTest::newRow("Food, tag prices") << int(TIndustry::Food) << true
                                          << "规格说明=未知 单位=未知 条形码= 保质天数=30 固定标牌价=1 " + prices;
        QTest::newRow("general") << int(TIndustry::Spares) << false << "规格说明=未知 单位=未知 条形码= " + prices;
    }
    void rowsByTrade()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QString, rows);
        open(TIndustry(industry), setPrice);
        TFrmModNewCargo dlg(book());
        QStringList got;
        for (int r = 0; r < dlg.rows().size(); ++r)
            got << dlg.rows().at(r).name + u'=' + dlg.rowValue(r);
        QCOMPARE(got.join(u' '), rows);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("新") + book().FCargoOral + QStringLiteral("登记"));
        // The dialog opens at a fixed size. Unit input is capped at 4 characters and the retail
        // price at 6.
        QCOMPARE(dlg.size(), QSize(543, 363));
        QCOMPARE(dlg.ChkDealWhenSave->text(), QStringLiteral("不再逐一提示登记，保存后统一处理。"));
        QCOMPARE(lineOf(dlg, QStringLiteral("单位"))->maxLength(), 4);
        QCOMPARE(lineOf(dlg, QStringLiteral("参考零售价"))->maxLength(), 6);
        if (TIndustry(industry) == TIndustry::Garment) {
            auto *combo = qobject_cast<QComboBox *>(dlg.rowEditor(rowNamed(dlg, QStringLiteral("尺码系列"))));
            QVERIFY(combo && !combo->isEditable());
            // The combo box is not editable and lists exactly the two series opened with the book.
            QCOMPARE(combo->count(), 2);
        }
    }

    // Values as the rows hold them on OK (set without the typing rules), the
    // record the dialog makes, and the row that its insert stores.
    void recordPerTrade_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("tradeColumns");
        QTest::addColumn<QString>("stored");
        // The series is stored as chosen. setPrice is 1 even with tag prices off. The quick-search
        // code is the goods code, the name's initials, then the code again: A01 + HY + A01.
        QTest::newRow("Garment series") << int(TIndustry::Garment) << false
                                        << QStringList{QStringLiteral("尺码系列=S2"), QStringLiteral("品名=红衣"),
                                                       QStringLiteral("季节=春")}
                                        << "sizeType" << "红衣|未知|S2|1|0|0|0|春|A01HYA01|0";
        // A shelf life that is not a number falls back to the default 30 and does not block OK.
        // The name 未知 gives the initials WZ in A01WZA01.
        QTest::newRow("Food shelf life not a number") << int(TIndustry::Food) << false
                                                      << QStringList{QStringLiteral("保质天数=abc"),
                                                                     QStringLiteral("条形码=690123")}
                                                      << "barcode,safeDays" << "未知|未知|690123|30|1|0|0|0||A01WZA01|0";
        QTest::newRow("Food shelf life") << int(TIndustry::Food) << false << QStringList{QStringLiteral("保质天数=45")}
                                         << "safeDays" << "未知|未知|45|1|0|0|0||A01WZA01|0";
        // An empty tag price is stored as 1, and a lone "." in a price as 0.
        QTest::newRow("tag prices, empty and a point") << int(TIndustry::Spares) << true
                                                       << QStringList{QStringLiteral("固定标牌价="),
                                                                      QStringLiteral("参考进货价=."),
                                                                      QStringLiteral("参考零售价=12.5")}
                                                       << "barcode" << "未知|未知||1|0|12.5|0||A01WZA01|0";
        QTest::newRow("tag prices") << int(TIndustry::Spares) << true << QStringList{QStringLiteral("固定标牌价=8.8")}
                                    << "barcode" << "未知|未知||8.8|0|0|0||A01WZA01|0";
    }
    void recordPerTrade()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QStringList, values);
        QFETCH(QString, tradeColumns);
        QFETCH(QString, stored);
        open(TIndustry(industry), setPrice);
        ScriptedMessageSink sink;
        TFrmModNewCargo dlg(book());
        // The code label supplies the goods code the new record is keyed by; storedRow() looks it
        // up as "A01".
        dlg.LblCargo->setText(QStringLiteral("A01"));
        for (const QString &v : values) {
            const QString name = v.section(u'=', 0, 0), value = v.section(u'=', 1);
            QWidget *editor = dlg.rowEditor(rowNamed(dlg, name));
            QVERIFY2(editor, qPrintable(name));
            // Values are set directly on the editors, which bypasses the key and paste filters
            // that rowRules() tests.
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                combo->setCurrentText(value);
            else
                qobject_cast<QLineEdit *>(editor)->setText(value);
        }
        // Clicking OK accepts the dialog and fills FRecord, which InsertNewCargo then writes.
        dlg.BtnOK->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        InsertNewCargo(book().cnMain, dlg.FRecord);
        QCOMPARE(storedRow(QStringLiteral("A01"), tradeColumns), stored);
        QCOMPARE(sink.texts(), QStringList());
    }

    void duplicateCodeIsAClearError()
    {
        open(TIndustry::Garment);
        // The book already holds "A01", and the dialog's code is "a01". The insert is refused as a
        // duplicate across case, its message quotes the code as typed, and the old row keeps its
        // name 旧.
        book().cnMain.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES('A01', '旧')"));
        TFrmModNewCargo dlg(book());
        dlg.LblCargo->setText(QStringLiteral("a01"));
        // accept() is called without showing the dialog; it still builds FRecord.
        dlg.accept();
        try {
            InsertNewCargo(book().cnMain, dlg.FRecord);
            QFAIL("a duplicate code was inserted");
        } catch (const DbError &e) {
            QVERIFY(e.isDuplicate());
            QCOMPARE(e.message(), QStringLiteral("“a01”已经登记过，不能重复登记！"));
        }
        QCOMPARE(storedRow(QStringLiteral("A01"), QStringLiteral("sizeType")).section(u'|', 0, 0), QStringLiteral("旧"));
    }

    // Each row keeps what its rule lets through, typed or pasted.
    void rowRules_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("message");
        // A price keeps digits and its first point. Letters and later points typed are dropped:
        // "1a.5.x" keeps "1.5".
        QTest::newRow("price, typed") << "参考进货价" << false << "1a.5.x" << "1.5" << false;
        // Pasted text is filtered the same way, but digits after a dropped point stay: "12.3.4"
        // becomes "12.34".
        QTest::newRow("price, pasted") << "参考零售价" << true << "12.3.4" << "12.34" << false;
        QTest::newRow("shelf life, typed") << "保质天数" << false << "3a0." << "30" << false;
        // General rows drop "|", commas, quotes and semicolons and show one warning.
        QTest::newRow("general, typed") << "单位" << false << "a|b" << "ab" << true;
        QTest::newRow("general, pasted") << "条形码" << true << "x;y,z'\"1" << "xyz1" << true;
        QTest::newRow("general, plain") << "季节" << false << "ab-1" << "ab-1" << false;
    }
    void rowRules()
    {
        QFETCH(QString, row);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        QFETCH(bool, message);
        open(TIndustry::Food);
        ScriptedMessageSink sink;
        TFrmModNewCargo dlg(book());
        // The dialog must be shown and active so that key clicks reach the focused line edit.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QLineEdit *line = lineOf(dlg, row);
        QVERIFY(line);
        line->setFocus();
        // The row's default text is cleared first, so only the input decides what is kept.
        line->clear();
        if (paste)
            line->insert(input);
        else
            QTest::keyClicks(line, input);
        QCOMPARE(line->text(), kept);
        const QStringList expected =
            message ? QStringList{QStringLiteral("禁止逗号、单双引号、分号及并列号！")} : QStringList();
        // QTRY_COMPARE waits because the warning may come after the key events. The wait and
        // second compare below check that no second warning follows for the same change.
        QTRY_COMPARE(sink.texts(), expected);
        QTest::qWait(20);
        QCOMPARE(sink.texts(), expected);   // once per change
        dlg.reject();
    }

    void keys()
    {
        open(TIndustry::Garment);
        ScriptedMessageSink sink;
        TFrmModNewCargo dlg(book());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // On show, the first row's editor has focus and is the current row. Right from it moves
        // focus to OK.
        QCOMPARE(QApplication::focusWidget(), dlg.rowEditor(0));   // the first row's editor
        QCOMPARE(dlg.vlMain->currentRow(), 0);
        QTest::keyClick(dlg.rowEditor(0), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), dlg.BtnOK);

        QLineEdit *price = lineOf(dlg, QStringLiteral("参考进货价"));
        price->setFocus();
        QCOMPARE(dlg.vlMain->currentRow(), rowNamed(dlg, QStringLiteral("参考进货价")));
        // FEnterInputDot is set after a point is typed into a price row and cleared when focus
        // moves to another row.
        QVERIFY(!dlg.FEnterInputDot);
        QTest::keyClicks(price, QStringLiteral("."));
        QVERIFY(dlg.FEnterInputDot);
        lineOf(dlg, QStringLiteral("单位"))->setFocus();
        QVERIFY(!dlg.FEnterInputDot);

        auto *series = qobject_cast<QComboBox *>(dlg.rowEditor(rowNamed(dlg, QStringLiteral("尺码系列"))));
        series->setFocus();
        // A letter typed into the non-editable series box opens its list and leaves the choice at
        // S1.
        QTest::keyClick(series, 'x');
        QTRY_VERIFY(series->view()->isVisible());
        QCOMPARE(series->currentText(), QStringLiteral("S1"));
        series->hidePopup();
        dlg.reject();
        QCOMPARE(sink.texts(), QStringList());
    }
};

QTEST_MAIN(TestModNewCargo)
#include "tst_modnewcargo.moc"
