#pragma once
// Filter texts in the ADO filter syntax, parsed once and evaluated in memory:
//   cargo = 'A01' AND (qty > 5 OR [品名] LIKE '*衫%') AND remark = NULL
// Comparisons follow the field's type; texts compare without regard to case.
// In a LIKE pattern "*" and "%" stand for any run of characters and "[c]" for
// the character c itself, as in Jet: '*[*]*' finds a star.
#include "DatasetStore.h"

#include <QString>
#include <memory>
#include <vector>

// What the filter and the sort read: the fields by name and the rows' values.
class DatasetRowSource {
public:
    virtual ~DatasetRowSource() = default;
    virtual int fieldIndex(const QString &name) const = 0;  // -1 when unknown
    virtual DbType fieldType(int field) const = 0;
    // The stored column of a field, or nullptr when its value is computed.
    virtual const DatasetColumn *fieldColumn(int field) const = 0;
    virtual QVariant fieldValue(int field, int row) const = 0;
};

// A compiled filter text. Parsing throws a DbError for any malformed text and
// never recurses without bound; matching never throws.
class DatasetFilter {
public:
    DatasetFilter();
    ~DatasetFilter();
    DatasetFilter(DatasetFilter &&) noexcept;
    DatasetFilter &operator=(DatasetFilter &&) noexcept;

    // Parses `text` against the fields of `source`. Throws DbError with a clear
    // Chinese message on a malformed text or an unknown field. An empty or blank
    // text keeps every row.
    static DatasetFilter compile(const QString &text, const DatasetRowSource &source);

    // A condition that keeps the rows whose field contains `typed` as plain
    // text, without regard to case: wildcards, brackets and quotes typed into a
    // search box are searched for, never read as filter syntax. `field` is a
    // name the program gives (without "]").
    static QString containsTerm(const QString &field, const QString &typed);

    bool isEmpty() const { return !m_root; }
    bool matches(const DatasetRowSource &source, int row) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};
