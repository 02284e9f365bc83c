// Datasets on a book: opening a query as a snapshot, and writing changes back
// to the base table, each UPDATE and DELETE checking the values read.
#include "Dataset.h"
#include "DatasetConflict.h"

#include "DbDdl.h"
#include "DbTransaction.h"
#include "DbTypes.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

// Builds the Generic error that runOne throws when an UPDATE or DELETE changes anything other than
// exactly one row; the message names the table.
DbError conflictError(const QString &table)
{
    return DbError(DbError::Generic,
                   QStringLiteral("表“%1”中要保存的行已被其他计算机修改或删除，本次保存没有写入任何内容。"
                                  "请重新读取后再修改。")
                       .arg(table));
}

namespace {

// The type a column without a declared type takes from its values.
DbType typeFromValues(const std::vector<QVariant> &values)
{
    // Null here means no non-NULL value has been seen yet; an empty or all-NULL column keeps it
    // until the final line turns it into Text.
    DbType t = DbType::Null;
    for (const QVariant &v : values) {
        if (v.isNull())
            continue;
        // Every variant type other than LongLong, Double and QByteArray (a QString, for one)
        // counts as Text.
        DbType vt = DbType::Text;
        switch (v.typeId()) {
        case QMetaType::LongLong: vt = DbType::Integer; break;
        case QMetaType::Double: vt = DbType::Float; break;
        case QMetaType::QByteArray: vt = DbType::Blob; break;
        default: break;
        }
        // A type seen again is kept, and Integer mixed with Float widens to Float; any other mix
        // ends the scan as Text. Example: 1, NULL, 2.5 gives Integer then Float, so Float; 1 then
        // "a" returns Text at once.
        if (t == DbType::Null || t == vt)
            t = vt;
        else if ((t == DbType::Integer && vt == DbType::Float) || (t == DbType::Float && vt == DbType::Integer))
            t = DbType::Float;
        else
            return DbType::Text;
    }
    return t == DbType::Null ? DbType::Text : t;
}

// Writes to one table of a book. The columns written are the data fields that
// come from that table; rows are found by the key columns, or by all columns
// when the table has no key.
class SqlWriter : public DatasetWriter {
public:
    // Only data fields with an origin column are taken. The table is the dataset's update table if
    // set, otherwise the origin table of the first such field; fields from other tables are
    // skipped, with names compared case-insensitively.
    SqlWriter(DbConnection &conn, Dataset &ds) : m_conn(conn)
    {
        m_table = ds.updateTable();
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const DataFieldDef &d = ds.Fields(i).def();
            if (d.kind != FieldKind::Data || d.originColumn.isEmpty())
                continue;
            if (m_table.isEmpty())
                m_table = d.originTable;
            if (d.originTable.compare(m_table, Qt::CaseInsensitive) != 0)
                continue;
            // A column read twice ("cgName, cgName AS pyCode") is written from its first field.
            const bool taken = std::any_of(m_columns.begin(), m_columns.end(), [&](const Column &c) {
                return c.name.compare(d.originColumn, Qt::CaseInsensitive) == 0;
            });
            if (!taken)
                m_columns.push_back({i, d.originColumn, d.type});
        }
        // Keys given by the dataset are kept as names here and matched to columns later, in
        // resolveKeys.
        m_givenKeys = ds.keyFields();
    }

    QString table() const { return m_table; }

    // The Batch drops the prepared statements when this call returns. An inserted row has the
    // values the book filled in (RETURNING) written straight back into the dataset.
    void writeRow(Dataset &ds, int row, bool inserted) override
    {
        const Batch batch(*this);
        if (inserted)
            fill(ds, row, insert(ds, row));
        else
            update(ds, row);
    }

    void deleteRow(Dataset &ds, int row) override
    {
        const Batch batch(*this);
        remove(ds, row);
    }

    // Everything runs in one transaction, in three passes over `rows` chosen by row status: every
    // deletion before any update, every update before any insert. Rows of any other status are
    // skipped. Filled values are returned rather than stored, unlike writeRow.
    std::vector<DatasetFill> writeBatch(Dataset &ds, const std::vector<int> &rows) override
    {
        const Batch batch(*this);
        DbTransaction tx(m_conn);
        std::vector<DatasetFill> filled;
        for (RowStatus pass : {RowStatus::Deleted, RowStatus::Modified, RowStatus::Inserted}) {
            for (int row : rows) {
                if (ds.rowStatus(row) != pass)
                    continue;
                if (pass == RowStatus::Deleted)
                    remove(ds, row);
                else if (pass == RowStatus::Modified)
                    update(ds, row);
                else
                    for (auto &[field, v] : insert(ds, row))
                        filled.push_back({row, field, std::move(v)});
            }
        }
        // Reached only when no write threw; a conflict from runOne leaves before the commit.
        tx.commit();
        return filled;
    }

private:
    // `field` is the dataset field the value comes from, `name` the table column, `type` the field
    // type that decides binding (bound) and comparison (match).
    struct Column {
        int field;
        QString name;
        DbType type;
    };

