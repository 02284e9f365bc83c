/*
 * Tests UpgradeBook and UpgradeDesktopRights on books built by BookFixture for each trade and size
 * count. A first open must add tables, columns, parameter rows and counters. A repeat open must
 * write only the companyName hiding statement. Older books must get their size columns,
 * receivables view and indexes repaired. A failed grouped step must be logged and skipped, while a
 * failure outside a group must end the sequence. WriteTrace collects in its writes list the write
 * statements run on a connection while it exists, and errLogLines reads the error log kept under a
 * TempProgramDir.
 */
#include "BookFixture.h"
#include "DbError.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TempProgramDir.h"
#include "WriteTrace.h"

#include <QTest>
#include <sqlite3.h>

// Registering TIndustry lets QTest::addColumn and QFETCH carry the trade enum in data-driven rows
// such as those of useSetPrice_data.
Q_DECLARE_METATYPE(TIndustry)

namespace {

// The name is bound as the :n parameter rather than pasted into the SQL, and it is read as
// Latin-1, so callers pass plain ASCII parameter names.
QString runValue(DbConnection &conn, const char *name)
{
    return conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName=:n"),
                       {{QStringLiteral(":n"), QString::fromLatin1(name)}})
        .toString();
}

}  // namespace

// Each slot builds its own BookFixture, so no test sees rows, tables or log lines left by another.
class TstBookUpgrade : public QObject {
    Q_OBJECT
private slots:
    // The first open completes a new book; the second writes only step 34.
    void firstOpenThenIdempotent()
    {
        // The program folder lives for the whole test, so errLogLines can check below that the
        // first upgrade logged no error.
        TempProgramDir program;
        BookFixture book(TIndustry::Garment, 5);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        {
            // The trace is scoped to the first UpgradeBook only, so a non-empty writes list shows
            // that the first open really changed the book.
            WriteTrace trace(conn);
            UpgradeBook(TIndustry::Garment, 5, conn);
            QVERIFY(!trace.writes.isEmpty());
        }
        // These tables come from different steps; sysDoneRec among them shows the sequence ran to
        // its end.
        for (const char *table : {"SZD", "tBanker", "qUYK", "SPStmp", "tSPBarcode", "rightNeter", "sysDoneRec"})
            QVERIFY2(TableExists(QLatin1String(table), conn), table);
        // With 5 sizes, SPStmp must hold exactly SZ01 to SZ05 in order. The filter keeps only
        // names of SZ plus two digits and ignores the table's other columns.
        QCOMPARE(columnNames(conn, QStringLiteral("SPStmp")).filter(QRegularExpression(QStringLiteral("^SZ\\d\\d$"))),
                 (QStringList{"SZ01", "SZ02", "SZ03", "SZ04", "SZ05"}));
        for (const char *table : {"FKD", "SZD", "SKD"})
            QVERIFY2(FieldExists(QLatin1String(table), QStringLiteral("stock"), conn), table);
        QCOMPARE(runValue(conn, "useSetPrice"), QStringLiteral("是"));
        // The new SZD bill counter starts at 0, like the other five counters.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT maxID FROM sysMaxID WHERE billName='SZD'")).toInt(), 0);
        // proof is 20 characters wide in every bill head now.
        for (const char *table : {"JHD", "DBD", "XSD", "FKD", "SKD", "SZD"}) {
            // The 20-character proof goes in as billID 1 and must succeed, while 21 characters as
            // billID 2 must throw DbError. This shows the width is enforced in every bill head,
            // not just declared.
            const QString insert = QStringLiteral("INSERT INTO %1(billID, proof) VALUES(:id, :proof)").arg(QLatin1String(table));
            conn.execute(insert, {{QStringLiteral(":id"), 1}, {QStringLiteral(":proof"), QString(20, QLatin1Char('P'))}});
            QVERIFY_THROWS_EXCEPTION(DbError, conn.execute(insert, {{QStringLiteral(":id"), 2},
                                                                   {QStringLiteral(":proof"), QString(21, QLatin1Char('P'))}}));
        }
        QVERIFY(errLogLines(program.path()).isEmpty());

        // The second upgrade runs on a fresh connection to the same file, so it sees only what the
        // first one stored.
        conn.close();
        conn.open(book.path());
        WriteTrace trace(conn);
        UpgradeBook(TIndustry::Garment, 5, conn);
        // On a repeat open the single write hides the companyName row. Every other step must find
        // its work already done and write nothing.
        QCOMPARE(trace.writes, QStringList{"UPDATE sysRunValues SET sysHidee=1 WHERE vlName='companyName'"});
    }

