#include "BookFixture.h"
#include "DbError.h"

#include <QTest>
#include <sodium.h>

namespace {

// Builds numbered column declarations with two-digit numbers. sizeCols("SZ", 3, "INT") gives "SZ01
// INT, SZ02 INT, SZ03 INT", and an n of 0 gives an empty string.
QString sizeCols(const QString &prefix, int n, const QString &type)
{
    QStringList out;
    for (int k = 1; k <= n; ++k)
        out << QStringLiteral("%1%2 %3").arg(prefix).arg(k, 2, 10, QLatin1Char('0')).arg(type);
    return out.join(QStringLiteral(", "));
}

// These are the audit columns, appended after the own columns of both the goods bill heads and the
// money bills.
const QString kAudit = QStringLiteral(
    "upMan NVARCHAR(10), upTime SMALLDATETIME, countt BIT, pricee BIT, acceptt BIT, countMan NVARCHAR(10), "
    "countTime SMALLDATETIME, priceMan NVARCHAR(10), priceTime SMALLDATETIME, acceptMan NVARCHAR(10), "
    "acceptTime SMALLDATETIME");

// The stock table: keys, the row count, each quantity with its count of values.
QString stockTable(TIndustry ind, int n)
{
    QStringList cols{QStringLiteral("cargo NVARCHAR, placeNo INT")};
    if (ind == TIndustry::Food)
        cols << QStringLiteral("lotDate SMALLDATETIME");
    cols << QStringLiteral("nRows INT, qty INT, nQty INT");
    // Size columns appear only when n > 1, each as a pair: n = 2 adds SZ01, nSZ01, SZ02 and nSZ02.
    // With one size or none, the table ends at nQty.
    for (int k = 1; n > 1 && k <= n; ++k)
        cols << QStringLiteral("SZ%1 INT, nSZ%1 INT").arg(k, 2, 10, QLatin1Char('0'));
    return cols.join(QStringLiteral(", "));
}

// The columns each table must have, name and declared type in order.
QMap<QString, QString> newBookTables(TIndustry ind, int n)
{
    const bool food = ind == TIndustry::Food, garment = ind == TIndustry::Garment;
    // Bill rows carry per-size quantities only with more than one size. Otherwise rowSizes is
    // empty.
    const QString rowSizes = n > 1 ? sizeCols(QStringLiteral("SZ"), n, QStringLiteral("INT")) : QString();
    const QString goodsHead = QStringLiteral(
        "billID INT, dateD SMALLDATETIME, proof NVARCHAR(10), stock NVARCHAR(20), trader NVARCHAR(20), "
        "stype NVARCHAR(10), staff NVARCHAR(10), remark NVARCHAR(100), ") + kAudit;
    // Parts passed as an empty QString stand for absent columns: lotDate appears only for Food,
    // and the size columns only when n > 1.
    const QString goodsRows = joinNonEmpty({QStringLiteral("id INTEGER, billID INT, cargo NVARCHAR(20)"),
                                    food ? QStringLiteral("lotDate SMALLDATETIME") : QString(),
                                    QStringLiteral("qty NUMERIC(19,4), actPrice MONEY, actMoney MONEY, discount NUMERIC(3,2), "
                                                   "rowMark NVARCHAR(20), rowTime SMALLDATETIME, rowVip NVARCHAR(20)"),
                                    rowSizes});
    const QString moneyBill = QStringLiteral(
        "billID INT, dateD SMALLDATETIME, proof NVARCHAR(10), trader NVARCHAR(20), stype NVARCHAR(10), "
        "staff NVARCHAR(10), remark NVARCHAR(100), actMoney MONEY, ") + kAudit;
    // sysSizeType keeps at least one SZ and one BC column even with no sizes. Its count is
    // therefore 1 + m + 1 + m + 6 = 2m + 8, e.g. 14 for three sizes.
    const int m = n < 1 ? 1 : n;
    QMap<QString, QString> tables = {
        {QStringLiteral("sysSizeType"),
         joinNonEmpty({QStringLiteral("sizeType NVARCHAR(10)"), sizeCols(QStringLiteral("SZ"), m, QStringLiteral("NVARCHAR(6)")),
               QStringLiteral("useBarcodee BIT"), sizeCols(QStringLiteral("BC"), m, QStringLiteral("NVARCHAR(6)")),
               QStringLiteral("wholeLen BYTE, divChar VARCHAR(1), sizePos BYTE, sizeLen BYTE, idlePos BYTE, idleLen BYTE")})},
        {QStringLiteral("sysLoginer"),
         QStringLiteral("loginer NVARCHAR(10), passmd5 VARCHAR(50), defType BYTE, fixNeter NVARCHAR(20), upTime SMALLDATETIME")},
        {QStringLiteral("sysMaxID"), QStringLiteral("billName VARCHAR(3), maxID INT")},
        {QStringLiteral("sysRunValues"),
         QStringLiteral("vlName VARCHAR(30), cnName NVARCHAR(30), sysValue NVARCHAR(200), valType VARCHAR(10), "
                        "dropList NVARCHAR(200), sysHidee BIT")},
        {QStringLiteral("sysRunImages"), QStringLiteral("vlName VARCHAR(30), cnName NVARCHAR(30), sysValue IMAGE, sysHidee BIT")},
        {QStringLiteral("tNeter"),
         QStringLiteral("neter NVARCHAR(20), tAdd NVARCHAR(100), tTel NVARCHAR(30), tMan NVARCHAR(10), defType BYTE, stopp BIT")},
        {QStringLiteral("tVIP"),
         QStringLiteral("VIP VARCHAR(20), vipName NVARCHAR(10), discount NUMERIC(3,2), sex BIT, birthday SMALLDATETIME, "
                        "phone VARCHAR(20), mobile VARCHAR(20), QQ VARCHAR(20), MSN VARCHAR(30), email VARCHAR(30), "
                        "address NVARCHAR(50), upMan NVARCHAR(10), stopp BIT")},
        {QStringLiteral("tCargo"),
         joinNonEmpty({QStringLiteral("cargo NVARCHAR(20), cgName NVARCHAR(30), unit NVARCHAR(4)"),
               garment ? QStringLiteral("sizeType NVARCHAR(10)") : QStringLiteral("barcode NVARCHAR(20)"),
               food ? QStringLiteral("safeDays INT") : QString(),
               QStringLiteral("supplyNeter NVARCHAR(20), setPrice MONEY, newPrice MONEY, retPrice MONEY, lotPrice MONEY, "
                              "attr1 NVARCHAR(20), attr2 NVARCHAR(20), attr3 NVARCHAR(20), attr4 NVARCHAR(20), "
                              "attr5 NVARCHAR(20), attr6 NVARCHAR(20), stopp BIT")})},
        {QStringLiteral("tStaff"), QStringLiteral("staff NVARCHAR(10)")},
        {QStringLiteral("tStype"), QStringLiteral("billName VARCHAR(3), stype NVARCHAR(10)")},
        {QStringLiteral("tPrice"),
         QStringLiteral("neter NVARCHAR(20), cargoExp NVARCHAR(50), discount NUMERIC(5,4), setDate SMALLDATETIME")},
        {QStringLiteral("rightBill"),
         QStringLiteral("loginer NVARCHAR(10), billName VARCHAR(10), baseRead BIT, baseEdit BIT, priceRead BIT, "
                        "priceEdit BIT, bCount BIT, bPrice BIT, bAccept BIT, bPrint BIT")},
        {QStringLiteral("rightQuery"),
         QStringLiteral("loginer NVARCHAR(10), queryName VARCHAR(10), qQty BIT, qMoney BIT, qGain BIT, qPrint BIT, qExport BIT")},
        {QStringLiteral("recMessage"),
         QStringLiteral("id INTEGER, msgType NVARCHAR(4), postTime SMALLDATETIME, postNeter NVARCHAR(20), postMan NVARCHAR(10), "
                        "postMessage NVARCHAR(200), readd BIT, readNeter NVARCHAR(20), readMan NVARCHAR(10), "
                        "readTime SMALLDATETIME, cargo NVARCHAR(20)")},
        {QStringLiteral("JHD"), goodsHead},
        {QStringLiteral("DBD"), goodsHead},
        {QStringLiteral("XSD"), goodsHead},
        {QStringLiteral("JHDdtl"), goodsRows},
        {QStringLiteral("DBDdtl"), goodsRows},
        {QStringLiteral("XSDdtl"), goodsRows},
        {QStringLiteral("SPSdtl"),
         joinNonEmpty({QStringLiteral("id INTEGER, stock NVARCHAR(20), cargo NVARCHAR(20)"),
               food ? QStringLiteral("lotDate SMALLDATETIME") : QString(), QStringLiteral("qty NUMERIC(19,4)"), rowSizes})},
        {QStringLiteral("FKD"), moneyBill},
        {QStringLiteral("SKD"), moneyBill},
        {QStringLiteral("tStockQty"), stockTable(ind, n)},
        {QStringLiteral("tStockPlace"), QStringLiteral("placeNo INTEGER, stock NVARCHAR")},
    };
    // Only Food books get tStockQtyTotal.
    if (food)
        tables[QStringLiteral("tStockQtyTotal")] = QStringLiteral("cargo NVARCHAR, placeNo INT, nRows INT, qty INT, nQty INT");
    return tables;
}

// The views a new book must hold; only their names are checked.
QStringList newBookViews()
{
    return {QStringLiteral("qDBD"), QStringLiteral("qDBDYS"), QStringLiteral("qDRD"), QStringLiteral("qJHD"),
            QStringLiteral("qUKCbyDB"), QStringLiteral("qUKCnoDB"), QStringLiteral("qUYF"), QStringLiteral("qUYS"),
            QStringLiteral("qVIPScore"), QStringLiteral("qVIPxsrec"), QStringLiteral("qXSD"), QStringLiteral("qXSDYS")};
}

QString actualColumns(BookFixture &fx, const QString &table)
{
    QStringList out;
    for (const QStringList &r : fx.rows(QStringLiteral("SELECT name, type FROM pragma_table_info(:t)"), {{":t", table}}))
        out << r[0] + QLatin1Char(' ') + r[1];
    return out.join(QStringLiteral(", "));
}

QStringList objects(BookFixture &fx, const QString &type)
{
    QStringList out;
    // Names starting with sqlite are internal objects and are left out. The NOCASE ordering is
    // matched by the tests' case-insensitive sorts.
    for (const QStringList &r : fx.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type=:t AND name NOT LIKE 'sqlite%' "
                                                       "ORDER BY name COLLATE NOCASE"),
                                        {{":t", type}}))
        out << r[0];
    return out;
}

}  // namespace

