#pragma once
// A partner's balance up to a day, as the bill windows show it on every
// change of partner.
#include "Currency.h"

#include <QString>

class DbConnection;

// The sum of actMoney of the balance query sQry ("qUYS" receivables, "qUYF"
// payables, "qUYK" money accounts) for the partner over the rows dated on or
// before sDate ("yyyy-MM-dd"); 0 without rows. The three named queries are
// summed from the base tables without grouping, so the partner's indexes are
// used; any other query name is summed through the view. Throws DbError.
Currency GetLeftMoney(DbConnection &conn, const QString &sQry, const QString &sTrader, const QString &sDate);
// The statement GetLeftMoney runs: one column leftMoney, the partner bound as
// :t and the day after the last one as :e.
QString LeftMoneySql(const QString &sQry);

// A customer's receivables over all its bills, whatever their date: every
// row of qUYS and those whose bill is accepted (acceptt not 0); summed from
// the base tables as GetLeftMoney does. Throws DbError.
struct ReceivableSums {
    Currency all;
    Currency accepted;
};
ReceivableSums GetReceivableSums(DbConnection &conn, const QString &sTrader);
// Its statement: columns allMoney and acceptedMoney, the partner bound as :t.
QString ReceivableSumsSql();