    // The statements of one write, prepared once each and kept until it ends:
    // the rows of a bill share one INSERT (one per set of columns given).
    class Batch {
    public:
        // Scoped to one writeRow, deleteRow or writeBatch call; its destructor empties m_prepared,
        // so statements are never reused across calls.
        explicit Batch(SqlWriter &w) : m_w(w) {}
        ~Batch() { m_w.m_prepared.clear(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        SqlWriter &m_w;
    };

    // The statement for a change of this shape; `sql` makes its text the first time.
    template <class Sql>
    DbStatement &prepared(const QByteArray &shape, Sql sql)
    {
        // The shape string is the key: a leading I, U or D plus one character per column. The map
        // creates an empty slot on first lookup, so `sql` is called only then; a reused statement
        // is reset before being bound again.
        std::unique_ptr<DbStatement> &slot = m_prepared[shape];
        if (!slot)
            slot = std::make_unique<DbStatement>(m_conn, sql());
        else
            slot->reset();
        return *slot;
    }

    // Declared primary-key columns come first, in key order. With none, the first unique index is
    // used, preferring one whose origin is 'pk', and its columns are taken in index order.
    QStringList primaryKey()
    {
        QStringList keys;
        DbStatement info(m_conn, QStringLiteral("SELECT name, pk FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"));
        info.bind(QStringLiteral(":t"), m_table);
        while (info.next())
            keys << info.value(0).toString();
        if (!keys.isEmpty())
            return keys;
        // A key made as a unique index (Jet's ADD CONSTRAINT ... PRIMARY KEY).
        DbStatement idx(m_conn, QStringLiteral("SELECT name FROM pragma_index_list(:t) WHERE \"unique\" = 1 "
                                               "ORDER BY origin = 'pk' DESC, seq"));
        idx.bind(QStringLiteral(":t"), m_table);
        // No unique index either: the empty list makes whereColumns find rows by every column.
        if (!idx.next())
            return keys;
        DbStatement cols(m_conn, QStringLiteral("SELECT name FROM pragma_index_info(:i) ORDER BY seqno"));
        cols.bind(QStringLiteral(":i"), idx.value(0).toString());
        while (cols.next())
            keys << cols.value(0).toString();
        return keys;
    }

    // The key is looked up at the first write: most datasets are only read.
    void resolveKeys()
    {
        // The flag is set even when a key column is missing, so later calls still find
        // m_missingKey and checkTable keeps throwing.
        if (m_keysResolved)
            return;
        const QStringList keys = m_givenKeys.isEmpty() ? primaryKey() : m_givenKeys;
        for (const QString &k : keys) {
            const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                         [&](const Column &c) { return c.name.compare(k, Qt::CaseInsensitive) == 0; });
            // A key column that the dataset does not write cannot be matched; the last such name
            // is kept for the error.
            if (it == m_columns.end())
                m_missingKey = k;
            else
                m_keys.push_back(*it);
        }
        m_keysResolved = true;
    }

    // Called first by insert, update and remove, so even an insert needs the whole key among the
    // columns read.
    void checkTable()
    {
        if (m_table.isEmpty() || m_columns.empty())
            throw DbError(DbError::Generic, QStringLiteral("该数据集没有可以保存到的表。"));
        resolveKeys();
        // Without the whole key (a grouped query, say) a row of the table cannot be told.
        if (!m_missingKey.isEmpty())
            throw DbError(DbError::Generic, QStringLiteral("查询结果中没有表“%1”的关键字段“%2”，无法保存。")
                                                .arg(m_table, m_missingKey));
    }

    // NULL binds as NULL. Currency and Bcd fields force their own type onto the bound value
    // instead of the type fromVariant infers.
    static DbValue bound(DbType type, const QVariant &v)
    {
        if (v.isNull())
            return DbValue::null();
        DbValue b = DbValue::fromVariant(v);
        if (type == DbType::Currency || type == DbType::Bcd)
            b.type = type;
        return b;
    }

