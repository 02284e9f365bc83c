#pragma once
// A small in-memory goods list shared by the dataset tests.
#include "Dataset.h"

#include <QDate>
#include <initializer_list>

struct GoodsRow {
    const char *cargo;
    const char *cgName;   // nullptr = NULL
    int qty;
    const char *price;    // nullptr = NULL
    const char *dateD;    // nullptr = NULL
    bool ok;
    const char *remark;   // nullptr = NULL
};

inline const GoodsRow kGoods[] = {
    {"A01", "红衫", 5, "12.5", "2026-01-05", true, "it's"},
    {"a02", "蓝裤", 10, "3", "2026-02-01", false, nullptr},
    {"B01", "O'Neil 衫", 0, nullptr, nullptr, true, "x"},
    {"b10", nullptr, -2, "100", "2025-12-31", false, ""},
    {"C5", "长衫", 7, "0.0001", "2026-01-05 08:30:00", true, "50"},
};

inline QVariant orNull(const char *s)
{
    return s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

// Fields: cargo NVARCHAR(10), cgName NVARCHAR(30), qty INT, price MONEY,
// dateD SMALLDATETIME, ok BIT, remark NVARCHAR(20), "<M>" NUMERIC(19,4) = qty, "数量" INT = qty.
inline void makeGoods(Dataset &ds)
{
    ds.addField({QStringLiteral("cargo"), DbType::Text, 10});
    ds.addField({QStringLiteral("cgName"), DbType::Text, 30});
    ds.addField({QStringLiteral("qty"), DbType::Integer});
    ds.addField({QStringLiteral("price"), DbType::Currency});
    ds.addField({QStringLiteral("dateD"), DbType::DateTime});
    ds.addField({QStringLiteral("ok"), DbType::Boolean});
    ds.addField({QStringLiteral("remark"), DbType::Text, 20});
    DataFieldDef m(QStringLiteral("<M>"), DbType::Bcd);
    m.precision = 19;
    m.scale = 4;
    ds.addField(m);
    ds.addField({QStringLiteral("数量"), DbType::Integer});
    ds.CreateDataSet();
    for (const GoodsRow &r : kGoods) {
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setValue(orNull(r.cargo));
        ds.FieldByName(QStringLiteral("cgName")).setValue(orNull(r.cgName));
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(r.qty);
        ds.FieldByName(QStringLiteral("price")).setValue(orNull(r.price));
        ds.FieldByName(QStringLiteral("dateD")).setValue(orNull(r.dateD));
        ds.FieldByName(QStringLiteral("ok")).setAsBoolean(r.ok);
        ds.FieldByName(QStringLiteral("remark")).setValue(orNull(r.remark));
        ds.FieldByName(QStringLiteral("<M>")).setAsInteger(r.qty);
        ds.FieldByName(QStringLiteral("数量")).setAsInteger(r.qty);
        ds.Post();
    }
    ds.First();
}

// Edits the current row, or appends one, with the values given and posts it.
inline void postRow(Dataset &ds, bool append, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    if (append)
        ds.Append();
    else
        ds.Edit();
    for (const auto &[field, value] : values)
        ds.FieldByName(QString::fromUtf8(field)).setValue(value);
    ds.Post();
}

// The values of one field over the rows shown, joined by ",".
inline QString column(Dataset &ds, const QString &field = QStringLiteral("cargo"))
{
    QStringList out;
    for (int i = 0; i < ds.RecordCount(); ++i)
        out << ds.textAt(ds.rowIdAt(i), ds.FieldByName(field).index());
    return out.join(QLatin1Char(','));
}
