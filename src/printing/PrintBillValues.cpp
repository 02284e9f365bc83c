/*
 * Resolves the bracketed value items of a bill layout to the text they print.
 * TBillPrintValues::GetPrintValue tries the items in a fixed order. It checks the head fields
 * first, then the capital amount built from the actMoney footer, then the items every layout
 * shares through CommonPrintValue. Last come the partner fields and the balance, which both query
 * the open book. An item that matches none of these yields an empty string.
 */
#include "PrintBillValues.h"

#include "BookState.h"
#include "Clock.h"
#include "Currency.h"
#include "LeftMoney.h"
#include "TavuFunctions.h"

namespace {

// Looks the partner up by its "neter" key in the book's partner table; an empty partner yields
// empty text without any lookup.
QString neterField(const TBookState &book, const QString &neter, const QString &field)
{
    if (neter.isEmpty())
        return {};
    return book.tdNeter.Lookup(QStringLiteral("neter"), neter, field).toString();
}

}  // namespace

QString AmountTextToCapitals(const QString &text)
{
    QString digits = text;
    // Both the half-width and the full-width yuan sign are removed, so "¥1,005.00" leaves
    // "1,005.00" for parsing; text that does not parse falls back to a default Currency.
    digits.remove(u'¥').remove(u'￥');
    return MoneyToCapitals(Currency::parse(digits.trimmed()).value_or(Currency()));
}

QString PrintOperatorText(const QString &loginer)
{
    return loginer.isEmpty() ? QStringLiteral("单机") : loginer;
}

QString PrintTimeText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
}

std::optional<QString> CommonPrintValue(const QString &item, int page, int pages, const QString &loginer)
{
    if (item == u"[第几页]")
        return QString::number(page);
    if (item == u"[总页数]")
        return QString::number(pages);
    if (item == u"[打印时间]")
        return PrintTimeText();
    if (item == u"[电脑操作员]")
        return PrintOperatorText(loginer);
    return std::nullopt;
}

QString TBillPrintValues::BalanceQuery(const QString &billCode)
{
    // "JHD" and "FKD" bills read qUYF; every other code, unknown ones included, reads qUYS.
    return billCode == u"JHD" || billCode == u"FKD" ? QStringLiteral("qUYF") : QStringLiteral("qUYS");
}

QString TBillPrintValues::GetPrintValue(const QString &item, int page, int pages) const
{
    if (item == u"[单据号]")
        return m_head.BillNumber;
    if (item == u"[日期]")
        return m_head.DateD.toString(QStringLiteral("yyyy-MM-dd"));
    if (item == u"[原单号]")
        return m_head.Proof;
    if (item == u"[细分类]")
        return m_head.Stype;
    if (item == u"[业务员]")
        return m_head.Staff;
    if (item == u"[备注]")
        return m_head.Remark;
    if (item == u"[营业点]" || item == u"[银行卡]")
        return m_head.Stock;
    if (item == u"[应付户]" || item == u"[调入点]" || item == u"[应收户]" || item == u"[收支点]")
        return m_head.Trader;
    if (item == u"[大写总金额]")
        return AmountTextToCapitals(footerText(QStringLiteral("actMoney")));
    if (const std::optional<QString> common = CommonPrintValue(item, page, pages, m_book.FLoginer))
        return *common;
    if (item == u"[送货地址]")
        return neterField(m_book, m_head.Trader, QStringLiteral("tAdd"));
    if (item == u"[送货电话]")
        return neterField(m_book, m_head.Trader, QStringLiteral("tTel"));
    if (item == u"[收件人]")
        return neterField(m_book, m_head.Trader, QStringLiteral("tMan"));
    if (item == u"[预存款余额]") {
        // An invalid date has no day to measure the balance up to, so "0" prints without querying
        // the book.
        if (!m_head.DateD.isValid())
            return QStringLiteral("0");
        return GetLeftMoney(m_book.cnMain, BalanceQuery(m_head.BillCode), m_head.Trader,
                            m_head.DateD.toString(QStringLiteral("yyyy-MM-dd")))
            .toPlainString();
    }
    return {};
}
