/*
 * Reads and writes ADO record sets in the binary ADTG format. read refuses empty, oversized and
 * XML files, then Reader walks the file header, the metadata elements and the rows in that order,
 * building each column's framing between the last two. write emits a fixed 270-byte prefix patched
 * with the column and row counts, one column element per column, and every row as an inserted row
 * with update and force-null maps. Both sides frame values through framingOf, and write accepts
 * only I4 columns and bounded variable-length text.
 */
#include "AdtgFile.h"

#include "GbkCodec.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace Adtg {

namespace {

// Element tokens of the metadata part and of the rows.
enum Token : quint8 {
    TokHeader = 0x01, TokHandler = 0x02, TokResult = 0x03, TokTable = 0x05, TokColumn = 0x06,
    TokRow = 0x07, TokChange = 0x0A, TokDelete = 0x0C, TokInsert = 0x0D, TokEnd = 0x0F, TokContext = 0x10
};

constexpr quint16 ChapterType = 0x88;
// Further warnings are dropped once 20 are held, so a long damaged file cannot grow the list
// without limit.
constexpr int MaxWarnings = 20;

// The first 270 bytes ADO writes for a record set built from field
// definitions: header, handler options, result descriptor, record set
// context. Only the column counts and the row count differ between files.
constexpr unsigned char Prefix[] = {
    // header
    0x01, 0x07, 0x54, 0x47, 0x21, 0x00, 0x00, 0x00, 0x00,
    // handler options
    0x02, 0x19, 0x00, 0xB6, 0x92, 0xF2, 0x3F, 0x04, 0xB2, 0xCF, 0x11, 0x8D, 0x23, 0x00, 0xAA, 0x00,
    0x5F, 0xFE, 0x58, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // result descriptor
    0x03, 0x67, 0x00, 0xD2, 0xAD, 0x63, 0xF6, 0x02, 0xEB, 0xCF, 0x11, 0xB0, 0xE3, 0x00, 0xAA, 0x00,
    0x3F, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0xC1, 0x3C, 0x8E, 0xB6, 0xEB, 0x6D, 0xD0, 0x11, 0x8D, 0xF6,
    0x00, 0xAA, 0x00, 0x5F, 0xFE, 0x58, 0x07, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00,
    // record set context
    0x10, 0x7C, 0x00, 0x02, 0x00, 0xBE, 0x22, 0xB5, 0xC8, 0xF3, 0x5C, 0xCE, 0x11, 0xAD, 0xE5, 0x00,
    0xAA, 0x00, 0x44, 0x77, 0x3D, 0x04, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x86,
    0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x22, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x3C, 0x8E, 0xB6, 0xEB,
    0x6D, 0xD0, 0x11, 0x8D, 0xF6, 0x00, 0xAA, 0x00, 0x5F, 0xFE, 0x58, 0x05, 0x00, 0x04, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x32, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00,
};
static_assert(sizeof(Prefix) == 270);
// These are byte offsets into Prefix where write stores the column counts (two bytes each) and the
// row count (four bytes).
constexpr int PrefixVisibleColumns = 59;
constexpr int PrefixTotalColumns = 61;
constexpr int PrefixRowCount = 69;

QString hex(unsigned v, int digits = 2)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, u'0');
}

// Reads little-endian values from a range of the file; every read checks
// that the bytes are there first. `base` is the range's offset in the file,
// for the messages.
class Cursor {
public:
    // base is added to positions only for messages, so an error inside an element reports its
    // offset in the whole file.
    Cursor(QByteArrayView bytes, qsizetype base = 0) : m_b(bytes), m_base(base) {}

    qsizetype pos() const { return m_pos; }
    qsizetype filePos() const { return m_base + m_pos; }
    qsizetype left() const { return m_b.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_b.size(); }

