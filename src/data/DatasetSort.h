#pragma once
// Sort texts as datasets take them ("f1 ASC, cargo DESC", names may be
// bracketed): a stable in-memory sort of row ids, nulls first, texts in the
// pinyin order of the SQL collation ZH (ORDER BY ... COLLATE ZH).
#include "DatasetFilter.h"

#include <QString>
#include <vector>

// A compiled sort text: the keys in order; applying it is stable.
class DatasetSort {
public:
    struct Key {
        int field = -1;
        bool descending = false;
    };

    // Throws DbError on an unknown field or a malformed text; an empty text sorts nothing.
    static DatasetSort compile(const QString &text, const DatasetRowSource &source);

    bool isEmpty() const { return m_keys.empty(); }
    const std::vector<Key> &keys() const { return m_keys; }
    // Sorts `rows` (row ids) in place, keeping the order of equal rows.
    void apply(const DatasetRowSource &source, std::vector<int> &rows) const;

private:
    std::vector<Key> m_keys;
};