class TstSchemaTables : public QObject {
    Q_OBJECT
private slots:
    // addTradeRows supplies the industry and sizes columns fetched below.
    void newBookHoldsExactlyItsTables_data() { addTradeRows(); }
    void newBookHoldsExactlyItsTables()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        BookFixture fx(TIndustry(industry), sizes);
        QVERIFY(fx.ok);
        const QMap<QString, QString> expected = newBookTables(TIndustry(industry), sizes);

        QStringList names = expected.keys();
        // Sorted the same case-insensitive way as objects(), so the two lists compare element by
        // element.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // No SZD, tBanker, SPStmp, tSPBarcode, rightNeter or sysDoneRec until the first open.
        QCOMPARE(objects(fx, QStringLiteral("table")), names);
        QStringList views = newBookViews();
        std::sort(views.begin(), views.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(objects(fx, QStringLiteral("view")), views);

        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(it.key() + QLatin1String(": ") + actualColumns(fx, it.key()), it.key() + QLatin1String(": ") + it.value());

        // Size-series table: 2n + 8 columns, also with one size column.
        const int m = sizes < 1 ? 1 : sizes;
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('sysSizeType')")).toInt(), 2 * m + 8);
    }

    void firstOpenTables_data() { addTradeRows(); }
    // The tables after the first open: the upgrade's new tables and columns,
    // each at the end of its table, and proof 20 wide.
    void firstOpenTables()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const bool garment = ind == TIndustry::Garment;
        BookFixture fx(ind, sizes, BookFixture::Opened);
        QVERIFY(fx.ok);
        // The desktop login and rights tables come from this call, not from the open.
        fx.addMultiUserTables();

