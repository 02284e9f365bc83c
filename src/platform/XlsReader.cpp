// The .xls reader: BIFF8 records of the workbook stream. The globals give
// the sheet list, shared strings, number formats and the date system; each
// sheet's records give its cells. A record longer than 8224 bytes goes on in
// CONTINUE records, and a text split there starts again with its option byte.
#include "CompoundFile.h"
#include "ExcelDates.h"
#include "ExcelReaders.h"

#include <QHash>
#include <QtEndian>
#include <cstring>

namespace {

using ExcelRead::damaged;

// Record type codes of the workbook stream; each record starts with a 16-bit type and a 16-bit
// length, both little-endian, as header() reads them.
enum : quint16 {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtFilePass = 0x002F,
    rtDateMode = 0x0022,
    rtContinue = 0x003C,
    rtWsBool = 0x0081,
    rtCountry = 0x008C,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtRString = 0x00D6,
    rtXf = 0x00E0,
    rtMergeCells = 0x00E5,
    rtColInfo = 0x007D,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtRk = 0x027E,
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

// A BIFF8 sheet has at most 65536 rows and 256 columns; put() rejects any cell whose row or column
// index is at or beyond these.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

// Maps an error code from a BOOLERR or FORMULA record to the text Excel shows; an unknown code
// becomes "#ERR" followed by its decimal value, so code 5 gives "#ERR5".
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

// Decodes an RK number. When bit 1 is set, the upper 30 bits are a signed integer, and the
// arithmetic shift keeps the sign. Otherwise they are the top 30 bits of a double whose other bits
// are zero. Bit 0 then divides by 100. Example: 402 has bit 1 set and bit 0 clear, so it gives 402
// >> 2 = 100; 403 gives 100 / 100 = 1.
double rkValue(quint32 rk)
{
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

// One record with its CONTINUE records, read as a sequence of fragments.
class RecordReader {
public:
    // The fragments are views into the caller's stream, and the path is kept by reference, so both
    // must outlive this reader.
    RecordReader(const QString &path, std::vector<QByteArrayView> parts) : m_path(path), m_parts(std::move(parts)) {}

    // Moves past fragments that are used up or empty, so the position always rests inside a
    // fragment with bytes left unless every fragment is used; true only in that last case.
    bool atEnd()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].size()) {
            ++m_part;
            m_pos = 0;
        }
        return m_part >= m_parts.size();
    }
    // Every read goes through take(), so a number split between a record and its CONTINUE record
    // still reads whole.
    quint8 u8() { return quint8(take(1)[0]); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2).data()); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4).data()); }
    double f64()
    {
        double d;
        std::memcpy(&d, take(8).data(), sizeof d);
        return d;
    }
    // Skips in steps of at most 1024 bytes, so a large count (the phonetic size is 32-bit) never
    // builds one large buffer in take().
    void skip(qint64 n)
    {
        while (n > 0) {
            const qint64 step = qMin<qint64>(n, 1024);
            take(step);
            n -= step;
        }
    }

    // A text whose length is given by an 8- or 16-bit count, then its option
    // byte (compressed or UTF-16, rich runs, phonetic data), then the characters.
    QString string(bool longCount)
    {
        // cch counts characters, not bytes; the width of each character comes from bit 0 of the
        // option byte.
        const quint32 cch = longCount ? u16() : u8();
        const quint8 flags = u8();
        int runs = 0;
        qint64 ext = 0;
        // The rich-run count and the phonetic-data size come before the characters, but their data
        // comes after, so both are skipped only once the characters are read.
        if (flags & 0x08)
            runs = u16();
        if (flags & 0x04)
            ext = u32();
        QString out = characters(cch, (flags & 0x01) != 0);
        skip(qint64(runs) * 4);
        skip(ext);
        return out;
    }

