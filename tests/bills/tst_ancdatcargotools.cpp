// The goods-bill tool menu on real books and the real window: its items, the
// pricing from the register and by a discount rate, the rights they need, the
// text file's round trip and its refused lines, the workbook export and
// import, the picture and the stock list's hidden columns, and that no tool
// writes the book before "保存".
#include "CargoBook.h"
#include "FileDialogAnswer.h"
#include "OpenpyxlView.h"
#include "TempProgramDir.h"
#include "TestFiles.h"
#include "registers/WizardDrive.h"

#include "AncDatCargo.h"
#include "AncDatCargoToolsRules.h"
#include "ModSheetOpenRules.h"
#include "CargoPicture.h"
#include "Clock.h"
#include "DbError.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ModAddNewRegRules.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

namespace {

// Dereferences the parse result at once, so the text must be a valid amount written in Latin-1.
Currency c(const char *text) { return *Currency::parse(QString::fromLatin1(text)); }

// Types into the next InputTextBox and presses its button (empty button: cancel).
void answerInput(const QString &text, bool ok = true)
{
    // The zero-delay timer only fires once an event loop runs. That loop is the modal input box
    // the tool opens next, so this must be called before the action is triggered. If no modal
    // dialog is up when the timer fires, it does nothing.
    QTimer::singleShot(0, [text, ok] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // The text is typed only when a line edit named "text" exists. The button is still pressed
        // either way.
        if (auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("text")))
            edit->setText(text);
        // The button is found by its object name, "ok" or "cancel", so pressing cancel leaves
        // whatever was typed unused.
        dlg->findChild<QPushButton *>(ok ? QStringLiteral("ok") : QStringLiteral("cancel"))->click();
    });
}

// Writes a workbook by openpyxl: the header row, then the rows.
bool writeXlsx(const QString &path, const QStringList &header, const QList<QStringList> &rows)
{
    // The header goes first in the same array as the data rows, so the script appends one list and
    // the header lands on row 1.
    QJsonArray all{QJsonArray::fromStringList(header)};
    for (const QStringList &r : rows)
        all << QJsonArray::fromStringList(r);
    // A cell that is digits with at most one dot is stored as a number. For example, "3.5" becomes
    // "35" after one dot is removed, passes isdigit, and is written as 3.5. "abc", "", and "-0.1"
    // fail isdigit and stay text.
    static const char *script = R"(
import json, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for r in json.loads(sys.argv[2]):
    ws.append([float(v) if v.replace('.', '', 1).isdigit() else v for v in r])
wb.save(sys.argv[1])
)";
    // Runs python3 from a fixed path with the script passed through -c. argv[1] is the target path
    // and argv[2] is the compact JSON of all rows.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), path,
              QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))});
    // Reports success only when the process ends within 60 s with exit code 0. A start failure
    // makes waitForFinished return false.
    return py.waitForFinished(60000) && py.exitCode() == 0;
}

}  // namespace

// Each test opens a book through m_b, fills bills by SQL, shows a real window, triggers its tool
// actions, and checks the sink's messages, the body dataset, and the tables.
class TestAncDatCargoTools : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Records each message the code under test shows in log, and gives the answers queued in
    // answers to its questions.
    ScriptedMessageSink m_sink;
    // The sink that was installed before init, kept so cleanup can put it back.
    MessageSink *m_before = nullptr;
    CargoBook m_b;

    // Builds the bill window on the open book under the form name "FrmDat" plus the bill code, so
    // "XSD" gives "FrmDatXSD". With delete-on-close turned off, the unique_ptr stays the only
    // owner, and closing the window cannot delete it a second time. The window returns null when
    // it is never exposed, which is why each test checks the pointer with QVERIFY before using it.
    std::unique_ptr<TFrmAncDatCargo> window(const QString &bill)
    {
        auto w = std::make_unique<TFrmAncDatCargo>(*m_b.book, QStringLiteral("FrmDat") + bill);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(980, 560);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }
    // Inserts a bill header under the given id, always dated 2026-03-01. The bill code is used
    // directly as the table name.
    void head(const QString &bill, int id) { m_b.run(QStringLiteral("INSERT INTO %1(billID, dateD) VALUES(%2, '2026-03-01')").arg(bill).arg(id)); }
    // A row of a bill: the columns and values as SQL text (the test's own).
    void row(const QString &bill, int id, const QString &cols, const QString &vals)
    {
        // Writes into the bill's detail table, named with "dtl" appended, e.g. XSDdtl. cols and
        // vals go in as raw SQL, so text values carry their own quotes, as in "'A01', 1".
        m_b.run(QStringLiteral("INSERT INTO %1dtl(billID, %2) VALUES(%3, %4)").arg(bill, cols).arg(id).arg(vals));
    }
    // The body's rows as "field=text ..." in body order.
    static QStringList bodyRows(TFrmAncDatCargo &w, const QStringList &fields)
    {
        // Each row's fields are joined by one space, so an empty field shows as two spaces in a
        // row, as in "A02  1 4 4 x,y".
        QStringList out;
        // The current record is remembered so the walk below can leave the grid where it was. A
        // position of 0 or less, as with no rows, is not restored.
        const int at = w.tdBody.RecNo();
        // Controls are disabled for the walk so the grid does not follow each record. Several
        // tests then check that the tools leave them enabled.
        w.tdBody.DisableControls();
        for (w.tdBody.First(); !w.tdBody.Eof(); w.tdBody.Next()) {
            QStringList r;
            for (const QString &f : fields)
                r << w.tdBody.FieldByName(f).AsString();
            out << r.join(u' ');
        }
        if (at > 0)
            w.tdBody.setRecNo(at);
        w.tdBody.EnableControls();
        return out;
    }
    // Runs the SQL on the book's main connection and returns the result as lines, so whole tables
    // can be compared before and after a tool.
    QStringList table(const QString &sql) { return statementLines(m_b.book->cnMain, sql); }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : m_sink.log)
            out << e.text;
        return out;
    }
    QString file(const QString &name) const { return m_programDir.file(name); }
    // The error list is read as GBK-encoded bytes, the same decoding textLinesRefused applies to
    // it.
    QString errorList() const { return Gbk::decode(readFileBytes(file(QStringLiteral("导入错误记录.txt")))); }
    // Sets columns 2 (read) and 3 (edit) in the bill's row of RightB. The tests treat these as the
    // price rights: edit false makes every pricing tool refuse, and read false hides the price
    // columns.
    void setPriceRights(const QString &bill, bool read, bool edit)
    {
        const int i = BillIndexOf(bill);
        m_b.book->RightB[size_t(i)][2] = read;
        m_b.book->RightB[size_t(i)][3] = edit;
    }

