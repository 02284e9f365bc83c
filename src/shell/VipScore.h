#pragma once
// A member's score for the windows that show it (the sales bill, the till,
// the register): the member lookup tdVIP opens without scores.
#include <QString>
#include <QVariant>

class TBookState;

struct VipScoreValue {
    QVariant sumMoney;   // Currency; null without sales this year
    QVariant lastDate;
};

// The member's score as qVIPScore gives it, by one indexed statement on the
// book's main connection; kept in the member's row of book.tdVIP too (its
// current row stays). Throws DbError.
VipScoreValue VipScore(TBookState &book, const QString &vip);