    // "col = ?n" in the form that holds for the stored representation.
    static QString match(const Column &c, const QString &param, bool origNull)
    {
        const QString q = DbDdl::quoteName(c.name);
        if (origNull)
            return q + QStringLiteral(" IS NULL");
        switch (c.type) {
        case DbType::Currency:
        case DbType::Bcd:
            return QStringLiteral("abs(%1 - %2) < 0.00005").arg(q, param);
        case DbType::Date:
        case DbType::DateTime:
            return QStringLiteral("julianday(%1) = julianday(%2)").arg(q, param);
        case DbType::Text:
            return QStringLiteral("%1 = %2 COLLATE BINARY").arg(q, param);
        case DbType::Boolean:
            return QStringLiteral("(%1 <> 0) = %2").arg(q, param);
        default:
            return QStringLiteral("%1 = %2").arg(q, param);
        }
    }

    // The columns a row is found by: the key (every column without one), then
    // the columns asked for.
    std::vector<const Column *> whereColumns(const std::vector<const Column *> &checked) const
    {
        // Key columns first, or every column when there is no key; then each checked column not
        // already present, compared by pointer. Example: key id, changed name gives [id, name].
        std::vector<const Column *> cols;
        for (const Column &k : m_keys)
            cols.push_back(&k);
        if (m_keys.empty())
            for (const Column &c : m_columns)
                cols.push_back(&c);
        for (const Column *c : checked)
            if (std::find(cols.begin(), cols.end(), c) == cols.end())
                cols.push_back(c);
        return cols;
    }

    // The WHERE text for those columns, with their originals NULL or not as in
    // `shape` (one character each from `from` on), parameters numbered from `param`.
    QString whereText(const std::vector<const Column *> &cols, const QByteArray &shape, qsizetype from, int param) const
    {
        // Parameters advance only for non-NULL originals. Example: cols id (5), note (NULL), name
        // ("a") with param 2 gives "id = ?2 AND note IS NULL AND name = ?3 COLLATE BINARY".
        QStringList parts;
        for (size_t i = 0; i < cols.size(); ++i) {
            const bool origNull = shape[from + qsizetype(i)] == 'n';
            parts << match(*cols[i], QStringLiteral("?%1").arg(param), origNull);
            if (!origNull)
                ++param;
        }
        const QString cond = parts.join(QStringLiteral(" AND "));
        if (!m_keys.empty())
            return cond;
        // Without a key, equal rows cannot be told apart: change one of them.
        return QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)").arg(DbDdl::quoteName(m_table), cond);
    }

    // The where columns' part of a shape and their values to bind.
    static void whereValues(Dataset &ds, int row, const std::vector<const Column *> &cols, QByteArray &shape,
                            std::vector<DbValue> &values)
    {
        // The same order and the same NULL test as whereText, so each 'v' in the shape lines up
        // with the next bound value and parameter number.
        for (const Column *c : cols) {
            const QVariant orig = ds.originalValueAt(row, c->field);
            shape += orig.isNull() ? 'n' : 'v';
            if (!orig.isNull())
                values.push_back(bound(c->type, orig));
        }
    }

    // Binds in order and runs; the rows changed.
    static int run(DbStatement &st, const std::vector<DbValue> &values)
    {
        // Parameter numbers start at 1, matching the ?1, ?2 … texts built for the statements.
        for (size_t i = 0; i < values.size(); ++i)
            st.bind(int(i) + 1, values[i]);
        // Steps to the end so the statement completes; changes() then gives the rows it touched.
        while (st.next()) {
        }
        return st.changes();
    }

    void runOne(DbStatement &st, const std::vector<DbValue> &values)
    {
        // Zero rows means the row was changed or deleted elsewhere since it was read, as its
        // original values no longer match.
        if (run(st, values) != 1)
            throw conflictError(m_table);
    }

    // Values the book gave a new row (identity, column defaults), by field.
    using Filled = std::vector<std::pair<int, QVariant>>;

