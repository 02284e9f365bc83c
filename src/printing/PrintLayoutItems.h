#pragma once
// What a layout may hold: the value items and the bill codes that offer them,
// the column items with the printed field each shows, and the one alignment
// rule of columns, shared by the designer and the print runs.
#include "TavuConsts.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

// The open book's settings that decide the items (the property list's
// fields, set from the main window's FIndustry, FColNameCargo,
// FColNameCgName, FCargoOral, FUseSetPrice); initial values as the list has them.
struct LayoutBookSettings {
    TIndustry SysIndustry = TIndustry::Garment;
    QString SysColNameCargo = QStringLiteral("货号");
    QString SysColNameCgName = QStringLiteral("品名");
    QString SysCargoOral = QStringLiteral("货品");
    bool SysUseDiscount = false;
};

// The codes that have a layout file, the six bills and the wide receipt ticket.
inline constexpr std::array<QStringView, 7> LayoutBillCodes = {u"JHD", u"DBD", u"XSD", u"FKD", u"SZD", u"SKD", u"POS"};

// Value items in the order the designer offers them; `codes` lists the codes
// that offer one, separated by blanks. The last two appear only in default layouts.
struct ValueItemDef {
    QStringView item;
    QStringView codes;
};
inline constexpr QStringView AllCodes = u"JHD DBD XSD FKD SZD SKD POS";
inline constexpr QStringView AllButPos = u"JHD DBD XSD FKD SZD SKD";
inline constexpr ValueItemDef ValueItems[] = {
    {u"[单据号]", AllButPos},
    {u"[日期]", AllCodes},
    {u"[原单号]", AllButPos},
    {u"[细分类]", AllButPos},
    {u"[业务员]", AllButPos},
    {u"[营业点]", AllButPos},
    {u"[应付户]", u"JHD FKD"},
    {u"[调入点]", u"DBD"},
    {u"[应收户]", u"XSD SZD SKD"},
    {u"[备注]", AllButPos},
    {u"[大写总金额]", AllCodes},
    {u"[预存款余额]", AllButPos},
    {u"[送货地址]", AllButPos},
    {u"[送货电话]", AllButPos},
    {u"[收件人]", AllButPos},
    {u"[第几页]", AllCodes},
    {u"[总页数]", AllCodes},
    {u"[打印时间]", AllCodes},
    {u"[电脑操作员]", AllCodes},
    {u"[银行卡]", u""},   // the same head field as "[营业点]"
    {u"[收支点]", u""},   // the partner, as "[应付户]"
};

// The value items the designer offers for a bill code, in order.
QStringList ValueItemsFor(const QString &billCode);

// The column items the designer offers for a bill code, in order.
QStringList ColumnItemsFor(const QString &billCode, const LayoutBookSettings &settings);

inline constexpr QStringView SizeDetailItem = u"[尺码明细]";

// The field of the printed rows a column item shows ("cargo", "qty" ...);
// empty for "[尺码明细]" (one sub-column per size column "SZ01" ...) and for
// an item that names no field.
QString ColumnItemField(const QString &item, const LayoutBookSettings &settings);

// Right when the item holds 数, 价, 扣, 额 or 明细, else left.
Qt::Alignment ColumnAlignment(QStringView item);
