#pragma once
// Deleting and deactivating a register entry without a window: whether bills
// use it, whether it still holds stock or an open balance, the key and name a
// deactivated entry gets, and the deactivation itself. The register base and
// the bill heads call these; the dialog TFrmDlgRegStop sits on top.
#include "TavuConsts.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class DbConnection;

// The entry occurs in the bills (goods: the stock movements; places, suppliers,
// customers: their bills; members: the sales rows). One bound query per source,
// stopping at the first that finds it.
bool DoTestRegHasUsed(DbConnection &conn, const QString &table, const QString &KValue, int neterType);

// What still remains of the entry: "库存" (goods), "应付余额未结清" (suppliers),
// "应收余额未结清" (customers), "库存未清空" (places); empty when nothing does.
// Stock per goods and place, balances per partner, summed exactly.
QString RegRemainderReason(DbConnection &conn, TIndustry industry, int sizes, const QString &table,
                           const QString &key, int neterType);

// "%s还有%s，不能注销！"
QString RegRemainderMessage(const QString &key, const QString &reason);

// A start from 1 to 12 inside the GUID's 32 digits.
using RegStopRandom = std::function<int()>;
// "注销" and the 16 digits of the GUID's 32 upper-case hexadecimal digits
// (without braces and dashes) from the 1-based start.
QString RegStopKeyOf(const QString &guidText, int start);
// The key of a new GUID from a random start (the program's own generator when none is given).
QString RegStopNewKey(const RegStopRandom &randomStart = {});
// The date mark of a deactivated goods name: "yyyy-MM-dd" and "注销" without
// "-" and "/", its first 10 characters ("20261216注销").
QString RegStopNameMark(const QDate &today);

// One column that names an entry.
struct RegReference {
    QString table;
    QString column;
};
// The columns that name an entry of the register's table (goods, or a partner
// of the kind), renamed when it is deactivated.
QList<RegReference> RegStopReferences(const QString &table, int neterType);

struct RegStopRequest {
    QString table;      // tCargo or tNeter
    QString keyField;   // cargo or neter
    QString oldKey;
    int neterType = 0;
    TIndustry industry = TIndustry::Spares;
    int sizes = 1;
    QDate today;
    QString newKey;     // made by RegStopNewKey when empty
};

struct RegStopResult {
    enum Outcome { Done, Remains, Failed } outcome = Failed;
    QString newKey;
    QString reason;   // Remains: the reason word
};

// Deactivates in one write transaction: the remainder test again, the row
// copied with every column of the table under the new key with stopp = 1 (goods:
// cgName = old code + date mark), every reference renamed, the old row deleted.
// A failure rolls everything back and writes the statement, sixteen blanks and
// the engine's message to "Errlog.txt".
RegStopResult DoStopReg(DbConnection &conn, const RegStopRequest &request);

// "注销不成功，请重新尝试！"
QString RegStopFailedMessage();
// "<old>注销完成！"
QString RegStopDoneMessage(const QString &oldKey);