    Filled insert(Dataset &ds, int row)
    {
        checkTable();
        // Columns left NULL take the book's default; RETURNING reads those back.
        QByteArray shape("I");
        std::vector<DbValue> values;
        std::vector<int> unsetFields;
        for (const Column &c : m_columns) {
            const QVariant v = ds.valueAt(row, c.field);
            shape += v.isNull() ? '0' : '1';
            if (v.isNull())
                unsetFields.push_back(c.field);
            else
                values.push_back(bound(c.type, v));
        }
        // Given columns are numbered ?1..?k in column order, the order in which `values` was
        // filled.
        DbStatement &st = prepared(shape, [&] {
            QStringList names, params, unset;
            for (size_t i = 0; i < m_columns.size(); ++i) {
                const QString q = DbDdl::quoteName(m_columns[i].name);
                if (shape[qsizetype(i) + 1] == '0') {
                    unset << q;
                    continue;
                }
                names << q;
                params << QStringLiteral("?%1").arg(names.size());
            }
            const QString table = DbDdl::quoteName(m_table);
            // With no column given, DEFAULT VALUES lets the book fill the whole row.
            QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(table, names.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
            // RETURNING lists the unset columns in the order of unsetFields, so result column i
            // belongs to unsetFields[i].
            if (!unset.isEmpty())
                sql += QStringLiteral(" RETURNING ") + unset.join(QLatin1Char(','));
            return sql;
        });
        for (size_t i = 0; i < values.size(); ++i)
            st.bind(int(i) + 1, values[i]);
        Filled out;
        // The first step executes the INSERT; returned NULLs are dropped, and the statement is
        // stepped to its end.
        if (st.next()) {
            for (int i = 0; i < st.columnCount(); ++i)
                if (!st.isNull(i))
                    out.emplace_back(unsetFields[size_t(i)], st.value(i));
            while (st.next()) {
            }
        }
        return out;
    }

    // Writes the returned defaults and identities into the row as stored values.
    static void fill(Dataset &ds, int row, const Filled &values)
    {
        for (const auto &[field, v] : values)
            ds.setStoredValue(row, field, v);
    }

    void update(Dataset &ds, int row)
    {
        checkTable();
        std::vector<const Column *> changed;
        QByteArray shape("U");
        // The shape marks each column 'c' when its current value differs from the original read,
        // '-' otherwise.
        for (const Column &c : m_columns) {
            const bool differs = ds.valueAt(row, c.field) != ds.originalValueAt(row, c.field);
            shape += differs ? 'c' : '-';
            if (differs)
                changed.push_back(&c);
        }
        // A row with nothing changed issues no statement and so cannot raise a conflict.
        if (changed.empty())
            return;
        std::vector<DbValue> values;
        for (const Column *c : changed)
            values.push_back(bound(c->type, ds.valueAt(row, c->field)));
        // Changed columns join the key in the WHERE, so a change to the same column made elsewhere
        // since the read makes the UPDATE miss and raise a conflict.
        const std::vector<const Column *> where = whereColumns(changed);
        // The WHERE part of the shape begins after the 'U' and one character per column.
        const qsizetype from = shape.size();
        whereValues(ds, row, where, shape, values);
        DbStatement &st = prepared(shape, [&] {
            QStringList sets;
            for (const Column *c : changed)
                sets << DbDdl::quoteName(c->name) + QStringLiteral(" = ?%1").arg(sets.size() + 1);
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(DbDdl::quoteName(m_table), sets.join(QStringLiteral(", ")),
                     whereText(where, shape, from, int(changed.size()) + 1));
        });
        runOne(st, values);
    }

    // Every non-Blob column is checked against its original; Blob columns enter the WHERE only as
    // key columns or when the table has no key.
    void remove(Dataset &ds, int row)
    {
        checkTable();
        std::vector<const Column *> all;
        for (const Column &c : m_columns)
            if (c.type != DbType::Blob)
                all.push_back(&c);
        const std::vector<const Column *> where = whereColumns(all);
        QByteArray shape("D");
        std::vector<DbValue> values;
        whereValues(ds, row, where, shape, values);
        DbStatement &st = prepared(shape, [&] {
            // Here the WHERE part of the shape starts right after the 'D', and parameters start at
            // ?1.
            return QStringLiteral("DELETE FROM %1 WHERE %2").arg(DbDdl::quoteName(m_table), whereText(where, shape, 1, 1));
        });
        runOne(st, values);
    }

    DbConnection &m_conn;
    // The table written to; empty when no data field comes from a table.
    QString m_table;
    std::vector<Column> m_columns;
    // Key names from the dataset; empty means the table's own primary key is looked up.
    QStringList m_givenKeys;
    bool m_keysResolved = false;
    std::vector<Column> m_keys;
    QString m_missingKey;
    // Statements of the current Batch, keyed by shape.
    std::map<QByteArray, std::unique_ptr<DbStatement>> m_prepared;
};

}  // namespace