        QMap<QString, QString> expected = newBookTables(ind, sizes);
        // Taken from FKD before it changes, then given to FKD, SKD and SZD alike, so all three
        // money bills end with stock.
        const QString moneyBill = expected.value(QStringLiteral("FKD")) + QStringLiteral(", stock NVARCHAR(20)");
        // SPStmp copies SPSdtl before billID is appended, so only SPSdtl gets the extra column.
        expected[QStringLiteral("SPStmp")] = expected.value(QStringLiteral("SPSdtl"));
        expected[QStringLiteral("SPSdtl")] += QStringLiteral(", billID INT");
        expected[QStringLiteral("FKD")] = moneyBill;
        expected[QStringLiteral("SKD")] = moneyBill;
        expected[QStringLiteral("SZD")] = moneyBill;
        // Widening runs after SZD is assigned, so the new bill gets the 20-wide proof too.
        for (const char *head : {"JHD", "DBD", "XSD", "FKD", "SKD", "SZD"})
            expected[QLatin1String(head)].replace(QStringLiteral("proof NVARCHAR(10)"), QStringLiteral("proof NVARCHAR(20)"));
        expected[QStringLiteral("tNeter")] += QStringLiteral(", staff NVARCHAR(10)");
        expected[QStringLiteral("sysLoginer")] += QStringLiteral(", qryMonths INT, locall BIT, shopStockOnly BIT");
        if (garment) {
            expected[QStringLiteral("sysSizeType")] += QStringLiteral(", regExp NVARCHAR(200)");
            // Garment books gain barcode at the end of tCargo, because a new garment book holds
            // sizeType where the other industries hold barcode.
            expected[QStringLiteral("tCargo")] += QStringLiteral(", barcode NVARCHAR(20)");
            expected[QStringLiteral("tSPBarcode")] = QStringLiteral("barcode NVARCHAR(30), cargo NVARCHAR(20), sizeCol INT");
        }
        expected[QStringLiteral("tBanker")] = QStringLiteral("banker NVARCHAR(20)");
        expected[QStringLiteral("rightNeter")] = QStringLiteral("loginer NVARCHAR(10), neter NVARCHAR(20)");
        expected[QStringLiteral("sysDoneRec")] = QStringLiteral("actionName NVARCHAR(50)");
        expected[QStringLiteral("sysDesktopLoginer")] = QStringLiteral("loginer NVARCHAR(10), passwd VARCHAR(128)");
        expected[QStringLiteral("rightDesktopBill")] =
            QStringLiteral("loginer NVARCHAR(10), billName VARCHAR(10), baseRead BIT, baseEdit BIT, priceRead BIT, "
                           "priceEdit BIT, bPrint BIT");
        expected[QStringLiteral("rightDesktopQuery")] =
            QStringLiteral("loginer NVARCHAR(10), queryName VARCHAR(10), qQty BIT, qMoney BIT, qPrint BIT, qExport BIT");
        expected[QStringLiteral("rightDesktopOption")] = QStringLiteral("loginer NVARCHAR(10), rightName NVARCHAR(30), rightValue BIT");

