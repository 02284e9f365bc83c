#pragma once
// A till's sale as a bill window saves it: a head and five rows of one unit at
// 9.5 in one transaction. Shared by the helpers that save beside readers.
#include "DbConnection.h"
#include "DbTransaction.h"

#include <QDate>
#include <QStringList>

// Goods of the rows: five running on from `first` through `goods`.
inline void SaveTillSale(DbConnection &conn, qint64 id, const QStringList &goods, qint64 first)
{
    DbTransaction tx(conn);
    conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader, upMan, upTime) "
                                "VALUES(:id, :d, '门店一', '散客', '收银', :d)"),
                 {{QStringLiteral(":id"), id}, {QStringLiteral(":d"), QDate::currentDate()}});
    DbStatement row(conn, QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, discount) "
                                         "VALUES(?1, ?2, 1, 9.5, 9.5, 1)"));
    for (int i = 0; i < 5; ++i) {
        row.reset();
        row.bind(1, id);
        row.bind(2, goods[(first + i) % goods.size()]);
        row.next();
    }
    tx.commit();
}
