// Upgrading an account book in place at every open. Each step tests whether
// its change is already there and makes it only when it is missing, so an
// up-to-date book sees one write only (hiding companyName). A step of more
// than one statement runs them in one transaction with its test: a kill leaves
// it wholly done or not at all, where a half-done step would pass its test
// (the first statement's result) at every later open.
#include "TavuBook.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuVipScore.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

namespace {

struct RunValueRow {
    const char *name;
    const char *caption;
    const char *value;
    const char *type;
    const char *dropList;
    int hidden;
};

const RunValueRow kUseSetPrice = {"useSetPrice", "启用标牌价与单据折扣参考", "否", "BIT", "是,否", 0};
const RunValueRow kUseCargoPY = {"useCargoPY", "启用品名拼音筛选作为默认", "否", "BIT", "是,否", 0};
const RunValueRow kUsePricePop = {"usePricePop", "启用录入货号自动跳价格功能", "是", "BIT", "是,否", 0};
const RunValueRow kAttrVip[] = {
    {"attrVip1Name", "VIP会员分类角度一", "电话", "VARCHAR", "", 0},
    {"attrVip2Name", "VIP会员分类角度二", "手机", "VARCHAR", "", 0},
    {"attrVip3Name", "VIP会员分类角度三", "QQ", "VARCHAR", "", 0},
    {"attrVip4Name", "VIP会员分类角度四", "MSN", "VARCHAR", "", 0},
    {"attrVip5Name", "VIP会员分类角度五", "电子邮件", "VARCHAR", "", 0},
    {"attrVip6Name", "VIP会员分类角度六", "寄件地址", "VARCHAR", "", 0},
};
const RunValueRow kShowLeft = {"showLeftWhenNewPick", "新单据选择客户时提示应收款余额", "否", "BIT", "是,否", 0};
const RunValueRow kPrintCargo = {"printCargoNeedCon", "打印货单需要满足条件", "无", "BYTE", "无,点货后,核价后,验收后", 0};
const RunValueRow kPrintMoney = {"printMoneyNeedCon", "打印收付款单需要满足条件", "无", "BYTE", "无,点钞后,核款后,验收后", 0};
const RunValueRow kExportImageWidth = {"exportImageWidth", "导出EXCEL中货号图片宽度象素值", "60", "INTEGER", "", 0};
const RunValueRow kWhoCanRegCargo = {"whoCanRegCargo", "授权前台登记货号人", "直接改为用户名", "VARCHAR", "", 0};
const RunValueRow kExportImageScrWidth = {"exportImageScrWidth", "屏幕显示货号图片宽度象素值", "400", "INTEGER", "", 0};
const RunValueRow kIPComString = {"sysIPComString", "动态IP登记标志", "tobefilled", "VARCHAR", "", 1};

// The book and its connection, with the three schema tests the steps use.
class Upgrader {
public:
    Upgrader(TIndustry industry, int sizes, DbConnection &conn) : m_industry(industry), m_sizes(sizes), m_conn(conn) {}

    void run();

private:
    bool T(const QString &table) { return TableExists(table, m_conn); }
    bool F(const QString &table, const QString &field) { return FieldExists(table, field, m_conn); }
    bool R(const char *key)
    {
        return QueryHasRows(QStringLiteral("SELECT vlName FROM sysRunValues WHERE vlName='%1'").arg(QLatin1String(key)),
                            m_conn);
    }
    bool garment() const { return m_industry == TIndustry::Garment; }

    void exec(const QString &sql) { m_conn.execute(sql); }
    void insertRow(const RunValueRow &row);
    void ensureRow(const RunValueRow &row)
    {
        if (!R(row.name))
            insertRow(row);
    }
    void addColumn(const QString &table, const QString &column, const QString &jetType)
    {
        DbDdl::addColumns(m_conn, table, {{column, jetType, QString()}});
    }
    // What a failing step does: its error ends the upgrade, or it is logged
    // and the sequence goes on (the next open tries the step again).
    enum class OnError { Stop, Skip };
    // Runs a step of several statements when missing() says its change is not
    // there: the test again and the change in one transaction, rolled back on
    // any error. The first test runs outside, so an up-to-date book takes no
    // write lock for it.
    template <class Missing, class Change>
    void step(int number, OnError onError, Missing missing, Change change);

