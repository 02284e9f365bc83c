// The till's window on a real book: opening the shelf off the UI thread, the
// keys, menus and options, picks by double click and keys, the barcode field,
// the cart's footer and the window's saved settings.
#include "IniFile.h"
#include "MessageSink.h"
#include "PosTill.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"
#include "TempProgramDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

// Builds one "cgInfo qty" string per cart row, so that a cart with the row "G1(L)男装衬衫(件)" and
// quantity 1 reads "G1(L)男装衬衫(件) 1". The quantity goes through toPlainString, so it shows as "1"
// rather than "1.00". The loop leaves tdPos on Eof.
QStringList cartLines(TFrmPosMain &w)
{
    QStringList out;
    Dataset &ds = w.cart().tdPos;
    // A cart dataset that is not open yet gives an empty list, which compares equal to
    // QStringList{} in the tests.
    if (!ds.Active())
        return out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("cgInfo")).AsString() + QLatin1Char(' ') +
                   ds.FieldByName(QStringLiteral("qty")).AsCurrency().toPlainString();
    return out;
}

// Clicks the cell in the grid's current record, at visual column col. The column is turned into
// the model's logical column first, so it still works after columns are moved. With twice set, a
// plain click comes first, which makes the cell current before the double click arrives.
void clickCell(TQGridEx *grid, int col, bool twice)
{
    const QModelIndex idx = grid->model()->index(grid->dataset()->currentPos(), grid->logicalOfColumn(col));
    const QPoint at = grid->visualRect(idx).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Each test opens a real book and a till window through openTill. m_programDir is the temporary
// program folder that holds the till's ini file.
class TestPosMain : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;

    QString iniPath() const { return m_programDir.file(QStringLiteral("MhQeSet.ini")); }

private slots:
    // Runs before every test slot, so each till starts without saved settings. savedSettings
    // writes its own file after this has run.
    void init() { QFile::remove(iniPath()); }

    void opensOnTheBill()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        auto w = openTill(pb);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("沐禾进销存POS收银台"));
        QVERIFY(w->isModal());
        QVERIFY(w->ShelfOpen());
        QCOMPARE(w->GrdStock->dataset(), &w->tdStock());
        // The sample book's shelf must have at least four rows before the checks below.
        QVERIFY(w->tdStock().RecordCount() >= 4);
        // The option items by name, the attribute items shown while the shelf is open.
        for (const char *name : {"popUseVip", "PopUseBarcode", "popOptionNeedConfirm", "popOptionDivRow", "PopOptionUseCargoPY",
                                 "PopOptAttr1", "PopOptAttr6"})
            QVERIFY2(w->option(QLatin1String(name)) && w->option(QLatin1String(name))->isCheckable(), name);
        // The attribute items carry the column title inside their text; this checks the second one
        // literally.
        QCOMPARE(w->option(QStringLiteral("PopOptAttr2"))->text(), QStringLiteral("显示“色号”列"));
        QVERIFY(w->option(QStringLiteral("PopOptAttr1"))->isVisible());
        QVERIFY(w->tool(QStringLiteral("查找中文品名"))->isEnabled());
        QVERIFY(w->tool(QStringLiteral("设置小票样式"))->isEnabled());
        // The size titles follow the current row's series.
        QVERIFY(w->tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("G2")));
        QCOMPARE(w->GrdStock->columnTitle(w->GrdStock->columnOfField(QStringLiteral("SZ03"))), QStringLiteral("30"));
        QVERIFY(w->tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("X9")));
        QCOMPARE(w->GrdStock->columnTitle(w->GrdStock->columnOfField(QStringLiteral("SZ03"))), QStringLiteral("S03"));
        // F-keys anywhere.
        w->EdtBarcode->setFocus();
        // The keys go to the window itself, not to a grid, so F3 and F2 must work whatever widget
        // has focus. QTRY_VERIFY keeps polling in case the focus change is delivered through the
        // event loop.
        QTest::keyClick(w.get(), Qt::Key_F3);
        QTRY_VERIFY(w->GrdPos->hasFocus());
        QTest::keyClick(w.get(), Qt::Key_F2);
        QTRY_VERIFY(w->GrdStock->hasFocus());
        // An attribute column shown by its item.
        w->option(QStringLiteral("PopOptAttr1"))->trigger();
        QVERIFY(w->GrdStock->Column(w->GrdStock->columnOfField(QStringLiteral("attr1"))).visible);
        w->reject();
    }

    void garmentDoubleClicks()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        auto w = openTill(pb);
        QVERIFY(w);
        QVERIFY(w->tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("G1")));
        // A double click on the name cell of a garment adds nothing and gives one Info message.
        // Only a size cell can pick a size.
        clickCell(w->GrdStock, w->GrdStock->columnOfField(QStringLiteral("cgName")), true);
        QCOMPARE(sink.count(MessageSink::Info), 1);
        QVERIFY(!sink.texts().first().isEmpty());
        QCOMPARE(cartLines(*w), QStringList{});
        // The third size cell adds one line with sizeIndex 3. The size title "L" goes into cgInfo
        // between the code and the name.
        clickCell(w->GrdStock, w->GrdStock->columnOfField(QStringLiteral("SZ03")), true);
        QCOMPARE(cartLines(*w), QStringList{"G1(L)男装衬衫(件) 1"});
        QCOMPARE(w->cart().tdPos.FieldByName(QStringLiteral("sizeIndex")).AsInteger(), 3);
        // "+" and "-" on the same cell.
        QTest::keyClick(w->GrdStock, Qt::Key_Plus);
        QCOMPARE(cartLines(*w), QStringList{"G1(L)男装衬衫(件) 2"});
        // The first "-" brings the quantity from 2 back to 1. The second brings it to 0, which
        // removes the line altogether rather than keeping a zero line.
        QTest::keyClick(w->GrdStock, Qt::Key_Minus);
        QTest::keyClick(w->GrdStock, Qt::Key_Minus);
        QCOMPARE(cartLines(*w), QStringList{});
        w->reject();
    }

    void typedFilterAndCart()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        auto w = openTill(pb);
        QVERIFY(w);
        // A key into the empty cart: the hint, nothing typed.
        w->GrdPos->setFocus();
        QTest::keyClicks(w->GrdPos, QStringLiteral("5"));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("请在左边“库存货架”上，使用鼠标双击或者键盘筛选法，选择%1！").arg(pb.book().FCargoOral)});
        // Typing on the shelf filters it down to F2, and FilterKeys keeps the typed keys
        // upper-cased.
        QTest::keyClicks(w->GrdStock, QStringLiteral("f2"));
        QCOMPARE(w->tdStock().RecordCount(), 1);
        QCOMPARE(w->GrdStock->FilterKeys, QStringLiteral("F2"));
        QTest::keyClick(w->GrdStock, Qt::Key_Plus);
        // After "+" has picked the filtered row, a space clears both the dataset filter and the
        // typed keys.
        QTest::keyClick(w->GrdStock, Qt::Key_Space);
        QVERIFY(!w->tdStock().Filtered());
        QVERIFY(w->GrdStock->FilterKeys.isEmpty());
        // Typing "f4+" filters again and then picks. New lines are appended, so F2 stays first.
        QTest::keyClicks(w->GrdStock, QStringLiteral("f4+"));
        QCOMPARE(cartLines(*w), QStringList({"F2 面包(个) 1", "F4 果汁(瓶) 1"}));
        QTest::keyClick(w->GrdStock, Qt::Key_Return);
        QTRY_VERIFY(w->GrdPos->hasFocus());
        // Amounts 3.5 + 8: the footer, a plain decimal for the quantity.
        w->GrdPos->recalcFooterSums();
        QCOMPARE(w->GrdPos->footerText(0), QStringLiteral("合计："));
        QCOMPARE(w->GrdPos->footerText(2), QStringLiteral("2"));
        QCOMPARE(w->GrdPos->footerText(3), QStringLiteral("11.50"));
        // "删除一行" only with lines; "取消 F9" empties the cart.
        emit w->cartMenu()->aboutToShow();
        QVERIFY(w->cartMenu()->actions().first()->isEnabled());
        // Triggering the first action deletes one of the two lines.
        w->cartMenu()->actions().first()->trigger();
        QCOMPARE(cartLines(*w).size(), 1);
        w->DoClearCart();
        QVERIFY(!w->cart().HasRows());
        emit w->cartMenu()->aboutToShow();
        QVERIFY(!w->cartMenu()->actions().first()->isEnabled());
        w->reject();
    }

    void footerSumsExactly()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        auto w = openTill(pb);
        QVERIFY(w);
        // The last field of each pick is parsed from decimal text. In double arithmetic 0.1 + 0.2
        // gives 0.30000000000000004, while the footer must show exactly "0.30".
        TPosPick a{QStringLiteral("F1"), {}, 1, {}, Currency::fromInt(1), *Currency::parse(QStringLiteral("0.1"))};
        TPosPick b{QStringLiteral("F2"), {}, 1, {}, Currency::fromInt(1), *Currency::parse(QStringLiteral("0.2"))};
        w->cart().AddPick(a, QString(), QString());
        w->cart().AddPick(b, QString(), QString());
        w->GrdPos->recalcFooterSums();
        QCOMPARE(w->GrdPos->footerText(3), QStringLiteral("0.30"));
        w->reject();
    }

    void barcodeField()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        auto w = openTill(pb);
        QVERIFY(w);
        // Turning the barcode option on shows the scan strip, and F6 then moves focus into the
        // barcode field.
        w->option(QStringLiteral("PopUseBarcode"))->trigger();
        QVERIFY(w->scanStrip()->isVisible());
        QTest::keyClick(w.get(), Qt::Key_F6);
        QTRY_VERIFY(w->EdtBarcode->hasFocus());
        QTest::keyClicks(w->EdtBarcode, QStringLiteral("AB12-M-0001"));
        // A known barcode ended with Return adds one line and empties the field for the next scan.
        QTest::keyClick(w->EdtBarcode, Qt::Key_Return);
        QCOMPARE(cartLines(*w), QStringList{"AB12(M)风衣(件) 1"});
        QVERIFY(w->EdtBarcode->text().isEmpty());
        QTest::keyClicks(w->EdtBarcode, QStringLiteral("AB12-M-0001"));
        // Tab ends an entry the same way as Return. The repeated barcode is refused with one beep
        // and a message, and the field is emptied.
        QTest::keyClick(w->EdtBarcode, Qt::Key_Tab);
        QCOMPARE(sink.count(MessageSink::Beep), 1);
        QCOMPARE(sink.texts().last(), QStringLiteral("条码AB12-M-0001已经扫描过了！"));
        QVERIFY(w->EdtBarcode->text().isEmpty());
        QTest::keyClicks(w->EdtBarcode, QStringLiteral("NOPE"));
        // An unknown barcode beeps and leaves its text in the field. The cart keeps its single
        // line.
        QTest::keyClick(w->EdtBarcode, Qt::Key_Return);
        QCOMPARE(sink.count(MessageSink::Beep), 2);
        QCOMPARE(sink.texts().last(), QStringLiteral("未知条码，或条码设置不正确！"));
        QCOMPARE(w->EdtBarcode->text(), QStringLiteral("NOPE"));
        QCOMPARE(cartLines(*w), QStringList{"AB12(M)风衣(件) 1"});
        w->reject();
    }

    void emptyShelf()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // This till is opened with two extra arguments, and the checks that follow expect no goods
        // on its shelf.
        auto w = openTill(pb, 1, QStringLiteral("无此店"));
        QVERIFY(w);
        // The shelf still counts as open, but the name search tool is disabled.
        QVERIFY(w->ShelfOpen());
        QVERIFY(!w->tool(QStringLiteral("查找中文品名"))->isEnabled());
        // A key typed on the empty shelf raises the empty-shelf notice as a label inside the grid.
        QTest::keyClicks(w->GrdStock, QStringLiteral("a"));
        QVERIFY(w->takeEmptyShelfNotice());
        QVERIFY(w->GrdStock->findChild<QLabel *>(QStringLiteral("emptyShelfNotice"))->isVisible());
        w->reject();
    }

    void savedSettings()
    {
        {
            IniFile ini(iniPath());
            // A negative width hides the column and keeps its size: -80 gives a hidden retPrice
            // column 80 wide. A width of 0 keeps the column's own width and shows it.
            ini.writeInt(QStringLiteral("POS"), QStringLiteral("colw3"), -80);
            ini.writeInt(QStringLiteral("POS"), QStringLiteral("colw4"), 0);
            ini.writeInt(QStringLiteral("POS"), QStringLiteral("colw0"), 150);
            ini.writeBool(QStringLiteral("POS"), QStringLiteral("optnUseBarcode"), true);
            ini.writeBool(QStringLiteral("POS"), QStringLiteral("optnOptionUseCargoPY"), true);
            // PosPort and the OTHER section are not till options. They are read back after the
            // till has saved, to show that saving keeps keys the till does not own.
            ini.writeString(QStringLiteral("POS"), QStringLiteral("PosPort"), QStringLiteral("LPT1"));
            ini.writeString(QStringLiteral("OTHER"), QStringLiteral("key"), QStringLiteral("kept"));
            QVERIFY(ini.save());
        }
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // This is set before the till opens. The check at 239 then shows that the book's setting
        // beats the saved optnOptionUseCargoPY.
        pb.book().FUseCargoPY = false;
        auto w = openTill(pb);
        QVERIFY(w);
        TQGridEx *g = w->GrdStock;
        QCOMPARE(g->columnField(3)->fieldName(), QStringLiteral("retPrice"));
        QVERIFY(!g->Column(3).visible);
        QCOMPARE(g->Column(3).width, 80);
        QCOMPARE(g->Column(2).width, 40);   // "unit" by default: 5 x (4 + 1), never below 40
        QCOMPARE(g->columnField(4)->fieldName(), QStringLiteral("qty"));
        QVERIFY(g->Column(4).visible);
        QCOMPARE(g->Column(4).width, 70);   // 0: the column's own width kept, shown
        QCOMPARE(g->Column(0).width, 150);
        QCOMPARE(g->Column(1).width, 155);  // "cgName" by default: 5 x (30 + 1)
        QVERIFY(w->option(QStringLiteral("PopUseBarcode"))->isChecked());
        QVERIFY(w->scanStrip()->isVisible());
        QVERIFY(!w->option(QStringLiteral("PopOptionUseCargoPY"))->isChecked());   // the book's option holds
        // With pinyin off, the filter caption is the goods code column's name.
        QCOMPARE(g->FilterByText, pb.book().FColNameCargo);
        w->option(QStringLiteral("popOptionDivRow"))->trigger();
        // Accepting the window writes the settings, and the file is reread below.
        w->accept();

        IniFile saved(iniPath());
        QVERIFY(saved.load());
        QStringList optn = saved.keys(QStringLiteral("POS")).filter(QRegularExpression(QStringLiteral("^optn")));
        optn.sort();
        // There are exactly eleven option keys, one for each checkable item, all six attribute
        // items included.
        QCOMPARE(optn, QStringList({"optnOptAttr1", "optnOptAttr2", "optnOptAttr3", "optnOptAttr4", "optnOptAttr5", "optnOptAttr6",
                                    "optnOptionDivRow", "optnOptionNeedConfirm", "optnOptionUseCargoPY", "optnUseBarcode", "optnUseVip"}));
        // The hidden width keeps its sign when written back.
        QCOMPARE(saved.readInt(QStringLiteral("POS"), QStringLiteral("colw3")), -80);
        QCOMPARE(saved.readInt(QStringLiteral("POS"), QStringLiteral("colw0")), 150);
        QVERIFY(saved.readBool(QStringLiteral("POS"), QStringLiteral("optnOptionDivRow")));
        QCOMPARE(saved.readString(QStringLiteral("POS"), QStringLiteral("PosPort")), QStringLiteral("LPT1"));
        QCOMPARE(saved.readString(QStringLiteral("OTHER"), QStringLiteral("key")), QStringLiteral("kept"));
    }

    void pinyinCaption()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        pb.book().FUseCargoPY = true;
        auto w = openTill(pb);
        QVERIFY(w);
        QVERIFY(w->option(QStringLiteral("PopOptionUseCargoPY"))->isChecked());
        // With pinyin on, the caption becomes the name column's name followed by a fixed suffix.
        QCOMPARE(w->GrdStock->FilterByText, pb.book().FColNameCgName + QStringLiteral("拼音声母"));
        // The two typed keys are matched against the pinyin initials in pyCode, not the code. A
        // Food goods keeps one shelf row per batch, so two rows remain.
        QTest::keyClicks(w->GrdStock, QStringLiteral("nn"));   // 牛奶
        QCOMPARE(w->tdStock().RecordCount(), 2);                // its two batches
        // On a Food book the lotDate column has its own title.
        QCOMPARE(w->GrdStock->columnTitle(w->GrdStock->columnOfField(QStringLiteral("lotDate"))), QStringLiteral("日期批号"));
        w->reject();
    }

    // Pictures of a Garment and a Food till for a look by eye: run with
    // MH_POS_SHOTS set to a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("MH_POS_SHOTS");
        if (dir.isEmpty())
            QSKIP("MH_POS_SHOTS not set");
        for (TIndustry ind : {TIndustry::Garment, TIndustry::Food}) {
            // The file is removed for each trade, so each picture starts from default settings
            // whatever the previous till wrote.
            QFile::remove(iniPath());
            PosBook pb;
            QVERIFY(pb.open(ind));
            auto w = openTill(pb);
            QVERIFY(w);
            w->option(QStringLiteral("popUseVip"))->trigger();
            w->option(QStringLiteral("PopUseBarcode"))->trigger();
            QApplication::processEvents();
            if (ind == TIndustry::Garment) {
                // The shelf is filtered first. Two size cells of the first kept row and one size
                // cell of the second fill the cart.
                QTest::keyClicks(w->GrdStock, QStringLiteral("g"));
                w->tdStock().First();
                clickCell(w->GrdStock, w->GrdStock->columnOfField(QStringLiteral("SZ03")), true);
                clickCell(w->GrdStock, w->GrdStock->columnOfField(QStringLiteral("SZ01")), true);
                w->tdStock().Next();
                clickCell(w->GrdStock, w->GrdStock->columnOfField(QStringLiteral("SZ02")), true);
            } else {
                w->tdStock().First();
                // Column 0 is double-clicked on the first two rows, and one barcode is entered
                // through the field.
                clickCell(w->GrdStock, 0, true);
                w->tdStock().Next();
                clickCell(w->GrdStock, 0, true);
                QTest::keyClicks(w->EdtBarcode, QStringLiteral("6902"));
                QTest::keyClick(w->EdtBarcode, Qt::Key_Return);
            }
            w->GrdStock->setFocus();
            QApplication::processEvents();
            // grab renders the window into a pixmap. Saving it fails the test if the folder cannot
            // be written.
            QVERIFY(w->grab().save(dir + (ind == TIndustry::Garment ? QStringLiteral("/till-garment.png") : QStringLiteral("/till-food.png"))));
            w->reject();
        }
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPosMain)
#include "tst_posmain.moc"
