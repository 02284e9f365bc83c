#pragma once
// The value items of a bill's layout, read from the bill's head as it shows
// when the print starts and from the open book: the partner's address from
// the partner lookup, the balance up to the bill's day, the logged-in user.
#include "PrintLayoutRun.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

class TBookState;

// The head of the bill being printed, as its controls show it.
struct TPrintHead {
    QString BillCode;     // FBillNameEn: "JHD" ... "SKD"
    QString BillNumber;   // the bill-number text
    QDate DateD;
    QString Proof, Stype, Staff, Stock, Trader, Remark;
};

class TBillPrintValues : public PrintValues {
public:
    TBillPrintValues(TBookState &book, TPrintHead head) : m_book(book), m_head(std::move(head)) {}

    // The body's footer texts by field ("qty", "actMoney", "setMoney").
    QHash<QString, QString> footers;

    QString footerText(const QString &field) const override { return footers.value(field); }
    // Any item not listed prints nothing.
    QString GetPrintValue(const QString &item, int page, int pages) const override;

    // The balance query of "[预存款余额]": payables for purchases and payments.
    static QString BalanceQuery(const QString &billCode);

private:
    TBookState &m_book;
    TPrintHead m_head;
};

// A footer or amount text ("¥1,005.00") in Chinese capitals; a text that is
// no amount counts as 0.
QString AmountTextToCapitals(const QString &text);

// "[电脑操作员]": the logged-in user, "单机" in a book without users.
QString PrintOperatorText(const QString &loginer);
// "[打印时间]": now, as "yyyy-MM-dd H:mm:ss".
QString PrintTimeText();
// The items every layout prints alike: "[第几页]", "[总页数]", "[打印时间]",
// "[电脑操作员]"; none for any other item.
std::optional<QString> CommonPrintValue(const QString &item, int page, int pages, const QString &loginer);