    void need(qint64 n, const char *what) const
    {
        // A negative count also fails, so a huge length read from the file can never slice outside
        // the bytes.
        if (n < 0 || n > qint64(left()))
            throw AdtgError(QStringLiteral("文件不完整：第 %1 字节处%2需要 %3 字节，只剩 %4 字节")
                                .arg(filePos())
                                .arg(QString::fromUtf8(what))
                                .arg(n)
                                .arg(left()));
    }
    quint8 peek() const
    {
        need(1, "的标记");
        return quint8(m_b[m_pos]);
    }
    quint8 u8(const char *what)
    {
        need(1, what);
        return quint8(m_b[m_pos++]);
    }
    quint16 u16(const char *what)
    {
        need(2, what);
        const quint16 v = qFromLittleEndian<quint16>(m_b.data() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32(const char *what)
    {
        need(4, what);
        const quint32 v = qFromLittleEndian<quint32>(m_b.data() + m_pos);
        m_pos += 4;
        return v;
    }
    QByteArrayView take(qint64 n, const char *what)
    {
        need(n, what);
        const QByteArrayView v = m_b.sliced(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return v;
    }
    void skip(qint64 n, const char *what) { take(n, what); }
    // A name: a character count, then UTF-16LE.
    QString lps(const char *what)
    {
        const quint16 count = u16(what);
        return utf16(take(qint64(count) * 2, what));
    }

    static QString utf16(QByteArrayView bytes)
    {
        // An odd byte count drops its last byte; readValue refuses odd WSTR lengths before calling
        // this.
        QString s(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(bytes.data() + 2 * i));
        return s;
    }

private:
    QByteArrayView m_b;
    qsizetype m_base;
    qsizetype m_pos = 0;
};

// Bytes of a fixed-size value; 0 for the types framed by a length (texts
// and bytes); -1 for a type whose framing is not known.
int fixedSize(quint16 type)
{
    // A negative result is what makes readColumn refuse a type, and 0 sends the column to the
    // length-framed kinds in framingOf.
    switch (type) {
    case I1: case UI1: return 1;
    case I2: case UI2: case BOOL: return 2;
    case I4: case UI4: case R4: return 4;
    case R8: case CY: case DATE: case I8: case UI8: case FILETIME: return 8;
    case DBDATE: case DBTIME: return 6;
    case DECIMAL: case GUID: case DBTIMESTAMP: case VARIANT: return 16;
    case NUMERIC: return 19;
    case BYTES: case STR: case WSTR: return 0;
    default: return -1;
    }
}

bool isText(quint16 type) { return type == STR || type == WSTR; }

// How the values of one column are framed in a row.
struct Framing {
    enum Kind { Fixed, FixedText, Length1, Length4 } kind = Fixed;
    qint64 bytes = 0;   // Fixed, FixedText: the value's size
    qint64 cap = 0;     // byte capacity of a text or bytes column
};

Framing framingOf(const Column &c)
{
    // Worked through: an STR column of 20 has cap 20 and gets Length1. A WSTR column of 200 has
    // cap 400 and gets Length4. An STR column with FixedLength and 10 reads exactly 10 bytes as
    // FixedText. Unlimited is kept without the WSTR doubling.
    Framing f;
    const int size = fixedSize(c.type);
    if (size > 0) {
        f.bytes = size;
        return f;
    }
    f.cap = c.maxLength == Unlimited ? qint64(Unlimited) : qint64(c.maxLength) * (c.type == WSTR ? 2 : 1);
    if ((c.flags & FixedLength) && !(c.flags & Long) && f.cap <= 255) {
        f.kind = Framing::FixedText;
        f.bytes = f.cap;
    } else {
        f.kind = f.cap <= 255 ? Framing::Length1 : Framing::Length4;
    }
    return f;
}

bool bitAt(QByteArrayView map, int i)
{
    // Bits are taken most significant first: bit 9 is in byte 1 under mask 0x40. setBit writes the
    // same order.
    return quint8(map[i / 8]) & (0x80 >> (i % 8));
}

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_c(bytes) {}

    // The three steps must run in this order: readRows needs the framing that readMeta builds.
    RecordSet run()
    {
        readHeader();
        readMeta();
        readRows();
        return std::move(m_rs);
    }

private:
    void warn(const QString &text)
    {
        if (m_rs.warnings.size() < MaxWarnings)
            m_rs.warnings << text;
    }

    // The header is token 1, a size of at least 7, and a body starting at file offset 2 that holds
    // the mark, two version bytes, the byte order and the character setting. Only the version may
    // differ, and it gives a warning.
    void readHeader()
    {
        if (m_c.u8("的文件头") != TokHeader)
            throw AdtgError(QStringLiteral("不是 ADTG 格式的记录集：缺少文件头"));
        const quint8 size = m_c.u8("的文件头");
        if (size < 7)
            throw AdtgError(QStringLiteral("文件头长度 %1 不对").arg(size));
        Cursor h(m_c.take(size, "的文件头"), 2);
        if (h.take(3, "的标记") != QByteArrayView("TG!"))
            throw AdtgError(QStringLiteral("不是 ADTG 格式的记录集：缺少“TG!”标记"));
        const quint8 major = h.u8("的版本"), minor = h.u8("的版本");
        if (major != 0 || minor != 0)
            warn(QStringLiteral("文件格式版本 %1.%2").arg(major).arg(minor));
        if (h.u8("的字节顺序") != 0)
            throw AdtgError(QStringLiteral("记录集以大端字节顺序保存，无法读取"));
        if (h.u8("的字符设置") != 0)
            throw AdtgError(QStringLiteral("记录集的字符设置无法识别"));
    }

    // Metadata elements carry their size: what is not needed is skipped by it.
    void readMeta()
    {
        bool haveResult = false;
        bool afterUnknown = false;
        int totalColumns = 0;
        for (;;) {
            const qsizetype start = m_c.filePos();
            const quint8 token = m_c.peek();
            if (token == TokRow || token == TokInsert || token == TokEnd)
                break;
            // Tokens 0x80 to 0x8D, a second result descriptor and chapter columns are all refused
            // as hierarchical record sets.
            if (token >= 0x80 && token <= 0x8D)
                throw AdtgError(QStringLiteral("记录集带有子记录（分层记录集），无法读取"));
            const bool known = token == TokHandler || token == TokResult || token == TokTable ||
                               token == TokColumn || token == TokContext;
            if (!known && afterUnknown)
                throw AdtgError(QStringLiteral("第 %1 字节处的元素 %2 无法识别").arg(start).arg(hex(token)));
            m_c.skip(1, "的元素");
            const quint16 size = m_c.u16("的元素长度");
            Cursor body(m_c.take(size, "的元素"), start + 3);
            if (token == TokResult) {
                if (haveResult)
                    throw AdtgError(QStringLiteral("记录集带有子记录（分层记录集），无法读取"));
                haveResult = true;
                body.skip(21, "的结果描述");
                // Only the declared column count and row count are taken from the descriptor; the
                // rest of it is skipped by fixed amounts.
                totalColumns = body.u16("的结果描述");
                body.skip(6, "的结果描述");
                m_rowCount = body.u32("的结果描述");
            } else if (token == TokColumn) {
                readColumn(body);
            }
            afterUnknown = !known;
        }
        if (!haveResult)
            throw AdtgError(QStringLiteral("记录集缺少结果描述"));
        if (m_rs.columns.empty())
            throw AdtgError(QStringLiteral("记录集没有字段"));
        // The declared column count must match the column elements read, while a row count
        // mismatch only warns at the end of readRows.
        if (totalColumns != int(m_rs.columns.size()))
            throw AdtgError(QStringLiteral("记录集声明 %1 个字段，实有 %2 个字段描述")
                                .arg(totalColumns)
                                .arg(m_rs.columns.size()));
        for (const Column &c : m_rs.columns)
            m_framing.push_back(framingOf(c));
    }

    // Three presence bytes decide which optional parts follow the ordinal. Ordinals must run 1, 2,
    // 3 and so on in file order. After the flags, the rest of the element is ignored.
    void readColumn(Cursor &d)
    {
        if (int(m_rs.columns.size()) >= MaxColumns)
            throw AdtgError(QStringLiteral("记录集的字段超过 %1 个").arg(MaxColumns));
        const qsizetype at = d.filePos();
        // Three bytes, most significant first.
        quint32 presence = 0;
        for (int i = 0; i < 3; ++i)
            presence = presence << 8 | d.u8("的字段描述");
        const quint16 ordinal = d.u16("的字段序号");
        if (ordinal != m_rs.columns.size() + 1)
            throw AdtgError(QStringLiteral("第 %1 字节处的字段序号 %2 不连续").arg(at).arg(ordinal));
        Column c;
        if (presence & 0x800000)
            c.name = d.lps("的字段名");
        if (presence & 0x400000)
            d.skip(2, "的字段描述");
        if (presence & 0x200000)
            d.skip(2, "的字段描述");
        if (presence & 0x100000)
            d.lps("的字段描述");
        c.type = d.u16("的字段类型");
        c.maxLength = d.u32("的字段长度");
        d.skip(8, "的字段描述");   // precision, scale
        c.flags = d.u32("的字段属性");
        if (c.type == ChapterType || (c.flags & Chapter))
            throw AdtgError(QStringLiteral("记录集带有子记录（分层记录集），无法读取"));
        if (fixedSize(c.type) < 0)
            throw AdtgError(QStringLiteral("字段“%1”的类型 %2 无法读取").arg(c.name, hex(c.type, 4)));
        // Names are compared ignoring case, matching the lookup in columnIndex, so every name
        // finds exactly one column.
        for (const Column &other : m_rs.columns)
            if (other.name.compare(c.name, Qt::CaseInsensitive) == 0)
                throw AdtgError(QStringLiteral("字段名“%1”重复").arg(c.name));
        m_rs.columns.push_back(c);
    }

    // Each row starts with a token. Token 7 carries presence bits only for the nullable columns,
    // and then may be followed by a delete mark, which drops the row, or a change mark with update
    // maps. Token 0x0D carries only the maps. For example, 10 columns of which 3 are nullable use
    // 1 presence byte and 2-byte maps.
    void readRows()
    {
        const int n = int(m_rs.columns.size());
        int nullable = 0;
        for (const Column &c : m_rs.columns)
            nullable += c.nullable();
        const qint64 presenceBytes = (nullable + 7) / 8;
        const qint64 mapBytes = (n + 7) / 8;
        for (;;) {
            if (m_c.atEnd())
                throw AdtgError(QStringLiteral("文件不完整：缺少结束标记"));
            const qsizetype at = m_c.filePos();
            const quint8 token = m_c.u8("的行标记");
            if (token == TokEnd)
                break;
            // The limit is checked before each row is read, so a file can never hold more than
            // MaxRows rows in memory.
            if (int(m_rs.rows.size()) >= MaxRows)
                throw AdtgError(QStringLiteral("记录集的记录超过 %1 条").arg(MaxRows));
            std::vector<QVariant> row(static_cast<size_t>(n));
            if (token == TokRow) {
                const QByteArrayView presence = m_c.take(presenceBytes, "的记录");
                int bit = 0;
                for (int i = 0; i < n; ++i) {
                    // A nullable column without its bit, and every column not read, stays a null
                    // QVariant.
                    const bool present = m_rs.columns[size_t(i)].nullable() ? bitAt(presence, bit++) : true;
                    if (present)
                        row[size_t(i)] = readValue(i);
                }
                if (!m_c.atEnd() && m_c.peek() == TokDelete) {
                    m_c.skip(1, "的记录");
                    // A deleted row has been read in full to keep the cursor in step, but it is
                    // never added.
                    continue;
                }
                if (!m_c.atEnd() && m_c.peek() == TokChange) {
                    m_c.skip(1, "的记录");
                    readUpdate(row, mapBytes, true);
                }
            } else if (token == TokInsert) {
                readUpdate(row, mapBytes, false);
            } else {
                throw AdtgError(QStringLiteral("第 %1 字节处的记录标记 %2 无法识别").arg(at).arg(hex(token)));
            }
            m_rs.rows.push_back(std::move(row));
        }
        // Trailing bytes and a wrong declared count only warn, so a file that otherwise parses
        // still opens.
        if (!m_c.atEnd())
            warn(QStringLiteral("结束标记后还有 %1 字节").arg(m_c.left()));
        if (m_rs.rows.size() != m_rowCount)
            warn(QStringLiteral("记录集声明 %1 条记录，实有 %2 条").arg(m_rowCount).arg(m_rs.rows.size()));
    }

    // The update and force-null maps and the values they select. In a change
    // a column with neither bit keeps its original value; in an inserted row
    // it is NULL.
    void readUpdate(std::vector<QVariant> &row, qint64 mapBytes, bool change)
    {
        const QByteArrayView update = m_c.take(mapBytes, "的记录");
        const QByteArrayView forceNull = m_c.take(mapBytes, "的记录");
        for (int i = 0; i < int(row.size()); ++i) {
            // Force-null wins over update when both bits are set.
            if (bitAt(forceNull, i))
                row[size_t(i)] = QVariant();
            else if (bitAt(update, i))
                row[size_t(i)] = readValue(i);
            else if (!change)
                row[size_t(i)] = QVariant();
        }
    }

    QVariant readValue(int i)
    {
        const Column &col = m_rs.columns[size_t(i)];
        const Framing &f = m_framing[size_t(i)];
        // Fixed and FixedText use the framed size; the two length kinds read a one- or four-byte
        // length first.
        qint64 length = f.bytes;
        if (f.kind == Framing::Length1)
            length = m_c.u8("的数据长度");
        else if (f.kind == Framing::Length4)
            length = m_c.u32("的数据长度");
        const QByteArrayView v = m_c.take(length, "的数据");
        if (f.kind == Framing::Fixed)
            return fixedValue(col.type, v);
        if (!isText(col.type))
            return QByteArray(v.data(), v.size());
        // An over-long text is still returned in full, with a warning.
        if (f.kind != Framing::FixedText && length > f.cap)
            warn(QStringLiteral("字段“%1”的内容长于其宽度").arg(col.name));
        QString text;
        if (col.type == WSTR) {
            if (length % 2)
                throw AdtgError(QStringLiteral("字段“%1”的文本长度 %2 字节不是偶数").arg(col.name, QString::number(length)));
            text = Cursor::utf16(v);
        } else {
            // STR bytes are decoded as GBK, the same codec putValue encodes with.
            text = Gbk::decode(QByteArray(v.data(), v.size()));
        }
        if (f.kind == Framing::FixedText) {
            qsizetype end = text.size();
            // Fixed-width text comes padded, so trailing spaces are removed.
            while (end > 0 && text[end - 1] == u' ')
                --end;
            text.truncate(end);
        }
        return text;
    }

    // Integer types widen to qint64, except UI8, which becomes quint64 so large values keep their
    // sign. BOOL is any nonzero. R4 and R8 reuse their bits through memcpy. Every other fixed type
    // is returned as raw bytes.
    static QVariant fixedValue(quint16 type, QByteArrayView v)
    {
        const char *p = v.data();
        switch (type) {
        case I1: return qint64(qint8(p[0]));
        case UI1: return qint64(quint8(p[0]));
        case I2: return qint64(qFromLittleEndian<qint16>(p));
        case UI2: return qint64(qFromLittleEndian<quint16>(p));
        case I4: return qint64(qFromLittleEndian<qint32>(p));
        case UI4: return qint64(qFromLittleEndian<quint32>(p));
        case I8: return qint64(qFromLittleEndian<qint64>(p));
        case UI8: return quint64(qFromLittleEndian<quint64>(p));
        case BOOL: return qFromLittleEndian<quint16>(p) != 0;
        case R4: {
            const quint32 bits = qFromLittleEndian<quint32>(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return double(f);
        }
        case R8: {
            const quint64 bits = qFromLittleEndian<quint64>(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        default: return QByteArray(p, v.size());
        }
    }

    Cursor m_c;
    RecordSet m_rs;
    std::vector<Framing> m_framing;
    quint32 m_rowCount = 0;
};

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putUtf16(QByteArray &out, const QString &s)
{
    for (QChar ch : s)
        putU16(out, ch.unicode());
}

void setBit(QByteArray &map, int i)
{
    map[i / 8] = char(quint8(map[i / 8]) | (0x80 >> (i % 8)));
}

// One value as a column of ours frames it; refuses what does not fit.
void putValue(QByteArray &out, const Column &col, const QVariant &value)
{
    if (col.type == I4) {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw AdtgError(QStringLiteral("字段“%1”的数值“%2”不是整数或超出范围").arg(col.name, value.toString()));
        putU32(out, quint32(qint32(v)));
        return;
    }
    const QString text = value.toString();
    QByteArray bytes;
    if (col.type == STR) {
        bytes = Gbk::encode(text);
        if (quint32(bytes.size()) > col.maxLength)
            throw AdtgError(QStringLiteral("字段“%1”的内容超过 %2 个字节（一个汉字占两个）")
                                .arg(col.name, QString::number(col.maxLength)));
    } else {
        if (quint32(text.size()) > col.maxLength)
            throw AdtgError(QStringLiteral("字段“%1”的内容超过 %2 个字符").arg(col.name, QString::number(col.maxLength)));
        putUtf16(bytes, text);
    }
    // checkWritable already refuses FixedLength, so only the two length kinds can occur here.
    if (framingOf(col).kind == Framing::Length1)
        out.append(char(quint8(bytes.size())));
    else
        putU32(out, quint32(bytes.size()));
    out.append(bytes);
}

void checkWritable(const Column &col)
{
    // The name's character count is written in two bytes, so it must fit in 0xFFFF.
    if (col.name.isEmpty() || col.name.size() > 0xFFFF)
        throw AdtgError(QStringLiteral("字段名不能为空"));
    // Only I4 or text that is neither fixed-length nor long, with a positive bounded maxLength,
    // can be written.
    const bool ok = col.type == I4 || (isText(col.type) && !(col.flags & (FixedLength | Long)) &&
                                       col.maxLength != Unlimited && col.maxLength > 0);
    if (!ok)
        throw AdtgError(QStringLiteral("字段“%1”的类型 %2 不能保存").arg(col.name, hex(col.type, 4)));
}

}  // namespace

int RecordSet::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Refuses empty files, files over MaxFileSize, and files starting with "<" or a byte-order mark,
// before any parsing.
RecordSet read(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        throw AdtgError(QStringLiteral("文件是空的"));
    if (bytes.size() > MaxFileSize)
        throw AdtgError(QStringLiteral("文件有 %1 字节，超过 %2 字节，不是打印样式文件").arg(bytes.size()).arg(MaxFileSize));
    if (bytes.startsWith("<") || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        throw AdtgError(QStringLiteral("这是 XML 格式的记录集，不是 ADTG 格式"));
    return Reader(bytes).run();
}

QByteArray write(const RecordSet &rs)
{
    // Every column and the row count are checked before any output, but a wrong row is only found
    // while writing it; then the exception discards the whole buffer.
    const int n = int(rs.columns.size());
    if (n == 0 || n > MaxColumns)
        throw AdtgError(QStringLiteral("记录集的字段数 %1 不能保存").arg(n));
    if (rs.rows.size() > size_t(MaxRows))
        throw AdtgError(QStringLiteral("记录集的记录超过 %1 条").arg(MaxRows));
    for (const Column &c : rs.columns)
        checkWritable(c);

    QByteArray out(reinterpret_cast<const char *>(Prefix), sizeof Prefix);
    // The patched counts describe exactly the columns and rows that follow.
    qToLittleEndian(quint16(n), out.data() + PrefixVisibleColumns);
    qToLittleEndian(quint16(n), out.data() + PrefixTotalColumns);
    qToLittleEndian(quint32(rs.rows.size()), out.data() + PrefixRowCount);

    for (int i = 0; i < n; ++i) {
        const Column &c = rs.columns[size_t(i)];
        out.append(char(TokColumn));
        // The element size is 29 + 2n for a name of n characters: 3 presence bytes, 2 for the
        // ordinal, 2 for the count, 2n for the name, 2 for the type, 4 for maxLength, 4 for
        // precision, 4 for scale, 4 for the flags and 2 + 2 for the trailing values. "ID" gives
        // 33.
        putU16(out, quint16(29 + 2 * c.name.size()));
        out.append("\x80\x01\x00", 3);   // presence: the name and IsAutoIncrement
        putU16(out, quint16(i + 1));
        putU16(out, quint16(c.name.size()));
        putUtf16(out, c.name);
        putU16(out, c.type);
        putU32(out, c.maxLength);
        putU32(out, 0);   // precision
        putU32(out, 0);   // scale
        putU32(out, c.flags);
        putU16(out, 0x0000);   // not auto-increment
        putU16(out, 0xFFFF);   // visible
    }

    const int mapBytes = (n + 7) / 8;
    for (const auto &row : rs.rows) {
        if (int(row.size()) != n)
            throw AdtgError(QStringLiteral("记录有 %1 个值，记录集有 %2 个字段").arg(row.size()).arg(n));
        QByteArray update(mapBytes, '\0'), forceNull(mapBytes, '\0'), values;
        for (int i = 0; i < n; ++i) {
            const Column &c = rs.columns[size_t(i)];
            // A null value is allowed only in a nullable column and sets its force-null bit. Any
            // other value sets its update bit and appends its bytes in column order, which is the
            // order readUpdate reads them.
            if (row[size_t(i)].isNull()) {
                if (!c.nullable())
                    throw AdtgError(QStringLiteral("字段“%1”不能为空").arg(c.name));
                setBit(forceNull, i);
            } else {
                setBit(update, i);
                putValue(values, c, row[size_t(i)]);
            }
        }
        out.append(char(TokInsert));
        out.append(update);
        out.append(forceNull);
        out.append(values);
    }
    // The end token closes the rows; readRows throws when it is missing.
    out.append(char(TokEnd));
    return out;
}

}  // namespace Adtg
