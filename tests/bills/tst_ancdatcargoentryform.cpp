// The goods entry of the goods-bill window on real books: the attachment area
// (its buttons, pages and layout), the goods panel of the goods-code column,
// new goods in the purchase bill, the scan box and the stock list.
#include "CargoBook.h"
#include "controls/GridFixture.h"
#include "pos/PosBook.h"

#include "AncDatCargo.h"
#include "AncDatCargoEntry.h"
#include "MessageSink.h"
#include "ModNewCargo.h"
#include "TavuBarcodeScan.h"
#include "TavuBasePyCode.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"
#include "TavuPartsPYComboBox.h"
#include "TempProgramDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

class TestAncDatCargoEntryForm : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    ScriptedMessageSink m_sink;
    MessageSink *m_before = nullptr;
    CargoBook m_b;

    PosBook m_p;   // a shop's book with stock and a barcode rule

    std::unique_ptr<TFrmAncDatCargo> window(const QString &bill = QStringLiteral("XSD"), TBookState *book = nullptr)
    {
        DBSetDir = m_programDir.path();
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        auto w = std::make_unique<TFrmAncDatCargo>(book ? *book : *m_b.book, QStringLiteral("FrmDat") + bill);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(980, 600);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }
    QStringList messages() const { return m_sink.texts(); }
    static QList<bool> downs(const TFrmAncDatCargo &w)
    {
        QList<bool> out;
        for (QToolButton *b : w.attButtons())
            out << b->isChecked();
        return out;
    }
    static void choosePlace(TFrmAncDatCargo &w, const QString &place)
    {
        w.DbfStock->setCurrentIndex(w.DbfStock->findText(place));
    }
    // Goods with their quick-search codes, the goods list read again.
    void namedGoods(const QList<std::pair<const char *, const char *>> &rows)
    {
        for (auto [c, n] : rows)
            m_b.run("INSERT INTO tCargo(cargo, cgName, unit, pyCode) VALUES(:c, :n, '个', :p)",
                    {{":c", QString::fromUtf8(c)}, {":n", QString::fromUtf8(n)},
                     {":p", CargoPyCode(QString::fromUtf8(c), QString::fromUtf8(n))}});
        m_b.book->tdCargo.Requery();
    }
    static void typeCode(TFrmAncDatCargo &w, const QString &text)
    {
        w.GrdBody->setFocus();
        w.GrdBody->setSelectedIndex(0);
        typeKeys(*w.GrdBody, text);
    }
    static QWidget *keyTarget(TFrmAncDatCargo &w)
    {
        QWidget *editor = cellEditor(*w.GrdBody);
        return editor ? editor : static_cast<QWidget *>(w.GrdBody);
    }
    static QStringList shownCodes(Dataset &ds)
    {
        QStringList out;
        for (int pos = 0; pos < ds.RecordCount(); ++pos)
            out << ds.valueAt(ds.rowIdAt(pos), ds.FieldByName("cargo").index()).toString();
        return out;
    }
    static void scan(TFrmAncDatCargo &w, const QString &barcode, Qt::Key end = Qt::Key_Return)
    {
        w.EdtScan->setFocus();
        QTest::keyClicks(w.EdtScan, barcode);
        QTest::keyClick(w.EdtScan, end);
    }
    static QStringList bodyLines(TFrmAncDatCargo &w, const QStringList &fields)
    {
        QStringList out;
        Dataset &b = w.tdBody;
        for (int pos = 0; pos < b.RecordCount(); ++pos) {
            QStringList row;
            for (const QString &f : fields)
                row << StockCellText(b.valueAt(b.rowIdAt(pos), b.FieldByName(f).index()));
            out << row.join('|');
        }
        return out;
    }

