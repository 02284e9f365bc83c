/*
 * Builds and prints the till's receipt. LoadTicketSettings turns the [POS] keys into
 * TTicketSettings. For the simple ticket, SimpleTicketLines fills the header, row and footer
 * templates by bracketed value names, DoWriteSimpleTicket writes the lines in GBK to posprint.txt,
 * and PrintSimpleTicket hands that file to PrintTicketFile. The wide ticket instead gives
 * PrintBillLayout the layout "POS" with TPosTicketRows and TPosTicketValues; both are views
 * holding a reference to the same TTicketData, so they must not outlive it.
 */
#include "PosMainTicket.h"

#include "Clock.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "PrintBillValues.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"

#include <QDir>
#include <QFile>

namespace {

const QString kSection = QStringLiteral("POS");

// Makes a value name from a word, e.g. "货品" gives "[货品]", so the trade's goods word becomes the
// row line's text name.
QString bracketed(const QString &word)
{
    return QLatin1Char('[') + word + QLatin1Char(']');
}

QString plain(Currency v)
{
    return v.toPlainString();
}

}  // namespace

QStringList DefaultTicketHeader()
{
    return {QStringLiteral("　　　　　　收银条"), QStringLiteral("欢迎惠顾ＸＸＸＸＸ专卖店"), QStringLiteral("日期：[日期]"),
            QStringLiteral("店员：[电脑操作员]"), QStringLiteral("========================")};
}

QStringList DefaultTicketGrid(const QString &cargoOral)
{
    return {bracketed(cargoOral), QStringLiteral("[单价]　[数量]　[金额]"), QStringLiteral("------------------------")};
}

QStringList DefaultTicketFooter()
{
    return {QStringLiteral("========================"), QStringLiteral("总数量：[合计数量]"), QStringLiteral("总金额：[合计金额]"),
            QStringLiteral("[备注]"), QStringLiteral("[打印时间]")};
}

TTicketSettings LoadTicketSettings(const IniFile &ini, const QString &cargoOral)
{
    TTicketSettings s;
    s.PosSimple = ini.readBool(kSection, QStringLiteral("simple"), true);
    s.PosPort = ini.readString(kSection, QStringLiteral("port"), QStringLiteral("LPT1"));
    // An existing but empty "printer" value stays empty; only a missing key falls back to the
    // current printer.
    if (ini.valueExists(kSection, QStringLiteral("printer"))) {
        s.PosPrinter = ini.readString(kSection, QStringLiteral("printer"));
    } else {
        s.PosPrinter = CurrentPrinterName();
        if (s.PosPrinter.isEmpty())
            s.PosPrinter = QStringLiteral("Unkown Printer");
    }
    s.PosCopies = ini.readInt(kSection, QStringLiteral("copies"), 1);
    s.PosHLines = ini.readInt(kSection, QStringLiteral("hlines"), 0);
    s.PosFLines = ini.readInt(kSection, QStringLiteral("flines"), 8);
    s.PosPopCmd = ini.readString(kSection, QStringLiteral("popcmd"));
    s.PosCutCmd = ini.readString(kSection, QStringLiteral("cutcmd"));
    // The wide ticket reads no templates, and PosLists stays false.
    if (!s.PosSimple)
        return s;
    s.PosLists = true;
    // Keys match by prefix and without case, in the order keys() gives them, so "Header1" and
    // "headerX" both feed the header. Only keys starting "grids" feed the row lines, and other
    // keys are ignored.
    for (const QString &key : ini.keys(kSection)) {
        if (key.startsWith(u"header", Qt::CaseInsensitive))
            s.PosHeaders << ini.readString(kSection, key);
        else if (key.startsWith(u"footer", Qt::CaseInsensitive))
            s.PosFooters << ini.readString(kSection, key);
        else if (key.startsWith(u"grids", Qt::CaseInsensitive))
            s.PosGrids << ini.readString(kSection, key);
    }
    // A till whose tickets were never set up prints the default ticket.
    if (s.PosHeaders.isEmpty())
        s.PosHeaders = DefaultTicketHeader();
    // Each part falls back on its own, so a till with only footer lines still gets the default
    // header and row lines.
    if (s.PosGrids.isEmpty())
        s.PosGrids = DefaultTicketGrid(cargoOral);
    if (s.PosFooters.isEmpty())
        s.PosFooters = DefaultTicketFooter();
    return s;
}

QStringList PosAllValues(const QString &cargoOral)
{
    // Replacement runs in this order, and a value already put into a line is scanned by the later
    // names. So a remark containing "[数量]" in a footer line comes out empty there, since
    // GetTicketValue has no value for row names.
    return {QStringLiteral("[日期]"),   QStringLiteral("[合计数量]"), QStringLiteral("[合计金额]"),
            QStringLiteral("[备注]"),   QStringLiteral("[会员号]"),   QStringLiteral("[打印时间]"),
            QStringLiteral("[电脑操作员]"), bracketed(cargoOral),     QStringLiteral("[单价]"),
            QStringLiteral("[数量]"),   QStringLiteral("[金额]")};
}

QString GetTicketValue(const QString &name, const TTicketData &data)
{
    // The date is the day of printing, taken from Clock rather than from the cart.
    if (name == u"[日期]")
        return Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    if (name == u"[合计数量]")
        return data.qtyFooter;
    if (name == u"[合计金额]")
        return data.moneyFooter;
    if (name == u"[备注]")
        return data.remark;
    if (name == u"[会员号]")
        return data.vip;
    if (name == u"[打印时间]")
        return PrintTimeText();
    if (name == u"[电脑操作员]")
        return PrintOperatorText(data.loginer);
    // Row names and unknown names give an empty text, so they print as nothing in a header or
    // footer line.
    return {};
}

