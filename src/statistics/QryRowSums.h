#pragma once
// Rows summed in the job's memory by their leading key columns, with the
// groups and sums GROUP BY and SUM would give: NULL keys together, 1 and 1.0
// one key, text '1' and 1 two, texts without the case of ASCII letters (as
// NOCASE compares them) unless a key keeps case; each group keeps its keys as
// first read. Made for
// keys of few distinct values, such as goods codes: a long range's rows sum
// here without being written out and sorted.
#include "DbExactSum.h"

#include <QtGlobal>

#include <string>
#include <vector>

class TQryRowSums {
public:
    // Rows of `keys` key columns followed by `values` columns to sum. A key
    // whose `caseKept` is set tells texts apart by case too (BINARY).
    TQryRowSums(int keys, int values, std::vector<bool> caseKept = {});
    ~TQryRowSums();
    TQryRowSums(const TQryRowSums &) = delete;
    TQryRowSums &operator=(const TQryRowSums &) = delete;

    // Adds the statement's current row.
    void add(sqlite3_stmt *row);
    qsizetype size() const { return m_groups; }
    int columns() const { return m_keys + m_values; }
    // The groups in the order of their first key as ORDER BY that key
    // COLLATE ZH gives them: NULL, numbers, texts in pinyin, blobs.
    std::vector<qsizetype> pinyinOrder() const;
    // The groups in the order of their keys, one after another, as ORDER BY
    // the keys gives them: NULL, numbers by value, texts by their bytes (as
    // compared: without case), blobs by theirs.
    std::vector<qsizetype> keyOrder() const;
    // Drops every group; the room stays for the next ones.
    void clear();
    // Binds group g (groups count in the order first read) to the parameters
    // from `first` on: its keys, then its sums. Throws DbError when an
    // INTEGER sum leaves the 64-bit range, as SUM fails. A text or blob key
    // is bound in place: step the statement before add() or clear().
    void bind(qsizetype g, sqlite3_stmt *insert, int first) const;

private:
    // A sum as whole 1/10000 units while they fit; the rest in a full sum.
    struct Cell {
        qint64 units = 0;
        qint32 count = 0;
        qint32 state = kIntegers;   // kIntegers, kReals or the index of its full sum
    };
    static constexpr qint32 kIntegers = -1, kReals = -2;
    void addTo(Cell &cell, sqlite3_value *v);
    DbExactSum sumOf(const Cell &cell) const;

    qsizetype findOrAdd(sqlite3_stmt *row);

    int m_keys, m_values;
    std::vector<bool> m_caseKept;
    qsizetype m_groups = 0;
    std::string m_key;   // the current row's key, its room reused
    // The groups by key: an open table of (hash, group), the keys' bytes one
    // after another. Few memory reads per row: most of the time is there.
    struct Slot {
        size_t hash = 0;
        qint32 group = -1;
        quint8 length = 0;   // of a key short enough to sit here as well (codes are)
        char key[19];
    };
    std::vector<Slot> m_slots;
    std::vector<char> m_keyBytes;
    std::vector<std::pair<size_t, qsizetype>> m_keyAt;   // by group: start and length in m_keyBytes
    // Each group's keys as first read, one after another (see KeyReader):
    // bound from here, no copy of a value each.
    std::vector<char> m_shown;
    std::vector<size_t> m_shownAt;   // by group
    std::vector<Cell> m_cells;
    std::vector<DbExactSum> m_full;
};
