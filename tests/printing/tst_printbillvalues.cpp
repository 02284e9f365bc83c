/*
 * Checks the texts a bill's print head yields for its bracketed items, and the row view a goods
 * bill's print dataset gives, on one garment book that all cases share. initTestCase seeds two
 * partners, a handful of sales, receipts, purchases and payments around the bill day, and size
 * titles for two series, then requeries the book's partner and size lookups so later reads see
 * them. Each head test builds a TBillPrintValues from the book and a TPrintHead made by head(),
 * then compares GetPrintValue for one item and a page pair. The balance cases also sum the balance
 * view directly, so the printed figure and the view must agree. Clock is pinned only around the
 * case that prints the time.
 */
#include "Clock.h"
#include "PrintBillValues.h"
#include "PrintDataSetRows.h"
#include "registers/OpenedBook.h"

#include <QTest>

namespace {

// Every head carries this date; a balance counts bills dated on or before it and leaves out later
// ones.
const QDate kBillDay(2026, 4, 1);

// Writes a header row into the table named by code and one detail row per amount into code +
// "dtl", each with quantity 1 and price equal to money, so the bill's total is the sum of amounts.
void goodsBill(DbConnection &conn, const QString &code, int id, const QDate &date, const QString &trader,
               const QList<Currency> &amounts)
{
    conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:id, :d, '总店', :t, '')").arg(code),
                    {{":id", id}, {":d", date}, {":t", trader}});
    for (const Currency &money : amounts)
        conn.execute(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney) VALUES(:id, 'G1', 1, :m, :m)").arg(code),
                        {{":id", id}, {":m", money}});
}

// A money bill is a single header row with its amount on it; no detail table is written.
void moneyBill(DbConnection &conn, const QString &code, int id, const QDate &date, const QString &trader, Currency money)
{
    conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, trader, actMoney, stock) VALUES(:id, :d, :t, :m, '现金')").arg(code),
                    {{":id", id}, {":d", date}, {":t", trader}, {":m", money}});
}

// Turns a plain decimal literal into Currency through Currency::parse; every call in this file
// passes one.
Currency money(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// All fields are fixed except the bill code and trader, so the number for "XSD" reads
// "XSD-00000002", as the headItems row for [单据号] expects.
TPrintHead head(const QString &code, const QString &trader)
{
    TPrintHead h;
    h.BillCode = code;
    h.BillNumber = code + QStringLiteral("-00000002");
    h.DateD = kBillDay;
    h.Proof = "Y-77";
    h.Stype = "批发";
    h.Staff = "王芳";
    h.Stock = "总店";
    h.Trader = trader;
    h.Remark = "月底结清";
    return h;
}

}  // namespace

// One OpenedBook serves every case: opened in initTestCase and reset in cleanupTestCase, so seeded
// rows and book fields set by one case are seen by those after it.
class TstPrintBillValues : public QObject {
    Q_OBJECT

    OpenedBook ob;

    // The balance query's own sum up to the bill's day, as text.
    QString viewSum(const QString &query, const QString &trader)
    {
        // The query name is one BalanceQuery returns; the strict dateD < day + 1 bound takes in
        // bills on kBillDay itself.
        DbStatement st(ob.book->cnMain, QStringLiteral("SELECT SUM(actMoney) FROM %1 WHERE trader=:t AND dateD<:e").arg(query));
        st.bindAll({{":t", trader}, {":e", kBillDay.addDays(1)}});
        const QString sum = st.next() ? BookFixture::text(st, 0) : QString();
        // No matching rows give a NULL sum and empty text, which is shown as "0", the text the
        // printed balance uses for a partner without bills.
        return sum.isEmpty() ? QStringLiteral("0") : sum;
    }

private slots:
    void initTestCase()
    {
        // Opens a garment book with two size series; their titles are set further down.
        QVERIFY(ob.open(TIndustry::Garment, {"男装", "童装"}));
        DbConnection &conn = ob.book->cnMain;
        // The customer gets address, phone and contact, which the delivery items read; the
        // supplier gets only name and type.
        conn.execute("INSERT INTO tNeter(neter, defType, tAdd, tTel, tMan) VALUES('城东服装店', 3, '东街1号', '0571-555', '李四')");
        conn.execute("INSERT INTO tNeter(neter, defType) VALUES('布料厂', 2)");
        // Sales before the day and on it count, a later one not; a receipt on the day takes off.
        goodsBill(conn, "XSD", 1, QDate(2026, 3, 1), "城东服装店", {money("100.25"), money("20.1")});
        // On the bill day itself, so it counts.
        goodsBill(conn, "XSD", 2, kBillDay, "城东服装店", {money("7.33")});
        // A day after the bill, so neither balance nor view takes it.
        goodsBill(conn, "XSD", 3, kBillDay.addDays(1), "城东服装店", {money("1000")});
        moneyBill(conn, "SKD", 1, kBillDay, "城东服装店", money("50.5"));
        // The supplier's side: 500.07 purchased before the day, 100 paid on it, 300 paid after it
        // and left out.
        goodsBill(conn, "JHD", 1, QDate(2026, 3, 1), "布料厂", {money("500.07")});
        moneyBill(conn, "FKD", 1, kBillDay, "布料厂", money("100"));
        moneyBill(conn, "FKD", 2, kBillDay.addDays(1), "布料厂", money("300"));
        // Size titles per series; sizeTitles in printDataSetRows reads them back.
        conn.execute("UPDATE sysSizeType SET SZ01='S', SZ02='M' WHERE sizeType='男装'");
        conn.execute("UPDATE sysSizeType SET SZ01='100', SZ02='110' WHERE sizeType='童装'");
        // The book's cached lookups are loaded again so they hold the partners and size titles
        // just written.
        ob.book->tdNeter.Requery();
        ob.book->tdSize.Requery();
    }
    void cleanupTestCase() { ob.reset(); }