private slots:
    // The clock is pinned to 2026-03-20 10:00, and DBSet paths point into the temporary program
    // folder. Any leftover ini file and error list are removed so a test cannot see another test's
    // files.
    void init()
    {
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        DBSetDir = m_programDir.path();
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        QFile::remove(DBSetIni);
        QFile::remove(file(QStringLiteral("导入错误记录.txt")));
        m_sink.log.clear();
        m_sink.answers.clear();
        m_before = MessageSink::install(&m_sink);
    }
    // Restores the earlier sink first, then resets the book, the paths, and the clock, undoing
    // init.
    void cleanup()
    {
        MessageSink::install(m_before);
        m_b.reset();
        DBSetDir.clear();
        DBSetIni.clear();
        Clock::reset();
    }

    // ------------------------------------------------------------ the menu

    void menuOrderAndCaptions_data()
    {
        // setPrice opens the book with tag pricing, which decides whether the tag and discount
        // items are visible. The picture item's caption differs for garment books.
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("picture");
        QTest::newRow("garment sale") << int(TIndustry::Garment) << "XSD" << false << "显示货品图片";
        QTest::newRow("spares transfer, tag prices") << int(TIndustry::Spares) << "DBD" << true << "显示商品图片";
        QTest::newRow("food purchase") << int(TIndustry::Food) << "JHD" << false << "显示商品图片";
    }
    void menuOrderAndCaptions()
    {
        QFETCH(int, industry);
        QFETCH(QString, bill);
        QFETCH(bool, setPrice);
        QFETCH(QString, picture);
        // Garment books open through openGarment and every other industry through openPlain, so
        // the industry travels as an int through the data table.
        QVERIFY(industry == int(TIndustry::Garment) ? m_b.openGarment(setPrice) : m_b.openPlain(TIndustry(industry), setPrice));
        auto w = window(bill);
        QVERIFY(w);
        // Only visible actions are listed, and separators are shown as "-", so the list matches
        // what the user sees, not every action the menu holds.
        const auto shown = [](QMenu *menu) {
            QStringList out;
            for (QAction *a : menu->actions())
                if (a->isVisible())
                    out << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return out;
        };
        QStringList top{"打印样式设计", "数量正负转换", "同货同价合并", "检查显示隐藏列", picture, "-", "自动划价", "导出导入"};
        // The transfer bill is the only one of the three without the quantity sign-flip item.
        if (bill == QLatin1String("DBD"))
            top.removeAll(QStringLiteral("数量正负转换"));
        QCOMPARE(shown(w->PopupTool), top);
        QStringList prices{"按标牌价", "按进货价", "按批发价", "按零售价", "按折扣值"};
        // Without tag pricing only the three register prices remain. The tag-price and discount
        // items are hidden, not removed, which is why shown() filters on visibility.
        if (!setPrice)
            prices = QStringList{"按进货价", "按批发价", "按零售价"};
        QCOMPARE(shown(w->PopToolAutoPrice), prices);
        QCOMPARE(shown(w->PopToolExImxx),
                 (QStringList{"导出到文本文件", "导出到EXCEL文件", "-", "从文本文件导入", "从EXCEL文件导入"}));
        // Items that open a submenu are skipped here; their own items carry the submenu's
        // category, checked below.
        for (QAction *a : w->PopupTool->actions())
            if (!a->isSeparator() && !a->menu())
                QCOMPARE(a->property("category").toString(), QStringLiteral("工具箱"));
        for (QAction *a : w->PopToolAutoPrice->actions())
            QCOMPARE(a->property("category").toString(), QStringLiteral("自动划价"));
        for (QAction *a : w->PopToolExImxx->actions())
            if (!a->isSeparator())
                QCOMPARE(a->property("category").toString(), QStringLiteral("导出导入"));
        QCOMPARE(w->AcToolShowPicture->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    }

    // Ctrl+T shows the current row's picture; no row or no code: nothing.
    void pictureOfTheCurrentRow()
    {
        // The goods row has no picture file in the program folder, so the second key press ends
        // with the missing-picture message naming A01.
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.goods("A01", "螺丝");
        head("XSD", 1);
        row("XSD", 1, "cargo, qty", "'A01', 1");
        auto w = window("XSD");
        QVERIFY(w);
        // Bill 2 has no header and no rows, so the body is empty and Ctrl+T must show nothing at
        // all.
        w->DoLoadBill(2);   // no rows
        QTest::keyClick(w->GrdBody, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(messages(), QStringList());
        w->DoLoadBill(1);
        // The grid gets focus before the second press so the key reaches it with bill 1's only row
        // current.
        w->GrdBody->setFocus();
        QTest::keyClick(w->GrdBody, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(messages(), QStringList{CargoPictureMissingText("A01", m_b.book->FColNameCargo)});
    }

    // ------------------------------------------------------------ pricing

    void registerPricing_data()
    {
        // The tool's object name is the row's key, found at run time with findChild, so a renamed
        // action fails here.
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("pendingMoney");
        // Goods A01: tag 100, purchase 11, wholesale 12, retail 13; qty 1.5 at no money decimals.
        const struct {
            const char *tool, *price, *money, *pending;
        } tools[] = {{"AcToolPriceBySet", "100", "150", "200"},
                     {"AcToolPriceByNew", "11", "17", "22"},   // 16.5 + 0.0000001 rounds up
                     {"AcToolPriceByLot", "12", "18", "24"},
                     {"AcToolPriceByRet", "13", "20", "26"}};
        // Three bills times four tools give twelve rows, named like "JHD AcToolPriceBySet".
        for (const char *bill : {"JHD", "DBD", "XSD"})
            for (const auto &t : tools)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(bill, t.tool)))
                    << bill << t.tool << t.price << t.money << t.pending;
    }
    void registerPricing()
    {
        QFETCH(QString, bill);
        QFETCH(QString, tool);
        QFETCH(QString, price);
        QFETCH(QString, money);
        QFETCH(QString, pendingMoney);
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        // No money decimals, so amounts are rounded to whole units as in the table above.
        m_b.book->FMoneyDots = 0;
        m_b.goods("A01", "螺丝", {}, "100");
        head(bill, 1);
        // The lower-case code still finds the registered goods A01, and the row keeps its own
        // spelling "a01" in the result.
        row(bill, 1, "cargo, qty, actPrice, actMoney", "'a01', 1.5, 1, 2");   // code case differs
        // An unregistered code keeps its price and money untouched by every register tool.
        row(bill, 1, "cargo, qty, actPrice, actMoney", "'b99', 2, 7.77, 15.54");   // not registered
        auto w = window(bill);
        QVERIFY(w);
        w->DoLoadBill(1);
        // Pricing tools refuse outside editing (see toolsInTheWrongState), so the bill is put into
        // editing first.
        w->AcMainEditExecute();
        // A row still being entered is posted first, then priced with the others.
        w->tdBody.Append();
        w->tdBody.FieldByName("cargo").setAsString("A01");
        w->tdBody.FieldByName("qty").setAsInteger(2);
        // The action is looked up by its object name, matching the tool column of the data table.
        w->findChild<QAction *>(tool)->trigger();
        QCOMPARE(messages(), QStringList());
        // After pricing, the current record is back on the first row, not the appended one.
        QCOMPARE(w->tdBody.RecNo(), 1);
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney"}),
                 (QStringList{QStringLiteral("a01 1.5 %1 %2").arg(price, money), QStringLiteral("b99 2 7.77 15.54"),
                              QStringLiteral("A01 2 %1 %2").arg(price, pendingMoney)}));
        // The table still holds the old prices and only two rows: pricing and the unposted row
        // stay in the dataset until the bill is saved.
        QCOMPARE(table(QStringLiteral("SELECT actPrice FROM %1dtl ORDER BY id").arg(bill)), (QStringList{"1", "7.77"}));
    }

    void discountPricing_data()
    {
        // typed is what goes into the input box. For accepted rates each registered row gets tag
        // price 100 × rate, e.g. 0.8 gives 80, with money 1 × 80 and 3 × 80 = 240.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");   // cargo qty price money discount
        QTest::addColumn<bool>("refused");
        // The untouched body, expected after every refused rate: non-numbers, empty text, and
        // rates below 0 or above 1.
        const QStringList before{"A01 1 50 50 0.5", "A01 3 50 150 0.5", "Z99 2 7.77 15.54 0"};
        // Z99 is not registered, so its price, money and discount 0 stay as they were for every
        // rate.
        QTest::newRow("0.8") << "0.8" << QStringList{"A01 1 80 80 0.8", "A01 3 80 240 0.8", "Z99 2 7.77 15.54 0"} << false;
        QTest::newRow("0") << "0" << QStringList{"A01 1 0 0 0", "A01 3 0 0 0", "Z99 2 7.77 15.54 0"} << false;
        QTest::newRow("1") << "1" << QStringList{"A01 1 100 100 1", "A01 3 100 300 1", "Z99 2 7.77 15.54 0"} << false;
        QTest::newRow("abc is 99.99") << "abc" << before << true;
        QTest::newRow("empty") << "" << before << true;
        QTest::newRow("1.5") << "1.5" << before << true;
        QTest::newRow("-0.1") << "-0.1" << before << true;
    }
    void discountPricing()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(bool, refused);
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("A01", "螺丝", {}, "100");
        head("XSD", 1);
        row("XSD", 1, "cargo, qty, actPrice, actMoney, discount", "'A01', 1, 50, 50, 0.5");
        row("XSD", 1, "cargo, qty, actPrice, actMoney, discount", "'A01', 3, 50, 150, 0.5");
        row("XSD", 1, "cargo, qty, actPrice, actMoney, discount", "'Z99', 2, 7.77, 15.54, 0");
        auto w = window("XSD");
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        // A filter from the grid's menu shows one row; the tool prices them all.
        w->tdBody.OnFilterRecord = [](Dataset &ds) { return ds.FieldByName("qty").AsCurrency() == Currency::fromInt(3); };
        w->tdBody.setFiltered(true);
        QCOMPARE(w->tdBody.RecordCount(), 1);
        // Must come before the trigger, since the input box runs its own modal loop where the
        // timer fires.
        answerInput(typed);
        w->AcToolPriceByDis->trigger();
        QCOMPARE(messages(), refused ? QStringList{CargoDiscountRateRefusedText()} : QStringList());
        // The test switches the filter off itself for a refused rate, so all three rows are
        // compared in both cases.
        if (refused)
            w->tdBody.setFiltered(false);
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney", "discount"}), rows);
        QVERIFY(!w->tdBody.Filtered());
        QVERIFY(!w->tdBody.ControlsDisabled());
        QCOMPARE(w->tdBody.RecNo(), 1);
        // Cancel changes nothing.
        m_sink.log.clear();
        // 0.1 is typed but cancel is pressed, so no rate is applied and no message is shown.
        answerInput(QStringLiteral("0.1"), false);
        w->AcToolPriceByDis->trigger();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney", "discount"}), rows);
    }

    // The hidden message decodes to our own wording.
    void discountMessageDecodes()
    {
        // Compares the function's text literally with the expected wording.
        QCOMPARE(CargoDiscountRateRefusedText(), QStringLiteral("折扣率必须在0.00到1.00之间，例如八折请输入0.8。"));
    }

    // Without the right to edit prices every pricing tool refuses; the body stays.
    void pricingNeedsThePriceRight()
    {
        // Tag pricing is on, so all five pricing items exist and each one is triggered in turn.
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("A01", "螺丝", {}, "100");
        head("XSD", 1);
        row("XSD", 1, "cargo, qty, actPrice, actMoney", "'A01', 1, 5, 5");
        // Prices may be read but not edited, which is the one right the pricing tools check here.
        setPriceRights("XSD", true, false);
        auto w = window("XSD");
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        for (QAction *a : w->PopToolAutoPrice->actions()) {
            m_sink.log.clear();
            a->trigger();
            QCOMPARE(messages(), QStringList{NoRightMessage()});
        }
        // Every refusal left the row's price 5 and money 5 as loaded.
        QCOMPARE(bodyRows(*w, {"cargo", "actPrice", "actMoney"}), QStringList{"A01 5 5"});
    }

    // ------------------------------------------------------------ states

    void toolsInTheWrongState_data()
    {
        // needsEditing marks tools that must run in editing. Those rows leave the loaded bill
        // saved, while the export rows put it into editing, so each tool meets the state it
        // refuses.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("needsEditing");
        for (const char *t : {"AcToolPriceBySet", "AcToolPriceByNew", "AcToolPriceByLot", "AcToolPriceByRet",
                              "AcToolPriceByDis", "AcToolImText", "AcToolImExcel"})
            QTest::newRow(t) << t << true;
        QTest::newRow("AcToolExText") << "AcToolExText" << false;
        QTest::newRow("AcToolExExcel") << "AcToolExExcel" << false;
    }
    void toolsInTheWrongState()
    {
        QFETCH(QString, tool);
        QFETCH(bool, needsEditing);
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("A01", "螺丝", {}, "100");
        head("XSD", 1);
        row("XSD", 1, "cargo, qty, actPrice, actMoney", "'A01', 1, 5, 5");
        auto w = window("XSD");
        QVERIFY(w);
        w->DoLoadBill(1);
        if (!needsEditing)
            w->AcMainEditExecute();
        // The Excel export asks for its file first.
        DialogSeen seen;
        const QString out = file(QStringLiteral("wrong.xlsx"));
        if (tool == QLatin1String("AcToolExExcel"))
            answerDialog(seen, out);
        w->findChild<QAction *>(tool)->trigger();
        // Each refusal is one message: editing tools ask for new or edit, and export tools ask for
        // save or cancel.
        QCOMPARE(messages(), QStringList{needsEditing ? QStringLiteral("要么新建，要么修改。单据处于保存状态，不能执行此操作！")
                                                      : QStringLiteral("要么保存，要么取消。单据处于编辑状态，不能执行此操作！")});
        QCOMPARE(bodyRows(*w, {"cargo", "actPrice", "actMoney"}), QStringList{"A01 5 5"});
        QVERIFY(!QFile::exists(out));
    }

    // ------------------------------------------------------------ text files

    // Export, import into a new bill of the same kind: the same rows, also
    // with columns the user hid and with prices hidden by the rights (which
    // then import at a new row's price). Nothing reaches the book before 保存;
    // 取消 drops the import.
    void textRoundTrip_data()
    {
        // Three hidden modes times three industries give nine rows. hidden picks between all
        // columns shown, columns the user hid, and prices hidden by the rights.
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("hidden");   // "shown", "user" or "rights"
        for (const char *hidden : {"shown", "user", "rights"}) {
            QTest::newRow(qPrintable(QStringLiteral("garment %1").arg(hidden))) << int(TIndustry::Garment) << "XSD" << hidden;
            QTest::newRow(qPrintable(QStringLiteral("food %1").arg(hidden))) << int(TIndustry::Food) << "JHD" << hidden;
            QTest::newRow(qPrintable(QStringLiteral("spares %1").arg(hidden))) << int(TIndustry::Spares) << "XSD" << hidden;
        }
    }
    void textRoundTrip()
    {
        QFETCH(int, industry);
        QFETCH(QString, bill);
        QFETCH(QString, hidden);
        const auto trade = TIndustry(industry);
        // Tag pricing is only on for the spares book, so only there does a discount column exist.
        const bool tag = trade == TIndustry::Spares;
        QVERIFY(trade == TIndustry::Garment ? m_b.openGarment() : m_b.openPlain(trade, tag));
        m_b.goods("K01", "童衫", trade == TIndustry::Garment ? QStringLiteral("童装") : QString(), "100");
        // A code starting with "-" and a remark containing a comma check that the text file keeps
        // both intact through export and import.
        m_b.goods("-A2", "外套", trade == TIndustry::Garment ? QStringLiteral("童装") : QString(), "40");
        head(bill, 900);
        QStringList fields{"cargo", "qty", "actPrice", "actMoney", "rowMark"};
        // Garment rows carry five size columns whose sum is qty, e.g. 1 + 0 + 2 + 0 + 3 = 6, and
        // the second row is a return of -2 in one size.
        if (trade == TIndustry::Garment) {
            fields << "SZ01" << "SZ02" << "SZ03" << "SZ04" << "SZ05";
            row(bill, 900, "cargo, SZ01, SZ02, SZ03, SZ04, SZ05, qty, actPrice, actMoney, rowMark",
                "'K01', 1, 0, 2, 0, 3, 6, 12.5, 75, '备注'");
            row(bill, 900, "cargo, SZ01, SZ02, SZ03, SZ04, SZ05, qty, actPrice, actMoney, rowMark",
                "'-A2', 0, -2, 0, 0, 0, -2, 30, -60, 'a,b'");
        } else if (trade == TIndustry::Food) {
            fields << "lotDate";
            row(bill, 900, "cargo, lotDate, qty, actPrice, actMoney, rowMark", "'K01', '2026-01-05', 1.25, 8, 10, '备注'");
            // The second food row has no batch date, so its lotDate is empty in both the body and
            // the expected lines.
            row(bill, 900, "cargo, qty, actPrice, actMoney, rowMark", "'-A2', 2, 3.333, 6.67, 'a,b'");
        } else {
            fields << "discount";
            row(bill, 900, "cargo, qty, actPrice, actMoney, discount, rowMark", "'K01', 3, 80, 240, 0.8, '备注'");
            row(bill, 900, "cargo, qty, actPrice, actMoney, discount, rowMark", "'-A2', 1, 10, 10, 0.25, 'a,b'");
        }
        if (hidden == QLatin1String("rights"))
            setPriceRights(bill, false, false);
        m_b.book->FUsePricePop = false;   // a new row's price is then 0
        auto w = window(bill);
        QVERIFY(w);
        if (hidden == QLatin1String("user"))
            for (const char *f : {"cgName", "unit", "rowMark"})
                w->GrdBody->Column(w->bodyColumn(QLatin1String(f))).visible = false;
        // Columns are applied in every mode so the rights can hide the price columns before the
        // bill is loaded.
        w->GrdBody->applyColumns();
        w->DoLoadBill(900);
        // The expected lines come from the loaded body itself, then are adjusted for what the
        // export leaves out.
        QStringList expected = bodyRows(*w, fields);
        if (hidden == QLatin1String("rights")) {
            QVERIFY(!w->GrdBody->Column(w->bodyColumn("actPrice")).visible);
            // A new row's price and amount; the tag price gives no discount then.
            for (QString &r : expected) {
                QStringList p = r.split(u' ');
                p[2] = p[3] = QStringLiteral("0");
                if (tag)
                    p[5] = QStringLiteral("0");
                r = p.join(u' ');
            }
        }
        if (hidden == QLatin1String("user"))
            for (QString &r : expected) {
                QStringList p = r.split(u' ');
                p[4].clear();   // the hidden remark is not exported
                r = p.join(u' ');
            }
        DialogSeen seen;
        const QString csv = file(QStringLiteral("body.csv"));
        QFile::remove(csv);
        answerDialog(seen, csv);
        w->AcToolExText->trigger();
        QCOMPARE(seen.title, QStringLiteral("导出到文本文件"));
        QVERIFY(QFile::exists(csv));
        // A snapshot of the detail table before import, compared after it to show the import wrote
        // nothing.
        const QStringList dtl = table(QStringLiteral("SELECT * FROM %1dtl ORDER BY id").arg(bill));

        // A new bill in editing with a fixed date, and its id kept to count the saved rows
        // afterwards.
        w->AcMainNewBillExecute();
        QVERIFY(w->editing());
        w->DbfdateD->setStoredDate(QDate(2026, 3, 2));
        const int id = w->shownBillID();
        // The same exported file is chosen again in the import's file dialog.
        answerDialog(seen, csv);
        w->AcToolImText->trigger();
        QCOMPARE(seen.title, QStringLiteral("从文本文件导入"));
        QCOMPARE(seen.filters, (QStringList{"文本文件 (*.csv)", "文本文件 (*.txt)"}));
        QCOMPARE(messages(), QStringList{QStringLiteral("导入完成！")});
        QCOMPARE(bodyRows(*w, fields), expected);
        QCOMPARE(table(QStringLiteral("SELECT * FROM %1dtl ORDER BY id").arg(bill)), dtl);
        // Save can stop by throwing StopSilently after showing messages. The test turns that into
        // a failure that lists those messages.
        try {
            w->AcMainSaveExecute();
        } catch (const StopSilently &) {
            QFAIL(qPrintable(messages().join(u'/')));
        }
        QVERIFY(!w->editing());
        // Exactly the two imported rows were saved under the new bill's id.
        QCOMPARE(table(QStringLiteral("SELECT count(*) FROM %1dtl WHERE billID = %2").arg(bill).arg(id)), QStringList{"2"});

        // Imported again while editing, then cancelled: the book keeps the saved bill.
        const QStringList saved = table(QStringLiteral("SELECT * FROM %1dtl ORDER BY id").arg(bill));
        w->AcMainEditExecute();
        // Importing into the saved bill adds the two file rows to its two, giving four in the
        // dataset.
        w->DoImportTextFile(csv);
        QCOMPARE(w->tdBody.RecordCount(), 4);
        QCOMPARE(table(QStringLiteral("SELECT * FROM %1dtl ORDER BY id").arg(bill)), saved);
        // Cancel drops the four-row dataset and reloads the two saved rows, with the table
        // unchanged throughout.
        w->AcMainCancelExecute();
        QCOMPARE(table(QStringLiteral("SELECT * FROM %1dtl ORDER BY id").arg(bill)), saved);
        QCOMPARE(w->tdBody.RecordCount(), 2);
    }

    // Lines the import refuses: too few parts, a bad batch date, no goods
    // code; the hint line is skipped, blanks go, a quoted comma stays, the
    // UTF-8 mark is read. The error list holds exactly the refused lines.
    void textLinesRefused()
    {
        QVERIFY(m_b.openPlain(TIndustry::Food));
        m_b.goods("A01", "面粉");
        auto w = window("JHD");
        QVERIFY(w);
        QStringList cols;
        for (int i = 0; i < w->GrdBody->ColumnCount(); ++i)
            cols << w->GrdBody->Column(i).fieldName;
        // The line layout below depends on this exact column order.
        QCOMPARE(cols, (QStringList{"cargo", "lotDate", "cgName", "unit", "qty", "actPrice", "actMoney", "rowMark"}));
        const QStringList lines{
            QStringLiteral("a,b,c,d,e,f,g,h"),
            QStringLiteral("A01,2026-01-05,,,2,3.5,,备注 一"),
            QStringLiteral("A02,,,,1,4,,\"x,y\""),
            QStringLiteral("A03,2026/01/05,,,1,1,,"),
            QStringLiteral("A04,,,"),
            QStringLiteral(",,,,1,1,,无码"),
            QStringLiteral(",,如为导入，该列不用填。,,,,,"),
            QStringLiteral("A05,,,,abc,x,,"),
        };
        // A UTF-8 byte order mark, CRLF line ends, and a closing CRLF, as a spreadsheet program
        // might save the file.
        QVERIFY(writeFileBytes(file("in.csv"), "\xEF\xBB\xBF" + lines.join("\r\n").toUtf8() + "\r\n"));
        w->AcMainNewBillExecute();
        w->DoImportTextFile(file("in.csv"));
        // Three lines are refused: the slash-dated batch, the short A04 line, and the line without
        // a code. The hint line is skipped without counting as an error.
        QCOMPARE(messages(), QStringList{QStringLiteral("导入完成，但有3行未导入，未导入行被记录在“导入错误记录.txt”文件中。")});
        QCOMPARE(bodyRows(*w, {"cargo", "lotDate", "qty", "actPrice", "actMoney", "rowMark"}),
                 (QStringList{"A01 2026-01-05 2 3.5 7 备注一", "A02  1 4 4 x,y", "A05  0 0 0 "}));
        const QByteArray raw = readFileBytes(file(QStringLiteral("导入错误记录.txt")));
        // The error list uses CRLF line ends and GBK text.
        QVERIFY(raw.contains("\r\n"));
        const QStringList errors = Gbk::decode(raw).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(errors.size(), 3);
        // A refused line is written in full, followed by a tab and a reason that is not compared.
        QVERIFY2(errors.at(0).startsWith(QStringLiteral("第3行错误或重复登记：A03,2026/01/05,,,1,1,,\t")), qPrintable(errors.at(0)));
        QCOMPARE(errors.at(1), QStringLiteral("第4行逗号数不一致，请用记事本打开该文件查看。"));
        QVERIFY2(errors.at(2).startsWith(QStringLiteral("第5行错误或重复登记：,,,,1,1,,无码")), qPrintable(errors.at(2)));
    }

    // The list that cannot be written is said so, not "recorded".
    void errorListNotWritten()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        auto w = window("XSD");
        QVERIFY(w);
        // A folder with the error list's name makes writing the list fail.
        QVERIFY(QDir(m_programDir.path()).mkdir(QStringLiteral("导入错误记录.txt")));   // a folder in the way
        // "A01," has too few parts for the spares columns, so it is refused. The goods are
        // registered only after the file is written, just before the import.
        QVERIFY(writeFileBytes(file("in.csv"), "h\r\nA01,\r\n"));
        m_b.goods("A01", "螺丝");
        w->AcMainNewBillExecute();
        w->DoImportTextFile(file("in.csv"));
        // The folder is removed before the message is checked so later tests find the path free.
        QDir(m_programDir.path()).rmdir(QStringLiteral("导入错误记录.txt"));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().startsWith(QStringLiteral("导入完成，但有1行未导入；未导入行无法记录到“导入错误记录.txt”文件中：")),
                 qPrintable(messages().first()));
    }

    // Without the right to edit prices a file's prices do not come in.
    void importWithoutThePriceRight()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("A01", "螺丝", {}, "100");
        setPriceRights("XSD", true, false);
        m_b.book->FUsePricePop = false;
        auto w = window("XSD");
        QVERIFY(w);
        // The file's price 9, money 18 and discount 0.09 are all dropped, and the row gets a new
        // row's price of 0 because price popups are off.
        const QStringList lines{"h", "A01,,,,2,9,18,0.09,,r,,", ""};
        QVERIFY(writeFileBytes(file("in.csv"), lines.join("\r\n").toUtf8()));
        w->AcMainNewBillExecute();
        w->DoImportTextFile(file("in.csv"));
        QCOMPARE(messages(), QStringList{QStringLiteral("导入完成！")});
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney", "discount", "rowMark"}), QStringList{"A01 2 0 0 0 r"});

        // The same through the workbook wizard.
        QStringList titles;
        for (int i = 0; i < w->GrdBody->ColumnCount(); ++i)
            titles << w->GrdBody->columnTitle(i);
        // Only code, qty 3 and price 9 are filled; every other column is empty. The code is put in
        // column 0.
        QList<QStringList> rows{{"A01"}};
        for (int i = 1; i < titles.size(); ++i)
            rows[0] << (w->GrdBody->Column(i).fieldName == QLatin1String("qty") ? "3" : w->GrdBody->Column(i).fieldName == QLatin1String("actPrice") ? "9" : "");
        QVERIFY(writeXlsx(file("in.xlsx"), titles, rows));
        m_sink.log.clear();
        // One queued Yes for the question the workbook import asks.
        m_sink.answers << MessageSink::Yes;
        // WizardDrive steps through the import wizard, and driven shows that it ran.
        WizardDrive drive;
        w->DoImportExcelFile(file("in.xlsx"));
        QVERIFY(drive.driven);
        // The workbook row is added after the text-imported one, again without its price.
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney"}), (QStringList{"A01 2 0 0", "A01 3 0 0"}));
    }

    // ------------------------------------------------------------ workbooks

    void excelExport()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        // Code "0012" checks that leading zeros reach the workbook as text, not as the number 12.
        m_b.goods("0012", "垫圈");
        m_b.goods("A01", "螺丝");
        m_b.run("INSERT INTO XSD(billID, dateD, stock, trader, proof, remark) VALUES(1, '2026-03-01', '总店', '张三', 'P-7', '加急')");
        row("XSD", 1, "cargo, qty, actPrice, actMoney", "'0012', 2, 1.5, 3");
        row("XSD", 1, "cargo, qty, actPrice, actMoney", "'A01', 1, 4, 4");
        // Only 0012 gets a picture file, so A01 has none when pictures are exported.
        QVERIFY(QDir(m_programDir.path()).mkpath(QStringLiteral("images")));
        QImage pic(40, 30, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QVERIFY(pic.save(file(QStringLiteral("images/0012.jpg")), "JPG"));
        auto w = window("XSD");
        QVERIFY(w);
        w->DoLoadBill(1);
        DialogSeen seen;
        const QString out = file(QStringLiteral("bill.xlsx"));
        answerDialog(seen, out);
        // No to the picture question gives a workbook without pictures and with the code in column
        // A.
        m_sink.answers << MessageSink::No;
        w->AcToolExExcel->trigger();
        QCOMPARE(seen.title, QStringLiteral("保存文件"));
        QCOMPARE(messages(), QStringList{CargoExcelPictureQuestion(m_b.book->FCargoOral, m_b.book->FColNameCargo)});
        QJsonObject view = openpyxlView(out);
        QVERIFY2(!view.contains("error"), qPrintable(view.value("error").toString()));
        const auto text = [&](const char *ref) {
            return view.value("cells").toObject().value(QLatin1String(ref)).toArray().at(1).toString();
        };
        // Row 1 is the bill's name, 14 spaces, then the bill number.
        QCOMPARE(text("A1"), w->FBillNameCn + QString(14, u' ') + w->DbfBillID->text());
        // Header pairs are padded with PadWide to widths 30 and 32, so the labels line up in a
        // fixed layout.
        QCOMPARE(text("A2"), PadWide(w->LblDateD->text() + "：2026-03-01", 30) + PadWide(w->LblStock->text() + "：总店", 32) +
                                 w->LblTrader->text() + "：张三");
        QCOMPARE(text("A3").left(31), PadWide(w->LblProof->text() + "：P-7", 30));
        QCOMPARE(text("A4"), QStringLiteral("备注：加急"));
        // Row 5 holds the column titles, and the data starts on row 6.
        QCOMPARE(text("A5"), w->GrdBody->columnTitle(0));
        QCOMPARE(openpyxlCell(view, "A6"), QStringLiteral("[\"text\",\"0012\"]"));
        QCOMPARE(text("A7"), QStringLiteral("A01"));
        QCOMPARE(view.value("pictures").toArray(), QJsonArray());

        // Yes: the picture column in front, the data rows 6 and 7 get theirs.
        m_sink.log.clear();
        const QString withPictures = file(QStringLiteral("pictures.xlsx"));
        answerDialog(seen, withPictures);
        // Yes adds a picture column in front, so the code moves to B6.
        m_sink.answers << MessageSink::Yes;
        w->AcToolExExcel->trigger();
        view = openpyxlView(withPictures);
        QCOMPARE(openpyxlCell(view, "B6"), QStringLiteral("[\"text\",\"0012\"]"));
        // One picture, anchored at zero-based row 5 and column 0, which is cell A6 for 0012. A01
        // on row 7 gets the text "无图".
        QCOMPARE(view.value("pictures").toArray(), (QJsonArray{QJsonArray{5, 0}}));
        QCOMPARE(text("A7"), QStringLiteral("无图"));
    }

    // A real workbook with one bad row through the wizard.
    void excelImport()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.goods("A01", "螺丝");
        m_b.goods("A02", "垫圈");
        auto w = window("XSD");
        QVERIFY(w);
        QStringList titles;
        for (int i = 0; i < w->GrdBody->ColumnCount(); ++i)
            titles << w->GrdBody->columnTitle(i);
        // Builds a workbook row in grid column order, filling only code, qty and price.
        const auto line = [&](const QString &code, const QString &qty, const QString &price) {
            QStringList r;
            for (int i = 0; i < titles.size(); ++i) {
                const QString f = w->GrdBody->Column(i).fieldName;
                r << (f == QLatin1String("cargo") ? code : f == QLatin1String("qty") ? qty : f == QLatin1String("actPrice") ? price : QString());
            }
            return r;
        };
        // The A02 row's quantity "abc" is text, since writeXlsx only turns digit strings into
        // numbers, and that row is the one refused.
        QVERIFY(writeXlsx(file("in.xlsx"), titles, {line("A01", "2", "5"), line("A02", "abc", "1"), line("A01", "1", "2.5")}));
        w->AcMainNewBillExecute();
        const QStringList dtl = table("SELECT * FROM XSDdtl");
        DialogSeen seen;
        answerDialog(seen, file("in.xlsx"));
        m_sink.answers << MessageSink::Yes;
        WizardDrive drive;
        w->AcToolImExcel->trigger();
        QVERIFY(drive.driven);
        QCOMPARE(seen.title, QStringLiteral("选择文件"));
        QCOMPARE(seen.filters, QStringList{"EXCEL文件 (*.xls *.xlsx)"});
        // Two rows imported and one refused. The refused row goes into the error list at its full
        // path.
        QCOMPARE(messages().last(), QStringLiteral("导入完成！共导入2行数据。另有1行数据导入不成功。\r\r未导入数据保存在%1文件中。")
                                        .arg(file(QStringLiteral("导入错误记录.txt"))));
        // Money is computed on import: 2 × 5 = 10 and 1 × 2.5 = 2.5.
        QCOMPARE(bodyRows(*w, {"cargo", "qty", "actPrice", "actMoney"}), (QStringList{"A01 2 5 10", "A01 1 2.5 2.5"}));
        // The import only filled the unsaved bill; the table is as before.
        QCOMPARE(table("SELECT * FROM XSDdtl"), dtl);
        QVERIFY(!w->tdBody.ControlsDisabled());
    }

    // ------------------------------------------------------------ hidden columns

    void hiddenColumnsShownAgain()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        setPriceRights("XSD", false, false);
        auto w = window("XSD");
        QVERIFY(w);
        // The stock list's first column is made narrow and its second hidden, so the tool has
        // something to show and widen.
        TQGridEx *stock = w->GrdStock;
        QVERIFY(stock);
        QVERIFY(stock->ColumnCount() >= 2);
        stock->Column(0).width = 3;
        stock->Column(1).visible = false;
        stock->Column(1).width = 60;
        stock->applyColumns();
        // A price column the user showed somehow: the rights hide it again.
        w->GrdBody->Column(w->bodyColumn("actPrice")).visible = true;
        w->GrdBody->applyColumns();
        w->AcTooShowHideCols->trigger();
        QCOMPARE(messages(), QStringList());
        for (int c = 0; c < stock->ColumnCount(); ++c) {
            QVERIFY(stock->Column(c).visible);
            QVERIFY(stock->Column(c).width >= 10);
        }
        // A width below 10 is raised to 10, while a wider hidden column keeps its 60 once shown.
        QCOMPARE(stock->Column(0).width, 10);
        QCOMPARE(stock->Column(1).width, 60);
        for (const char *f : {"actPrice", "actMoney", "discount"})
            QVERIFY(!w->GrdBody->Column(w->bodyColumn(QLatin1String(f))).visible);
    }

    // ------------------------------------------------------------ look

    void screenshots()
    {
        // Screenshots are only written when MH_SHOTS names a folder; otherwise the test is
        // skipped.
        const QString dir = qEnvironmentVariable("MH_SHOTS");
        if (dir.isEmpty())
            QSKIP("MH_SHOTS not set");
        // Grabs the tool menu and its two submenus, each popped up at the same point. Widths add
        // up with an 8 pixel gap after each, and height is the tallest, e.g. 200, 150 and 180 give
        // 554.
        const auto menus = [&](TFrmAncDatCargo &w, const QString &name) {
            // The menu and its two submenus, each as it pops up, side by side.
            QList<QImage> parts;
            for (QMenu *m : {w.PopupTool, w.PopToolAutoPrice, w.PopToolExImxx}) {
                m->popup(w.mapToGlobal(QPoint(40, 40)));
                QApplication::processEvents();
                parts << m->grab().toImage();
                m->hide();
            }
            int width = 0, height = 0;
            for (const QImage &i : parts) {
                width += i.width() + 8;
                height = std::max(height, i.height());
            }
            QImage all(width, height, QImage::Format_RGB32);
            all.fill(Qt::white);
            QPainter p(&all);
            int x = 0;
            for (const QImage &i : parts) {
                p.drawImage(x, 0, i);
                x += i.width() + 8;
            }
            p.end();
            QVERIFY(all.save(dir + "/" + name));
        };
        QVERIFY(m_b.openGarment());
        auto g = window("XSD");
        QVERIFY(g);
        menus(*g, "tools-garment.png");
        // The garment window is dropped before the book it was built on is reset for the spares
        // book.
        g.reset();
        m_b.reset();
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        auto s = window("XSD");
        QVERIFY(s);
        menus(*s, "tools-spares.png");
        // Types 0.85 into the discount input box, grabs it, and rejects it, so only the picture is
        // made and nothing is priced.
        QTimer::singleShot(0, [dir] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            dlg->findChild<QLineEdit *>(QStringLiteral("text"))->setText(QStringLiteral("0.85"));
            QApplication::processEvents();
            dlg->grab().save(dir + "/price-box.png");
            dlg->reject();
        });
        // With goods registered and a new bill in editing, the discount tool gets past its state
        // check and opens the input box.
        m_b.goods("A01", "螺丝");
        s->AcMainNewBillExecute();
        s->AcToolPriceByDis->trigger();
        QVERIFY(QFile::exists(dir + "/price-box.png"));
    }
};

// QTEST_MAIN creates the application and runs each private slot with init and cleanup around it.
// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAncDatCargoTools)
#include "tst_ancdatcargotools.moc"
