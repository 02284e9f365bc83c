#pragma once
// The shop of the first trading day: a new book made on the file page and its
// places, partners, members and goods entered through the registers, in each
// trade. The walks of that day start from here.
#include "WalkProgram.h"

#include "RegCargo.h"
#include "RegNeter.h"
#include "RegVIP.h"
#include "AncDatCargo.h"
#include "Clock.h"
#include "TavuDBSQL.h"

#include <QToolButton>

// What the shop registers before it trades.
struct FirstDayGoods {
    const char *cargo, *barcode, *name, *unit, *series;   // series only in the garment book, barcode only outside it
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
// Their labels: "G001-110-0001" (goods, size, serial number: one label a piece)
// for the children's series, "G002-M" (goods, size) for the adults'.
inline const QList<TypedSizeSeries> kSeries{{"童装", kKids, {"3", "-", "2", "1", "3", "1"}, {}},
                                            {"成人", kAdults, {"2", "-", "2", "1", "0", "0"}, {}}};

inline QList<FirstDayGoods> goodsOf(TIndustry trade)
{
    switch (trade) {
    case TIndustry::Garment:
        return {{"G001", nullptr, "童装T恤", "件", "童装", "30", "59", "45", nullptr},
                {"G002", nullptr, "男式衬衫", "件", "成人", "60", "129", "90", nullptr},
                {"G003", nullptr, "女式外套", "件", "成人", "120", "259", "180", nullptr}};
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
    const char *tradeText = trade == TIndustry::Garment ? "服装鞋帽" : trade == TIndustry::Food ? "食品医药" : "综合商贸";
    p.makeAndOpen(tradeIndex, path, 5, QString::fromUtf8(tradeText));
    if (QTest::currentTestFailed())
        return;
    p.openListed(path);
    if (QTest::currentTestFailed())
        return;
    p.m_sink.clear();

    if (trade == TIndustry::Garment) {
        // The series typed in the size settings, each with its label rule, beside
        // the samples a new book brings.
        onModal<TFrmSetSizecodeBar>([](TFrmSetSizecodeBar *w) {
            for (const TypedSizeSeries &s : kSeries)
                addSizeSeries(w, s);
            w->reject();
        });
        p.m_main->action(QStringLiteral("AcBaseSize"))->trigger();
        QCOMPARE(p.m_sink.texts(), QStringList());
        QCOMPARE(p.bookKeys(QStringLiteral("SELECT sizeType || ':' || SZ01 || ',' || SZ02 || ',' || ifnull(SZ05, '') || ':' || BC02 || ':' "
                                           "|| wholeLen || divChar || sizePos FROM sysSizeType WHERE useBarcodee ORDER BY sizeType")),
                 (QStringList{"成人:S,M,:M:2-2", "童装:90,100,130:100:3-2"}));
    }

    auto *neter = p.openRegister<TFrmRegNeter>(QStringLiteral("AcBaseNeter"), QStringLiteral("TFrmRegNeter"));
    QVERIFY(neter);
    for (const auto &[name, kind] : {std::pair{kStore, "仓库"}, std::pair{kShop, "自营店"}, std::pair{kSupplier, "供货厂商"},
                                     std::pair{kCustomer, "批发客户"}})
        enterRow(*neter, {{"neter", QString::fromUtf8(name)}, {"defType", QString::fromUtf8(kind)}});

    auto *goods = p.openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
    QVERIFY(goods);
    for (const FirstDayGoods &g : goodsOf(trade)) {
        QList<std::pair<QString, QString>> cells{{"cargo", g.cargo}};
        if (g.barcode)
            cells.append({QStringLiteral("barcode"), QString::fromLatin1(g.barcode)});
        cells += {{"cgName", QString::fromUtf8(g.name)}, {"unit", QString::fromUtf8(g.unit)}};
        if (g.series)
            cells.append({QStringLiteral("sizeType"), QString::fromUtf8(g.series)});
        if (g.safeDays)
            cells.append({QStringLiteral("safeDays"), QString::fromLatin1(g.safeDays)});
        cells += {{"newPrice", g.newPrice}, {"retPrice", g.retPrice}, {"lotPrice", g.lotPrice}};
        enterRow(*goods, cells);
    }

    auto *vip = p.openRegister<TFrmRegVIP>(QString(), QStringLiteral("TFrmRegVIP"));
    QVERIFY(vip);
    enterRow(*vip, {{"VIP", kMember}, {"vipName", "张三"}, {"mobile", "13800000001"}});

    p.closeChildren();
    QCOMPARE(p.m_sink.texts(), QStringList());
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT count(*) FROM tNeter")), QStringList{"4"});
    QStringList codes;
    for (const FirstDayGoods &g : goodsOf(trade))
        codes << QString::fromLatin1(g.cargo) + u'/' + QString::fromUtf8(g.name) + u'/' + QString::fromLatin1(g.retPrice);
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT printf('%s/%s/%g', cargo, cgName, retPrice) FROM tCargo ORDER BY cargo")), codes);
    QCOMPARE(p.bookKeys(QStringLiteral("SELECT count(*) FROM tVIP")), QStringList{"1"});
}

// A goods bill's row put in the body as its cells take it: field name and text,
// e.g. {"cargo", "G001"}, {"SZ02", "3"}, {"actPrice", "30"}.
using FirstDayRow = QList<std::pair<QString, QString>>;

// The goods bill window of the menu action (AcDatJHD, AcDatDBD, AcDatXSD), in front.
template <class W>
W *openGoodsBill(WalkProgram &p, const QString &action)
{
    p.m_main->action(action)->trigger();
    for (QMdiSubWindow *sub : p.m_main->client()->subWindowList())
        if (W *w = qobject_cast<W *>(sub->widget())) {
            p.activate(w);
            return w;
        }
    return nullptr;
}

// 新建: a new bill dated today for the place and the partner (partner empty: left as it is).
inline void newGoodsBill(TFrmAncDatCargo *w, const QString &place, const QString &partner)
{
    w->findChild<QToolButton *>(QStringLiteral("BtnMainNewBill"))->click();
    pickDay(w->DbfdateD, Clock::today());
    pick(w->DbfStock, place);
    if (!partner.isEmpty())
        pick(w->DbfTrader, partner);
}

// Opens the goods bill window of the menu action, starts a new bill for the
// place and the partner, puts the rows in and saves; the window stays open
// and is returned.
template <class W>
W *saveGoodsBill(WalkProgram &p, const QString &action, const QString &place, const QString &partner,
                 const QList<FirstDayRow> &rows)
{
    W *w = openGoodsBill<W>(p, action);
    if (!w)
        return nullptr;
    newGoodsBill(w, place, partner);
    for (const FirstDayRow &row : rows) {
        w->tdBody.Append();
        for (const auto &[field, text] : row)
            w->tdBody.FieldByName(field).setAsString(text);
        w->tdBody.Post();
    }
    w->template findChild<QToolButton *>(QStringLiteral("BtnMainSave"))->click();
    return w;
}

// What tStockQty holds at the place (kept in ten-thousandths), goods with rows,
// by code: "code qty", in Food books "code yyyy-MM-dd qty" a batch, in garment
// books "code SZ01 … SZ05 qty".
inline QStringList stockAt(WalkProgram &p, const QString &place)
{
    const TIndustry trade = p.m_main->book.FIndustry;
    const QString columns = trade == TIndustry::Garment
        ? QStringLiteral("'%s %d %d %d %d %d %g', q.cargo, q.SZ01 / 10000, q.SZ02 / 10000, q.SZ03 / 10000, "
                         "q.SZ04 / 10000, q.SZ05 / 10000, q.qty / 10000.0")
        : trade == TIndustry::Food ? QStringLiteral("'%s %s %g', q.cargo, substr(q.lotDate, 1, 10), q.qty / 10000.0")
                                   : QStringLiteral("'%s %g', q.cargo, q.qty / 10000.0");
    DbStatement st(p.m_main->book.cnMain,
                   QStringLiteral("SELECT printf(%1) FROM tStockQty q JOIN tStockPlace s ON s.placeNo = q.placeNo "
                                  "WHERE s.stock = :p AND q.nRows > 0 ORDER BY q.cargo%2")
                       .arg(columns, trade == TIndustry::Food ? QStringLiteral(", q.lotDate") : QString()));
    st.bind(QStringLiteral(":p"), place);
    QStringList out;
    while (st.next())
        out << st.value(0).toString();
    return out;
}
