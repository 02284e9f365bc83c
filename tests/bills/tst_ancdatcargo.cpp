// The goods-bill window on real books through a test leaf: the size grid whose
// titles follow the current row, typing sizes and the sums, the key rules and
// the price rights, the rows that vanish before a post, which value drives a
// recalculation, the register price, the column widths kept per book, the row
// tools and the customer's balance in the head.
#include "CargoBook.h"
#include "CargoLeaf.h"
#include "controls/GridFixture.h"

#include "IniFile.h"
#include "MessageSink.h"
#include "TavuConsts.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>

namespace {

Currency c(const char *text) { return *Currency::parse(QString::fromLatin1(text)); }

}  // namespace

// Each test opens a book through m_b, builds the leaf with window(), and drives it by keys or
// direct calls before reading the dataset, the grid and the collected messages. init and cleanup
// set and restore the clock, the settings paths and the message sink around every test.
class TestAncDatCargo : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Collects the messages the window would show, so a test compares their texts through
    // messages() instead of meeting a dialog.
    ScriptedMessageSink m_sink;
    // The sink in place before the test, kept by init so cleanup can put it back.
    MessageSink *m_before = nullptr;
    // Opened by each test as a garment or plain book and reset by cleanup, so no goods or bills
    // pass from one test to the next.
    CargoBook m_b;

    // Returns null when the window is never exposed, so the caller's QVERIFY fails rather than
    // testing a widget that was not shown. The bill code also names the settings section the
    // widths are kept under ("XSD" in the width test).
    std::unique_ptr<TFrmDatCargoLeaf> window(const QString &bill = QStringLiteral("XSD"))
    {
        // The book's open points the settings at its own folder: the test's instead.
        DBSetDir = m_programDir.path();
        // The width test reads the kept column widths back from the file at this path.
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        auto w = std::make_unique<TFrmDatCargoLeaf>(*m_b.book, QStringLiteral("FrmDat") + bill);
        // A fixed size gives the grid and the head the same room on every run, which the geometry
        // comparisons of the head rely on.
        w->resize(980, 560);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }
    // A bill head and its rows: "code qty price money [SZ01..]" (sizes in garment books).
    void bill(const QString &code, int id, const QStringList &rows, const QString &trader = {})
    {
        // The head goes into the table named by the code, with a fixed date; an empty trader is
        // stored as NULL.
        m_b.run(QStringLiteral("INSERT INTO %1(billID, dateD, trader) VALUES(:i, '2026-03-01', :t)").arg(code),
                {{":i", id}, {":t", trader.isEmpty() ? DbValue::null() : DbValue(trader)}});
        for (const QString &r : rows) {
            // Fields are split on single spaces: code, quantity, price, money, then one field per
            // size; "A1 1 20 20 0 1" gives SZ01 = 0 and SZ02 = 1.
            const QStringList p = r.split(' ');
            QString cols = QStringLiteral("billID, cargo, qty, actPrice, actMoney"), vals = QStringLiteral(":i, :c, :q, :p, :m");
            // Currency::parse is dereferenced unchecked, so every quantity, price and money field
            // must parse.
            DbParams params{{":i", id}, {":c", p[0]}, {":q", *Currency::parse(p[1])}, {":p", *Currency::parse(p[2])},
                            {":m", *Currency::parse(p[3])}};
            for (int k = 4; k < p.size(); ++k) {
                // Field index 4 maps to size 1 (k - 3), so the sizes fill SZ01 upward with no
                // gaps.
                cols += QStringLiteral(", ") + SizeColumnName(k - 3);
                // The placeholder is named by the field index, e.g. ":s4", so each size gets its
                // own name.
                vals += QStringLiteral(", :s%1").arg(k);
                params.push_back({QStringLiteral(":s%1").arg(k), p[k].toInt()});
            }
            // Rows go into the code's detail table, the code followed by "dtl".
            m_b.run(QStringLiteral("INSERT INTO %1dtl(%2) VALUES(%3)").arg(code, cols, vals), params);
        }
    }
    // Reads FBody.sizes titles from consecutive grid columns starting at SZ01's column, so the
    // size columns must stay side by side.
    static QStringList sizeTitles(TFrmAncDatCargo &w)
    {
        QStringList out;
        const int first = w.bodyColumn(SizeColumnName(1));
        for (int k = 0; k < w.FBody.sizes; ++k)
            out << w.GrdBody->columnTitle(first + k);
        return out;
    }
    // Moves only the selected column; the current row stays where it is.
    static void select(TFrmAncDatCargo &w, const QString &field)
    {
        w.GrdBody->setFocus();
        w.GrdBody->setSelectedIndex(w.bodyColumn(field));
    }
    // The keys go through the grid's own key handling, so refused characters are dropped as a user
    // would see it: "2x." into SZ01 leaves 2.
    static void type(TFrmAncDatCargo &w, const QString &field, const QString &text)
    {
        select(w, field);
        typeKeys(*w.GrdBody, text);
    }
    // Tab goes to the open cell editor when there is one, since the typed value is committed
    // there; without an editor the grid itself gets the key.
    static void tab(TFrmAncDatCargo &w)
    {
        QWidget *editor = cellEditor(*w.GrdBody);
        QTest::keyClick(editor ? editor : static_cast<QWidget *>(w.GrdBody), Qt::Key_Tab);
    }
    // Reads the dataset field, not the grid's text, so the value is compared before any display
    // formatting.
    Currency value(TFrmAncDatCargo &w, const QString &field) { return w.tdBody.FieldByName(field).AsCurrency(); }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : m_sink.log)
            out << e.text;
        return out;
    }

