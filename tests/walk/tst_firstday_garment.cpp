// The first trading day of a garment shop through the program's own windows:
// goods bought into the store by typed codes and scanned labels and printed,
// moved to the shop and the move corrected, the shop's stock counted, and the
// book whole after the program starts again.
#include "FirstDayShop.h"

#include "Clock.h"
#include "DatDBD.h"
#include "DatJHD.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "ModScanText.h"
#include "PanMain.h"
#include "PdfText.h"
#include "PrintBillValues.h"
#include "PrintDesign.h"
#include "PrintLayoutFile.h"
#include "TestFiles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

namespace {

QToolButton *button(QWidget *w, const char *name) { return w->findChild<QToolButton *>(QLatin1String(name)); }

}  // namespace

class TstFirstDayGarment : public QObject, WalkProgram {
    Q_OBJECT

    QString m_book, m_pdf;

    // Quantities per goods as "code SZ01 … SZ05 qty", by code: the query's
    // columns in that order, its one parameter :p.
    QStringList quantities(const QString &columns, const QString &from, const DbValue &p)
    {
        DbStatement st(m_main->book.cnMain,
                       QStringLiteral("SELECT printf('%s %d %d %d %d %d %d', %1) FROM %2").arg(columns, from));
        st.bind(QStringLiteral(":p"), p);
        QStringList out;
        while (st.next())
            out << st.value(0).toString();
        return out;
    }
    static inline const QString kSums = QStringLiteral("cargo, sum(SZ01), sum(SZ02), sum(SZ03), sum(SZ04), sum(SZ05), sum(qty)");
    QStringList billRows(const char *table, int billId)
    {
        return quantities(kSums, QLatin1String(table) + QStringLiteral(" WHERE billID = :p GROUP BY cargo ORDER BY cargo"), billId);
    }
    QStringList stock(const char *place) { return stockAt(*this, QString::fromUtf8(place)); }
    // The same sums by the bills' rows themselves.
    QStringList stockByBills(const char *place)
    {
        return quantities(kSums, QStringLiteral("qUKCbyDB WHERE stock = :p GROUP BY cargo ORDER BY cargo"), QString::fromUtf8(place));
    }

    // Keys into the body's goods-code cell; the goods panel's list moved down
    // `downs` times and its goods taken with Enter.
    static void typeCode(TFrmAncDatCargo *w, const QString &keys, int downs)
    {
        DataGrid *grid = w->GrdBody;
        giveBackActivation(grid);
        if (QTest::currentTestFailed())
            return;
        selectCell(grid, QStringLiteral("cargo"));
        for (const QChar c : keys)
            typeKey(QApplication::focusWidget(), c);
        QVERIFY(w->PnlCargo->isVisible());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!w->PnlCargo->isVisible());
    }
    static void typeCells(DataGrid *grid, const QList<std::pair<const char *, const char *>> &cells)
    {
        for (const auto &[field, text] : cells) {
            selectCell(grid, QLatin1String(field));
            typeInto(grid, QString::fromLatin1(text));
        }
    }
    static void scan(TFrmAncDatCargo *w, const char *label) { scanInto(w->EdtScan, QString::fromLatin1(label)); }
    // The size columns' titles as the body shows them for its current row.
    static QStringList sizeTitles(TFrmAncDatCargo *w)
    {
        QStringList out;
        for (int k = 1; k <= 5; ++k)
            out << w->GrdBody->columnTitle(w->bodyColumn(SizeColumnName(k)));
        return out;
    }
    static void goToRow(TFrmAncDatCargo *w, const char *cargo)
    {
        QVERIFY2(w->tdBody.Locate(QStringLiteral("cargo"), QString::fromLatin1(cargo)), cargo);
    }
    void save(TFrmAncDat *w)
    {
        button(w, "BtnMainSave")->click();
        QVERIFY2(!w->editing(), qPrintable(m_sink.texts().join(u';')));
    }

