#pragma once
// Makes ADTG files for the tests, written from the format's own layout and
// not from the program's codec, in the variations ADO and older installations
// produce: committed (07) or pending (0D) rows, changed (07 + 0A) and deleted
// (07 + 0C) rows, nullable or not, fixed-length and long texts, extra metadata.
#include "GbkCodec.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtEndian>
#include <optional>
#include <vector>

namespace TgBuild {

enum Type : quint16 { I2 = 0x02, I4 = 0x03, STR = 0x81, WSTR = 0x82 };
enum Flag : quint32 { Fixed = 0x10, Nullable = 0x20, MayBeNull = 0x40, Long = 0x80 };

struct Col {
    QString name;
    quint16 type = I4;
    quint32 maxLength = 4;        // characters for WSTR, bytes otherwise; 0xFFFFFFFF unlimited
    quint32 flags = 0x34;         // writable, fixed, nullable
    bool baseInfo = false;        // presence F3 01 00: base table, column, name, catalog, schema
};

// The columns of the layout record as the original program's record set has them.
inline std::vector<Col> layoutCols()
{
    return {{QStringLiteral("id"), I4, 4, 0x34},          {QStringLiteral("Parent"), STR, 10, 0x24},
            {QStringLiteral("LyClass"), STR, 10, 0x24},   {QStringLiteral("width"), I4, 4, 0x34},
            {QStringLiteral("height"), I4, 4, 0x34},      {QStringLiteral("left"), I4, 4, 0x34},
            {QStringLiteral("top"), I4, 4, 0x34},         {QStringLiteral("fontName"), WSTR, 20, 0x24},
            {QStringLiteral("fontSize"), I4, 4, 0x34},    {QStringLiteral("printText"), WSTR, 120, 0x24},
            {QStringLiteral("printerType"), WSTR, 10, 0x24}};
}

enum class RowKind { Original, Inserted, Changed, Deleted };

// A value: a null QVariant is NULL; texts as QString (STR is GBK-encoded) or
// QByteArray (raw bytes).
struct Row {
    RowKind kind = RowKind::Inserted;
    std::vector<QVariant> values;
    // Changed rows: per column nothing (kept), a null QVariant (set NULL) or a value.
    std::vector<std::optional<QVariant>> changes;
};

struct Options {
    quint8 versionMajor = 0, versionMinor = 0;
    bool padBitsOne = true;          // unused presence-map bits of 07 rows
    bool nullAsUnassigned = false;   // NULL in 0D rows as both bits 0 instead of force-null
    bool tableDescriptor = false;    // a table descriptor (05) before the columns
    bool unknownElement = false;     // an element of an unknown token, skipped by its size
    std::optional<quint32> rowCount; // declared rows; default: the surviving rows
    QByteArray trailing;             // bytes after the end token
};

inline void u16(QByteArray &b, quint16 v)
{
    char t[2];
    qToLittleEndian(v, t);
    b.append(t, 2);
}
inline void u32(QByteArray &b, quint32 v)
{
    char t[4];
    qToLittleEndian(v, t);
    b.append(t, 4);
}
inline void lps(QByteArray &b, const QString &s)
{
    u16(b, quint16(s.size()));
    for (QChar c : s)
        u16(b, c.unicode());
}
inline void guid(QByteArray &b, const char *hex16) { b.append(QByteArray::fromHex(hex16)); }

inline void element(QByteArray &out, quint8 token, const QByteArray &body)
{
    out.append(char(token));
    u16(out, quint16(body.size()));
    out.append(body);
}

inline void setBit(QByteArray &map, int i) { map[i / 8] = char(quint8(map[i / 8]) | (0x80 >> (i % 8))); }

inline bool nullable(const Col &c) { return c.flags & (Nullable | MayBeNull); }

inline void value(QByteArray &out, const Col &c, const QVariant &v)
{
    if (c.type == I4) {
        u32(out, quint32(qint32(v.toLongLong())));
        return;
    }
    if (c.type == I2) {
        u16(out, quint16(qint16(v.toLongLong())));
        return;
    }
    QByteArray bytes;
    if (v.typeId() == QMetaType::QByteArray)
        bytes = v.toByteArray();
    else if (c.type == STR)
        bytes = Gbk::encode(v.toString());
    else
        for (QChar ch : v.toString())
            u16(bytes, ch.unicode());
    const quint64 cap = c.maxLength == 0xFFFFFFFFu ? 0xFFFFFFFFull : quint64(c.maxLength) * (c.type == WSTR ? 2 : 1);
    if ((c.flags & Fixed) && !(c.flags & Long) && cap <= 255) {
        while (quint64(bytes.size()) < cap)
            bytes.append(c.type == WSTR ? QByteArray(" \0", 2) : QByteArray(" "));
        out.append(bytes);
    } else if (cap <= 255) {
        out.append(char(quint8(bytes.size())));
        out.append(bytes);
    } else {
        u32(out, quint32(bytes.size()));
        out.append(bytes);
    }
}

inline QByteArray build(const std::vector<Col> &cols, const std::vector<Row> &rows, const Options &o = {})
{
    QByteArray out;
    const int n = int(cols.size());
    // header: token, size 7, "TG!", version, little-endian, ANSI in the code page
    out.append(char(0x01));
    out.append(char(7));
    out.append("TG!");
    out.append(char(o.versionMajor));
    out.append(char(o.versionMinor));
    out.append(char(0));
    out.append(char(0));

    QByteArray handler;
    guid(handler, "B692F23F04B2CF118D2300AA005FFE58");
    handler.append(char(1));
    for (int i = 0; i < 3; ++i)
        lps(handler, QString());
    u16(handler, 0);
    element(out, 0x02, handler);

    quint32 surviving = 0;
    for (const Row &r : rows)
        surviving += r.kind != RowKind::Deleted;
    QByteArray result;
    guid(result, "D2AD63F602EBCF11B0E300AA003F000F");
    result.append(3, '\0');   // reserved, cursor model, normalization
    u16(result, quint16(n));
    u16(result, quint16(n));
    u16(result, 0);
    u16(result, o.tableDescriptor ? 1 : 0);
    u16(result, 0);
    u32(result, o.rowCount.value_or(surviving));
    u16(result, 1);   // one property set: Auto Recalc and Unique Table
    guid(result, "C13C8EB6EB6DD0118DF600AA005FFE58");
    u16(result, 2);
    u32(result, 0x0B);
    u16(result, 4);
    u32(result, 1);
    u32(result, 0x0D);
    lps(result, QString());
    element(out, 0x03, result);

    QByteArray context;
    u16(context, 0);
    element(out, 0x10, context);

    if (o.unknownElement)
        element(out, 0x20, QByteArray("\x01\x02\x03\x04\x05", 5));
    if (o.tableDescriptor) {
        QByteArray table;
        u16(table, 1);
        lps(table, QStringLiteral("tdPrint"));
        lps(table, QStringLiteral("tdPrint"));
        u16(table, 0);
        u16(table, quint16(n));
        u16(table, 0);
        element(out, 0x05, table);
    }

    for (int i = 0; i < n; ++i) {
        const Col &c = cols[size_t(i)];
        QByteArray d;
        d.append(c.baseInfo ? QByteArray("\xF3\x01\x00", 3) : QByteArray("\x80\x01\x00", 3));
        u16(d, quint16(i + 1));
        lps(d, c.name);
        if (c.baseInfo) {
            u16(d, 1);
            u16(d, quint16(i + 1));
            lps(d, c.name);
        }
        u16(d, c.type);
        u32(d, c.maxLength);
        u32(d, 0);
        u32(d, 0);
        u32(d, c.flags);
        if (c.baseInfo) {
            lps(d, QStringLiteral("catalog"));
            lps(d, QStringLiteral("dbo"));
        }
        u16(d, 0x0000);
        u16(d, 0xFFFF);
        element(out, 0x06, d);
    }

    int nullableCount = 0;
    for (const Col &c : cols)
        nullableCount += nullable(c);
    const int mapBytes = (n + 7) / 8;
    for (const Row &r : rows) {
        if (r.kind == RowKind::Inserted) {
            QByteArray update(mapBytes, '\0'), forceNull(mapBytes, '\0'), values;
            for (int i = 0; i < n; ++i) {
                const QVariant &v = r.values[size_t(i)];
                if (!v.isNull()) {
                    setBit(update, i);
                    value(values, cols[size_t(i)], v);
                } else if (!o.nullAsUnassigned) {
                    setBit(forceNull, i);
                }
            }
            out.append(char(0x0D));
            out.append(update);
            out.append(forceNull);
            out.append(values);
            continue;
        }
        QByteArray presence((nullableCount + 7) / 8, '\0'), values;
        int bit = 0;
        for (int i = 0; i < n; ++i) {
            const QVariant &v = r.values[size_t(i)];
            if (nullable(cols[size_t(i)])) {
                if (!v.isNull())
                    setBit(presence, bit);
                ++bit;
            }
            if (!v.isNull())
                value(values, cols[size_t(i)], v);
        }
        if (o.padBitsOne)
            for (int b = bit; b < presence.size() * 8; ++b)
                setBit(presence, b);
        out.append(char(0x07));
        out.append(presence);
        out.append(values);
        if (r.kind == RowKind::Deleted) {
            out.append(char(0x0C));
        } else if (r.kind == RowKind::Changed) {
            QByteArray update(mapBytes, '\0'), forceNull(mapBytes, '\0'), changed;
            for (int i = 0; i < n; ++i) {
                const auto &ch = r.changes[size_t(i)];
                if (!ch)
                    continue;
                if (ch->isNull()) {
                    setBit(forceNull, i);
                } else {
                    setBit(update, i);
                    value(changed, cols[size_t(i)], *ch);
                }
            }
            out.append(char(0x0A));
            out.append(update);
            out.append(forceNull);
            out.append(changed);
        }
    }
    out.append(char(0x0F));
    out.append(o.trailing);
    return out;
}

}  // namespace TgBuild
