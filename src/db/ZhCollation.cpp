#include "ZhCollation.h"

#include "DbError.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

int compareUtf8(const UCollator *collator, const char *a, int na, const char *b, int nb)
{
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
