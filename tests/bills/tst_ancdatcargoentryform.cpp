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
};

QTEST_MAIN(TestAncDatCargoEntryForm)
#include "tst_ancdatcargoentryform.moc"