// Reads a query's rows into a dataset's columns.
class DatasetSqlLoader {
public:
    // Uses the given statement or compiles m_sql. Column types are declared before the columns are
    // read, and the field list is built and checked before storage is reset, so a failed check
    // leaves the old rows in place.
    static void load(Dataset &ds, DbStatement *prepared)
    {
        if (!ds.m_conn)
            throw DbError(DbError::Generic, QStringLiteral("数据集没有连接，无法打开。"));
        if (ds.m_sql.trimmed().isEmpty())
            throw DbError(DbError::Generic, QStringLiteral("数据集没有查询语句，无法打开。"));
        DbConnection &conn = *ds.m_conn;
        std::optional<DbStatement> own;
        // A statement compiled here lives in `own` until the function returns.
        DbStatement &st = prepared ? *prepared : own.emplace(conn, ds.m_sql);
        struct Reset {
            DbStatement *st;
            ~Reset()
            {
                if (st)
                    st->reset();
            }
        } reset{prepared};
        // A prepared statement may be left mid-step by earlier use, so it is reset before binding
        // as well as, through `reset`, on the way out.
        if (prepared)
            st.reset();
        for (const auto &[column, declType] : ds.m_columnTypes)
            st.declareColumnType(column, declType);
        st.bindAll(ds.m_params);
        const int n = st.columnCount();
        QList<DataFieldDef> defs;
        for (int i = 0; i < n; ++i) {
            const DbColumnInfo &c = st.column(i);
            DataFieldDef d(c.name, c.type, c.width);
            d.precision = c.precision;
            d.scale = c.scale;
            d.originTable = c.originTable;
            d.originColumn = c.originColumn;
            // An Integer column that SQLite reports as AUTOINCREMENT in its table becomes an
            // AutoInc field and read-only.
            if (!c.originTable.isEmpty() && c.type == DbType::Integer) {
                int autoinc = 0;
                const QByteArray t = c.originTable.toUtf8(), col = c.originColumn.toUtf8();
                if (sqlite3_table_column_metadata(conn.handle(), nullptr, t.constData(), col.constData(), nullptr,
                                                  nullptr, nullptr, nullptr, &autoinc) == SQLITE_OK &&
                    autoinc) {
                    d.type = DbType::AutoInc;
                    d.readOnly = true;
                }
            }
            defs << d;
        }
        // Persistent fields take their column's type; each must be in the result.
        std::vector<int> fieldOf(static_cast<size_t>(n), -1);
        // Each persistent data field is matched to the first column of its name,
        // case-insensitively, and takes that column's type and origin; it stays read-only if it
        // already was. Result columns no field names are skipped.
        if (ds.m_persistentFields) {
            for (const auto &f : ds.m_fields) {
                if (f->fieldKind() != FieldKind::Data)
                    continue;
                int col = -1;
                for (int i = 0; i < n && col < 0; ++i)
                    if (defs[i].name.compare(f->fieldName(), Qt::CaseInsensitive) == 0)
                        col = i;
                if (col < 0)
                    throw DbError(DbError::Generic, QStringLiteral("查询结果中没有字段“%1”。").arg(f->fieldName()));
                DataFieldDef &d = f->m_def;
                d.type = defs[col].type;
                d.width = defs[col].width;
                d.precision = defs[col].precision;
                d.scale = defs[col].scale;
                d.originTable = defs[col].originTable;
                d.originColumn = defs[col].originColumn;
                d.readOnly = d.readOnly || defs[col].readOnly;
                fieldOf[size_t(col)] = f->index();
            }
        } else {
            // Without persistent fields, result column i becomes field i.
            for (int i = 0; i < n; ++i)
                fieldOf[size_t(i)] = i;
        }
        // Columns of no declared type are read first and typed by their values.
        std::vector<int> untypedCols;
        for (int i = 0; i < n; ++i)
            if (fieldOf[size_t(i)] >= 0 && defs[i].type == DbType::Null)
                untypedCols.push_back(i);

        ds.resetStorage();
        // An untyped column cannot be typed before its values are seen, so every row is held as
        // variants, the types are inferred, and only then are columns made and filled. Otherwise
        // rows stream straight into storage.
        if (!untypedCols.empty()) {
            // Types are needed before the columns are made: read everything once.
            std::vector<std::vector<QVariant>> rows;
            while (st.next()) {
                std::vector<QVariant> r(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    r[size_t(i)] = st.value(i);
                rows.push_back(std::move(r));
            }
            for (int i : untypedCols) {
                std::vector<QVariant> values;
                values.reserve(rows.size());
                for (const auto &r : rows)
                    values.push_back(r[size_t(i)]);
                const DbType t = typeFromValues(values);
                // A persistent field gets the inferred type as well, so its definition and the
                // storage agree.
                if (ds.m_persistentFields)
                    ds.m_fields[size_t(fieldOf[size_t(i)])]->m_def.type = t;
                defs[i].type = t;
            }
            ds.openWith(defs);
            for (const auto &r : rows)
                storeRow(ds, defs, fieldOf, [&](int i) { return r[size_t(i)]; });
        } else {
            ds.openWith(defs);
            readAll(ds, st, defs, fieldOf);
        }
        // A new writer is made per open; the table it chose becomes m_updateTable, which, when
        // none was given, is the origin table of the first data field.
        auto writer = std::make_unique<SqlWriter>(conn, ds);
        ds.m_updateTable = writer->table();
        ds.m_writer = std::move(writer);
    }

private:
    // Reads every row straight into the columns; values in a form the quick
    // paths do not know are read through the statement's own conversion.
    static void readAll(Dataset &ds, DbStatement &st, const QList<DataFieldDef> &defs, const std::vector<int> &fieldOf)
    {
        // `col` is the result column, `dst` the storage column, `type` the field's type, `scale`
        // the result column's scale.
        struct Reader {
            int col;
            DatasetColumn *dst;
            DbType type;
            int scale;
        };
        std::vector<Reader> readers;
        // Storage columns no result column fills get a NULL per row, keeping every column the same
        // length.
        std::vector<char> mapped(ds.m_columns.size(), 0);
        for (size_t i = 0; i < fieldOf.size(); ++i) {
            if (fieldOf[i] < 0)
                continue;
            const int s = ds.storeIndex(fieldOf[i]);
            mapped[size_t(s)] = 1;
            readers.push_back({int(i), &ds.m_columns[size_t(s)], ds.fieldType(fieldOf[i]), defs[int(i)].scale});
        }
        std::vector<DatasetColumn *> others;
        for (size_t s = 0; s < ds.m_columns.size(); ++s)
            if (!mapped[s])
                others.push_back(&ds.m_columns[s]);
        sqlite3_stmt *h = st.handle();
        int rows = 0;
        while (st.next()) {
            for (const Reader &r : readers) {
                // sqlite3_column_text also turns a stored number into its text, so Text and
                // untyped fields need no storage check first.
                if (r.type == DbType::Text || r.type == DbType::Null) {
                    // One call for a text; NULL storage gives no pointer (an empty blob neither).
                    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(h, r.col));
                    if (p)
                        r.dst->appendUtf8(p, sqlite3_column_bytes(h, r.col));
                    else if (sqlite3_column_type(h, r.col) == SQLITE_NULL)
                        r.dst->appendNull();
                    else
                        r.dst->appendUtf8(nullptr, 0);
                    continue;
                }
                // For the other types, NULL storage gives NULL whatever the field's type.
                const int storage = sqlite3_column_type(h, r.col);
                if (storage == SQLITE_NULL) {
                    r.dst->appendNull();
                    continue;
                }
                switch (r.type) {
                case DbType::Null:
                case DbType::Text:
                    break;   // read above
                case DbType::Integer:
                case DbType::AutoInc:
                    r.dst->appendInt(sqlite3_column_int64(h, r.col));
                    continue;
                case DbType::Boolean:
                    // Any nonzero stored value becomes 1.
                    r.dst->appendInt(sqlite3_column_int64(h, r.col) != 0);
                    continue;
                case DbType::Float:
                    r.dst->appendReal(sqlite3_column_double(h, r.col));
                    continue;
                case DbType::Currency:
                case DbType::Bcd:
                    // Integers between ±90000000000 are scaled to currency units. Floats are taken
                    // for Currency, or for Bcd with scale of 4 or more, when within ±9e14;
                    // anything else falls to the generic path below.
                    if (storage == SQLITE_INTEGER) {
                        const qint64 n = sqlite3_column_int64(h, r.col);
                        if (n > -90000000000LL && n < 90000000000LL) {
                            r.dst->appendInt(n * Currency::Scale);
                            continue;
                        }
                    } else if (storage == SQLITE_FLOAT && (r.type == DbType::Currency || r.scale >= 4)) {
                        const double x = sqlite3_column_double(h, r.col);
                        if (x > -9e14 && x < 9e14) {
                            r.dst->appendInt(Currency::fromDouble(x).units());
                            continue;
                        }
                    }
                    break;
                case DbType::Date:
                case DbType::DateTime: {
                    DbTypes::DateParts d;
                    // Only text that splitStoredDate parses is encoded; a Date field also needs a
                    // zero time of day. Other forms take the generic path.
                    if (storage == SQLITE_TEXT &&
                        DbTypes::splitStoredDate(
                            QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(h, r.col)),
                                           sqlite3_column_bytes(h, r.col)),
                            d) &&
                        (r.type == DbType::DateTime || d.msecsOfDay() == 0)) {
                        r.dst->appendInt(DatasetColumn::encodeDateTime(d.julianDay(), d.msecsOfDay()));
                        continue;
                    }
                    break;
                }
                case DbType::Blob:
                    break;
                }
                // The generic path: a NULL placeholder is appended, then replaced by the
                // statement's own conversion of the value; Blob fields always come here.
                r.dst->appendNull();
                r.dst->set(r.dst->size() - 1, st.value(r.col));
            }
            for (DatasetColumn *c : others)
                c->appendNull();
            ++rows;
        }
        // New rows are Unchanged and numbered from the old status count. m_status and m_base grow
        // only after the loop, so a throw leaves them untouched.
        const int first = int(ds.m_status.size());
        ds.m_status.resize(size_t(first + rows), RowStatus::Unchanged);
        for (int i = 0; i < rows; ++i)
            ds.m_base.push_back(first + i);
    }

