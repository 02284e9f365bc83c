// Creating a new account book: the schema run in its fixed order, the default
// rows and the sample size series of Garment books.
#include "TavuBook.h"

#include "BookFiles.h"
#include "Currency.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QFileInfo>


namespace {

QString runValueRow(const QString &name, const QString &caption, const QString &value, const QString &type,
                    int hidden)
{
    return QStringLiteral("INSERT INTO sysRunValues(vlName, cnName, sysValue, valType, dropList, sysHidee) "
                          "VALUES('%1', '%2', '%3', '%4', '', %5)")
        .arg(name, caption, value, type)
        .arg(hidden);
}

// One text per trade: Spares, Food, Garment.
QString byTrade(TIndustry industry, const char *spares, const char *food, const char *garment)
{
    switch (industry) {
    case TIndustry::Spares: return QString::fromUtf8(spares);
    case TIndustry::Food: return QString::fromUtf8(food);
    case TIndustry::Garment: break;
    }
    return QString::fromUtf8(garment);
}

// The four sample series; values of size column k are base + step * k.
struct SampleSeries {
    const char *name;
    Currency upToFive;
    Currency fromSix;
    Currency step;
};

const SampleSeries kSampleSeries[] = {
    {"女身高", Currency::fromInt(155), Currency::fromInt(150), Currency::fromInt(5)},
    {"男身高", Currency::fromInt(165), Currency::fromInt(160), Currency::fromInt(5)},
    {"女脚长", Currency::fromInt(23), Currency::fromUnits(225000), Currency::fromUnits(5000)},
    {"男脚长", Currency::fromInt(25), Currency::fromUnits(245000), Currency::fromUnits(5000)},
};

void addSizeSeries(uint8_t sizes, QStringList &list)
{
    QStringList names;
    for (int k = 1; k <= sizes; ++k)
        names << SizeColumnName(k);
    const QString columns = names.join(QLatin1Char(','));
    for (const SampleSeries &series : kSampleSeries) {
        Currency value = sizes <= 5 ? series.upToFive : series.fromSix;
        QString values;
        for (int k = 0; k < sizes; ++k, value += series.step)
            values += QStringLiteral(",'%1'").arg(value.toPlainString());
        list << QStringLiteral("INSERT INTO sysSizeType(sizeType,%1) VALUES('%2'%3)")
                    .arg(columns, QString::fromUtf8(series.name), values);
    }
}

// Removes a book file with its "-journal". On Linux a file another program
// holds can be deleted without error, which would destroy a book in use: the
// layer refuses while the roster shows a user.
bool removeBookFiles(const QString &path)
{
    try {
        BookFiles::deleteBook(path);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

}  // namespace

void AddDefaultRows(TIndustry industry, uint8_t sizes, QStringList &list)
{
    Q_UNUSED(sizes);
    const QString varchar = QStringLiteral("VARCHAR");
    list << runValueRow(QStringLiteral("sysIndustryType"), QString(), IndustryText(industry), QString(), 1)
         << runValueRow(QStringLiteral("companyName"), QStringLiteral("公司名称"),
                        byTrade(industry, "上海贸易有限公司", "上海百货有限公司", "上海服饰有限公司"), varchar, 1)
         << runValueRow(QStringLiteral("attr1Name"), QStringLiteral("货号分类角度一"),
                        byTrade(industry, "规格", "规格", "款号"), varchar, 0)
         << runValueRow(QStringLiteral("attr2Name"), QStringLiteral("货号分类角度二"),
                        byTrade(industry, "颜色", "颜色", "色号"), varchar, 0)
         << runValueRow(QStringLiteral("attr3Name"), QStringLiteral("货号分类角度三"),
                        byTrade(industry, "档次", "档次", "品牌"), varchar, 0)
         << runValueRow(QStringLiteral("attr4Name"), QStringLiteral("货号分类角度四"),
                        byTrade(industry, "用途", "适宜", "年季"), varchar, 0)
         << runValueRow(QStringLiteral("attr5Name"), QStringLiteral("货号分类角度五"), QStringLiteral("外型"), varchar, 0)
         << runValueRow(QStringLiteral("attr6Name"), QStringLiteral("货号分类角度六"), QStringLiteral("材料"), varchar, 0)
         << runValueRow(QStringLiteral("dotsOfPrice"), QStringLiteral("价格小数位数"), QStringLiteral("2"),
                        QStringLiteral("INTEGER"), 0)
         << runValueRow(QStringLiteral("dotsOfMoney"), QStringLiteral("金额小数位数"), QStringLiteral("2"),
                        QStringLiteral("INTEGER"), 0);
    for (const char *bill : {"JHD", "DBD", "XSD", "FKD", "SKD"})
        list << QStringLiteral("INSERT INTO sysMaxID(billName,maxID) VALUES('%1',0)").arg(QLatin1String(bill));
}

QStringList BookCreationStatements(TIndustry industry, uint8_t sizes)
{
    QStringList list;
    AddDefaultRows(industry, sizes, list);
    if (industry == TIndustry::Garment && sizes > 1)
        addSizeSeries(sizes, list);
    return list;
}

bool CreateMdbFile(const QString &path)
{
    // Only what this call made is removed: a file that was there before stays.
    const bool existed = QFileInfo::exists(path);
    try {
        DbConnection::createBookFile(path);
        return true;
    } catch (const DbError &) {
        if (!existed)
            removeBookFiles(path);
        return false;
    }
}

QString NewBookTempPath(const QString &target) { return target + QStringLiteral(".creating"); }

bool CreateAccountBookWith(const QString &target, TIndustry industry, uint8_t sizes, const QStringList &statements)
{
    // A "-journal" left alone would be rolled into the new file: it goes too.
    if (!removeBookFiles(target)) {
        AppendErrLog(QStringLiteral("Delete file error!"));
        return false;
    }
    // The book is made under a name of its own beside the target and put in
    // place only when complete, so that a crash leaves either no book or a whole
    // one at the target. What an interrupted creation left there goes first
    // (refused while another program is making the same book).
    const QString temp = NewBookTempPath(target);
    if (!removeBookFiles(temp) || !CreateMdbFile(temp)) {
        AppendErrLog(QStringLiteral("Create file error!"));
        return false;
    }
    bool ok = false;
    {
        DbConnection conn;
        try {
            // Exclusive: nobody joins a book that is not finished.
            conn.open(temp, DbConnection::Mode::Exclusive);
        } catch (const DbError &) {
            conn.close();
            removeBookFiles(temp);
            AppendErrLog(QStringLiteral("Jet open error!"));
            return false;
        }
        // One transaction: a new book is written in one go rather than synced
        // statement by statement.
        try {
            DbTransaction tx(conn);
            CreateBookSchema(conn, industry, sizes);
            for (const QString &sql : statements)
                conn.execute(sql);
            tx.commit();
            BookFiles::publishNewBook(conn, target);
            ok = true;
        } catch (const DbError &e) {
            AppendErrLog(e.logText());
        }
        conn.close();
    }
    if (!ok)
        removeBookFiles(temp);
    return ok;
}

bool CreateAccountBook(const QString &target, TIndustry industry, uint8_t sizes)
{
    return CreateAccountBookWith(target, industry, sizes, BookCreationStatements(industry, sizes));
}