private slots:
    // The fixed clock keeps dates made by the window the same on every run. Removing the settings
    // file makes each test start without widths kept by an earlier one.
    void init()
    {
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        DBSetDir = m_programDir.path();
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        QFile::remove(DBSetIni);
        m_sink.log.clear();
        m_before = MessageSink::install(&m_sink);
    }
    // Undoes init in reverse and resets the book, leaving the global paths empty for the next
    // test's init.
    void cleanup()
    {
        MessageSink::install(m_before);
        m_b.reset();
        DBSetDir.clear();
        DBSetIni.clear();
        Clock::reset();
    }

    // ------------------------------------------------------------ the size grid

    void sizeTitlesFollowTheCurrentRow()
    {
        QVERIFY(m_b.openGarment());
        m_b.goods("K1", "童衫", "童装");
        m_b.goods("A1", "外套", "成人");
        // K1 belongs to one series, A1 to another, and Z9 is not registered, so the three rows
        // need three different sets of titles.
        bill("XSD", 1, {"K1 1 10 10 1", "A1 1 20 20 0 1", "Z9 1 5 5 1"});
        auto w = window();
        QVERIFY(w);
        // The garment book opened with defaults has more than one series, so the titles are not
        // fixed.
        QVERIFY(!w->FOneSize);
        w->DoLoadBill(1);
        const QStringList kids{"90", "100", "110", "120", "130"}, adults{"S", "M", "L", "XL", ""},
            unknown{"S01", "S02", "S03", "S04", "S05"};
        QCOMPARE(sizeTitles(*w), kids);
        // The Down key moves to the second row, the A1 row, whose series has only four named
        // sizes.
        QTest::keyClick(w->GrdBody, Qt::Key_Down);
        QCOMPARE(sizeTitles(*w), adults);
        QCOMPARE(w->FSizeTitle, adults);
        // A move made on the dataset rather than by key changes the titles too.
        w->tdBody.Next();
        QCOMPARE(sizeTitles(*w), unknown);
        // A bulk walk leaves the titles alone.
        w->tdBody.DisableControls();
        w->tdBody.First();
        w->tdBody.EnableControls();
        // DisableControls suppresses the refresh, and EnableControls alone does not bring it back,
        // so the titles of the Z9 row remain.
        QCOMPARE(sizeTitles(*w), unknown);
        // Rows under another series' titles: the sizes their own series lacks are shaded.
        DataGrid &g = *w->GrdBody;
        // Maps a row and a size number through the grid's logical column to the model index, and
        // returns the background that cell is drawn with.
        const auto look = [&](int row, int k) {
            const QModelIndex at = g.datasetModel()->index(row, g.logicalOfColumn(w->bodyColumn(SizeColumnName(k))));
            return g.cellLook(at, g.visualRect(at)).background;
        };
        // Drawing the same cell twice gives the same background, so the inequality below is not
        // noise between calls.
        QCOMPARE(look(1, 5), look(1, 5));
        QVERIFY(look(1, 5) != look(1, 4));   // "成人" names no fifth size
        QCOMPARE(look(2, 5), look(2, 4));    // unregistered goods: every size counts
        // The Z9 row's fifth size is drawn like an ordinary cell of the A1 row, so that is the
        // unshaded look.
        QCOMPARE(look(2, 5), look(1, 4));
    }

    void oneSeriesFixesTheTitles()
    {
        // A book with a single series, so the window fixes the titles once.
        QVERIFY(m_b.openGarment(false, {QStringLiteral("童装")}));
        m_b.goods("K1", "童衫", "童装");
        bill("XSD", 1, {"K1 1 10 10 1", "Z9 1 5 5 1"});
        auto w = window();
        QVERIFY(w);
        QVERIFY(w->FOneSize);
        w->DoLoadBill(1);
        // Even on the unregistered Z9 row the sole series' titles remain.
        w->tdBody.Last();
        QCOMPARE(sizeTitles(*w), (QStringList{"90", "100", "110", "120", "130"}));
    }

    void noSeriesAsksForThem()
    {
        // No series at all: the window only asks for sizes to be set up, and the test checks that
        // this is the one message.
        QVERIFY(m_b.openGarment(false, {}));
        auto w = window();
        QVERIFY(w);
        QCOMPARE(messages(), QStringList{QStringLiteral("请先设置尺码基础信息！")});
    }

    void typedSizesGiveQuantityAmountAndSums()
    {
        QVERIFY(m_b.openGarment());
        // With FUsePricePop on, entering a code fills the price from the register (the
        // registerPrice test uses the same switch).
        m_b.book->FUsePricePop = true;
        m_b.goods("K1", "童衫", "童装");
        // The existing row brings SZ02 = 1, quantity 1 and money 12 into the sums checked after
        // the post.
        bill("XSD", 1, {"K1 1 12 12 0 1"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        w->tdBody.Append();
        // A new row opens on column 0, the code.
        QCOMPARE(w->GrdBody->SelectedIndex(), 0);
        select(*w, "SZ02");   // a new row starts with its code
        QCOMPARE(w->GrdBody->SelectedIndex(), 0);
        type(*w, "cargo", "k1");   // small letters become capitals
        tab(*w);
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QStringLiteral("K1"));
        QCOMPARE(value(*w, "actPrice"), c("12"));   // the register's wholesale price
        type(*w, "SZ01", "2x.");   // a size takes digits and "-" only
        type(*w, "SZ03", "1");
        tab(*w);
        // Sizes 2 and 1 give quantity 3; at price 12 the amount is 36.
        QCOMPARE(value(*w, "qty"), c("3"));
        QCOMPARE(value(*w, "actMoney"), c("36"));
        // The quantity is the sizes' sum: a key there is refused with a word.
        select(*w, "qty");
        QTest::keyClick(w->GrdBody, '5');
        QCOMPARE(messages(), QStringList{QStringLiteral("自动计算值，禁止用户自行录入！")});
        QCOMPARE(value(*w, "qty"), c("3"));
        // Posts the open row and ends the input, leaving the dataset in Browse.
        w->DoPostInput();
        QCOMPARE(w->tdBody.State(), DatasetState::Browse);
        QCOMPARE(w->tdBody.RecordCount(), 2);
        const TMhDBGrid &g = *w->GrdBody;
        // Footers sum both rows: SZ01 2 + 0, SZ02 0 + 1, SZ03 1 + 0, quantity 3 + 1 = 4, money 36
        // + 12 = 48.
        QCOMPARE(g.footerText(w->bodyColumn("SZ01")), QStringLiteral("2"));
        QCOMPARE(g.footerText(w->bodyColumn("SZ02")), QStringLiteral("1"));
        QCOMPARE(g.footerText(w->bodyColumn("SZ03")), QStringLiteral("1"));
        QCOMPARE(g.footerText(w->bodyColumn("qty")), QStringLiteral("4"));
        QCOMPARE(g.footerText(w->bodyColumn("actMoney")), QStringLiteral("¥48.00"));
        QCOMPARE(g.footerText(0), QStringLiteral("合计"));
        // Size footers are plain while the quantity footer is bold.
        QVERIFY(!g.footerFont(w->bodyColumn("SZ01")).bold());
        QVERIFY(g.footerFont(w->bodyColumn("qty")).bold());
        // Row 0 is the loaded row, whose SZ01 holds 0.
        QCOMPARE(g.cellText(0, w->bodyColumn("SZ01")), QString());   // zero shows empty
        QVERIFY(w->FBillChanged);
    }

    void lookupColumnsTakeNoKeys()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.goods("P1", "螺丝");
        // P1 is registered and X0 is not, so the two keys below meet one row of each kind.
        bill("XSD", 1, {"P1 1 10 10", "X0 1 2 2"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        select(*w, "cgName");
        // On a registered row the key is refused with the first, short message.
        QTest::keyClick(w->GrdBody, 'a');
        w->tdBody.Next();
        select(*w, "cgName");
        // On an unregistered row the same key gives the second, longer message; neither key starts
        // an edit.
        QTest::keyClick(w->GrdBody, 'a');
        const QStringList said = messages();
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QStringLiteral("登记信息请使用“商品资料”窗口设置编辑。"));
        QVERIFY(said[1].startsWith(QStringLiteral("　　商品的规格说明、单位等，属于资料性质的登记信息")));
        QCOMPARE(w->tdBody.State(), DatasetState::Browse);
    }

    void pricesStayWithoutTheRightToEditThem()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.book->RightB[2][3] = false;   // sales bill: may see prices, not edit them
        bill("XSD", 1, {"P1 2 10 20"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        // The clipboard holds a value so that Ctrl+V has something it could paste.
        QApplication::clipboard()->setText(QStringLiteral("7"));
        // Each key that could open or change a cell (digit, Backspace, Delete, minus, paste, F2)
        // is tried on both price columns; none may open an editor.
        for (const QString &field : {QStringLiteral("actPrice"), QStringLiteral("actMoney")}) {
            select(*w, field);
            QTest::keyClick(w->GrdBody, '5');
            QTest::keyClick(w->GrdBody, Qt::Key_Backspace);
            QTest::keyClick(w->GrdBody, Qt::Key_Delete);
            QTest::keyClick(w->GrdBody, '-');
            QTest::keyClick(w->GrdBody, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(w->GrdBody, Qt::Key_F2);
            QVERIFY(!w->GrdBody->editorOpen());
        }
        QCOMPARE(w->tdBody.State(), DatasetState::Browse);
        QCOMPARE(value(*w, "actPrice"), c("10"));
        QCOMPARE(value(*w, "actMoney"), c("20"));
        // The quantity still may change, and the amount follows the kept price.
        type(*w, "qty", "3");
        tab(*w);
        // Quantity 3 times the kept price 10 gives 30.
        QCOMPARE(value(*w, "actMoney"), c("30"));
        // Without the right to see prices the price columns are not shown.
        m_b.book->RightB[2][2] = false;
        // The rights are read again here; without the right to see prices both price columns are
        // hidden.
        w->DoApplyPriceRight();
        QVERIFY(!w->GrdBody->Column(w->bodyColumn("actPrice")).visible);
        QVERIFY(!w->GrdBody->Column(w->bodyColumn("actMoney")).visible);
    }

    // ------------------------------------------------------------ rows

    void rowsWithoutCodeVanish_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("told");
        // Appended rows with nothing, only a remark, only a quantity, or a code of spaces. A
        // message comes only when something besides the code was filled; a code of spaces counts
        // as no code.
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("only a remark") << "rowMark" << "送货上门" << true;
        QTest::newRow("only a quantity") << "qty" << "2" << true;
        QTest::newRow("blank code") << "cargo" << "   " << false;
    }
    void rowsWithoutCodeVanish()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, told);
        QVERIFY(m_b.openGarment());
        bill("XSD", 1, {"P1 1 10 10"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        w->tdBody.Append();
        if (!field.isEmpty())
            w->tdBody.FieldByName(field).setAsString(text);
        // A plain Post drops the codeless row, so the bill keeps its one loaded row.
        w->tdBody.Post();
        QCOMPARE(messages(), told ? QStringList{QStringLiteral("未填货号！")} : QStringList());
        QCOMPARE(w->tdBody.State(), DatasetState::Browse);
        QCOMPARE(w->tdBody.RecordCount(), 1);
    }

    void rowKeptBeforeSaving_data()
    {
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<int>("rows");
        // Through DoPostInput a row stays only with both a code and a nonzero quantity; the other
        // cases are dropped without any message.
        QTest::newRow("code and quantity") << "P2" << "2" << 2;
        QTest::newRow("no quantity") << "P2" << "0" << 1;
        QTest::newRow("no code") << "" << "2" << 1;
    }
    void rowKeptBeforeSaving()
    {
        QFETCH(QString, cargo);
        QFETCH(QString, qty);
        QFETCH(int, rows);
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        bill("XSD", 1, {"P1 1 10 10"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        w->tdBody.Append();
        w->tdBody.FieldByName("cargo").setAsString(cargo);
        w->tdBody.FieldByName("qty").setAsString(qty);
        w->tdBody.FieldByName("actPrice").setAsString("1.5");
        w->DoPostInput();
        QCOMPARE(w->tdBody.State(), DatasetState::Browse);
        QCOMPARE(w->tdBody.RecordCount(), rows);
        QVERIFY(messages().isEmpty());
        if (rows == 2) {
            w->tdBody.Last();
            // Quantity 2 at price 1.5 gives amount 3.
            QCOMPARE(value(*w, "actMoney"), c("3"));
            // The new row's billID is filled from the loaded bill.
            QCOMPARE(w->tdBody.FieldByName("billID").AsInteger(), 1);
            QCOMPARE(w->tdBody.FieldByName("rowMark").AsString(), QString());   // NULL became empty
            QVERIFY(!w->tdBody.FieldByName("rowMark").IsNull());
        }
    }

    void userEditDrivesByItsColumn()
    {
        // A spares book with tag prices; P1 carries tag price 100, the base the discount is
        // figured against.
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("P1", "螺丝", {}, "100");
        bill("XSD", 1, {"P1 3 12.345 37.04", "P1 1 1 1"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        // The amount typed gives the price.
        type(*w, "actMoney", "10");
        tab(*w);
        QCOMPARE(value(*w, "actPrice"), c("3.33"));
        QCOMPARE(value(*w, "discount"), c("0.03"));
        // The discount typed gives price and amount.
        type(*w, "discount", "0.85");
        tab(*w);
        QCOMPARE(value(*w, "actPrice"), c("85"));
        QCOMPARE(value(*w, "actMoney"), c("255"));
        // A discount above 9.9 becomes 0.
        type(*w, "discount", "9.95");
        tab(*w);
        QCOMPARE(value(*w, "discount"), Currency());
        // Typed and posted by a row move: the column typed into still drives.
        type(*w, "actMoney", "30");
        QTest::keyClick(cellEditor(*w->GrdBody), Qt::Key_Down);
        QCOMPARE(w->tdBody.RecNo(), 2);
        w->tdBody.First();
        QCOMPARE(value(*w, "actPrice"), c("10"));
    }

    void programChangesLetTheAmountFollowThePrice()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares, true));
        m_b.goods("P1", "螺丝", {}, "100");
        // The second row gets discount 0.85 through the UPDATE, and the third has a negative
        // quantity, so negation is seen in both directions.
        bill("XSD", 1, {"P1 3 12.345 37.04", "P1 2 85 170", "P2 -1 5 -5"});
        m_b.run("UPDATE XSDdtl SET discount = 0.85 WHERE actPrice = 85");
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        // A quantity the program changes while the amount's column is selected.
        select(*w, "actMoney");
        w->tdBody.Edit();
        w->tdBody.FieldByName("qty").setAsInteger(4);
        w->tdBody.Post();
        QCOMPARE(value(*w, "actPrice"), c("12.345"));
        QCOMPARE(value(*w, "actMoney"), c("49.38"));
        // Negating with the discount selected: prices kept, amounts negated exactly.
        select(*w, "discount");
        // Negation keeps every price and negates each amount exactly, including the row that had
        // quantity -1, and leaves the first row current.
        w->DoNegateQty();
        QCOMPARE(w->tdBody.RecNo(), 1);
        QStringList rows;
        for (w->tdBody.First(); !w->tdBody.Eof(); w->tdBody.Next())
            rows << QStringLiteral("%1 %2 %3").arg(value(*w, "qty").toPlainString(), value(*w, "actPrice").toPlainString(),
                                                    value(*w, "actMoney").toPlainString());
        QCOMPARE(rows, (QStringList{"-4 12.345 -49.38", "-2 85 -170", "1 5 5"}));
        QVERIFY(w->FBillChanged);
    }

    void toolsOnlyWhileEditing()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        bill("XSD", 1, {"P1 1 2 2", "P1 2 2 4"});
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        // The quantity-sign tool is shown on a sales bill even before editing.
        QVERIFY(w->AcToolQtySign->isVisible());
        // Outside edit mode the merge of same rows is refused with a message, and both rows
        // remain.
        w->AcToolGroupSameRow->trigger();
        QCOMPARE(messages(), QStringList{QStringLiteral("要么新建，要么修改。单据处于保存状态，不能执行此操作！")});
        QCOMPARE(w->tdBody.RecordCount(), 2);
        w->AcMainEditExecute();
        w->AcToolGroupSameRow->trigger();
        // In edit mode the two P1 rows, quantities 1 and 2 at price 2, merge into one row of
        // quantity 3 and amount 6, and the footer follows.
        QCOMPARE(w->tdBody.RecordCount(), 1);
        QCOMPARE(value(*w, "qty"), c("3"));
        QCOMPARE(value(*w, "actMoney"), c("6"));
        QCOMPARE(w->GrdBody->footerText(w->bodyColumn("qty")), QStringLiteral("3"));
    }

    void transferBillOffersNoNegation()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        auto w = window("DBD");
        QVERIFY(w);
        // The transfer bill hides the quantity-sign tool.
        QVERIFY(!w->AcToolQtySign->isVisible());
    }

    void registerPrice_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("price");
        // P1 is registered with tag price 9.5; each bill kind reads its own register price for it.
        QTest::newRow("purchase: purchase price") << "JHD" << "P1" << "11";
        QTest::newRow("transfer: tag price") << "DBD" << "P1" << "9.5";
        QTest::newRow("sales: wholesale price") << "XSD" << "P1" << "12";
        QTest::newRow("a code in small letters") << "XSD" << "p1" << "12";
        // P1 followed by twenty Z's is cut to twenty characters, which match no registered code,
        // so the price is 0.
        QTest::newRow("a code cut to the book's width") << "XSD" << "P1" + QString(20, 'Z') << "0";
        // Cut to twenty characters this code matches the registered long code, whose lotPrice is
        // set to 7 below.
        QTest::newRow("long code of registered goods") << "XSD" << "P1234567890123456789XY" << "7";
        QTest::newRow("unregistered") << "XSD" << "Q9" << "0";
    }
    void registerPrice()
    {
        QFETCH(QString, bill);
        QFETCH(QString, typed);
        QFETCH(QString, price);
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.book->FUsePricePop = true;
        m_b.goods("P1", "螺丝", {}, "9.5");
        m_b.goods("P1234567890123456789", "长号", {}, "1");
        m_b.run("UPDATE tCargo SET lotPrice = 7 WHERE cargo = 'P1234567890123456789'");
        // Requery lets the book's goods list see the UPDATE made directly on the table.
        m_b.book->tdCargo.Requery();
        auto w = window(bill);
        QVERIFY(w);
        w->DoNewBill();
        w->DoSetEditMode(true);
        w->tdBody.Append();
        w->tdBody.FieldByName("cargo").setAsString(typed);
        // The stored code is the typed text cut to twenty characters; small letters are kept here,
        // but the lookup still finds P1.
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), typed.left(20));
        QCOMPARE(value(*w, "actPrice"), *Currency::parse(price));
        // The row is only read, so Cancel discards it.
        w->tdBody.Cancel();
    }

    // ------------------------------------------------------------ widths

    void hiddenColumnKeepsItsWidth()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        int col = -1;
        {
            auto w = window();
            QVERIFY(w);
            col = w->bodyColumn("actPrice");
            QCOMPARE(w->GrdBody->Column(col).width, 80);   // a currency's width
            QCOMPARE(w->GrdBody->Column(0).width, 105);    // 20 characters of text
            // Hiding the column and applying it makes the close below store the hidden state.
            w->GrdBody->Column(col).visible = false;
            w->GrdBody->applyColumns();
            QVERIFY(w->close());
        }
        // A hidden column's width is stored negated, so -80 keeps both the width and the fact that
        // it was hidden.
        QCOMPARE(IniFile(DBSetIni).readInt("XSD", QStringLiteral("colw%1").arg(col), 0), -80);
        QCOMPARE(IniFile(DBSetIni).readInt("XSD", QStringLiteral("colw0"), 0), 105);
        auto w = window();
        QVERIFY(w);
        // The price right shows the column again, at its kept width.
        QVERIFY(w->GrdBody->Column(col).visible);
        // The width is checked on the view through the logical column, not only on the column
        // record.
        QCOMPARE(w->GrdBody->columnWidth(w->GrdBody->logicalOfColumn(col)), 80);
        // Another hidden column stays hidden.
        w->GrdBody->Column(1).visible = false;
        QVERIFY(w->close());
        auto again = window();
        QVERIFY(again);
        QVERIFY(!again->GrdBody->Column(1).visible);
        QVERIFY(again->GrdBody->isColumnHidden(again->GrdBody->logicalOfColumn(1)));
    }

    // ------------------------------------------------------------ head

    void customerBalanceHint_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("owes") << "客户甲" << "应收金额：100.00" << "#ff0000";
        QTest::newRow("even") << "客户丙" << "应收金额：0.00" << "#000000";
        QTest::newRow("paid ahead") << "客户乙" << "应收金额：-50.00" << "#008000";
    }
    void customerBalanceHint()
    {
        QFETCH(QString, customer);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        // Three active customers; the two further places differ from them in defType, and one of
        // those is stopped.
        for (const char *n : {"客户甲", "客户乙", "客户丙"})
            m_b.run("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, 3, 0)", {{":n", QString::fromUtf8(n)}});
        m_b.run("INSERT INTO tNeter(neter, defType, stopp) VALUES('总店', 0, 0)");
        m_b.run("INSERT INTO tNeter(neter, defType, stopp) VALUES('旧店', 1, 1)");
        // A sale of 100 makes the first customer owe 100; the receipt below, with no sale against
        // it, puts the second at -50, and the third has nothing, so 0.
        bill("XSD", 1, {"P1 1 100 100"}, "客户甲");
        m_b.run("INSERT INTO SKD(billID, dateD, trader, actMoney) VALUES(1, '2026-03-02', '客户乙', 50)");
        auto w = window();
        QVERIFY(w);
        QCOMPARE(w->DbfStock->count(), 2);   // the own active places and the add-or-delete entry
        w->AcMainNewBillExecute();
        w->DbfTrader->setCurrentIndex(w->DbfTrader->findText(customer));
        // The trader handler is called directly after the index is set.
        w->EvtTraderChange();
        QVERIFY(w->LblMoneyLeft->isVisible());
        QCOMPARE(w->LblMoneyLeft->text(), text);
        QVERIFY(w->LblMoneyLeft->styleSheet().contains(colour));
        // The balance line lines up with the trader label, and the remark field is narrowed to end
        // where the staff field ends.
        QCOMPARE(w->LblMoneyLeft->geometry().left(), w->LblTrader->geometry().left());
        QCOMPARE(w->Dbfremark->geometry().right(), w->DbfStaff->geometry().right());
        QVERIFY(w->FBillChanged);
        // A new edit look hides it again and the remark has its width back.
        w->DoSetEditMode(true);
        QVERIFY(!w->LblMoneyLeft->isVisible());
        QVERIFY(w->Dbfremark->geometry().right() > w->DbfStaff->geometry().right());
        // Enter in the remark goes on into the body.
        w->activateWindow();
        w->Dbfremark->setFocus();
        QTest::keyClick(w->Dbfremark, Qt::Key_Return);
        QVERIFY(w->GrdBody->hasFocus());
    }

    // Pictures for a reader of the window (MH_SHOTS names the folder); no checks.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("MH_SHOTS");
        if (dir.isEmpty())
            QSKIP("MH_SHOTS not set");
        // A garment book with tag prices, giving the sales bill its discount and tag columns in
        // the pictures.
        QVERIFY(m_b.openGarment(true));
        m_b.run("INSERT INTO tNeter(neter, defType, stopp) VALUES('王记服饰', 3, 0)");
        m_b.run("INSERT INTO tNeter(neter, defType, stopp) VALUES('总店', 0, 0)");
        m_b.goods("K1001", "童装卫衣", "童装", "89");
        m_b.goods("A2002", "男士夹克", "成人", "299");
        // Sizes add up to each quantity: 1+2+2+1+0 = 6 for the first row, 0+1+2+0+1 = 4 for the
        // second, 2 for Z9.
        bill("XSD", 1, {"K1001 6 71.2 427.2 1 2 2 1 0", "A2002 4 239.2 956.8 0 1 2 0 1", "Z9 2 10 20 2"}, "王记服饰");
        bill("XSD", 2, {"K1001 3 80 240 3"}, "王记服饰");
        // Discount is the price over the tag price 89, to two places; 71.2 / 89 gives 0.8.
        m_b.run("UPDATE XSDdtl SET discount = round(actPrice / 89.0, 2) WHERE cargo = 'K1001'");
        m_b.run("UPDATE XSDdtl SET discount = 0.8 WHERE cargo = 'A2002'");
        auto w = window();
        QVERIFY(w);
        w->resize(1100, 520);
        w->DoLoadBill(1);
        w->AcMainEditExecute();
        w->DbfTrader->setCurrentIndex(w->DbfTrader->findText(QStringLiteral("王记服饰")));
        w->EvtTraderChange();
        select(*w, "SZ02");
        QApplication::processEvents();
        QVERIFY(w->grab().save(dir + "/garment-sales-editing.png"));
        w->DoSetEditMode(false);
        w->tdBody.First();
        QApplication::processEvents();
        QVERIFY(w->grab().save(dir + "/garment-sales-viewing.png"));
        // The window is destroyed before the book is reset, since it holds the book by reference.
        w.reset();
        m_b.reset();
        QVERIFY(m_b.openPlain(TIndustry::Food));
        m_b.goods("F01", "鲜牛奶");
        m_b.goods("F02", "全麦面包");
        bill("JHD", 1, {"F01 24 3.5 84", "F02 10 6.8 68", "F01 12 3.5 42"});
        // Each row's batch date is built from its id, so the three rows show different dates.
        m_b.run("UPDATE JHDdtl SET lotDate = '2026-03-0' || id");
        auto f = window("JHD");
        QVERIFY(f);
        f->resize(1000, 420);
        f->DoLoadBill(1);
        f->AcMainEditExecute();
        QApplication::processEvents();
        QVERIFY(f->grab().save(dir + "/food-purchase-editing.png"));
    }
};

QTEST_MAIN(TestAncDatCargo)
#include "tst_ancdatcargo.moc"