private slots:
    void initTestCase()
    {
        prepareProgram();
        m_book = m_dir.file(QStringLiteral("Data/garment.MHTV"));
        // The page printer is a PDF file.
        m_pdf = m_dir.file(QStringLiteral("page-printer.pdf"));
        IniFile ini(m_dir.file(QStringLiteral("MhQeSet.ini")));
        ini.writeString(QStringLiteral("PRINTER"), QStringLiteral("PdfFile"), m_pdf);
        QVERIFY(ini.save());
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }

    void shop() { makeFirstDayShop(*this, TIndustry::Garment, m_book); }

    // Three goods of two series bought into the store: two typed in (code through
    // the goods panel, pieces into the size cells), the rest scanned; saved as the
    // first purchase; the stock follows; printed on the default layout.
    void purchase()
    {
        using namespace FirstDay;
        m_sink.clear();
        auto *jhd = openGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"));
        QVERIFY(jhd);
        newGoodsBill(jhd, QString::fromUtf8(kStore), QString::fromUtf8(kSupplier));
        typeCode(jhd, QStringLiteral("g001"), 0);
        QCOMPARE(jhd->tdBody.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("童装T恤"));
        QCOMPARE(sizeTitles(jhd), kKids);
        typeCells(jhd->GrdBody, {{"SZ01", "2"}, {"SZ02", "3"}});
        QTest::keyClick(jhd->GrdBody, Qt::Key_Down);   // the next row
        typeCode(jhd, QStringLiteral("g00"), 1);
        QCOMPARE(jhd->tdBody.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("G002"));
        QCOMPARE(sizeTitles(jhd), kAdults + QStringList{QString()});
        typeCells(jhd->GrdBody, {{"SZ01", "5"}});

        jhd->BtnAttScan->click();
        QVERIFY(jhd->EdtScan->isVisible());
        for (const char *label : {"G001-110-0001", "G001-110-0002", "G001-120-0003", "G002-M", "G002-M", "G002-M",
                                  "G003-L", "G003-L", "G003-XL"})
            scan(jhd, label);
        QCOMPARE(m_sink.texts(), QStringList());
        // A one-off label read twice counts once; a size the series lacks adds nothing.
        scan(jhd, "G001-110-0001");
        scan(jhd, "G001-150-0004");
        QCOMPARE(m_sink.texts(), (QStringList{QStringLiteral("条码G001-110-0001已经扫描过了！"),
                                              QStringLiteral("未知条码，或条码设置不正确！")}));
        QCOMPARE(jhd->tdBody.RecordCount(), 3);
        m_sink.clear();
        save(jhd);
        QCOMPARE(jhd->DbfBillID->text(), QStringLiteral("JHD-00000001"));
        QCOMPARE(bookKeys(QStringLiteral("SELECT billID || ' ' || stock || ' ' || trader || ' ' || dateD FROM JHD")),
                 QStringList{QStringLiteral("1 总仓 康源贸易 ") + Clock::today().toString(Qt::ISODate)});
        const QStringList bought{"G001 2 3 2 1 0 8", "G002 5 3 0 0 0 8", "G003 0 0 2 1 0 3"};
        QCOMPARE(billRows("JHDdtl", 1), bought);
        QCOMPARE(stock(kStore), bought);
        QCOMPARE(stockByBills(kStore), bought);
        // Prices from the register's purchase prices.
        QCOMPARE(bookKeys(QStringLiteral("SELECT printf('%s %.2f %.2f', cargo, actPrice, actMoney) FROM JHDdtl ORDER BY cargo")),
                 (QStringList{"G001 30.00 240.00", "G002 60.00 480.00", "G003 120.00 360.00"}));
        const QString money = jhd->GrdBody->footerText(jhd->bodyColumn(QStringLiteral("actMoney")));
        QCOMPARE(jhd->GrdBody->footerText(jhd->bodyColumn(QStringLiteral("qty"))), QStringLiteral("19"));
        goToRow(jhd, "G001");
        QCOMPARE(sizeTitles(jhd), kKids);
        // The window maximised, as a user widens it to see every column.
        jhd->parentWidget()->showMaximized();
        shot(*m_main, "firstday_1_purchase.png");

        // No layout yet: the print says so and opens the designer, which makes the
        // default one; the next print takes it.
        const QString layout = LayoutFilePath(QStringLiteral("JHD"));
        jhd->AcMainPrint->trigger();
        QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。")
                                                 .arg(QDir::toNativeSeparators(layout))});
        TFrmPrintDesign *designer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if ((designer = qobject_cast<TFrmPrintDesign *>(top)))
                break;
        QVERIFY(designer);
        QTRY_VERIFY(QFileInfo::exists(layout));
        designer->close();
        QVERIFY(!QFileInfo::exists(m_pdf));
        m_sink.clear();
        jhd->AcMainPrint->trigger();
        QCOMPARE(m_sink.texts(), QStringList());
        QVERIFY(QFileInfo::exists(m_pdf));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfLayoutText(m_pdf);
        QVERIFY2(text.contains(QStringLiteral("进货单")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("JHD-00000001")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("90\\s+100\\s+110\\s+120\\s+130"))), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("S\\s+M\\s+L\\s+XL"))), qPrintable(text));
        QCOMPARE(money, QStringLiteral("¥1080.00"));
        QVERIFY2(text.contains(money), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b19\\b"))), qPrintable(text));
        QVERIFY2(text.contains(AmountTextToCapitals(money)), qPrintable(text));
        closeChildren();
    }

    // Part of the purchase moved to the shop; the move corrected (a row
    // removed, a quantity changed) and saved again.
    void transfer()
    {
        using namespace FirstDay;
        m_sink.clear();
        auto *dbd = saveGoodsBill<TFrmDatDBD>(*this, QStringLiteral("AcDatDBD"), QString::fromUtf8(kStore),
                                              QString::fromUtf8(kShop),
                                              {{{"cargo", "G001"}, {"SZ01", "1"}, {"SZ02", "2"}, {"SZ03", "2"}},
                                               {{"cargo", "G002"}, {"SZ01", "2"}, {"SZ02", "1"}},
                                               {{"cargo", "G003"}, {"SZ03", "1"}}});
        QVERIFY(dbd);
        QVERIFY2(!dbd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(dbd->DbfBillID->text(), QStringLiteral("DBD-00000001"));
        QCOMPARE(stock(kShop), (QStringList{"G001 1 2 2 0 0 5", "G002 2 1 0 0 0 3", "G003 0 0 1 0 0 1"}));
        QCOMPARE(stock(kStore), (QStringList{"G001 1 1 0 1 0 3", "G002 3 2 0 0 0 5", "G003 0 0 1 1 0 2"}));

        activate(dbd);
        button(dbd, "BtnMainEdit")->click();
        QVERIFY(dbd->editing());
        goToRow(dbd, "G003");
        dbd->GrdBody->setFocus();
        QTest::keyClick(dbd->GrdBody, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dbd->tdBody.RecordCount(), 2);
        goToRow(dbd, "G001");
        typeCells(dbd->GrdBody, {{"SZ02", "1"}});
        save(dbd);
        QCOMPARE(billRows("DBDdtl", 1), (QStringList{"G001 1 1 2 0 0 4", "G002 2 1 0 0 0 3"}));
        const QStringList shop{"G001 1 1 2 0 0 4", "G002 2 1 0 0 0 3"};
        const QStringList store{"G001 1 2 0 1 0 4", "G002 3 2 0 0 0 5", "G003 0 0 2 1 0 3"};
        QCOMPARE(stock(kShop), shop);
        QCOMPARE(stock(kStore), store);
        QCOMPARE(stockByBills(kShop), shop);
        QCOMPARE(stockByBills(kStore), store);
        closeChildren();
    }

    // The shop counted on a purchase bill: one goods typed into the count grid,
    // the rest read from a scanner's file with one label no goods carry; the
    // difference booked as the bill's rows, the stock then the counts.
    void stockTaking()
    {
        using namespace FirstDay;
        m_sink.clear();
        const QString file = m_dir.file(QStringLiteral("scanner.txt"));
        QVERIFY(writeFileBytes(file, "G002-S\r\nG002-S\r\nG002-M\r\nG002-M\r\n6920000000099\r\nG003-L\r\n"));
        auto *jhd = openGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"));
        QVERIFY(jhd);
        newGoodsBill(jhd, QString::fromUtf8(kShop), QString());
        m_sink.answers = {MessageSink::Yes};   // the calculation's question
        onModal<TFrmPanMain>([&](TFrmPanMain *pan) {
            QCOMPARE(pan->LblStock->text(), QString::fromUtf8(kShop));
            DataGrid *grid = pan->GrdPan;
            giveBackActivation(grid);
            // The code picked from the cell's list by typing it.
            typeCells(grid, {{"cargo", "G001"}, {"SZ01", "1"}, {"SZ02", "1"}, {"SZ03", "1"}});
            grid->postRow();
            onModal<TFrmModScanText>([&](TFrmModScanText *dlg) {
                QVERIFY(dlg->LoadFile(file));
                QCOMPARE(dlg->mmBars->toPlainText().count(u'\n'), 5);
                dlg->BtnOK->click();
            });
            pan->button(pan->AcImScan)->click();
            const QString failures = m_dir.file(QStringLiteral("导入不成功条码.txt"));
            QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("共有 1 行数据由于不能识别，未导入。未导入文本保存在文件 %1 中。")
                                                     .arg(failures)});
            QCOMPARE(readFileBytes(failures), Gbk::encode(QStringLiteral("6920000000099,1\r\n")));
            QCOMPARE(grid->footerText(grid->columnOfField(QStringLiteral("qty"))), QStringLiteral("8"));
            shot(*pan, "firstday_6_counts.png");
            pan->button(pan->AcCalc)->click();
        });
        button(jhd, "BtnAttPan")->click();
        QVERIFY2(!jhd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(jhd->DbfBillID->text(), QStringLiteral("JHD-00000002"));
        // Counted less booked: one 110 of G001 missing, one M of G002 and one L of G003 found.
        QCOMPARE(billRows("JHDdtl", 2), (QStringList{"G001 0 0 -1 0 0 -1", "G002 0 1 0 0 0 1", "G003 0 0 1 0 0 1"}));
        QCOMPARE(jhd->tdBody.RecordCount(), 3);
        QCOMPARE(bookKeys(QStringLiteral("SELECT DISTINCT printf('%.2f %.2f', actPrice, actMoney) FROM JHDdtl WHERE billID = 2")),
                 QStringList{"0.00 0.00"});
        // The counts stay under the bill for a count that goes on later.
        QCOMPARE(billRows("SPSdtl", 2), (QStringList{"G001 1 1 1 0 0 3", "G002 2 2 0 0 0 4", "G003 0 0 1 0 0 1"}));
        const QStringList counted{"G001 1 1 1 0 0 3", "G002 2 2 0 0 0 4", "G003 0 0 1 0 0 1"};
        QCOMPARE(stock(kShop), counted);
        QCOMPARE(stockByBills(kShop), counted);
        shot(*m_main, "firstday_6_booked.png");
        closeChildren();
    }

    // Started again: the summary names each bill kind's count and last date,
    // and the book is sound.
    void reopen()
    {
        closeBook();
        stopProgram();
        startProgram();
        openListed(m_book);
        const TBookState &book = m_main->book;
        const QDateTime today = Clock::today().startOfDay();
        // 进货单 two, 调拨单 one, the money bills and sales none.
        const std::array<int, 6> counts{2, 1, 0, 0, 0, 0};
        QCOMPARE(book.FBillCounts, counts);
        for (size_t k = 0; k < counts.size(); ++k)
            QCOMPARE(book.FBillLasts[k].date() == today.date(), counts[k] > 0);
        QCOMPARE(m_main->book.cnMain.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        shot(*m_main, "firstday_10_summary.png");
        closeBook();
        const QString details = page()->LblInfoDetails->text();
        const QString day = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
        for (const auto &[bill, last] : {std::pair{"进货单", day}, std::pair{"调拨单", day}, std::pair{"销售单", QStringLiteral("无")},
                                         std::pair{"付款单", QStringLiteral("无")}})
            QVERIFY2(details.contains(QStringLiteral("最新%1日期：%2").arg(QString::fromUtf8(bill), last)), qPrintable(details));
    }
};

QTEST_MAIN(TstFirstDayGarment)
#include "tst_firstday_garment.moc"
