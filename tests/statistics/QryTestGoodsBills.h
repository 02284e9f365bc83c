/*
 * Writes goods bills straight into a fixture book, one transaction per bill. Each GoodsBill
 * becomes a head row in its kind's table and each Row a detail row in that table's "dtl" twin. Any
 * goods code the rows name is added to tCargo first. The detail columns grow per row with size
 * counts in garment books and a batch date in Food books.
 */
#pragma once
// Goods bills on a fixture book as a bill window saves them, for the stock
// and overview tests.
#include "common/BookFixture.h"

#include <cmath>

// An ill-formed ISO text gives an invalid QDate rather than an error.
inline QDate day(const char *iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

struct Row {
    const char *cargo;
    double qty;
    double money;
    QList<int> sizes = {};
    const char *lot = nullptr;
};
struct GoodsBill {
    const char *kind;
    int id;
    const char *date;   // nullptr: no date
    const char *stock, *trader;
    QList<Row> rows;
};

// Goods bills as a bill window saves them, one transaction each, with sizes
// (garment books) and batch dates (Food books); goods they name are registered.
inline void addGoodsBills(BookFixture &b, const QList<GoodsBill> &bills)
{
    const bool garment = b.industry() == TIndustry::Garment, food = b.industry() == TIndustry::Food;
    for (const GoodsBill &g : bills) {
        b.conn.beginTrans();
        b.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, proof) VALUES(:id, :d, :s, :t, :p)").arg(QLatin1String(g.kind)),
                       {{QStringLiteral(":id"), g.id},
                        {QStringLiteral(":d"), g.date ? DbValue(day(g.date)) : DbValue::null()},
                        {QStringLiteral(":s"), QString::fromUtf8(g.stock)},
                        {QStringLiteral(":t"), QString::fromUtf8(g.trader)},
                        {QStringLiteral(":p"), QStringLiteral("P%1%2").arg(QLatin1String(g.kind)).arg(g.id)}});
        for (const Row &r : g.rows) {
            // Registers the code, with itself as name, only when it is absent, so a code repeated
            // across rows or bills is added once.
            b.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) SELECT :c, :c WHERE NOT EXISTS (SELECT 1 FROM tCargo WHERE cargo=:c)"),
                           {{QStringLiteral(":c"), QString::fromUtf8(r.cargo)}});
            QStringList cols{QStringLiteral("billID"), QStringLiteral("cargo"), QStringLiteral("qty"), QStringLiteral("actMoney"),
                             QStringLiteral("actPrice")};
            DbParams p{{QStringLiteral(":billID"), g.id},
                       {QStringLiteral(":cargo"), QString::fromUtf8(r.cargo)},
                       {QStringLiteral(":qty"), r.qty},
                       {QStringLiteral(":actMoney"), r.money},
                       {QStringLiteral(":actPrice"), r.qty != 0 ? std::round(r.money / r.qty * 100) / 100 : 0.0}};
            if (garment)
                for (int i = 0; i < r.sizes.size(); ++i) {
                    // Size i of the row fills size column i + 1, so {0, 5} puts 5 in the second
                    // size column.
                    cols << SizeColumnName(i + 1);
                    p.append({QLatin1Char(':') + cols.last(), r.sizes[i]});
                }
            // A lot date given on a book that is not Food is dropped.
            if (food && r.lot) {
                cols << QStringLiteral("lotDate");
                p.append({QStringLiteral(":lotDate"), day(r.lot)});
            }
            QStringList names;
            for (const QString &c : cols)
                names << QLatin1Char(':') + c;
            b.conn.execute(QStringLiteral("INSERT INTO %1dtl(%2) VALUES(%3)").arg(QLatin1String(g.kind), cols.join(u','), names.join(u',')), p);
        }
        b.conn.commitTrans();
    }
}