        QStringList names = expected.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(objects(fx, QStringLiteral("table")), names);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(it.key() + QLatin1String(": ") + actualColumns(fx, it.key()), it.key() + QLatin1String(": ") + it.value());
        if (garment)
            QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('sysSizeType')")).toInt(), 2 * sizes + 9);
    }

    void keysIgnoreCase_data()
    {
        // Two rows whose keys differ only in case: the second is refused, as Jet refuses it.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Each pair of values differs only in letter case. In tPrice the neter is fixed, so the
        // pair (neter, cargoExp) of PK_tPriceRel differs only by cargoExp.
        QTest::newRow("tCargo") << "INSERT INTO tCargo(cargo) VALUES(:a)" << "ab-1" << "AB-1";
        QTest::newRow("sysMaxID") << "INSERT INTO sysMaxID(billName, maxID) VALUES(:a, 0)" << "abc" << "ABC";
        QTest::newRow("tVIP") << "INSERT INTO tVIP(VIP) VALUES(:a)" << "v01a" << "V01A";
        QTest::newRow("tPrice") << "INSERT INTO tPrice(neter, cargoExp) VALUES('客户', :a)" << "x*" << "X*";
        QTest::newRow("tStype") << "INSERT INTO tStype(billName, stype) VALUES(:a, '零售')" << "xsd" << "XSD";
        QTest::newRow("rightBill") << "INSERT INTO rightBill(loginer, billName) VALUES(:a, 'JHD')" << "anna" << "ANNA";
        QTest::newRow("rightQuery") << "INSERT INTO rightQuery(loginer, queryName) VALUES('u', :a)" << "qjhd" << "qJHD";
        QTest::newRow("rightNeter") << "INSERT INTO rightNeter(loginer, neter) VALUES('u', :a)" << "shop a" << "Shop A";
        // Here the stock values differ outright, and both inserts use billID 7.
        QTest::newRow("JHD") << "INSERT INTO JHD(billID, stock) VALUES(7, :a)" << "x" << "y";
    }
    void keysIgnoreCase()
    {
        QFETCH(QString, insert);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // An opened Garment book with three sizes, so rightNeter exists as well.
        BookFixture fx(TIndustry::Garment, 3, BookFixture::Opened);
        QVERIFY(fx.ok);
        // The first insert must succeed; only the second may throw.
        fx.conn.execute(insert, {{":a", first}});
        QVERIFY_THROWS_EXCEPTION(DbError, fx.conn.execute(insert, {{":a", second}}));
    }

    void indexesOfNewBook()
    {
        BookFixture fx(TIndustry::Food, 1);
        QVERIFY(fx.ok);
        QStringList actual;
        for (const QStringList &r : fx.rows(QStringLiteral(
                 "SELECT m.name, m.tbl_name, (SELECT group_concat(coalesce(name, 'expr')) FROM pragma_index_info(m.name)) "
                 "FROM sqlite_master m WHERE m.type='index' AND m.name NOT LIKE 'sqlite%' ORDER BY m.name")))
            actual << r.join(QLatin1Char(' '));
        // A Food book with one size, which brings the tStockQtyTotal indexes into the list.
        QStringList expected = {
            "IX_dateD_JHD JHD dateD,billID", "IX_dateD_DBD DBD dateD,billID", "IX_dateD_XSD XSD dateD,billID",
            "IX_dateD_SKD SKD dateD",
            "IX_dateD_FKD FKD dateD", "IX_JHD_CARGO JHDdtl cargo", "IX_DBD_CARGO DBDdtl cargo", "IX_XSD_CARGO XSDdtl cargo",
            "IX_JHD_BID JHDdtl billID", "IX_DBD_BID DBDdtl billID", "IX_XSD_BID XSDdtl billID",
            "IX_trader_JHD JHD trader,dateD,billID,stock", "IX_trader_DBD DBD trader,dateD,billID,acceptt",
            "IX_trader_XSD XSD trader,dateD,billID,acceptt", "IX_trader_FKD FKD trader,dateD,actMoney",
            "IX_trader_SKD SKD trader,dateD,actMoney,acceptt", "IX_stock_JHD JHD stock,dateD", "IX_stock_DBD DBD stock,dateD,billID,acceptt",
            "IX_stock_XSD XSD stock,dateD", "IX_JHD_BIDMONEY JHDdtl billID,actMoney", "IX_DBD_BIDMONEY DBDdtl billID,actMoney",
            "IX_XSD_BIDMONEY XSDdtl billID,actMoney", "IX_XSD_VIP XSDdtl rowVip", "PK_tStockQty tStockQty expr,placeNo,expr",
            "IX_tStockQty_place tStockQty placeNo", "PK_tStockPlace tStockPlace expr", "IX_tStockQty_empty tStockQty nRows", "PK_tStockQtyTotal tStockQtyTotal expr,placeNo",
            "IX_tStockQtyTotal_place tStockQtyTotal placeNo", "IX_tStockQtyTotal_empty tStockQtyTotal nRows",
            "PK_tPriceRel tPrice neter,cargoExp",
            "PK_tStype tStype billName,stype", "PK_rBill rightBill loginer,billName",
            "PK_rQuery rightQuery loginer,queryName"};
        // SQLite orders by binary collation by default, and std::sort's QString ordering matches
        // it for these ASCII names.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(actual, expected);
    }

    void passwordHashFits()
    {
        // The stored password is an Argon2id string; the old 20-character column could not hold it.
        QVERIFY(sodium_init() >= 0);
        // crypto_pwhash_STRBYTES has room for the whole NUL-terminated hash string.
        char hash[crypto_pwhash_STRBYTES];
        // A 6-byte password with libsodium's interactive limits; a result of 0 means the hash was
        // made.
        QCOMPARE(crypto_pwhash_str(hash, "secret", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE), 0);
        const QString stored = QString::fromLatin1(hash);
        // The stored string runs past 90 characters.
        QVERIFY(stored.size() > 90);
        BookFixture fx(TIndustry::Spares, 1);
        QVERIFY(fx.ok);
        fx.addMultiUserTables();
        fx.conn.execute(QStringLiteral("INSERT INTO sysDesktopLoginer(loginer, passwd) VALUES('系统管理员', :p)"), {{":p", stored}});
        // Reading back must give the identical string, with none of it cut.
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT passwd FROM sysDesktopLoginer")).toString(), stored);
    }
};

QTEST_GUILESS_MAIN(TstSchemaTables)
#include "tst_schema_tables.moc"
