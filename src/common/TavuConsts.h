#pragma once
// Fixed tables every module names in the same way: the trade of a book, the
// bill kinds, print-layout kinds, query kinds, goods field captions, the book
// summary colours, and the global paths of the program and of the open book.
// Positions in the tables are indexes that rights and windows store.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

// Trade of an account book; the ordinal is the industry argument of the schema builders.
enum class TIndustry : uint8_t { Spares = 0, Food = 1, Garment = 2 };

// Reads the stored text of sysRunValues row "sysIndustryType": "SPARES" and
// "FOOD" in any case give Spares and Food; anything else, empty included, Garment.
TIndustry ParseIndustry(const QString &stored);
// The text stored for a trade: "Spares", "Food", "Garment".
QString IndustryText(TIndustry industry);

// Bill kinds: the index is the bill index of rights and of the book summary.
inline constexpr int BillCount = 6;
inline constexpr std::array<QStringView, BillCount> BillCodes = {u"JHD", u"DBD", u"XSD", u"FKD", u"SZD", u"SKD"};
inline constexpr std::array<QStringView, BillCount> BillNames = {u"进货单", u"调拨单", u"销售单",
                                                                 u"付款单", u"收支单", u"收款单"};

// Bills that get a default print layout; differs from BillCodes from index 4 on.
inline constexpr int PrintBillCount = 6;
inline constexpr std::array<QStringView, PrintBillCount> PrintBillCodes = {u"JHD", u"DBD", u"XSD",
                                                                           u"FKD", u"SKD", u"POS"};
inline constexpr std::array<QStringView, PrintBillCount> PrintBillNames = {u"进货单", u"调拨单", u"销售单",
                                                                           u"付款单", u"收款单", u"零售单"};

// Query kinds of the statistics windows and of the query rights (not view names).
inline constexpr int QueryCount = 10;
inline constexpr std::array<QStringView, QueryCount> QueryCodes = {
    u"qJHD", u"qDBD", u"qXSD", u"qFKD", u"qSZD", u"qSKD", u"qUKC", u"qJXC", u"qUHK", u"qHKC"};
inline constexpr std::array<QStringView, QueryCount> QueryNames = {
    u"进货统计", u"调拨统计", u"销售统计", u"付款统计", u"收支统计",
    u"收款统计", u"货品库存统计", u"货品进销存一览", u"钱款结余统计", u"钱款进销存一览"};

// Captions the goods-bill windows give to dataset fields by name.
inline constexpr int CargoFieldCount = 40;
inline constexpr std::array<QStringView, CargoFieldCount> CargoFieldNames = {
    u"cargo",   u"cgName",   u"unit",     u"supplyNeter", u"sizeType", u"barcode",  u"safeDays", u"setPrice",
    u"newPrice", u"retPrice", u"lotPrice", u"billName",   u"billID",   u"yearD",    u"monthD",   u"dateD",
    u"stype",   u"neter",    u"stock",    u"trader",      u"proof",    u"staff",    u"qty",      u"actPrice",
    u"actMoney", u"discount", u"setMoney", u"rowMark",    u"rowTime",  u"rowVip",   u"lotDate",  u"safeRate",
    u"sizer",   u"ondays",   u"QCqty",    u"JHqty",       u"DRqty",    u"DCqty",    u"XSqty",    u"QMqty"};
inline constexpr std::array<QStringView, CargoFieldCount> CargoFieldCaptions = {
    u"货号",   u"品名",     u"单位",   u"供货商", u"尺码系列", u"条码",   u"保质天数",       u"标牌价",
    u"参考进货价", u"参考零售价", u"参考批发价", u"单据名", u"单据号", u"年份", u"月份",           u"日期",
    u"细分类", u"营业点",   u"库存点", u"记账户", u"原单号",   u"业务员", u"数量",           u"单价",
    u"金额",   u"折扣",     u"标价金额", u"行备注", u"行时间", u"VIP",    u"日期批号",       u"保质程度",
    u"尺码",   u"库存可销售天数", u"期初", u"进货", u"调入",   u"调出",   u"销售",           u"期末"};

// Colours of the book summary, Windows values 00BBGGRR (0x0000BB is dark red).
inline constexpr std::array<uint32_t, 10> BillInfoColors = {0x0000BB, 0x003EBD, 0x44FFFF, 0x006C00, 0x936300,
                                                            0xAE0000, 0x7B007B, 0x0000FB, 0x009100, 0xC44400};

// Global paths, empty at start (see where each is set in the start-up and open code).
extern QString AppDir;      // folder of the program, with a trailing separator
extern QString AppIniFile;  // AppDir + "MhQeSet.ini"
extern QString CurDBFile;   // the book being opened or open
extern QString DBSetDir;    // the book's settings folder
extern QString DBSetIni;    // DBSetDir joined with "DBSet.ini"