private slots:
    void init()
    {
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        DBSetDir = m_programDir.path();
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        QFile::remove(DBSetIni);
        m_sink.log.clear();
        m_before = MessageSink::install(&m_sink);
    }
    void cleanup()
    {
        MessageSink::install(m_before);
        m_b.reset();
        m_p.opened.reset();
        DBSetDir.clear();
        DBSetIni.clear();
        Clock::reset();
    }

    // ------------------------------------------------------------ the attachment area

    // The area shows only while editing; its buttons form one group in which all
    // may be up; the pick needs a place; a load and a save fold the pages.
    void attachmentButtons()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.run("INSERT INTO tNeter(neter, defType) VALUES('总店', 1)");
        m_b.goods("A01", "螺丝");
        auto w = window();
        QVERIFY(w);
        QVERIFY(!w->PgcAtt->isVisible());
        QVERIFY(!w->PnlAtt->isVisible());
        w->AcMainNewBillExecute();
        QVERIFY(w->editing());
        QVERIFY(w->PgcAtt->isVisible());
        QVERIFY(w->PnlAtt->isVisible());
        const int headHeight = w->PnlHead->height();

        // No place: the button goes up again with the message.
        w->BtnAttPick->click();
        QCOMPARE(downs(*w), (QList<bool>{false, false}));
        QCOMPARE(messages(), QStringList{QStringLiteral("必须选择一个具体库存地点，然后才能调出库存。")});
        QCOMPARE(w->PgcAtt->height(), 28);

        choosePlace(*w, QStringLiteral("总店"));
        w->BtnAttPick->click();
        QCOMPARE(downs(*w), (QList<bool>{true, false}));
        QCOMPARE(w->PgcAtt->currentWidget(), w->TabPick);
        QCOMPARE(w->PnlHead->height(), w->LblBillName->geometry().bottom() + 1);
        QCOMPARE(w->PgcAtt->height(), (600 - w->PnlMenu->height() - w->LblBillName->height() + 40) / 2);

        // The other button lifts the first; pressed again, both are up.
        w->BtnAttScan->click();
        QCOMPARE(downs(*w), (QList<bool>{false, true}));
        QCOMPARE(w->PgcAtt->currentWidget(), w->TabScan);
        w->BtnAttScan->click();
        QCOMPARE(downs(*w), (QList<bool>{false, false}));
        QCOMPARE(w->PgcAtt->height(), 28);
        QCOMPARE(w->PnlHead->height(), headHeight);

        // Saving folds the pages.
        w->BtnAttScan->click();
        QVERIFY(w->BtnAttScan->isChecked());
        w->tdBody.Append();
        w->tdBody.FieldByName("cargo").setAsString("A01");
        w->tdBody.FieldByName("qty").setAsInteger(1);
        w->tdBody.Post();
        w->DoSaveNewBill();
        QCOMPARE(downs(*w), (QList<bool>{false, false}));
        QCOMPARE(w->PgcAtt->height(), 28);
        // So does a load.
        w->BtnAttScan->click();
        QVERIFY(w->BtnAttScan->isChecked());
        w->DoLoadBill(w->shownBillID());
        QVERIFY(!w->BtnAttScan->isChecked());
    }

    // The layout: the pages at the bottom within the date caption's margins, the
    // bar over their tabs, the buttons centred (two, or three with a leaf's own),
    // the body ending over the bar.
    void attachmentLayout_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<bool>("third");
        QTest::newRow("transfer: two buttons") << "DBD" << false;
        QTest::newRow("sales: a third button") << "XSD" << true;
    }
    void attachmentLayout()
    {
        QFETCH(QString, bill);
        QFETCH(bool, third);
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        m_b.goods("A01", "螺丝");
        auto w = window(bill);
        QVERIFY(w);
        QToolButton *own = third ? w->AddAttButton(QStringLiteral("BtnAttPos"), QStringLiteral("零售收银")) : nullptr;
        int clicks = 0;
        if (own)
            connect(own, &QToolButton::clicked, own, [&] { ++clicks; });
        w->AcMainNewBillExecute();
        const int n = third ? 3 : 2;
        QCOMPARE(w->attButtons().size(), n);
        const int margin = w->LblDateD->geometry().left();
        QCOMPARE(w->PgcAtt->geometry(), QRect(margin, 600 - 28, 980 - 2 * margin, 28));
        QCOMPARE(w->PnlAtt->geometry(), QRect(0, 600 - 28 - 2, 980, 32));
        const int bw = w->BtnAttPick->width();
        int x = (980 - n * bw - 2 * (n - 1)) / 2;
        for (QToolButton *b : w->attButtons()) {
            QCOMPARE(b->geometry(), QRect(x, 2, bw, 27));
            x += bw + 2;
        }
        QCOMPARE(w->PnlBody->geometry().bottom() + 1, w->PnlAtt->y());
        if (!own)
            return;
        // The leaf's button is one of the group.
        w->BtnAttScan->click();
        own->click();
        QCOMPARE(clicks, 1);
        QCOMPARE(downs(*w), (QList<bool>{false, false, true}));
        w->DoFoldAttPages();
        QCOMPARE(downs(*w), (QList<bool>{false, false, false}));
    }

    // ------------------------------------------------------------ the goods panel

    // The first printable key in the goods-code column shows the panel over the
    // goods whose quick-search code holds the typed terms; Down, Down, Enter take
    // the third of them into the row being typed, which stays the current one.
    void panelTakesTheChosenGoods()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}, {"AB2", "螺母"}, {"AB3", "垫片"}, {"XY1", "弹簧"}, {"AC1", "铆钉"}});
        auto w = window();
        QVERIFY(w);
        w->AcMainNewBillExecute();
        QVERIFY(w->PnlCargo);
        QVERIFY(!w->PnlCargo->isVisible());
        typeCode(*w, "a");
        QVERIFY(w->PnlCargo->isVisible());
        QCOMPARE(w->FInput.FInputer, QString("A"));
        QCOMPARE(shownCodes(w->book().tdCargo), (QStringList{"AB1", "AB2", "AB3", "AC1"}));
        QVERIFY(w->LblCargoInputHint->isVisible());   // the first showing has its hint
        QCOMPARE(w->LblCargoInputHint->text(), QStringLiteral("上下箭头键查找，右箭头键选择。"));
        // The panel lies under the cell, one pixel left of it.
        const QRect cell = w->GrdBody->CargoRect();
        QCOMPARE(w->PnlCargo->pos(), QPoint(cell.x() - 1, cell.bottom() + 1));
        typeKeys(*w->GrdBody, "b");
        QCOMPARE(shownCodes(w->book().tdCargo), (QStringList{"AB1", "AB2", "AB3"}));
        QVERIFY(!w->LblCargoInputHint->isVisible());
        QTest::keyClick(keyTarget(*w), Qt::Key_Down);
        QTest::keyClick(keyTarget(*w), Qt::Key_Down);
        QCOMPARE(w->book().tdCargo.FieldByName("cargo").AsString(), QString("AB3"));
        QCOMPARE(w->tdBody.RecordCount(), 1);   // the arrows moved the panel's list, not the body
        QTest::keyClick(keyTarget(*w), Qt::Key_Return);
        QVERIFY(!w->PnlCargo->isVisible());
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("AB3"));
        QCOMPARE(w->tdBody.FieldByName("cgName").AsString(), QStringLiteral("垫片"));
        QCOMPARE(w->tdBody.RecordCount(), 1);
        QCOMPARE(w->GrdBody->SelectedIndex(), 0);
        QVERIFY(!w->book().tdCargo.Filtered());
        QCOMPARE(w->FInput.FInputer, QString());
    }

    // Two terms around a comma; Backspace follows the cell; no match shows the
    // alternating hints; leaving the column hides the panel and lifts the filter.
    void panelFollowsTheTypedText()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}, {"AB2", "螺母"}, {"CAB", "垫片"}, {"XC1", "弹簧"}});
        auto w = window();
        QVERIFY(w);
        w->AcMainNewBillExecute();
        typeCode(*w, "ab,c");
        QCOMPARE(w->FInput.FInputer, QString("AB,C"));
        QCOMPARE(shownCodes(w->book().tdCargo), QStringList{"CAB"});
        QTest::keyClick(keyTarget(*w), Qt::Key_Backspace);
        QCOMPARE(w->FInput.FInputer, QString("AB"));
        QCOMPARE(shownCodes(w->book().tdCargo), (QStringList{"AB1", "AB2", "CAB"}));
        typeKeys(*w->GrdBody, "z");
        QVERIFY(w->book().tdCargo.IsEmpty());
        QVERIFY(w->LblCargoInputHint->isVisible());
        const QString first = w->LblCargoInputHint->text();
        QVERIFY(first.startsWith(QStringLiteral("无此类似")));
        typeKeys(*w->GrdBody, "z");
        QVERIFY(w->LblCargoInputHint->text().startsWith(QStringLiteral("如果不能正常筛选")));
        // Arrows on an empty list do nothing to it.
        QTest::keyClick(keyTarget(*w), Qt::Key_Tab);
        QVERIFY(!w->PnlCargo->isVisible());
        QVERIFY(!w->book().tdCargo.Filtered());
        QCOMPARE(w->book().tdCargo.RecordCount(), 4);
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("ABZZ"));
    }

    // A click in the panel takes the goods and gives the focus back to the body.
    void clickTakesTheGoods()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}, {"AB2", "螺母"}});
        auto w = window();
        QVERIFY(w);
        w->AcMainNewBillExecute();
        typeCode(*w, "a");
        QTest::mouseClick(w->GrdCargo->viewport(), Qt::LeftButton, {}, cellCentre(*w->GrdCargo, 1, 1));
        QVERIFY(!w->PnlCargo->isVisible());
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("AB2"));
        QVERIFY(w->GrdBody->hasFocus() || w->GrdBody->isAncestorOf(QApplication::focusWidget()));
    }

    // Without the right to edit quantities or prices there is no panel: typing
    // filters nothing.
    void noPanelWithoutEditRights()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}});
        m_b.book->RightB[2][1] = false;
        m_b.book->RightB[2][3] = false;
        auto w = window();
        QVERIFY(w);
        QVERIFY(!w->PnlCargo);
        QVERIFY(!w->GrdCargo);
        w->DoHideCargoPanel();
        QVERIFY(!w->book().tdCargo.Filtered());
    }

    // ------------------------------------------------------------ new goods

    // Enter on a code that matches nothing in the purchase bill registers it
    // through the new-goods dialog; the code stays in the cell; the dialog's
    // check ticks the registration at saving. A code registered meanwhile is
    // refused with its message.
    void newGoodsInThePurchaseBill()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}});
        auto w = window("JHD");
        QVERIFY(w);
        w->AcMainNewBillExecute();
        QString label;
        const auto answer = [&label](bool deal) {
            QTimer::singleShot(0, [&label, deal] {
                auto *d = qobject_cast<TFrmModNewCargo *>(QApplication::activeModalWidget());
                QVERIFY(d);
                label = d->LblCargo->text();
                d->ChkDealWhenSave->setChecked(deal);
                d->BtnOK->click();
            });
        };
        typeCode(*w, "nw9");
        answer(true);
        QTest::keyClick(keyTarget(*w), Qt::Key_Return);
        QCOMPARE(label, QString("NW9"));
        QCOMPARE(m_b.book->tdCargo.Lookup("cargo", "NW9", "cargo").toString(), QString("NW9"));
        QVERIFY(!m_b.book->tdCargo.Filtered());
        QVERIFY(w->popJHDRegCargoWhenSave->isChecked());
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("NW9"));
        QVERIFY(!w->PnlCargo->isVisible());

        // With the option ticked, unregistered codes wait for the save.
        w->tdBody.Append();
        typeCode(*w, "nw8");
        QTest::keyClick(keyTarget(*w), Qt::Key_Return);
        QVERIFY(m_b.book->tdCargo.Lookup("cargo", "NW8", "cargo").isNull());

        // Another computer registered the code meanwhile.
        w->popJHDRegCargoWhenSave->setChecked(false);
        w->tdBody.Append();
        typeCode(*w, "nw7");
        m_b.run("INSERT INTO tCargo(cargo, cgName) VALUES('NW7', '别处')");
        m_sink.log.clear();
        answer(false);
        QTest::keyClick(keyTarget(*w), Qt::Key_Return);
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().first().contains("NW7"));
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("NW7"));
    }

    // Other bills, or a comma in the text, open no dialog.
    void noNewGoodsOutsideThePurchaseBill()
    {
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        namedGoods({{"AB1", "螺丝"}});
        auto w = window("XSD");
        QVERIFY(w);
        w->AcMainNewBillExecute();
        typeCode(*w, "nw9");
        QTest::keyClick(keyTarget(*w), Qt::Key_Return);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_b.book->tdCargo.Lookup("cargo", "NW9", "cargo").isNull());
        QCOMPARE(w->tdBody.FieldByName("cargo").AsString(), QString("NW9"));
    }

    // ------------------------------------------------------------ scanning

    // A Garment book with its separator rule loaded: labels "goods-size-serial"
    // whose serial of four digits makes them one-off labels.
    void garmentScans()
    {
        QVERIFY(m_p.open(TIndustry::Garment));
        LoadBarcodeRules(m_p.book().tdSize);
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        w->AcMainNewBillExecute();
        w->BtnAttScan->click();
        QCOMPARE(w->PgcAtt->height(), w->EdtScan->height() + 32 + 10);
        QVERIFY(!w->EdtScan->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(w->BtnScanRule->isVisibleTo(w->EdtScan));
        const QStringList fields{"cargo", "SZ01", "SZ02", "SZ03", "qty"};

        // One one-off label twice: one piece, the second scan named.
        scan(*w, "G1-M-0001");
        QCOMPARE(bodyLines(*w, fields), QStringList{"G1|0|1|0|1"});
        QCOMPARE(w->EdtScan->text(), QString());
        scan(*w, "G1-M-0001");
        QCOMPARE(bodyLines(*w, fields), QStringList{"G1|0|1|0|1"});
        QCOMPARE(messages(), QStringList{QStringLiteral("条码G1-M-0001已经扫描过了！")});
        QCOMPARE(m_sink.count(RecordingMessageSink::Beep), 1);
        QCOMPARE(w->EdtScan->text(), QString());

        // Whole barcodes: one ending another is a label of its own.
        scan(*w, "A123-M-0001");
        scan(*w, "3-M-0001", Qt::Key_Tab);
        QCOMPARE(bodyLines(*w, fields), (QStringList{"G1|0|1|0|1", "A123|0|1|0|1", "3|0|1|0|1"}));
        QVERIFY(w->EdtScan->hasFocus());   // Tab ended the scan and left the focus in the box

        // Goods already in the body in another letter case: their first row.
        scan(*w, "a123-L-0002");
        QCOMPARE(bodyLines(*w, fields), (QStringList{"G1|0|1|0|1", "A123|0|1|1|2", "3|0|1|0|1"}));

        // An unknown label.
        m_sink.clear();
        scan(*w, "ZZ");
        QCOMPARE(messages(), QStringList{QStringLiteral("未知条码，或条码设置不正确！")});
        QCOMPARE(m_sink.count(RecordingMessageSink::Beep), 1);
        QCOMPARE(w->tdBody.RecordCount(), 3);

        // A new edit forgets the labels scanned.
        w->AcMainCancelExecute();
        w->AcMainNewBillExecute();
        w->BtnAttScan->click();
        QVERIFY(w->FUniqueBarcodes.isEmpty());
        m_sink.clear();
        scan(*w, "G1-M-0001");
        QCOMPARE(messages(), QStringList{});
        QCOMPARE(bodyLines(*w, fields), QStringList{"G1|0|1|0|1"});
    }

    // Other trades find goods by their own barcode; a price taken from the
    // register stays while the amount follows it, whatever column is selected.
    void barcodeScansOfOtherTrades()
    {
        QVERIFY(m_p.open(TIndustry::Spares));
        m_p.book().FUsePricePop = true;
        m_p.run({"UPDATE tCargo SET lotPrice = 4.5 WHERE cargo = 'F1'"});
        m_p.book().tdCargo.Requery();
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        QVERIFY(!w->BtnScanRule->isVisibleTo(w->EdtScan));
        w->AcMainNewBillExecute();
        w->BtnAttScan->click();
        w->GrdBody->setSelectedIndex(w->bodyColumn("actMoney"));
        scan(*w, "6901");
        scan(*w, "6901");
        const QStringList fields{"cargo", "qty", "actPrice", "actMoney"};
        QCOMPARE(bodyLines(*w, fields), QStringList{"F1|2|4.5|9"});
        scan(*w, "6999");
        QCOMPARE(messages(), QStringList{QStringLiteral("无") + m_p.book().FColNameCargo + QStringLiteral("登记为此条码！")});
        QCOMPARE(w->tdBody.RecordCount(), 1);
    }

    // The rule button: the administrator's only.
    void scanRuleButton()
    {
        QVERIFY(m_p.open(TIndustry::Garment));
        m_p.book().FAdminn = false;
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        w->EdtScanRightButtonClick();
        QCOMPARE(messages(), QStringList{QStringLiteral("您没有执行此项操作的权限！")});
    }

    // ------------------------------------------------------------ the stock list

    // The list of the chosen place as of today, its columns by trade; keys
    // filter it; a new place while it is open reads it again; a read that fails
    // keeps the list shown.
    void stockListOfThePlace_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("garment") << int(TIndustry::Garment)
                                 << QStringList{"cargo", "cgName", "unit", "SZ01", "SZ02", "SZ03", "SZ04", "SZ05", "qty",
                                                "attr1", "attr2", "attr3", "attr4", "attr5", "attr6"};
        QTest::newRow("food") << int(TIndustry::Food)
                              << QStringList{"cargo", "lotDate", "cgName", "unit", "qty", "attr1", "attr2", "attr3",
                                             "attr4", "attr5", "attr6"};
    }
    void stockListOfThePlace()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, columns);
        QVERIFY(m_p.open(TIndustry(industry)));
        m_p.run({"INSERT INTO tNeter(neter, defType) VALUES('门店一', 1), ('门店二', 1)"});
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        w->DoRefreshHeadRegList();
        w->AcMainNewBillExecute();
        choosePlace(*w, QStringLiteral("门店一"));
        w->BtnAttPick->click();
        QCOMPARE(messages(), QStringList{});
        QVERIFY(w->stockListOpen());
        QCOMPARE(w->GrdStock->dataset(), w->tdStock.get());
        QStringList shown;
        for (int c = 0; c < w->GrdStock->ColumnCount(); ++c)
            shown << w->GrdStock->Column(c).fieldName;
        QCOMPARE(shown, columns);
        const bool garment = TIndustry(industry) == TIndustry::Garment;
        const QString g1 = garment ? "G1" : "F1";
        Dataset &st = *w->tdStock;
        // The bill dated after today is left out.
        QVERIFY(st.Locate("cargo", g1, true));
        QCOMPARE(StockCellText(st.FieldByName("qty").value()), garment ? QString("4") : QString("9"));

        // Keys: a letter and a digit filter on the quick-search code, a blank lifts it.
        w->GrdStock->setFocus();
        QTest::keyClicks(w->GrdStock, garment ? "g1" : "f1");
        QCOMPARE(w->GrdStock->FilterKeys, garment ? QString("G1") : QString("F1"));
        QVERIFY(st.Filtered());
        for (const QString &c : shownCodes(st))
            QVERIFY(c.contains(g1, Qt::CaseInsensitive));
        QTest::keyClick(w->GrdStock, Qt::Key_Space);
        QVERIFY(!st.Filtered());
        QCOMPARE(w->GrdStock->FilterKeys, QString());

        // Another place while the list shows: read again.
        const int rows = st.RecordCount();
        choosePlace(*w, QStringLiteral("门店二"));
        w->EvtStockChange();
        QVERIFY(w->tdStock.get() != &st || w->tdStock->RecordCount() != rows);
        const QStringList second = shownCodes(*w->tdStock);

        // A failing read: the message, the list as it was.
        m_p.run({"ALTER TABLE tCargo RENAME TO tCargoAway"});
        m_sink.clear();
        w->DoOpenStockList(QStringLiteral("门店一"));
        QCOMPARE(messages().size(), 1);
        QVERIFY(w->stockListOpen());
        QCOMPARE(shownCodes(*w->tdStock), second);
        m_p.run({"ALTER TABLE tCargoAway RENAME TO tCargo"});

        // A load closes it.
        w->DoLoadBill(0);
        QVERIFY(!w->stockListOpen());
    }

    // Adding from the list, a table of the trades and the column selected.
    void addFromTheStockList()
    {
        QVERIFY(m_p.open(TIndustry::Garment));
        m_p.run({"INSERT INTO tNeter(neter, defType) VALUES('门店一', 1), ('空店', 1)"});
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        w->DoRefreshHeadRegList();
        w->AcMainNewBillExecute();
        choosePlace(*w, QStringLiteral("门店一"));
        w->BtnAttPick->click();
        Dataset &st = *w->tdStock;
        const QStringList fields{"cargo", "SZ01", "SZ02", "SZ03", "qty"};
        QVERIFY(st.Locate("cargo", "G1", false));
        w->GrdStock->setSelectedIndex(w->GrdStock->columnOfField("SZ03"));
        w->DoAddStockItem();
        w->DoAddStockItem();
        QCOMPARE(bodyLines(*w, fields), QStringList{"G1|0|0|2|2"});
        // A column that is no size: the row found stays.
        w->GrdStock->setSelectedIndex(w->GrdStock->columnOfField("cgName"));
        w->DoAddStockItem();
        QCOMPARE(bodyLines(*w, fields), QStringList{"G1|0|0|2|2"});
        // Goods not in the body with no size column: a row of 0 pieces.
        QVERIFY(st.Locate("cargo", "G2", false));
        w->GrdStock->setFocus();
        QTest::keyClick(w->GrdStock, Qt::Key_Plus);
        QCOMPARE(bodyLines(*w, fields), (QStringList{"G1|0|0|2|2", "G2|0|0|0|0"}));

        // "+" in an empty list: the notice instead.
        choosePlace(*w, QStringLiteral("空店"));
        w->EvtStockChange();
        QVERIFY(w->tdStock->IsEmpty());
        QTest::keyClick(w->GrdStock, Qt::Key_Plus);
        QVERIFY(w->stockListNotice()->isVisible());
        QCOMPARE(w->stockListNotice()->text(), QStringLiteral("无") + m_p.book().FCargoOral + QStringLiteral("资料！"));
        QCOMPARE(w->tdBody.RecordCount(), 2);
    }

    // Food books: a batch not yet in the body goes to the row of its goods.
    void addBatchFromTheStockList()
    {
        QVERIFY(m_p.open(TIndustry::Food));
        m_p.run({"INSERT INTO tNeter(neter, defType) VALUES('门店一', 1)"});
        auto w = window("XSD", &m_p.book());
        QVERIFY(w);
        w->DoRefreshHeadRegList();
        w->AcMainNewBillExecute();
        choosePlace(*w, QStringLiteral("门店一"));
        w->BtnAttPick->click();
        Dataset &st = *w->tdStock;
        QVERIFY(st.Locate("cargo;lotDate", QVariantList{"F1", QDate(2026, 1, 1)}, false));
        w->DoAddStockItem();
        QVERIFY(st.Locate("cargo;lotDate", QVariantList{"F1", QDate(2026, 2, 1)}, false));
        w->DoAddStockItem();
        QVERIFY(st.Locate("cargo", "F2", false));
        w->DoAddStockItem();
        QCOMPARE(bodyLines(*w, {"cargo", "lotDate", "qty"}), (QStringList{"F1|2026-01-01|2", "F2|2026-03-09|1"}));
    }
};

QTEST_MAIN(TestAncDatCargoEntryForm)
#include "tst_ancdatcargoentryform.moc"