private:
    // Copies n bytes, crossing fragment boundaries as needed; running out of data is possible only
    // past the last fragment, and is reported as damage.
    QByteArray take(qint64 n)
    {
        QByteArray out;
        while (out.size() < n) {
            if (atEnd())
                damaged(m_path, QStringLiteral("记录数据不完整"));
            const QByteArrayView p = m_parts[m_part];
            const qint64 step = qMin<qint64>(n - out.size(), p.size() - m_pos);
            out.append(p.data() + m_pos, qsizetype(step));
            m_pos += step;
        }
        return out;
    }

    QString characters(quint32 count, bool wide)
    {
        QString out;
        out.reserve(qsizetype(count));
        while (quint32(out.size()) < count) {
            // Example: 10 compressed characters with 6 in the first fragment. Six are read at one
            // byte each. Then the next fragment's first byte, if it has bit 0 set, makes the
            // remaining four read as 8 bytes of UTF-16.
            if (m_part < m_parts.size() && m_pos >= m_parts[m_part].size()) {
                // Split at a record boundary: the next record that holds
                // anything restates the width (an empty one holds no byte).
                do
                    ++m_part;
                while (m_part < m_parts.size() && m_parts[m_part].isEmpty());
                if (m_part >= m_parts.size())
                    damaged(m_path, QStringLiteral("文本数据不完整"));
                wide = (quint8(m_parts[m_part][0]) & 0x01) != 0;
                // Position 1 skips the restated option byte, which is not part of the text.
                m_pos = 1;
                continue;
            }
            if (m_part >= m_parts.size())
                damaged(m_path, QStringLiteral("文本数据不完整"));
            const QByteArrayView p = m_parts[m_part];
            // Counts whole characters only: a wide fragment with a single byte left gives 0 and is
            // reported as damage, never read across the boundary.
            const qint64 avail = (p.size() - m_pos) / (wide ? 2 : 1);
            if (avail == 0)
                damaged(m_path, QStringLiteral("文本数据不完整"));
            const qint64 n = qMin<qint64>(avail, count - out.size());
            if (wide) {
                for (qint64 i = 0; i < n; ++i)
                    out += QChar(qFromLittleEndian<quint16>(p.data() + m_pos + 2 * i));
                m_pos += 2 * n;
            } else {
                for (qint64 i = 0; i < n; ++i)
                    out += QChar(uchar(p[m_pos + i]));   // the high byte is zero
                m_pos += n;
            }
        }
        return out;
    }

    const QString &m_path;
    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qint64 m_pos = 0;
};

// Parses one workbook stream: read() walks the globals substream, then each listed sheet's
// substream at its recorded offset. The globals fill the shared strings, format table,
// XF-to-format list, date system and country that later cell records depend on, which is why
// sheets are read only after the globals' EOF.
class XlsReader {
public:
    XlsReader(const QString &path, const QByteArray &stream, const ExcelLimits &limits)
        : m_path(path), m_stream(stream), m_budget(path, limits), m_limits(limits)
    {
    }

    // For one use only: the book is moved out at the end.
    ExcelBook read()
    {
        qint64 pos = 0;
        readBof(pos, true);
        struct SheetRef {
            ExcelSheet sheet;
            quint32 offset;
        };
        QList<SheetRef> refs;
        while (true) {
            quint16 type;
            RecordReader r = next(pos, type);
            if (type == rtEof)
                break;
            switch (type) {
            // A FILEPASS record means the workbook is encrypted, which passwordProtected reports.
            case rtFilePass:
                ExcelRead::passwordProtected(m_path);
            case rtDateMode:
                // A DATEMODE value of 1 selects the 1904 date system; any other value selects
                // 1900.
                m_book.date1904 = r.u16() == 1;
                break;
            case rtCountry: {
                const quint16 ui = r.u16();
                // ui is read first so that the two fields reach formatCountry in record order.
                m_country = ExcelDates::formatCountry(ui, r.u16());
                break;
            }
            case rtFormat: {
                const quint16 id = r.u16();
                m_formats.insert(id, r.string(true));
                break;
            }
            case rtXf:
                // The first field is skipped and the second is the format id. The position in
                // m_xfFormat is the XF index that cell records give, so XF records are kept in
                // stream order.
                r.u16();
                m_xfFormat.push_back(r.u16());
                break;
            case rtSst:
                readSst(r);
                break;
            case rtBoundSheet: {
                SheetRef ref;
                ref.offset = r.u32();
                const quint8 state = r.u8();
                const quint8 kind = r.u8();
                ref.sheet.name = r.string(false);
                // Only the low two bits of the state byte count; the value 3 is treated as
                // visible.
                ref.sheet.visibility = (state & 3) == 1   ? ExcelSheet::Visibility::Hidden
                                       : (state & 3) == 2 ? ExcelSheet::Visibility::VeryHidden
                                                          : ExcelSheet::Visibility::Visible;
                if (kind == 6)
                    break;   // a VBA module, no sheet
                ref.sheet.type = kind == 2   ? ExcelSheet::Type::Chartsheet
                                 : kind == 1 ? ExcelSheet::Type::Macrosheet
                                             : ExcelSheet::Type::Worksheet;
                refs << ref;
                break;
            }
            default:
                break;
            }
        }
        // Sheets are read in BOUNDSHEET order, which becomes the order of m_book.sheets.
        for (SheetRef &ref : refs) {
            readSheet(ref.offset, ref.sheet);
            ref.sheet.finish();
            m_book.sheets << std::move(ref.sheet);
        }
        return std::move(m_book);
    }

private:
    // The record at pos with the CONTINUE records after it; pos moves past them.
    RecordReader next(qint64 &pos, quint16 &type)
    {
        // The loop peeks at the type of the record after the current one, only while a full header
        // remains, so a stream that ends right after a record stops cleanly.
        std::vector<QByteArrayView> parts;
        type = header(pos, parts);
        while (pos + 4 <= m_stream.size() && qFromLittleEndian<quint16>(m_stream.constData() + pos) == rtContinue)
            header(pos, parts);
        return RecordReader(m_path, std::move(parts));
    }

