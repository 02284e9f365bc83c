/*
 * Writes and reads comma-separated text: field() quotes a value only when it holds a comma, quote
 * or line break, line() joins fields, encode() turns lines into GBK ended by CR LF, and parse()
 * splits decoded text into records in one pass.
 */
#include "CsvText.h"

#include "GbkCodec.h"
#include "TextDecode.h"

namespace Csv {

QString field(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\r')) &&
        !value.contains(QLatin1Char('\n')))
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString line(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << field(f);
    return out.join(QLatin1Char(','));
}

QByteArray encode(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += Gbk::encode(l) + "\r\n";
    return out;
}

QString decode(const QByteArray &bytes)
{
    return TextDecode::decodeText(bytes);
}

QList<QStringList> parse(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cur;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool pending = false;   // a record has begun
    while (i < n) {
        const QChar c = text.at(i);
        // A quote opens a quoted field only at a field's start, so a"b stays a"b; an unclosed
        // quote runs to the text's end.
        if (c == QLatin1Char('"') && cur.isEmpty()) {
            // Quoted: up to the quote not doubled; what follows it up to the
            // next comma or line end belongs to the field too.
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cur += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cur += text.at(i++);
            }
            pending = true;
            continue;
        }
        // A comma sets pending, so a trailing comma still adds an empty last field: a, gives two
        // fields.
        if (c == QLatin1Char(',')) {
            row << cur;
            cur.clear();
            pending = true;
            ++i;
            continue;
        }
        // A line end closes the record even when it is empty, so a blank line between records
        // gives a record of one empty field.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            row << cur;
            rows << row;
            row.clear();
            cur.clear();
            pending = false;
            i += (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            continue;
        }
        cur += c;
        pending = true;
        ++i;
    }
    // Text ending in a line break leaves pending false and adds no record; empty text gives no
    // records.
    if (pending) {
        row << cur;
        rows << row;
    }
    return rows;
}

}  // namespace Csv