    void headItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        QTest::newRow("单据号") << "[单据号]" << "XSD-00000002";
        QTest::newRow("日期") << "[日期]" << "2026-04-01";
        QTest::newRow("原单号") << "[原单号]" << "Y-77";
        QTest::newRow("细分类") << "[细分类]" << "批发";
        QTest::newRow("业务员") << "[业务员]" << "王芳";
        QTest::newRow("备注") << "[备注]" << "月底结清";
        QTest::newRow("营业点") << "[营业点]" << "总店";
        // [银行卡] prints the head's Stock, the same as [营业点].
        QTest::newRow("银行卡") << "[银行卡]" << "总店";
        // All four partner items print the head's Trader, whatever the bill kind.
        for (const char *partner : {"[应付户]", "[调入点]", "[应收户]", "[收支点]"})
            QTest::newRow(partner) << partner << "城东服装店";
        // The three delivery items come from the trader's tNeter row seeded in initTestCase.
        QTest::newRow("送货地址") << "[送货地址]" << "东街1号";
        QTest::newRow("送货电话") << "[送货电话]" << "0571-555";
        QTest::newRow("收件人") << "[收件人]" << "李四";
        // The page items print the page pair handed to GetPrintValue, here 2 of 3.
        QTest::newRow("第几页") << "[第几页]" << "2";
        QTest::newRow("总页数") << "[总页数]" << "3";
        // Comes from the Clock pinned in headItems; the hour has no leading zero.
        QTest::newRow("打印时间") << "[打印时间]" << "2026-12-16 9:05:03";
        // With FLoginer empty the operator prints "单机".
        QTest::newRow("电脑操作员 without users") << "[电脑操作员]" << "单机";
        // Read from the "actMoney" footer that headItems inserts: 1,005.00 in capitals.
        QTest::newRow("大写总金额") << "[大写总金额]" << "壹仟零伍元整";
        // A bracketed item with no value yields empty text.
        QTest::newRow("other text") << "[会员号]" << "";
        // Text without brackets is label text and yields nothing.
        QTest::newRow("label text") << "备注" << "";
    }
    void headItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        // Pinned before the values are built and reset after, so only this case sees the fixed
        // time.
        Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3)));
        TBillPrintValues v(*ob.book, head("XSD", "城东服装店"));
        // Footers are keyed by field; the "actMoney" one feeds [大写总金额].
        v.footers.insert("actMoney", "¥1,005.00");
        QCOMPARE(v.GetPrintValue(item, 2, 3), expected);
        Clock::reset();
    }

    void operatorIsTheLoggedInUser()
    {
        // The login name is cleared afterwards, since the book and its FLoginer are shared by the
        // cases that follow.
        ob.book->FLoginer = "张三";
        const TBillPrintValues v(*ob.book, head("XSD", "城东服装店"));
        QCOMPARE(v.GetPrintValue("[电脑操作员]", 1, 1), QStringLiteral("张三"));
        ob.book->FLoginer.clear();
    }

    void balanceUpToTheBillDay_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("trader");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // 100.25 + 20.10 + 7.33 - 50.50; the sale of the next day left out.
        QTest::newRow("sales bill") << "XSD" << "城东服装店" << "qUYS" << "77.18";
        // A receipt reads the same receivable view as a sale, so it prints the same 77.18.
        QTest::newRow("receipt bill") << "SKD" << "城东服装店" << "qUYS" << "77.18";
        // 500.07 - 100; the payment of the next day left out.
        QTest::newRow("purchase bill") << "JHD" << "布料厂" << "qUYF" << "400.07";
        QTest::newRow("payment bill") << "FKD" << "布料厂" << "qUYF" << "400.07";
        // A trader with no bills at all prints "0" rather than empty text.
        QTest::newRow("partner without bills") << "XSD" << "未登记客户" << "qUYS" << "0";
    }
    void balanceUpToTheBillDay()
    {
        QFETCH(QString, code);
        QFETCH(QString, trader);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Bill code to view: XSD and SKD use qUYS, JHD and FKD use qUYF.
        QCOMPARE(TBillPrintValues::BalanceQuery(code), query);
        const TBillPrintValues v(*ob.book, head(code, trader));
        QCOMPARE(v.GetPrintValue("[预存款余额]", 1, 1), expected);
        // The view's own sum up to the day must match the printed balance digit for digit.
        QCOMPARE(viewSum(query, trader), expected);
    }

    void partnerNotInTheLookup()
    {
        const TBillPrintValues v(*ob.book, head("XSD", "未登记客户"));
        // The trader has no tNeter row, so every delivery item is empty.
        for (const char *item : {"[送货地址]", "[送货电话]", "[收件人]"})
            QCOMPARE(v.GetPrintValue(item, 1, 1), QString());
        // The partner item still prints the head's Trader, lookup or not.
        QCOMPARE(v.GetPrintValue("[应收户]", 1, 1), QStringLiteral("未登记客户"));
    }

    void capitalsOfTheAmountFooter_data()
    {
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("expected");
        // The currency sign and thousands separators are dropped before converting: 1005.00 gives
        // 壹仟零伍元整.
        QTest::newRow("with ¥ and thousands") << "¥1,005.00" << "壹仟零伍元整";
        // Jiao and fen digits are spelled out when nonzero: 12.34 gives 叁角肆分 after the yuan.
        QTest::newRow("fen") << "¥12.34" << "壹拾贰元叁角肆分";
        // An empty footer yields "零".
        QTest::newRow("empty footer") << "" << "零";
    }
    void capitalsOfTheAmountFooter()
    {
        QFETCH(QString, footer);
        QFETCH(QString, expected);
        TBillPrintValues v(*ob.book, head("XSD", "城东服装店"));
        v.footers.insert("actMoney", footer);
        QCOMPARE(v.GetPrintValue("[大写总金额]", 1, 1), expected);
    }

    // The goods bill's print dataset as rows: texts by field, sizes, series
    // and their names from the book's size series.
    void printDataSetRows()
    {
        TBookState &book = *ob.book;
        // The book keeps two size columns, so the dataset below adds SZ01 and SZ02.
        QCOMPARE(book.FSizes, 2);
        Dataset ds;
        for (const char *name : {"cargo", "cgName", "qty", "actMoney", "sizeType"})
            ds.addField(DataFieldDef{name, DbType::Text});
        for (const char *name : {"SZ01", "SZ02"})
            ds.addField(DataFieldDef{name, DbType::Integer});
        // CreateDataSet comes after the field definitions, so the rows below can be appended.
        ds.CreateDataSet();
        const QList<QVariantList> rows = {{"T1", "童装外套", "3", "¥75.00", "童装", 1, 2},
                                          {"M1", "男士衬衫", "2", "¥50.00", "男装", 0, 2},
                                          {"X1", "旧货", "1", "¥5.00", "已删系列", 1, 0}};
        for (const QVariantList &r : rows) {
            ds.Append();
            // Field f follows the addField order: five text fields, then SZ01 and SZ02.
            for (int f = 0; f < r.size(); ++f)
                ds.Fields(f).setValue(r[f]);
            ds.Post();
        }
        LayoutBookSettings settings;
        // Given a size lookup, the rows group sizes by series, as bySeries() confirms.
        const TPrintDataSetRows printed(ds, book.tdSize, book.FSizes, settings);
        QCOMPARE(printed.count(), 3);
        QVERIFY(printed.bySeries());
        // The column item [货号] maps to the field cargo.
        QCOMPARE(printed.GetPrintColField("[货号]"), QStringLiteral("cargo"));
        QCOMPARE(printed.fieldText(1, "cgName"), QStringLiteral("男士衬衫"));
        QCOMPARE(printed.fieldText(1, "lotDate"), QString());   // not a field of this book
        // Size numbers count from 1: row 0's second size, SZ02, holds 2.
        QCOMPARE(printed.sizeQty(0, 2), 2);
        // Row 1's first size, SZ01, holds 0.
        QCOMPARE(printed.sizeQty(1, 1), 0);
        QCOMPARE(printed.series(0), QStringLiteral("童装"));
        // Titles come from the SZ columns of the row for that series in the size lookup.
        QCOMPARE(printed.sizeTitles("童装"), (QStringList{"100", "110"}));
        QCOMPARE(printed.sizeTitles("男装"), (QStringList{"S", "M"}));
        // A series no longer in the book: the sizes by number.
        QCOMPARE(printed.sizeTitles("已删系列"), (QStringList{"S01", "S02"}));
        // An empty dataset as the size lookup gives rows that are not split by series.
        const Dataset noSeries;
        const TPrintDataSetRows oneSeries(ds, noSeries, book.FSizes, settings);
        QVERIFY(!oneSeries.bySeries());
    }
};

QTEST_MAIN(TstPrintBillValues)
#include "tst_printbillvalues.moc"
