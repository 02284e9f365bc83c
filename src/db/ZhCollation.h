#pragma once
// The pinyin order of Chinese texts: the one place that builds its collator,
// for the SQL collation ZH and for sorts in memory, so that both order alike.
#include <QStringView>

#include <cstdint>
#include <vector>

struct UCollator;

namespace ZhCollation {

// A new collator of ICU's "zh" rules (pinyin); the caller closes it with
// ucol_close. nullptr when ICU cannot build it.
UCollator *open();

// Compares two UTF-8 texts as the SQL collation does: by the collator, and
// texts it finds equal by their bytes, so that the order is total.
int compareUtf8(const UCollator *collator, const char *a, int na, const char *b, int nb);

// Appends the collator's sort key of `text` to `out` and returns its length.
// Keys compare by their bytes (a shorter key first) as compareUtf8 compares
// the texts, except that texts the collator finds equal get equal keys:
// tieBreak orders those. Uses a collator kept per thread; throws DbError when
// ICU cannot build one.
size_t appendSortKey(QStringView text, std::vector<uint8_t> &out);
// The order compareUtf8 gives texts the collator finds equal (code points,
// which is the order of their UTF-8 bytes).
int tieBreak(QStringView a, QStringView b);

}  // namespace ZhCollation