    TIndustry m_industry;
    int m_sizes;
    DbConnection &m_conn;
};

void Upgrader::insertRow(const RunValueRow &row)
{
    m_conn.execute(QStringLiteral("INSERT INTO sysRunValues(vlName,cnName,sysValue,valType,dropList,sysHidee) "
                                  "VALUES(:name,:caption,:value,:type,:dropList,:hidden)"),
                   {{QStringLiteral(":name"), QString::fromUtf8(row.name)},
                    {QStringLiteral(":caption"), QString::fromUtf8(row.caption)},
                    {QStringLiteral(":value"), QString::fromUtf8(row.value)},
                    {QStringLiteral(":type"), QString::fromUtf8(row.type)},
                    {QStringLiteral(":dropList"), QString::fromUtf8(row.dropList)},
                    {QStringLiteral(":hidden"), row.hidden != 0}});
}

template <class Missing, class Change>
void Upgrader::step(int number, OnError onError, Missing missing, Change change)
{
    if (!missing())
        return;
    try {
        DbTransaction tx(m_conn);
        if (missing())
            change();
        tx.commit();
    } catch (const DbError &e) {
        if (onError == OnError::Stop)
            throw;
        AppendErrLog(QStringLiteral("账本升级第%1步未完成：%2").arg(number).arg(e.logText()));
    }
}

void Upgrader::run()
{
    // 1
    if (!T(QStringLiteral("SPSdtl")))
        exec(SqlCreateSPSdtl(m_industry, m_sizes));
    // 2
    step(2, OnError::Stop, [&] { return !F(QStringLiteral("tNeter"), QStringLiteral("staff")); }, [&] {
        addColumn(QStringLiteral("tNeter"), QStringLiteral("staff"), QStringLiteral("NVARCHAR(10)"));
        exec(QStringLiteral("UPDATE tNeter SET staff=''"));
        exec(QStringLiteral("UPDATE sysLoginer SET defType=defType+1 WHERE defType>0"));
    });
    // 3
    step(3, OnError::Stop, [&] { return !F(QStringLiteral("sysLoginer"), QStringLiteral("qryMonths")); }, [&] {
        addColumn(QStringLiteral("sysLoginer"), QStringLiteral("qryMonths"), QStringLiteral("INT"));
        exec(QStringLiteral("UPDATE sysLoginer SET qryMonths=0"));
    });
    // 4: the Garment value is set only together with a new row.
    step(4, OnError::Stop, [&] { return !R("useSetPrice"); }, [&] {
        insertRow(kUseSetPrice);
        if (garment())
            exec(QStringLiteral("UPDATE sysRunValues SET sysValue='是' WHERE vlName='useSetPrice'"));
    });
    // 5, 6
    ensureRow(kUseCargoPY);
    ensureRow(kUsePricePop);
    // 7: the last size column first, then the missing ones below it down to the first present.
    if (garment())
        step(7, OnError::Stop, [&] { return !F(QStringLiteral("SPSdtl"), SizeColumnName(m_sizes)); }, [&] {
            addColumn(QStringLiteral("SPSdtl"), SizeColumnName(m_sizes), QStringLiteral("INT"));
            for (int k = m_sizes - 1; k >= 1; --k) {
                if (F(QStringLiteral("SPSdtl"), SizeColumnName(k)))
                    break;
                addColumn(QStringLiteral("SPSdtl"), SizeColumnName(k), QStringLiteral("INT"));
            }
        });
    // 8
    step(8, OnError::Skip, [&] { return !R("attrVip1Name"); }, [&] {
        for (const RunValueRow &row : kAttrVip)
            insertRow(row);
    });
    // 9: two separate tests.
    if (garment()) {
        if (!F(QStringLiteral("sysSizeType"), QStringLiteral("regExp")))
            addColumn(QStringLiteral("sysSizeType"), QStringLiteral("regExp"), QStringLiteral("NVARCHAR(200)"));
        if (!T(QStringLiteral("tSPBarcode")))
            exec(SqlCreateTSPBarcode());
    }
    // 10
    step(10, OnError::Skip, [&] { return !T(QStringLiteral("qXSDYS")); }, [&] {
        exec(QStringLiteral("DROP VIEW qUYS"));
        exec(SqlCreateQDBDYS());
        exec(SqlCreateQXSDYS());
        exec(SqlCreateQUYS());
    });
    // 11
    step(11, OnError::Skip, [&] { return !T(QStringLiteral("qVIPxsrec")); }, [&] {
        exec(QStringLiteral("DROP VIEW qVIPScore"));
        exec(SqlCreateQVIPxsrec());
        exec(SqlCreateQVIPScore());
    });
    // 12: the income-and-expense bill, bank accounts and the money per account.
    step(12, OnError::Skip, [&] { return !T(QStringLiteral("SZD")); }, [&] {
        exec(QStringLiteral("INSERT INTO sysMaxID(billName,maxID) VALUES('SZD',0)"));
        exec(SqlCreateMoneyBill(QStringLiteral("SZD")));
        for (const char *table : {"FKD", "SZD", "SKD"})
            addColumn(QLatin1String(table), QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)"));
        exec(SqlCreateQUYK());
        exec(SqlCreateTBanker());
        for (const QString &index : SqlCreateMoneyStockIndexes())
            exec(index);
    });
    // 13
    if (!F(QStringLiteral("SPSdtl"), QStringLiteral("billID")))
        addColumn(QStringLiteral("SPSdtl"), QStringLiteral("billID"), QStringLiteral("INT"));
    // 14
    if (!T(QStringLiteral("SPStmp")))
        exec(SqlCreateSPStmp(m_industry, m_sizes));
    // 15
    if (!F(QStringLiteral("tCargo"), QStringLiteral("barcode")))
        addColumn(QStringLiteral("tCargo"), QStringLiteral("barcode"), QStringLiteral("NVARCHAR(20)"));
    // 16
    step(16, OnError::Stop, [&] { return !T(QStringLiteral("rightNeter")); }, [&] {
        exec(SqlCreateRightNeter());
        const TableKey key = RightNeterKey();
        DbDdl::addPrimaryKey(m_conn, key.table, key.name, key.columns);
    });
    // 17
    ensureRow(kShowLeft);
    // 18: check marks of the money bills; the balance queries are made again with them.
    step(18, OnError::Skip, [&] { return !F(QStringLiteral("FKD"), QStringLiteral("pricee")); }, [&] {
        for (const char *table : {"FKD", "SKD"})
            DbDdl::addColumns(m_conn, QLatin1String(table),
                              {{QStringLiteral("pricee"), QStringLiteral("BIT"), QString()},
                               {QStringLiteral("priceMan"), QStringLiteral("NVARCHAR(10)"), QString()},
                               {QStringLiteral("priceTime"), QStringLiteral("SMALLDATETIME"), QString()}});
        exec(QStringLiteral("DROP VIEW qUYF"));
        exec(QStringLiteral("DROP VIEW qUYS"));
        exec(SqlCreateQUYF());
        exec(SqlCreateQUYS());
        for (const char *table : {"FKD", "SKD"})
            exec(QStringLiteral("UPDATE %1 SET countt=1,pricee=1,countMan=acceptMan,priceMan=acceptMan "
                                "WHERE acceptt<>0")
                     .arg(QLatin1String(table)));
    });
    // 19, 20
    ensureRow(kPrintCargo);
    ensureRow(kPrintMoney);
    // 21: the stock-taking scratch table's missing size columns from SZ03 on.
    if (garment() && T(QStringLiteral("SPStmp")) && !F(QStringLiteral("SPStmp"), SizeColumnName(m_sizes))) {
        QList<DbDdl::Column> missing;
        for (int k = 3; k <= m_sizes; ++k)
            if (!F(QStringLiteral("SPStmp"), SizeColumnName(k)))
                missing.append({SizeColumnName(k), QStringLiteral("INT"), QString()});
        if (m_sizes > 2 && !missing.isEmpty())
            DbDdl::addColumns(m_conn, QStringLiteral("SPStmp"), missing);
    }
    // 22, 23
    if (!F(QStringLiteral("sysLoginer"), QStringLiteral("locall")))
        addColumn(QStringLiteral("sysLoginer"), QStringLiteral("locall"), QStringLiteral("BIT"));
    if (!F(QStringLiteral("sysLoginer"), QStringLiteral("shopStockOnly")))
        addColumn(QStringLiteral("sysLoginer"), QStringLiteral("shopStockOnly"), QStringLiteral("BIT"));
    // 24..27: balance queries of older books that lack the goods column.
    const struct {
        const char *view;
        QString (*create)();
    } rebuilt[] = {{"qDBDYS", SqlCreateQDBDYS}, {"qXSDYS", SqlCreateQXSDYS}, {"qUYS", SqlCreateQUYS},
                   {"qUYF", SqlCreateQUYF}};
    int number = 24;
    for (const auto &view : rebuilt) {
        step(number++, OnError::Skip, [&] { return !F(QLatin1String(view.view), QStringLiteral("cargo")); }, [&] {
            exec(QStringLiteral("DROP VIEW %1").arg(QLatin1String(view.view)));
            exec(view.create());
        });
    }
    // 28
    if (!T(QStringLiteral("sysDoneRec")))
        exec(SqlCreateSysDoneRec());
    // 29
    step(29, OnError::Skip,
         [&] { return !QueryHasRows(QStringLiteral("SELECT * FROM sysDoneRec WHERE actionName='alterProofLength'"), m_conn); },
         [&] {
             for (const char *table : {"JHD", "DBD", "XSD", "FKD", "SKD", "SZD"})
                 DbDdl::alterTextWidth(m_conn, QLatin1String(table), QStringLiteral("proof"), 20);
             exec(QStringLiteral("INSERT INTO sysDoneRec(actionName) VALUES('alterProofLength')"));
         });
    // 30..33
    ensureRow(kExportImageWidth);
    ensureRow(kWhoCanRegCargo);
    ensureRow(kExportImageScrWidth);
    ensureRow(kIPComString);
    // 34: always.
    exec(QStringLiteral("UPDATE sysRunValues SET sysHidee=1 WHERE vlName='companyName'"));
    // 35
    step(35, OnError::Stop, [&] { return !F(QStringLiteral("tNeter"), QStringLiteral("stopp")); }, [&] {
        addColumn(QStringLiteral("tNeter"), QStringLiteral("stopp"), QStringLiteral("BIT"));
        exec(QStringLiteral("UPDATE tNeter SET stopp=0"));
    });
    // 36
    if (!R("strlenOfCargo")) {
        const QByteArray caption = (garment() ? QStringLiteral("货号") : QStringLiteral("商品")).toUtf8() +
                                   QByteArray("字段列最大字符数");
        insertRow({"strlenOfCargo", caption.constData(), "20", "INTEGER", "", 0});
    }
    // 37: the stock the book keeps itself, with the stock queries in their lookup
    // form and the balance indexes; made and filled in one go.
    step(37, OnError::Skip, [&] { return !T(QStringLiteral("tStockQty")); }, [&] {
        const int sizes = garment() ? m_sizes : 1;
        for (const char *view : {"qUKCnoDB", "qUKCbyDB"})
            exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QLatin1String(view)));
        exec(SqlCreateQUKCnoDB(m_industry, sizes));
        exec(SqlCreateQUKCbyDB(m_industry, sizes));
        EnsureIndexes(m_conn, SqlCreateIndexes());
        if (T(QStringLiteral("SZD")) && F(QStringLiteral("FKD"), QStringLiteral("stock")))
            EnsureIndexes(m_conn, SqlCreateMoneyStockIndexes());
        CreateStockTable(m_conn, m_industry, sizes);
    });
    // 38: Food books made with the stock table before it had its totals per goods and place.
    // (A stock table keyed by the place's name gets its totals from step 39.)
    const auto placeNames = [&] { return T(QStringLiteral("tStockQty")) && !F(QStringLiteral("tStockQty"), QStringLiteral("placeNo")); };
    step(38, OnError::Skip,
         [&] {
             return m_industry == TIndustry::Food && F(QStringLiteral("tStockQty"), QStringLiteral("placeNo")) &&
                    !T(QStringLiteral("tStockQtyTotal"));
         },
         [&] { CreateStockTotalTable(m_conn); });
    // 39: stock keyed by the place's name: made again, the place by its number.
    step(39, OnError::Skip, placeNames, [&] { RebuildStockTable(m_conn, m_industry, garment() ? m_sizes : 1); });
    // 40: the goods bills' date indexes carry the bill number, so a date range
    // reads no head rows (and any other index of the list changed since).
    step(40, OnError::Skip, [&] { return IndexesDiffer(m_conn, SqlCreateIndexes()); },
         [&] { EnsureIndexes(m_conn, SqlCreateIndexes()); });
    // 41: the members' index of the sales rows, for one member's score.
    step(41, OnError::Skip,
         [&] {
             return !m_conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type='index' AND name='IX_XSD_VIP'")).isValid();
         },
         [&] { EnsureIndexes(m_conn, SqlCreateVipIndexes()); });
}

}  // namespace

void UpgradeBook(TIndustry industry, int sizes, DbConnection &connection)
{
    Upgrader(industry, sizes, connection).run();
}

void UpgradeDesktopRights(DbConnection &connection)
{
    if (!TableExists(QStringLiteral("sysDesktopLoginer"), connection) ||
        !QueryHasRows(QStringLiteral("SELECT * FROM sysDesktopLoginer"), connection))
        return;
    for (const QString &right : {QStringLiteral("查看往来单位资料"), QStringLiteral("编辑往来单位资料")}) {
        const DbParams params = {{QStringLiteral(":right"), right}};
        if (connection.scalar(QStringLiteral("SELECT 1 FROM rightDesktopOption WHERE rightName=:right"), params).isValid())
            continue;
        connection.execute(QStringLiteral("INSERT INTO rightDesktopOption(loginer,rightName,rightValue) "
                                          "SELECT loginer, :right AS rightName, 0 AS rightValue FROM sysDesktopLoginer "),
                           params);
    }
}