    // The parameters and counters of a Garment book after its first open, in
    // the order the steps insert them, with every caption, type and pick list.
    void firstOpenParameterRows()
    {
        // The Opened mode gives a book already past its first open, so the test reads its rows
        // without calling UpgradeBook.
        BookFixture book(TIndustry::Garment, 5, BookFixture::Opened);
        QVERIFY(book.ok);
        QStringList rows;
        // Fields are joined with '|', so an empty caption or pick list shows as two bars side by
        // side. Ordering by rowid gives the order in which the steps inserted the rows.
        for (const QStringList &r : book.rows(QStringLiteral("SELECT vlName, cnName, sysValue, valType, dropList, sysHidee "
                                                             "FROM sysRunValues ORDER BY rowid")))
            rows << r.join(QLatin1Char('|'));
        // Each entry is name, caption, value, type, pick list and hidden flag. For example,
        // useSetPrice is the BIT value 是 with pick list 是,否 and is shown (0). Only
        // sysIndustryType, companyName and sysIPComString are hidden (1).
        const QStringList expected = {
            "sysIndustryType||Garment|||1",
            "companyName|公司名称|上海服饰有限公司|VARCHAR||1",
            "attr1Name|货号分类角度一|款号|VARCHAR||0",
            "attr2Name|货号分类角度二|色号|VARCHAR||0",
            "attr3Name|货号分类角度三|品牌|VARCHAR||0",
            "attr4Name|货号分类角度四|年季|VARCHAR||0",
            "attr5Name|货号分类角度五|外型|VARCHAR||0",
            "attr6Name|货号分类角度六|材料|VARCHAR||0",
            "dotsOfPrice|价格小数位数|2|INTEGER||0",
            "dotsOfMoney|金额小数位数|2|INTEGER||0",
            "useSetPrice|启用标牌价与单据折扣参考|是|BIT|是,否|0",
            "useCargoPY|启用品名拼音筛选作为默认|否|BIT|是,否|0",
            "usePricePop|启用录入货号自动跳价格功能|是|BIT|是,否|0",
            "attrVip1Name|VIP会员分类角度一|电话|VARCHAR||0",
            "attrVip2Name|VIP会员分类角度二|手机|VARCHAR||0",
            "attrVip3Name|VIP会员分类角度三|QQ|VARCHAR||0",
            "attrVip4Name|VIP会员分类角度四|MSN|VARCHAR||0",
            "attrVip5Name|VIP会员分类角度五|电子邮件|VARCHAR||0",
            "attrVip6Name|VIP会员分类角度六|寄件地址|VARCHAR||0",
            "showLeftWhenNewPick|新单据选择客户时提示应收款余额|否|BIT|是,否|0",
            "printCargoNeedCon|打印货单需要满足条件|无|BYTE|无,点货后,核价后,验收后|0",
            "printMoneyNeedCon|打印收付款单需要满足条件|无|BYTE|无,点钞后,核款后,验收后|0",
            "exportImageWidth|导出EXCEL中货号图片宽度象素值|60|INTEGER||0",
            "whoCanRegCargo|授权前台登记货号人|直接改为用户名|VARCHAR||0",
            "exportImageScrWidth|屏幕显示货号图片宽度象素值|400|INTEGER||0",
            "sysIPComString|动态IP登记标志|tobefilled|VARCHAR||1",
            "strlenOfCargo|货号字段列最大字符数|20|INTEGER||0",
        };
        QCOMPARE(rows, expected);
        // The six bill counters, one per bill head, all start at 0 and are listed in insertion
        // order.
        QCOMPARE(book.lines(QStringLiteral("SELECT billName, maxID FROM sysMaxID ORDER BY rowid")),
                 (QStringList{"JHD 0", "DBD 0", "XSD 0", "FKD 0", "SKD 0", "SZD 0"}));
    }

