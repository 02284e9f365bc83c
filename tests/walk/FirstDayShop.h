#pragma once
// The shop of the first trading day: a new book made on the file page and its
// places, partners, members and goods entered through the registers, in each
// trade. The walks of that day start from here.
#include "WalkProgram.h"

#include "RegCargo.h"
#include "RegNeter.h"
#include "RegVIP.h"
#include "Clock.h"
#include "TavuDBSQL.h"
#include "TavuPartsPYComboBox.h"

#include <QToolButton>

// What the shop registers before it trades.
struct FirstDayGoods {
    const char *cargo, *barcode, *name, *unit, *series;   // series only in the garment book
    const char *newPrice, *retPrice, *lotPrice, *safeDays; // safeDays only in the food book
};

namespace FirstDay {
inline const char *const kStore = "总仓";         // 仓库
inline const char *const kShop = "东街店";        // 自营店
inline const char *const kSupplier = "康源贸易";  // 供货厂商
inline const char *const kCustomer = "王记商行";  // 批发客户
inline const char *const kMember = "V0001";       // 张三, 13800000001
// Garment series: "童装" 90 … 130, "成人" S … XL (book of five size columns).
inline const QStringList kKids{"90", "100", "110", "120", "130"};
inline const QStringList kAdults{"S", "M", "L", "XL"};

inline QList<FirstDayGoods> goodsOf(TIndustry trade)
{
    switch (trade) {
    case TIndustry::Garment:
        return {{"G001", "6920000000011", "童装T恤", "件", "童装", "30", "59", "45", nullptr},
                {"G002", "6920000000028", "男式衬衫", "件", "成人", "60", "129", "90", nullptr},
                {"G003", "6920000000035", "女式外套", "件", "成人", "120", "259", "180", nullptr}};
    case TIndustry::Food:
        return {{"F001", "6901234567892", "苹果汁1L", "瓶", nullptr, "5", "6.5", "5.8", "180"},
                {"F002", "6901234567908", "鲜牛奶250ml", "盒", nullptr, "2", "3.5", "2.8", "7"},
                {"F003", "6901234567915", "全麦面包", "袋", nullptr, "4", "8", "6", "3"}};
    default:
        return {{"P001", "6930000000014", "中性笔", "支", nullptr, "1", "2.5", "1.8", nullptr},
                {"P002", "6930000000021", "笔记本A5", "本", nullptr, "3", "6", "4.5", nullptr},
                {"P003", "6930000000038", "订书机", "个", nullptr, "12", "25", "18", nullptr}};
    }
}
}  // namespace FirstDay

// Makes the book `path` of the trade and registers the shop through its windows;
// the book is left open in the main window, no child window open.
inline void makeFirstDayShop(WalkProgram &p, TIndustry trade, const QString &path)
{
    using namespace FirstDay;
    const int tradeIndex = trade == TIndustry::Garment ? 0 : trade == TIndustry::Food ? 1 : 2;
    const char *tradeText = trade == TIndustry::Garment ? "服装鞋帽" : trade == TIndustry::Food ? "食品" : "综合商贸";
    p.makeAndOpen(tradeIndex, path, 5, QString::fromUtf8(tradeText));
    if (QTest::currentTestFailed())
        return;
    p.openListed(path);
    if (QTest::currentTestFailed())
        return;
    TBookState &book = p.m_main->book;
    p.m_sink.clear();

    if (trade == TIndustry::Garment) {
        // The series as the size settings hold them after they are typed there.
        for (const auto &[name, sizes] : {std::pair{QStringLiteral("童装"), kKids}, std::pair{QStringLiteral("成人"), kAdults}}) {
            book.cnMain.execute(QStringLiteral("INSERT INTO sysSizeType(sizeType) VALUES(:t)"), {{":t", name}});
            for (int k = 0; k < sizes.size(); ++k)
                book.cnMain.execute(QStringLiteral("UPDATE sysSizeType SET %1 = :n WHERE sizeType = :t").arg(SizeColumnName(k + 1)),
                                    {{":n", sizes.at(k)}, {":t", name}});
        }
        book.tdSize.Requery();
    }

    auto *neter = p.openRegister<TFrmRegNeter>(QStringLiteral("AcBaseNeter"), QStringLiteral("TFrmRegNeter"));
    QVERIFY(neter);
    for (const auto &[name, kind] : {std::pair{kStore, "仓库"}, std::pair{kShop, "自营店"}, std::pair{kSupplier, "供货厂商"},
                                     std::pair{kCustomer, "批发客户"}})
        enterRow(*neter, {{"neter", QString::fromUtf8(name)}, {"defType", QString::fromUtf8(kind)}});

    auto *goods = p.openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
    QVERIFY(goods);
    for (const FirstDayGoods &g : goodsOf(trade)) {
        QList<std::pair<QString, QString>> cells{{"cargo", g.cargo}, {"barcode", g.barcode}, {"cgName", QString::fromUtf8(g.name)},
                                                 {"unit", QString::fromUtf8(g.unit)}};
        if (g.series)
            cells.append({QStringLiteral("sizeType"), QString::fromUtf8(g.series)});
        if (g.safeDays)
            cells.append({QStringLiteral("safeDays"), QString::fromLatin1(g.safeDays)});
        cells << std::pair{QStringLiteral("newPrice"), QString::fromLatin1(g.newPrice)}
              << std::pair{QStringLiteral("retPrice"), QString::fromLatin1(g.retPrice)}
              << std::pair{QStringLiteral("lotPrice"), QString::fromLatin1(g.lotPrice)};
        enterRow(*goods, cells);
    }

    auto *vip = p.openRegister<TFrmRegVIP>(QString(), QStringLiteral("TFrmRegVIP"));
    QVERIFY(vip);
    enterRow(*vip, {{"VIP", kMember}, {"vipName", "张三"}, {"mobile", "13800000001"}});

    p.closeChildren();
    QCOMPARE(p.m_sink.texts(), QStringList());
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT count(*) FROM tNeter")), QStringList{"4"});
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT count(*) FROM tCargo")), QStringList{QString::number(goodsOf(trade).size())});
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT count(*) FROM tVIP")), QStringList{"1"});
}

// A goods bill's row put in the body as its cells take it: field name and text,
// e.g. {"cargo", "G001"}, {"SZ02", "3"}, {"actPrice", "30"}.
using FirstDayRow = QList<std::pair<QString, QString>>;

// Opens the goods bill window of the menu action (AcDatJHD, AcDatDBD, AcDatXSD),
// starts a new bill dated today for the place and the partner (partner empty:
// left as it is), puts the rows in and saves; the window stays open and is returned.
template <class W>
W *saveGoodsBill(WalkProgram &p, const QString &action, const QString &place, const QString &partner,
                 const QList<FirstDayRow> &rows)
{
    p.m_main->action(action)->trigger();
    W *w = nullptr;
    for (QMdiSubWindow *sub : p.m_main->client()->subWindowList())
        if ((w = qobject_cast<W *>(sub->widget())))
            break;
    if (!w)
        return nullptr;
    w->template findChild<QToolButton *>(QStringLiteral("BtnMainNewBill"))->click();
    pickDay(w->DbfdateD, Clock::today());
    pickItem(w->DbfStock, place);
    if (!partner.isEmpty())
        pickItem(w->DbfTrader, partner);
    for (const FirstDayRow &row : rows) {
        w->tdBody.Append();
        for (const auto &[field, text] : row)
            w->tdBody.FieldByName(field).setAsString(text);
        w->tdBody.Post();
    }
    w->template findChild<QToolButton *>(QStringLiteral("BtnMainSave"))->click();
    return w;
}
