#include "ZhCollation.h"

#include "DbError.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ZhCollation {

UCollator *open()
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open("zh", &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c;
}

namespace {

// The collator's order of printable ASCII, whose characters each weigh one
// collation element of their own: a rank per character at each strength
// (letters of either case share their primary rank).
struct AsciiOrder {
    bool ok = false;
    uint8_t rank[3][128] = {};
};

AsciiOrder makeAsciiOrder()
{
    AsciiOrder o;
    UCollator *c = open();
    if (!c)
        return o;
    const UCollationStrength strengths[3] = {UCOL_PRIMARY, UCOL_SECONDARY, UCOL_TERTIARY};
    bool tertiaryTotal = true;   // and no character ignorable
    for (int level = 0; level < 3; ++level) {
        ucol_setStrength(c, strengths[level]);
        const auto order = [c](UChar x, UChar y) { return ucol_strcoll(c, &x, 1, &y, 1); };
        std::vector<UChar> chars;
        const UChar none = 0;
        for (UChar ch = 0x20; ch < 0x7f; ++ch) {
            if (level == 0 && ucol_strcoll(c, &ch, 1, &none, 0) == UCOL_EQUAL)
                tertiaryTotal = false;   // ignorable: it weighs nothing, which ranks cannot say
            chars.push_back(ch);
        }
        std::stable_sort(chars.begin(), chars.end(), [&](UChar x, UChar y) { return order(x, y) == UCOL_LESS; });
        uint8_t rank = 1;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i > 0 && order(chars[i - 1], chars[i]) != UCOL_EQUAL)
                ++rank;
            else if (i > 0 && level == 2)
                tertiaryTotal = false;
            o.rank[level][chars[i]] = rank;
        }
    }
    ucol_close(c);
    // Two characters alike at every strength would need the tie-break of bytes: left to the collator.
    o.ok = tertiaryTotal;
    return o;
}

// Printable ASCII texts compared as the collator compares them: primaries
// first, then secondaries, then tertiaries, each left to right. -2 when a text
// holds anything else.
int compareAscii(const char *a, int na, const char *b, int nb)
{
    static const AsciiOrder order = makeAsciiOrder();
    if (!order.ok)
        return -2;
    const auto printable = [](const char *p, int n) {
        for (int i = 0; i < n; ++i)
            if (uint8_t(p[i]) < 0x20 || uint8_t(p[i]) >= 0x7f)
                return false;
        return true;
    };
    if (!printable(a, na) || !printable(b, nb))
        return -2;
    // Alike bytes weigh alike at every strength: the comparison starts at the first unlike.
    const int n = std::min(na, nb);
    int from = 0;
    while (from < n && a[from] == b[from])
        ++from;
    for (int level = 0; level < 3; ++level) {
        const uint8_t *rank = order.rank[level];
        for (int i = from; i < n; ++i)
            if (rank[uint8_t(a[i])] != rank[uint8_t(b[i])])
                return rank[uint8_t(a[i])] < rank[uint8_t(b[i])] ? -1 : 1;
        if (na != nb)
            return na < nb ? -1 : 1;
    }
    return 0;
}

}  // namespace

int compareUtf8(const UCollator *collator, const char *a, int na, const char *b, int nb)
{
    // Equal texts are common where an earlier key of an ORDER BY ties (a goods' name after its code).
    if (na == nb && (na == 0 || std::memcmp(a, b, size_t(na)) == 0))
        return 0;
    // Goods codes are ASCII: ranks of their characters spare the collator's set-up for each pair.
    if (const int r = compareAscii(a, na, b, nb); r != -2)
        return r;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator, a, na, b, nb, &status);
    if (U_FAILURE(status) || r == UCOL_EQUAL) {
        const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
        return c != 0 ? c : na - nb;
    }
    return r == UCOL_LESS ? -1 : 1;
}

size_t appendSortKey(QStringView text, std::vector<uint8_t> &out)
{
    struct Close {
        void operator()(UCollator *c) const { ucol_close(c); }
    };
    thread_local const std::unique_ptr<UCollator, Close> collator(open());
    if (!collator)
        throw DbError(DbError::Generic, QStringLiteral("无法建立拼音排序规则（ICU \"zh\"）。"));
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const int length = int(text.size());
    const size_t at = out.size();
    // Most keys fit three bytes a character; a longer one is asked for again.
    const int room = length * 3 + 16;
    out.resize(at + size_t(room));
    int need = ucol_getSortKey(collator.get(), units, length, out.data() + at, room);
    if (need > room) {
        out.resize(at + size_t(need));
        need = ucol_getSortKey(collator.get(), units, length, out.data() + at, need);
    }
    out.resize(at + size_t(need));
    return size_t(need);
}

int tieBreak(QStringView a, QStringView b)
{
    return u_strCompare(reinterpret_cast<const UChar *>(a.utf16()), int(a.size()),
                        reinterpret_cast<const UChar *>(b.utf16()), int(b.size()), true);
}

}  // namespace ZhCollation