public:
    // Appends the rows of `sql`, whose columns name every data field of the dataset.
    static void loadMore(Dataset &ds, const QString &sql, const DbParams &params)
    {
        // Assumes m_conn is set; AppendQuery checks it before calling.
        DbStatement st(*ds.m_conn, sql);
        st.bindAll(params);
        loadMore(ds, st);
    }

    // Result columns are matched to data fields by name; the number of matched columns must equal
    // the number of data fields.
    static void loadMore(Dataset &ds, DbStatement &st)
    {
        for (const auto &[column, declType] : ds.m_columnTypes)
            st.declareColumnType(column, declType);
        const int n = st.columnCount();
        QList<DataFieldDef> defs;
        std::vector<int> fieldOf(static_cast<size_t>(n), -1);
        int mapped = 0;
        for (int i = 0; i < n; ++i) {
            const DbColumnInfo &c = st.column(i);
            DataFieldDef d(c.name, c.type, c.width);
            d.scale = c.scale;
            defs << d;
            const DataField *f = ds.FindField(c.name);
            if (f && f->fieldKind() == FieldKind::Data) {
                fieldOf[size_t(i)] = f->index();
                ++mapped;
            }
        }
        int dataFields = 0;
        for (const auto &f : ds.m_fields)
            dataFields += f->fieldKind() == FieldKind::Data;
        if (mapped != dataFields)
            throw DbError(DbError::Generic, QStringLiteral("追加读取的查询结果与数据集的字段不同。"));
        // As readAll grows m_status and m_base only after its loop, every row this call stored
        // ends up Discarded and none joins m_base.
        try {
            readAll(ds, st, defs, fieldOf);
        } catch (...) {
            // A row cut off by the failure is padded and left out.
            int most = 0;
            for (const DatasetColumn &c : ds.m_columns)
                most = std::max(most, c.size());
            for (DatasetColumn &c : ds.m_columns)
                while (c.size() < most)
                    c.appendNull();
            ds.m_status.resize(size_t(most), RowStatus::Discarded);
            throw;
        }
    }