QString GetTicketRowValue(const QString &name, const TCartRow &row, const TTicketData &data)
{
    // Matches only the bracketed word of this trade; "[商品]" in a "货品" book gives nothing.
    if (name == bracketed(data.cargoOral))
        return row.cgInfo;
    if (name == u"[单价]")
        return plain(row.actPrice);
    if (name == u"[数量]")
        return plain(row.qty);
    if (name == u"[金额]")
        return plain(row.actMoney);
    return {};
}

QStringList SimpleTicketLines(const TTicketSettings &settings, const TTicketData &data)
{
    const QStringList names = PosAllValues(data.cargoOral);
    QStringList out;
    // Every occurrence of each name present is replaced; the line is a copy, so the template stays
    // unchanged.
    const auto fill = [&](QString line, const auto &value) {
        for (const QString &name : names)
            if (line.contains(name))
                line.replace(name, value(name));
        return line;
    };
    const auto band = [&](const QStringList &lines) {
        for (const QString &line : lines)
            out << fill(line, [&](const QString &name) { return GetTicketValue(name, data); });
    };
    band(settings.PosHeaders);
    // Rows are the outer loop, so each cart line prints the whole row template: 2 cart lines and 3
    // template lines give 6 lines. An empty cart prints only the header and footer.
    for (const TCartRow &row : data.rows)
        for (const QString &line : settings.PosGrids)
            out << fill(line, [&](const QString &name) { return GetTicketRowValue(name, row, data); });
    band(settings.PosFooters);
    return out;
}

QString SimpleTicketPath()
{
    return JoinPath(ProgramDir::path(), QStringLiteral("posprint.txt"));
}

void DoWriteSimpleTicket(const QString &path, const QStringList &lines)
{
    // Every line, the last included, ends with CR LF.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Gbk::encode(line) + "\r\n";
    QFile file(path);
    // Failing to open, a short write or a failed flush each count as failure. Truncate ensures a
    // longer earlier ticket leaves no tail.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw PrintError(QStringLiteral("无法写入小票文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

TTicketOutcome PrintSimpleTicket(const TTicketSettings &settings, const TTicketData &data)
{
    try {
        // One fixed file in the program folder, so each print overwrites the previous ticket.
        const QString path = SimpleTicketPath();
        DoWriteSimpleTicket(path, SimpleTicketLines(settings, data));
        const bool sent = PrintTicketFile(settings.PosPopCmd, settings.PosCutCmd, path, settings.PosPort, settings.PosPrinter,
                                          settings.PosHLines, settings.PosFLines, settings.PosCopies);
        // Only a false return becomes the port message; a PrintError from writing or sending keeps
        // its own message.
        if (!sent)
            return {false, QStringLiteral("小票打印机的端口“%1”无法使用。").arg(settings.PosPort)};
        return {true, {}};
    } catch (const PrintError &e) {
        return {false, e.message()};
    }
}

// ---- the wide ticket

QString TPosTicketRows::GetPrintColField(const QString &item) const
{
    // The ticket's own names: the goods word is the line text in every trade.
    if (item == bracketed(m_data.cargoOral))
        return QStringLiteral("cgInfo");
    if (item == u"[数量]")
        return QStringLiteral("qty");
    if (item == u"[单价]")
        return QStringLiteral("actPrice");
    if (item == u"[金额]")
        return QStringLiteral("actMoney");
    return {};
}

QString TPosTicketRows::fieldText(int row, const QString &field) const
{
    // Row numbers outside the cart give empty text. "cargo" is answered too, though no item name
    // here maps to it.
    if (row < 0 || row >= m_data.rows.size())
        return {};
    const TCartRow &r = m_data.rows[row];
    if (field == u"cgInfo")
        return r.cgInfo;
    if (field == u"qty")
        return plain(r.qty);
    if (field == u"actPrice")
        return plain(r.actPrice);
    if (field == u"actMoney")
        return plain(r.actMoney);
    if (field == u"cargo")
        return r.cargo;
    return {};
}

QString TPosTicketValues::footerText(const QString &field) const
{
    // Totals are the cart's own footer texts, not summed here; other fields have no total.
    if (field == u"qty")
        return m_data.qtyFooter;
    if (field == u"actMoney")
        return m_data.moneyFooter;
    return {};
}

QString TPosTicketValues::GetPrintValue(const QString &item, int page, int pages) const
{
    if (item == u"[日期]")
        return Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    if (item == u"[备注]")
        return m_data.remark;
    if (item == u"[大写总金额]") {
        // The amount in capitals is summed here from each line's actMoney, not taken from the
        // footer text.
        Currency sum;
        for (const TCartRow &r : m_data.rows)
            sum += r.actMoney;
        return MoneyToCapitals(sum);
    }
    // Every other item goes to CommonPrintValue with the page numbers and operator; an item it has
    // no value for prints empty.
    return CommonPrintValue(item, page, pages, m_data.loginer).value_or(QString());
}

TTicketOutcome DoPrintWideTicket(Dataset &tdPrint, const TTicketData &data, QWidget *owner, const PrintCanvasMaker &makeCanvas)
{
    // Both views refer to data and live only for this call.
    TPosTicketRows rows(data);
    TPosTicketValues values(data);
    try {
        // No designer opens from the till: the ticket settings make the layout.
        return {PrintBillLayout(tdPrint, QStringLiteral("POS"), rows, values, owner, {}, makeCanvas), {}};
    } catch (const PrintError &e) {
        return {false, e.message()};
    }
}
