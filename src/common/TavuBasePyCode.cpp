#include "TavuBasePyCode.h"

#include "GbkCodec.h"

#include <array>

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

QString PyCode(const QString &text, bool quickSearch)
{
    // Characters GBK cannot hold arrive as "?", which is never kept.
    const QByteArray bytes = Gbk::encode(text);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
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

QString CargoPyCode(const QString &cargo, const QString &cgName)
{
    return (PyCode(cargo + cgName, true) + cargo).left(50);
}