private:

    // Appends one storage row, adds it to m_base and sets each mapped field. A non-string value in
    // a Text column is turned to text first.
    template <typename Get>
    static void storeRow(Dataset &ds, const QList<DataFieldDef> &defs, const std::vector<int> &fieldOf, Get get)
    {
        const int id = ds.appendStorageRow();
        ds.m_base.push_back(id);
        for (size_t i = 0; i < fieldOf.size(); ++i) {
            const int f = fieldOf[i];
            if (f < 0)
                continue;
            QVariant v = get(int(i));
            if (!v.isNull() && defs[int(i)].type == DbType::Text && v.typeId() != QMetaType::QString)
                v = fieldValueText(DbType::Null, v);
            ds.m_columns[size_t(ds.storeIndex(f))].set(id, convertStored(ds.fieldType(f), v));
        }
    }

    // Values of an untyped column follow the type chosen for it.
    static QVariant convertStored(DbType type, const QVariant &v)
    {
        if (v.isNull() || type != DbType::Float || v.typeId() != QMetaType::LongLong)
            return v;
        return double(v.toLongLong());
    }
};

// Runs m_sql with a statement compiled for this open.
void Dataset::Open()
{
    openOn(nullptr);
}

// The command text is taken from the statement, which is reset again when loading ends.
void Dataset::Open(DbStatement &prepared, const DbParams &params)
{
    setCommandText(prepared.sql(), params);
    openOn(&prepared);
}

