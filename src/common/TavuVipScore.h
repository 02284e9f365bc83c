#pragma once
// One member's score read when it is needed: summing every member's sales at
// the open read the whole book.
#include <QString>
#include <QStringList>

// The index on the members of the sales rows, for one member's score.
QStringList SqlCreateVipIndexes();
// One member's (:vip) sumMoney and lastDate as qVIPScore gives them (the sales
// rows of the current calendar year), summed from the base tables through the
// member's index.
QString SqlVipScore();
