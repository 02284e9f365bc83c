#pragma once
// The statistics windows of the tests on a real opened book: a purchase
// statistics leaf and a money-type balance leaf made here, the fixture book
// with its purchases, and applying a window to its end.
#include "AncQSumCargo.h"
#include "AncQryUnn.h"
#include "BookState.h"
#include "TavuPartsQGrid.h"
#include "common/BookFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Bill = BookFixture::Bill;

inline QDate day(const char *iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

inline TQrySumLeaf purchaseLeaf()
{
    return AncQrySumLeaf(QStringLiteral("JHD"));
}

// The purchase statistics as its leaf will be.
class TFrmQrySumTest : public TFrmAncQSumCargo {
public:
    explicit TFrmQrySumTest(TBookState &book) : TFrmAncQSumCargo(book, QStringLiteral("FrmQrySumJHD"), purchaseLeaf()) {}
};

// A money-type balance window; its statement is not the point here.
class TFrmQryUnnTest : public TFrmAncQryUnn {
public:
    explicit TFrmQryUnnTest(TBookState &book) : TFrmAncQryUnn(book, QStringLiteral("FrmQryUnnMoney"), false)
    {
        FMoneyTyped = true;
        FQueryIndex = 8;
        GbSels->hide();
        GbSums->hide();
    }
    TQryAssembly DoBuildSQL(const TQryCriteria &) override { return {}; }
    void DoFillPicks() override { DoReadyPicks(QString(), book().tdBanker, QWStock); }
};

struct Book {
    BookFixture fx;
    TBookState state;
    explicit Book(TIndustry industry) : fx(industry, 2, BookFixture::Opened) {}
    bool open()
    {
        fx.conn.close();
        if (state.DoOpenDB(fx.path(), false) != TBookState::OpenResult::Opened)
            return false;
        state.jobs.stopAll();
        return true;
    }
};

// A garment book with two series (one known, "KNOWN": 大, 小), partners and purchases.
inline bool fill(Book &b)
{
    if (!b.fx.ok)
        return false;
    BookFixture &fx = b.fx;
    const bool garment = fx.industry() == TIndustry::Garment;
    if (garment)
        fx.run({QStringLiteral("DELETE FROM sysSizeType"),
                QStringLiteral("INSERT INTO sysSizeType(sizeType, SZ01, SZ02) VALUES('KNOWN', '大', '小')")});
    fx.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('仓库', 1), ('供应商甲', 2), ('供应商乙', 2), ('客户丙', 3)")});
    fx.addBills({
        {"JHD", 1, day("2026-12-01"), "仓库", "供应商甲",
         {{"A01", 3, 30, garment ? QList<int>{1, 2} : QList<int>{}}, {"B01", 5, 50, garment ? QList<int>{0, 5} : QList<int>{}}}},
        {"JHD", 2, day("2026-12-10"), "仓库", "供应商乙", {{"A01", 1, 10.5, garment ? QList<int>{1, 0} : QList<int>{}}}},
    });
    if (garment)
        fx.run({QStringLiteral("UPDATE tCargo SET sizeType='known', unit='件' WHERE cargo='A01'"),
                QStringLiteral("UPDATE tCargo SET sizeType='OTHER', unit='件' WHERE cargo='B01'")});
    return b.open();
}

// Clicks apply and waits for the run to end; true when the result view shows.
inline bool apply(TFrmAncQry &w)
{
    QSignalSpy ended(&w, &TFrmAncQry::queryEnded);
    w.BtnApply->click();
    if (ended.isEmpty() && !ended.wait(20000))
        return false;
    return ended.first().first().toBool();
}

inline QStringList columnTitles(const TQGridEx &grid)
{
    QStringList out;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        out << grid.columnTitle(c);
    return out;
}

// Screenshots for the closing note, when asked for.
inline void shot(QWidget &w, const char *name)
{
    const QString dir = qEnvironmentVariable("MH_SHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        w.grab().save(QDir(dir).filePath(QLatin1String(name)));
}