// Storage is reset on failure, and views hear of it only if they were showing rows. The close
// listener ties the dataset to its connection: closing the connection closes the dataset.
void Dataset::openOn(DbStatement *prepared)
{
    // Reopening (Requery) tells the views once, when the new rows are there.
    const bool wasActive = Active();
    closeForReopen();
    // Update table and key fields not set explicitly are found afresh from the new query.
    if (!m_updateTableGiven) {
        m_updateTable.clear();
        m_keyFields.clear();
    }
    try {
        DatasetSqlLoader::load(*this, prepared);
    } catch (...) {
        resetStorage();
        if (wasActive)
            notify(DatasetChange::Reset);
        throw;
    }
    // The listener is kept with the connection it was registered on, so detachConnection can
    // remove it.
    m_listened = m_conn;
    m_closeListener = m_conn->onClose([this] { Close(); });
    finishOpen();
}

void Dataset::Open(const QString &sql, const DbParams &params)
{
    setCommandText(sql, params);
    Open();
}

// Removes the close listener before dropping the connection, so closing the connection later no
// longer closes this dataset.
void Dataset::detachConnection()
{
    if (m_listened) {
        m_listened->removeCloseListener(m_closeListener);
        m_listened = nullptr;
        m_closeListener = 0;
    }
    m_conn = nullptr;
}

// Requires an open dataset in browse mode and a connection, checked before reading.
void Dataset::AppendQuery(const QString &sql, const DbParams &params)
{
    checkActive();
    CheckBrowseMode();
    if (!m_conn)
        throw DbError(DbError::Generic, QStringLiteral("数据集没有连接，无法读取。"));
    appendRows([&] { DatasetSqlLoader::loadMore(*this, sql, params); });
}

void Dataset::AppendQuery(DbStatement &st)
{
    checkActive();
    CheckBrowseMode();
    // The caller's statement is reset whether the read succeeds or throws.
    struct Reset {
        DbStatement &st;
        ~Reset() { st.reset(); }
    } reset{st};
    appendRows([&] { DatasetSqlLoader::loadMore(*this, st); });
}

// New rows get their calculated fields first. With a filter in effect or a sort text, the whole
// view is rebuilt; otherwise ids are appended. Example: 10 shown, 5 added sends RowsInserted(10,
// 5). A throwing `read` skips all of this.
void Dataset::appendRows(const std::function<void()> &read)
{
    const int first = int(m_status.size());
    const int shown = RecordCount();
    read();
    const int added = int(m_status.size()) - first;
    if (added == 0)
        return;
    for (int id = first; id < first + added; ++id)
        calcRow(id);
    if ((m_filtered && (!m_filter.isEmpty() || OnFilterRecord)) || !m_sortText.isEmpty()) {
        rebuildView(true);
    } else {
        for (int id = first; id < first + added; ++id)
            m_view.push_back(id);
        // An empty view had no current row; the first new row becomes current, announced after the
        // insertion.
        const bool wasEmpty = m_cur < 0;
        if (wasEmpty)
            m_cur = 0;
        m_bof = m_cur <= 0;
        m_eof = false;
        notify(DatasetChange::RowsInserted, shown, added);
        if (wasEmpty)
            notify(DatasetChange::CurrentMoved, m_cur);
    }
    dataChanged(nullptr);
}

// Persistent fields are forced on during Open so the field objects are matched by name, not
// rebuilt; the old setting returns whether Open succeeds or throws.
void Dataset::Requery()
{
    checkActive();
    if (!m_conn)
        throw DbError(DbError::Generic, QStringLiteral("查询结果已与账本断开，不能重新查询。"));
    CheckBrowseMode();
    // The field objects stay, with their hooks, as the same query runs again.
    const bool persistent = m_persistentFields;
    m_persistentFields = true;
    try {
        Open();
    } catch (...) {
        m_persistentFields = persistent;
        throw;
    }
    m_persistentFields = persistent;
}
