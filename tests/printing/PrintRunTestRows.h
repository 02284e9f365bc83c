#pragma once
// Rows and values of a bill for the print-run tests: a garment bill held in
// memory as a goods window would hand it over.
#include "PrintLayoutRun.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutRecord.h"
#include "Dataset.h"
#include "ForwardCanvas.h"
#include "LayoutTestRows.h"
#include "TavuPrintCanvas.h"

#include <QHash>

struct TestBillRow {
    QString cargo, cgName, series;
    QList<int> sizes;
    QString unit = QStringLiteral("件");
    QString qty, actPrice, actMoney;
};

// The book settings of a trade as its books have them.
inline LayoutBookSettings settingsFor(TIndustry trade)
{
    LayoutBookSettings s;
    s.SysIndustry = trade;
    if (trade != TIndustry::Garment) {
        s.SysColNameCargo = QStringLiteral("商品");
        s.SysColNameCgName = QStringLiteral("规格说明");
        s.SysCargoOral = QStringLiteral("商品");
    }
    return s;
}

class TestBillRows : public PrintRows {
public:
    QList<TestBillRow> rows;
    int sizes = 0;
    bool multi = false;                      // the book has two or more series
    QHash<QString, QStringList> seriesTitles;
    LayoutBookSettings settings;

    int count() const override { return int(rows.size()); }
    QString GetPrintColField(const QString &item) const override { return ColumnItemField(item, settings); }
    QString fieldText(int row, const QString &field) const override
    {
        const TestBillRow &r = rows.at(row);
        if (field == u"cargo")
            return r.cargo;
        if (field == u"cgName")
            return r.cgName;
        if (field == u"unit")
            return r.unit;
        if (field == u"qty")
            return r.qty;
        if (field == u"actPrice")
            return r.actPrice;
        if (field == u"actMoney")
            return r.actMoney;
        return {};
    }
    int sizeCount() const override { return sizes; }
    int sizeQty(int row, int size) const override { return rows.at(row).sizes.value(size - 1); }
    QString series(int row) const override { return rows.at(row).series; }
    QStringList sizeTitles(const QString &s) const override { return seriesTitles.value(s); }
    bool bySeries() const override { return multi; }
};

class TestBillValues : public PrintValues {
public:
    QHash<QString, QString> footers;
    QHash<QString, QString> items;
    QString footerText(const QString &field) const override { return footers.value(field); }
    QString GetPrintValue(const QString &item, int page, int pages) const override
    {
        if (item == u"[第几页]")
            return QString::number(page);
        if (item == u"[总页数]")
            return QString::number(pages);
        return items.value(item);
    }
};

// A garment bill of `n` rows over two series in mixed order: every row of
// series 童装 is followed by rows of 男装, codes descending in each.
inline TestBillRows garmentBill(int n)
{
    TestBillRows b;
    b.sizes = 5;
    b.multi = true;
    b.seriesTitles.insert(QStringLiteral("男装"), {"S", "M", "L", "XL", "XXL"});
    b.seriesTitles.insert(QStringLiteral("童装"), {"100", "110", "120", "130", "140"});
    for (int i = 0; i < n; ++i) {
        const bool kids = i % 3 == 0;
        TestBillRow r;
        r.cargo = QStringLiteral("%1%2").arg(kids ? "T" : "M").arg(n - i, 3, 10, QLatin1Char('0'));
        r.cgName = kids ? QStringLiteral("童装外套") : QStringLiteral("男士衬衫");
        r.series = kids ? QStringLiteral("童装") : QStringLiteral("男装");
        r.sizes = {1, 0, 2, i % 2, 0};
        const int qty = 3 + i % 2;
        r.qty = QString::number(qty);
        r.actPrice = QStringLiteral("¥25.00");
        r.actMoney = QStringLiteral("¥%1.00").arg(qty * 25);
        b.rows << r;
    }
    return b;
}

// The sums of a bill as the body's footer shows them.
inline TestBillValues billValues(const TestBillRows &b)
{
    TestBillValues v;
    int qty = 0, money = 0;
    for (const TestBillRow &r : b.rows) {
        qty += r.qty.toInt();
        money += QString(r.actMoney).remove(u'¥').toDouble();
    }
    v.footers.insert(QStringLiteral("qty"), QString::number(qty));
    v.footers.insert(QStringLiteral("actMoney"), QStringLiteral("¥%1.00").arg(money));
    return v;
}

// The default layout of a bill code and trade.
inline Layout defaultLayout(const QString &code, TIndustry trade, const LayoutBookSettings &settings = {})
{
    Dataset ds;
    OpenEmptyLayoutRecord(ds);
    for (const QString &row : DefaultLayoutRows(code, trade, settings))
        AppendLayoutRow(ds, row);
    return LayoutOfRecord(ds);
}

