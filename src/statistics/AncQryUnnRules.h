#pragma once
// The balances at a date without a window: the goods stock and the money
// balances, each as the statement over the book's stock or balance query
// (`sql`, the reference) and as the plan the window runs, which reads the kept
// stock or the bill tables in short statements; the reconciliation list of one
// result row; the list's default date and texts.
#include "AncQryRules.h"

#include <QVariant>

class DbConnection;

// The goods stock's boxes, in creation order, captions and shown states set for the book.
struct TQryUnnBoxesInput {
    TIndustry industry = TIndustry::Garment;
    bool useSetPrice = false;
    std::array<QString, 6> attrs;
    QString colNameCargo;
};
QList<TQryBox> AncQryUnnCargoGroupBoxes(const TQryUnnBoxesInput &in);
QList<TQryBox> AncQryUnnCargoMoneyBoxes();

// Stock per place (transfers count) when the place box is ticked or a place chosen.
bool AncQryUnnByPlace(const TQryCriteria &c);
// A chosen place's kept stock of today up to this many rows is one read
// through the place's index (about 0.1 s at 50,000 Garment rows), more in pages of codes.
inline constexpr int kQryUnnPlaceReadRows = 100000;
// The goods stock up to and including c.dateE. `conn` on the book: a few counts
// choose between the kept stock of today, of a past day, and the bill rows.
TQryAssembly AncQryUnnCargoAssemble(const TQryCriteria &c, DbConnection &conn, int placeReadRows = kQryUnnPlaceReadRows);
// The money balances of a money type (0 deposits, 1 payables, 2 receivables).
TQryAssembly AncQryUnnMoneyAssemble(const TQryCriteria &c, int moneyType);

// One sum per key of a bill table (with its rows when `goodsRows`) over the
// days [from, to), read in date slices into the TEMP table: k, and m in
// ten-thousandths; a null `from` begins at the table's first bill.
TQryRunStep AncQryMoneySumStep(const QString &table, const QString &bill, const QString &key, const QString &amount, bool goodsRows,
                               const QString &extra, const QString &pick, const QDate &from, const QDate &to);
// The parts of a money type's balance query (qUYK, qUYF, qUYS) summed per
// account or partner from the bill tables over [from, to), into TEMP tables
// prefix0, prefix1 ...; `rows` unites their rows (k, m) as the partners' kinds
// keep them. `pick`: one account or partner.
struct TQryMoneyParts {
    QList<TQryRunStep> steps;
    QString rows;
};
// The page cache for a run of the partners' parts: each partner's part of a
// slice seeks the same pages of the bill rows' index, more than the default
// 2 MB cache holds on a large book. Deposits read no bill rows.
inline constexpr int kQryMoneyPartsCacheKiB = 16384;
TQryMoneyParts AncQryMoneyBalanceParts(int moneyType, const QString &pick, const QDate &from, const QDate &to, const QString &prefix);

// The list date for an end date: the last day of the month before the month
// before the end date's month.
QDate AncQryUnnListDate(const QDate &end);
// The list's "业务" as shown: the bill codes in words, other values as stored.
QString AncQryUnnBizText(const QString &billName);

// The list's result: 日期, 业务, 单据号, 原单号, then 增减数 (goods) or 增减额
// (money), in the stored query's part order, then date and bill number; the
// opening value comes as the run's scalar, read in the same statement as the
// rows, so that it and the rows add up to the figure at that moment.
struct TQryUnnListKey {
    QVariant cargo, stock;   // goods: code and place; money: the account or partner in `stock`
    bool byLot = false;      // Food, batch grouped: the batch date is part of the key
    QVariant lotDate;
};
TQryRunPlan AncQryUnnCargoListPlan(TIndustry industry, int sizes, const TQryUnnListKey &key, const QDate &listDate,
                                   const QDate &endDate, const QString &bookPath);
TQryRunPlan AncQryUnnMoneyListPlan(int moneyType, const TQryUnnListKey &key, const QDate &listDate, const QDate &endDate,
                                   const QString &bookPath);