    // An empty before means the book has no useSetPrice row. A new row gets 是 only for Garment and
    // 否 for the other trades, and an existing 否 stays. Garment captions the width parameter by
    // goods code, the other trades by goods.
    void useSetPrice_data()
    {
        QTest::addColumn<TIndustry>("industry");
        QTest::addColumn<int>("sizes");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("widthCaption");
        const QString goods = QStringLiteral("商品字段列最大字符数");
        const QString codes = QStringLiteral("货号字段列最大字符数");
        QTest::newRow("Garment, new row") << TIndustry::Garment << 5 << QString() << QStringLiteral("是") << codes;
        QTest::newRow("Spares, new row") << TIndustry::Spares << 1 << QString() << QStringLiteral("否") << goods;
        QTest::newRow("Food, new row") << TIndustry::Food << 1 << QString() << QStringLiteral("否") << goods;
        QTest::newRow("Garment keeps 否") << TIndustry::Garment << 5 << QStringLiteral("否") << QStringLiteral("否") << codes;
    }
    // The Garment value 是 comes only with a new row; the goods-code width
    // parameter is captioned by trade.
    void useSetPrice()
    {
        QFETCH(TIndustry, industry);
        QFETCH(int, sizes);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, widthCaption);
        BookFixture book(industry, sizes);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        // A pre-existing useSetPrice row with caption 'x' stands in for an older book. The upgrade
        // must keep its value and add no second row.
        if (!before.isEmpty())
            conn.execute(QStringLiteral("INSERT INTO sysRunValues(vlName,cnName,sysValue,valType,dropList,sysHidee) "
                                        "VALUES('useSetPrice','x',:v,'BIT','是,否',0)"),
                         {{QStringLiteral(":v"), before}});
        UpgradeBook(industry, sizes, conn);
        QCOMPARE(runValue(conn, "useSetPrice"), after);
        // The width value is 20 for every trade; only its caption changes with the trade.
        QCOMPARE(runValue(conn, "strlenOfCargo"), QStringLiteral("20"));
        QCOMPARE(conn.scalar(QStringLiteral("SELECT cnName FROM sysRunValues WHERE vlName='strlenOfCargo'")).toString(),
                 widthCaption);
    }

    // Size columns missing in the stock-taking tables of an older book.
    void sizeColumnRepairs()
    {
        const QRegularExpression size(QStringLiteral("^SZ\\d\\d$"));
        {
            // Built with 3 sizes and upgraded to 5, SPSdtl lists its columns in table order. So
            // the repair appended SZ05 before SZ04.
            BookFixture book(TIndustry::Garment, 3);
            QVERIFY(book.ok);
            DbConnection &conn = book.conn;
            UpgradeBook(TIndustry::Garment, 5, conn);
            QCOMPARE(columnNames(conn, QStringLiteral("SPSdtl")).filter(size),
                     (QStringList{"SZ01", "SZ02", "SZ03", "SZ05", "SZ04"}));
        }
        {
            BookFixture book(TIndustry::Garment, 2);
            QVERIFY(book.ok);
            DbConnection &conn = book.conn;
            // Growing from 2 to 4 sizes appends SZ03 and SZ04 in order to SPStmp, and the new
            // column is declared INT.
            UpgradeBook(TIndustry::Garment, 2, conn);
            QCOMPARE(columnNames(conn, QStringLiteral("SPStmp")).filter(size), (QStringList{"SZ01", "SZ02"}));
            UpgradeBook(TIndustry::Garment, 4, conn);
            QCOMPARE(columnNames(conn, QStringLiteral("SPStmp")).filter(size), (QStringList{"SZ01", "SZ02", "SZ03", "SZ04"}));
            QCOMPARE(conn.scalar(QStringLiteral("SELECT type FROM pragma_table_info('SPStmp') WHERE name='SZ04'")).toString(),
                     QStringLiteral("INT"));
        }
    }

    // A receivables query of an older version, without the goods column.
    void qUYSWithoutCargoRebuilt()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        // The book is first brought fully up to date, so the only old part left is the qUYS view
        // replaced below.
        book.upgrade();
        DbConnection &conn = book.conn;
        conn.execute(QStringLiteral("DROP VIEW qUYS"));
        conn.execute(QStringLiteral("CREATE VIEW qUYS AS SELECT billName, billID, trader, dateD, actMoney FROM qXSDYS"));
        QVERIFY(!FieldExists(QStringLiteral("qUYS"), QStringLiteral("cargo"), conn));
        UpgradeBook(TIndustry::Spares, 1, conn);
        QVERIFY(FieldExists(QStringLiteral("qUYS"), QStringLiteral("cargo"), conn));
        // After the rebuild the view answers queries; it returns 0 rows because the book has no
        // bills.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM qUYS")).toInt(), 0);
    }

    void dateIndexesOfOlderBooks_data()
    {
        // Each row holds SQL that turns a fresh book's index set into an older one. Some rows run
        // two statements, separated by ';', in one execute call.
        QTest::addColumn<QString>("older");
        QTest::newRow("date index without the bill number")
            << QStringLiteral("DROP INDEX IX_dateD_XSD; CREATE INDEX [IX_dateD_XSD] ON [XSD]([dateD])");
        QTest::newRow("date index missing") << QStringLiteral("DROP INDEX IX_dateD_JHD");
        QTest::newRow("another index of the list missing") << QStringLiteral("DROP INDEX IX_XSD_BIDMONEY");
        QTest::newRow("receivables' partner index without acceptt")
            << QStringLiteral("DROP INDEX IX_trader_XSD; CREATE INDEX [IX_trader_XSD] ON [XSD]([trader],[dateD],[billID])");
    }

    // An older book gets the indexes of a new one; a further open changes nothing.
    void dateIndexesOfOlderBooks()
    {
        QFETCH(QString, older);
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        // The schema of the freshly opened book is the reference. After the repair the dump must
        // match it exactly, so each index is recreated with its new definition.
        const QStringList fresh = schemaDump(conn);
        conn.execute(older);
        // This precondition check makes sure the altered book really differs from
        // SqlCreateIndexes; without it the repair would prove nothing.
        QVERIFY(IndexesDiffer(conn, SqlCreateIndexes()));
        UpgradeBook(TIndustry::Spares, 1, conn);
        QVERIFY(!IndexesDiffer(conn, SqlCreateIndexes()));
        QCOMPARE(schemaDump(conn), fresh);
        for (const char *bill : {"JHD", "DBD", "XSD"})
            QCOMPARE(conn.scalar(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info(:i)"),
                                 {{QStringLiteral(":i"), QStringLiteral("IX_dateD_") + QLatin1String(bill)}})
                         .toString(),
                     QStringLiteral("dateD,billID"));
        // A further open after the repair must write only the same companyName statement as a
        // repeat open of a new book.
        WriteTrace trace(conn);
        UpgradeBook(TIndustry::Spares, 1, conn);
        QCOMPARE(trace.writes, QStringList{"UPDATE sysRunValues SET sysHidee=1 WHERE vlName='companyName'"});
    }

    // A grouped step that fails leaves nothing of itself, is logged with its
    // number, and the sequence goes on.
    void failedGroupedStepIsSkipped()
    {
        TempProgramDir program;
        BookFixture book(TIndustry::Garment, 5);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        // Step 12 makes tBanker last; one already there makes the step fail.
        conn.execute(QStringLiteral("CREATE TABLE tBanker(banker TEXT)"));
        // Step 12 is grouped, so its failure does not reach this call and UpgradeBook returns
        // normally.
        UpgradeBook(TIndustry::Garment, 5, conn);
        // Nothing step 12 would make is left: no SZD, no qUYK, no stock column in FKD and no SZD
        // counter. The step is undone as a whole.
        QVERIFY(!TableExists(QStringLiteral("SZD"), conn));
        QVERIFY(!TableExists(QStringLiteral("qUYK"), conn));
        QVERIFY(!FieldExists(QStringLiteral("FKD"), QStringLiteral("stock"), conn));
        QVERIFY(!QueryHasRows(QStringLiteral("SELECT * FROM sysMaxID WHERE billName='SZD'"), conn));
        // Later steps ran.
        QVERIFY(TableExists(QStringLiteral("sysDoneRec"), conn));
        QVERIFY(FieldExists(QStringLiteral("tNeter"), QStringLiteral("stopp"), conn));
        QCOMPARE(runValue(conn, "strlenOfCargo"), QStringLiteral("20"));
        const QStringList log = errLogLines(program.path());
        // At least one log line must name both the step number (第12步) and the table tBanker that
        // blocked it.
        QVERIFY2(!log.filter(QStringLiteral("第12步")).filter(QStringLiteral("tBanker")).isEmpty(), qPrintable(log.join('\n')));

        // Once the obstacle is gone the next open makes the step.
        conn.execute(QStringLiteral("DROP TABLE tBanker"));
        // Because step 12 never completed, this open runs it again. With the blocking table gone
        // it now creates SZD and records alterProofLength in sysDoneRec.
        UpgradeBook(TIndustry::Garment, 5, conn);
        QVERIFY(TableExists(QStringLiteral("SZD"), conn));
        QVERIFY(QueryHasRows(QStringLiteral("SELECT * FROM sysDoneRec WHERE actionName='alterProofLength'"), conn));
    }

    // A failure outside a grouped step reaches the caller and ends the sequence.
    void ungroupedFailureReachesCaller()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        // Step 16 names its key PK_rtNeter; an index of that name already exists.
        conn.execute(QStringLiteral("CREATE INDEX PK_rtNeter ON tStaff(staff)"));
        // The index name clash throws DbError out of UpgradeBook. SPStmp shows that work done
        // before the failure stays, and the missing sysDoneRec shows that later steps never ran.
        QVERIFY_THROWS_EXCEPTION(DbError, UpgradeBook(TIndustry::Spares, 1, conn));
        QVERIFY(TableExists(QStringLiteral("SPStmp"), conn));
        QVERIFY(!TableExists(QStringLiteral("sysDoneRec"), conn));
    }

    // Multi-user books give every user the two partner-data rights, off, once.
    void desktopRights()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        DbConnection &conn = book.conn;
        // Without the multi-user tables the call creates nothing, not even rightDesktopOption.
        UpgradeDesktopRights(conn);
        QVERIFY(!TableExists(QStringLiteral("rightDesktopOption"), conn));

        book.addMultiUserTables();
        // With the tables present but no users, the call must add no rights rows.
        UpgradeDesktopRights(conn);  // no users yet
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM rightDesktopOption")).toInt(), 0);
        // The name O'Neil carries an apostrophe, which checks that user names are quoted or bound
        // correctly when rights are inserted.
        conn.execute(QStringLiteral("INSERT INTO sysDesktopLoginer(loginer) VALUES('张三'),('O''Neil')"));
        // 张三 already holds the view right set to 1. The upgrade must keep that value and add only
        // the missing edit right.
        conn.execute(QStringLiteral("INSERT INTO rightDesktopOption(loginer,rightName,rightValue) "
                                    "VALUES('张三','查看往来单位资料',1)"));
        // The second round must change nothing, so both rights appear exactly once per user.
        for (int round = 0; round < 2; ++round) {
            UpgradeDesktopRights(conn);
            DbStatement st(conn, QStringLiteral("SELECT loginer || ' ' || rightName || ' ' || rightValue FROM "
                                                "rightDesktopOption ORDER BY rowid"));
            QStringList rows;
            while (st.next())
                rows << st.value(0).toString();
            // Sorting makes the comparison ignore the order in which rows were added across users
            // and rounds.
            rows.sort();
            QCOMPARE(rows, (QStringList{"O'Neil 编辑往来单位资料 0", "张三 查看往来单位资料 1", "张三 编辑往来单位资料 0"}));
        }
    }
};

// A core application without a GUI is enough, since these tests touch only the database and files.
QTEST_GUILESS_MAIN(TstBookUpgrade)
#include "tst_bookupgrade.moc"