    quint16 header(qint64 &pos, std::vector<QByteArrayView> &parts)
    {
        // Checks that both the header and the body fit inside the stream before taking a view, so
        // a RecordReader never reads past the stream.
        if (pos + 4 > m_stream.size())
            damaged(m_path, QStringLiteral("工作簿数据流不完整"));
        const quint16 type = qFromLittleEndian<quint16>(m_stream.constData() + pos);
        const quint16 len = qFromLittleEndian<quint16>(m_stream.constData() + pos + 2);
        if (pos + 4 + len > m_stream.size())
            damaged(m_path, QStringLiteral("工作簿数据流不完整"));
        // A view, not a copy: it stays valid because m_stream is held by this reader.
        parts.emplace_back(m_stream.constData() + pos + 4, len);
        pos += 4 + len;
        return type;
    }

    // globals is true for the workbook globals, where an older version is reported as such; inside
    // a sheet, a wrong version counts as damage.
    void readBof(qint64 &pos, bool globals)
    {
        // The BOF types of earlier BIFF versions are caught before the record is read, since their
        // layout differs.
        if (pos + 4 <= m_stream.size()) {
            const quint16 type = qFromLittleEndian<quint16>(m_stream.constData() + pos);
            if (type == 0x0009 || type == 0x0209 || type == 0x0409)
                ExcelRead::oldVersion(m_path);
        }
        quint16 type;
        RecordReader r = next(pos, type);
        if (type != rtBof)
            damaged(m_path, QStringLiteral("缺少开始记录"));
        const quint16 version = r.u16();
        if (version != 0x0600) {
            if (globals)
                ExcelRead::oldVersion(m_path);
            damaged(m_path, QStringLiteral("工作表版本不符"));
        }
    }

    void readSst(RecordReader &r)
    {
        // The first count (all uses) is skipped; only the unique count bounds the loop. Reading
        // stops early at the end of the record, so a short table yields fewer strings, and a
        // LABELSST index past them is reported later.
        r.u32();
        const quint32 unique = r.u32();
        for (quint32 i = 0; i < unique && !r.atEnd(); ++i) {
            m_strings << r.string(true);
            // The string table alone can exceed the cell limit before any cell is read.
            if (m_strings.size() > m_limits.maxCells)
                ExcelRead::tooManyCells(m_path, m_limits);
        }
    }

    ExcelDates::Shows shows(quint16 xf) const
    {
        // A cell naming an XF that the globals did not list is shown as a plain number.
        if (xf >= m_xfFormat.size())
            return ExcelDates::Shows::Number;
        const quint16 id = m_xfFormat[xf];
        // A format id with no FORMAT record passes an empty string, and formatShows then decides
        // from the id alone.
        return ExcelDates::formatShows(id, m_formats.value(id), m_country);
    }

    void put(ExcelSheet &sheet, int row, int col, ExcelCell cell)
    {
        if (row >= kMaxRows || col >= kMaxColumns)
            damaged(m_path, QStringLiteral("工作表“%1”的单元格超出范围").arg(sheet.name));
        // One budget serves every sheet of the book, so the limit bounds the total count of cells,
        // not the count per sheet.
        m_budget.take();
        sheet.addCell(row, col, std::move(cell));
    }

