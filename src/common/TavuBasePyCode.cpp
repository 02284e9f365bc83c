#include "TavuBasePyCode.h"

#include "GbkCodec.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace {

#include "PyInitialsTable.inc"

constexpr unsigned char LeadFirst = 0x81, LeadLast = 0xFE;
constexpr unsigned char TrailFirst = 0x40, TrailLast = 0xFE;

bool isKept(unsigned char c, bool quickSearch)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    if (!quickSearch)
        return false;
    switch (c) {
    case '"': case '#': case '*': case '+': case '-': case '.': case '/': case '@':
        return true;
    default:
        return false;
    }
}

// Row A2: the numbered forms give their number. Each range is its first trail
// byte, its last, and the number of the first.
void appendNumberedForm(unsigned char trail, QString &out)
{
    struct Range {
        unsigned char first, last;
    };
    static constexpr std::array<Range, 6> ranges{{
        {0xA1, 0xAA},  // small roman numerals 1..10
        {0xB1, 0xC4},  // digit full stop 1..20
        {0xC5, 0xD8},  // parenthesized 1..20
        {0xD9, 0xE2},  // circled 1..10
        {0xE5, 0xEE},  // parenthesized ideograph 1..10
        {0xF1, 0xFC},  // roman numerals 1..12
    }};
    for (const Range &r : ranges) {
        if (trail >= r.first && trail <= r.last) {
            out += QString::number(trail - r.first + 1);
            return;
        }
    }
}

// Row A6: capitals A1..B8 and small letters C1..D8, alphabet order.
void appendGreek(unsigned char trail, QString &out)
{
    static constexpr std::array<const char *, 24> latin{
        "a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
        "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"};
    int index = -1;
    if (trail >= 0xA1 && trail <= 0xB8)
        index = trail - 0xA1;
    else if (trail >= 0xC1 && trail <= 0xD8)
        index = trail - 0xC1;
    if (index >= 0)
        out += QLatin1String(latin[index]);
}

}  // namespace

char PyInitialOfGbk(unsigned char lead, unsigned char trail)
{
    if (lead < LeadFirst || lead > LeadLast || trail < TrailFirst || trail > TrailLast)
        return 0;
    const char c = kPyInitialRows[lead - LeadFirst][trail - TrailFirst];
    return c == '0' ? 0 : c;
}

namespace {

// The code of GBK bytes, as PyCode defines it.
QString codeOfGbk(const QByteArray &bytes, bool quickSearch)
{
    // Characters GBK cannot hold arrive as "?", which is never kept.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = b[i];
        if (lead < 0x81 || i + 1 >= n || b[i + 1] < 0x40) {
            if (isKept(lead, quickSearch))
                out += QLatin1Char(char(lead));
            ++i;
            continue;
        }
        const unsigned char trail = b[i + 1];
        i += 2;
        switch (lead) {
        case 0xA2:
            appendNumberedForm(trail, out);
            break;
        case 0xA3: {
            const int ascii = trail - 0x80;
            if (ascii > 0 && isKept(static_cast<unsigned char>(ascii), quickSearch))
                out += QLatin1Char(char(ascii));
            break;
        }
        case 0xA6:
            appendGreek(trail, out);
            break;
        default:
            if (const char c = PyInitialOfGbk(lead, trail))
                out += QLatin1Char(c);
            break;
        }
    }
    return out;
}

// GBK codes each character on its own, so a text's code is its characters'
// codes in a row. What each UTF-16 unit gives (with the quick-search marks, at
// most two ASCII characters, the first in the low byte) is worked out the first
// time it is met and kept: a shelf of 50,000 goods then costs no conversion
// per goods. Racing threads store the same value.
constexpr quint16 kUnknownUnit = 0xFFFF;

struct UnitCodes {
    UnitCodes()
    {
        for (auto &c : codes)
            c.store(kUnknownUnit, std::memory_order_relaxed);
    }
    std::atomic<quint16> codes[0x10000];
};

quint16 unitCode(char16_t u)
{
    static UnitCodes table;
    std::atomic<quint16> &slot = table.codes[u];
    quint16 c = slot.load(std::memory_order_relaxed);
    if (c != kUnknownUnit)
        return c;
    // A surrogate on its own is no character GBK holds: nothing.
    const QString code = QChar::isSurrogate(u) ? QString() : codeOfGbk(Gbk::encode(QString(QChar(u))), true);
    c = 0;
    for (qsizetype i = std::min<qsizetype>(code.size(), 2); i-- > 0;)
        c = quint16(c << 8 | code.at(i).toLatin1());
    slot.store(c, std::memory_order_relaxed);
    return c;
}

// Writes the code of text from out on (room for two units a unit); returns its end.
char16_t *writeCode(QStringView text, bool quickSearch, char16_t *out)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            if (isKept(static_cast<unsigned char>(u), quickSearch))
                *out++ = u;
            continue;
        }
        // Without quickSearch only the letters and digits of the code stay.
        for (quint16 c = unitCode(u); c != 0; c >>= 8)
            if (quickSearch || isKept(static_cast<unsigned char>(c & 0xFF), false))
                *out++ = char16_t(c & 0xFF);
    }
    return out;
}

}  // namespace

QString PyCode(const QString &text, bool quickSearch)
{
    QString out(2 * text.size(), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    out.truncate(writeCode(text, quickSearch, begin) - begin);
    return out;
}

QString CargoPyCode(QStringView cargo, QStringView cgName)
{
    constexpr qsizetype kLength = 50;   // the column's
    QString out(2 * (cargo.size() + cgName.size()) + cargo.size(), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *end = writeCode(cgName, true, writeCode(cargo, true, begin));
    end = std::copy(cargo.utf16(), cargo.utf16() + cargo.size(), end);
    out.truncate(std::min<qsizetype>(end - begin, kLength));
    return out;
}