    ExcelCell number(double d, quint16 xf) const
    {
        ExcelCell c;
        // fromSerial returns a null variant when the format does not show a date; the cell then
        // keeps the raw double.
        const QVariant date = ExcelDates::fromSerial(d, m_book.date1904, shows(xf));
        c.kind = date.isNull() ? ExcelCellKind::Number : ExcelCellKind::Date;
        c.value = date.isNull() ? QVariant(d) : date;
        return c;
    }

    void readSheet(quint32 offset, ExcelSheet &sheet)
    {
        qint64 pos = offset;
        if (pos >= m_stream.size())
            damaged(m_path, QStringLiteral("工作表“%1”的位置超出数据流").arg(sheet.name));
        readBof(pos, false);
        // depth counts nested BOF/EOF pairs. A chart embedded in the sheet has its own substream,
        // whose records are skipped, and the sheet ends at the EOF that brings depth back to 0.
        int depth = 1;
        int pendingRow = -1, pendingCol = -1;   // a formula whose text result follows
        while (depth > 0) {
            quint16 type;
            RecordReader r = next(pos, type);
            if (type == rtBof) {
                ++depth;   // a chart inside the sheet
                continue;
            }
            if (type == rtEof) {
                --depth;
                continue;
            }
            // A chartsheet yields no cells, only its name and type.
            if (depth != 1 || sheet.type == ExcelSheet::Type::Chartsheet)
                continue;
            if (type == rtLabelSst || type == rtLabel || type == rtRString || type == rtNumber || type == rtRk ||
                type == rtMulRk || type == rtBoolErr || type == rtFormula)
                pendingRow = -1;   // a text result comes right after its formula or not at all
            switch (type) {
            case rtLabelSst: {
                const int row = r.u16(), col = r.u16();
                r.u16();
                const quint32 i = r.u32();
                // An index beyond the table read by readSst is damage.
                if (i >= quint32(m_strings.size()))
                    damaged(m_path, QStringLiteral("工作表“%1”单元格%2的文本无效").arg(sheet.name, ExcelCellName(row, col)));
                put(sheet, row, col, ExcelCell{ExcelCellKind::Text, m_strings.at(qsizetype(i)), false});
                break;
            }
            case rtLabel:
            case rtRString: {
                const int row = r.u16(), col = r.u16();
                r.u16();
                put(sheet, row, col, ExcelCell{ExcelCellKind::Text, r.string(true), false});
                break;
            }
            case rtNumber: {
                const int row = r.u16(), col = r.u16();
                const quint16 xf = r.u16();
                put(sheet, row, col, number(r.f64(), xf));
                break;
            }
            case rtRk: {
                const int row = r.u16(), col = r.u16();
                const quint16 xf = r.u16();
                put(sheet, row, col, number(rkValue(r.u32()), xf));
                break;
            }
            case rtMulRk: {
                const int row = r.u16();
                int col = r.u16();
                // Pairs of format and value up to the last column, which ends the record.
                std::vector<std::pair<quint16, quint32>> items;
                // Each pass reads a 16-bit value. If the record ends right after it, that value
                // was the last column. Otherwise it was an XF, and a 32-bit RK follows.
                while (true) {
                    const quint16 a = r.u16();
                    if (r.atEnd()) {
                        // Example: a record starting at column 2 with three pairs must end with
                        // last column 4, which is 2 + 3 - 1.
                        if (col + int(items.size()) - 1 != a)
                            damaged(m_path, QStringLiteral("工作表“%1”的数字记录有误").arg(sheet.name));
                        break;
                    }
                    items.emplace_back(a, r.u32());
                }
                // Cells are put only after the last column checks out, so a malformed record adds
                // none of its cells.
                for (const auto &[xf, rk] : items)
                    put(sheet, row, col++, number(rkValue(rk), xf));
                break;
            }
            case rtBoolErr: {
                const int row = r.u16(), col = r.u16();
                r.u16();
                const quint8 v = r.u8();
                // The value byte v is a boolean (nonzero is true) or an error code, as the flag
                // byte after it tells.
                const bool isError = r.u8() != 0;
                put(sheet, row, col,
                    isError ? ExcelCell{ExcelCellKind::Error, errorText(v), false}
                            : ExcelCell{ExcelCellKind::Boolean, v != 0, false});
                break;
            }
            case rtFormula: {
                const int row = r.u16(), col = r.u16();
                const quint16 xf = r.u16();
                uchar v[8];
                for (uchar &b : v)
                    b = r.u8();
                ExcelCell c;
                // The 8 result bytes hold a double unless bytes 6 and 7 are both 0xFF. In that
                // case byte 0 gives the kind of result, and byte 2 carries a boolean or an error
                // code.
                if (v[6] == 0xFF && v[7] == 0xFF) {
                    switch (v[0]) {
                    case 0:   // text, in the STRING record that follows
                        c = ExcelCell{ExcelCellKind::Text, QString(), true};
                        pendingRow = row;
                        pendingCol = col;
                        break;
                    case 1: c = ExcelCell{ExcelCellKind::Boolean, v[2] != 0, true}; break;
                    case 2: c = ExcelCell{ExcelCellKind::Error, errorText(v[2]), true}; break;
                    default: c = ExcelCell{ExcelCellKind::Text, QString(), true}; break;   // empty text
                    }
                } else {
                    double d;
                    std::memcpy(&d, v, sizeof d);
                    c = number(d, xf);
                    c.formula = true;
                }
                // A text result is put empty first, so the cell exists and is counted even if no
                // STRING record follows.
                put(sheet, row, col, std::move(c));
                break;
            }
            case rtString:
                if (pendingRow >= 0)
                    sheet.addCell(pendingRow, pendingCol, ExcelCell{ExcelCellKind::Text, r.string(true), true});
                pendingRow = -1;
                break;
            case rtWsBool:
                // A dialog sheet is listed as a worksheet; this flag tells it.
                if ((r.u16() & 0x0010) && sheet.type == ExcelSheet::Type::Worksheet)
                    sheet.type = ExcelSheet::Type::Dialogsheet;
                break;
            case rtColInfo: {
                const int first = r.u16();
                const int last = r.u16();
                // Example: a stored width of 2560 gives 10.0 characters. Ranges whose last column
                // is before their first are dropped.
                const double width = r.u16() / 256.0;   // in 1/256 of a character
                if (last >= first)
                    sheet.columnWidths << ExcelSheet::ColumnWidth{first, last, width};
                break;
            }
            case rtMergeCells: {
                // Each range is four 16-bit values: first row, last row, first column, last
                // column.
                const int n = r.u16();
                for (int i = 0; i < n; ++i) {
                    ExcelRange m;
                    m.firstRow = r.u16();
                    m.lastRow = r.u16();
                    m.firstColumn = r.u16();
                    m.lastColumn = r.u16();
                    sheet.merged << m;
                }
                break;
            }
            default:
                break;
            }
        }
    }

    const QString &m_path;
    QByteArray m_stream;
    ExcelRead::CellBudget m_budget;
    const ExcelLimits &m_limits;
    ExcelBook m_book;
    QStringList m_strings;
    QHash<quint16, QString> m_formats;
    std::vector<quint16> m_xfFormat;
    // Used for format decisions until a COUNTRY record in the globals replaces it.
    int m_country = ExcelDates::kChina;
};

}  // namespace

ExcelBook ExcelRead::readXls(const QString &path, const QByteArray &file, const ExcelLimits &limits)
{
    // Encrypted OOXML keeps its package in these streams inside a compound file, so such a file is
    // refused before any workbook stream is looked for.
    const CompoundFile cf(path, file);
    if (cf.hasStream(QStringLiteral("EncryptedPackage")) || cf.hasStream(QStringLiteral("EncryptionInfo")))
        passwordProtected(path);
    // Excel 95 names its stream "Book", but some programs write BIFF8 there
    // too: the stream's first record tells the version, not its name.
    QString name = QStringLiteral("Workbook");
    // "Workbook" is tried first; with neither stream present, the file is not treated as a
    // workbook.
    if (!cf.hasStream(name))
        name = QStringLiteral("Book");
    if (!cf.hasStream(name))
        notExcel(path);
    // path is held by reference in the reader and its record readers; it lives for the whole call.
    return XlsReader(path, cf.stream(name), limits).read();
}
