#pragma once
// A dataset as the windows use it: fields, a current row, a state, events that
// validate and refuse, filter and sort evaluated in memory, immediate or batch
// writes. Either a client-side snapshot of a query on a book (Open) or an
// in-memory set built from field definitions (CreateDataSet).
#include "DataField.h"
#include "DatasetFilter.h"
#include "DatasetSort.h"
#include "DatasetStore.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class Dataset;
class DbTransaction;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// ReadOnly refuses every change; Optimistic writes each Post and Delete at once;
// BatchOptimistic keeps the changes until UpdateBatch.
enum class LockType { ReadOnly, Optimistic, BatchOptimistic };

enum class RowStatus : quint8 { Unchanged, Modified, Inserted, Deleted, Discarded };

// What an attached view is told. Positions are in the dataset's current order.
struct DatasetChange {
    enum Kind {
        Reset,         // anything may have changed: rows, order, fields
        RowsInserted,  // `count` rows now at `pos`
        RowsRemoved,   // `count` rows that were at `pos` are gone
        RowChanged,    // the values of the row at `pos`
        Reordered,     // filter or sort: the set and order of rows changed, fields did not
        CurrentMoved,  // the current row is now `pos`
        LookChanged    // labels, formats, visibility
    };
    Kind kind = Reset;
    int pos = -1;
    int count = 0;
};

// A view of a dataset (the grid model): told of every change unless the
// dataset's controls are disabled, then told once with a Reset.
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetChanged(Dataset &dataset, const DatasetChange &change) = 0;
    // The dataset is being destroyed; the observer must let go of it.
    virtual void datasetDestroyed(Dataset &dataset) = 0;
};

// A value the book gave a row written (an identity, a column's default).
struct DatasetFill {
    int row;
    int field;
    QVariant value;
};

// Writes a dataset's changes to where its rows came from (a book's table).
class DatasetWriter {
public:
    virtual ~DatasetWriter() = default;
    virtual void writeRow(Dataset &ds, int row, bool inserted) = 0;
    virtual void deleteRow(Dataset &ds, int row) = 0;
    // All pending rows (inserted, modified, deleted) in one transaction (a
    // savepoint inside the caller's); the values the book gave them are
    // returned, not yet set.
    virtual std::vector<DatasetFill> writeBatch(Dataset &ds, const std::vector<int> &rows) = 0;
};

// A table's row to be saved was changed or deleted by another computer since
// it was read: nothing of the save was written.
DbError conflictError(const QString &table);

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;   // texts: the row's value begins with the one sought
};

// Rows with a current row and a state. A refused event (StopSilently) leaves
// state, rows and values as they were; failed writes leave the changes pending.
class Dataset : private DatasetRowSource {
public:
    using Bookmark = int;
    using Handler = std::function<void(Dataset &)>;
    using ErrorHandler = std::function<void(Dataset &, const DbError &)>;
    using ChangeHandler = std::function<void(Dataset &, DataField *)>;

    Dataset();
    explicit Dataset(DbConnection *connection);
    ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    // --- fields ---------------------------------------------------------
    // Fields made before opening stay for every open (persistent fields): data
    // fields take their column's type and width from the query; calculated and
    // lookup fields are computed. Without them, the query's columns give the fields.
    DataField &addField(const DataFieldDef &def);
    void clearFields();
    int FieldCount() const { return int(m_fields.size()); }
    DataField &Fields(int i) const { return *m_fields[size_t(i)]; }
    // Throws DbError when there is no such field; names ignore case.
    DataField &FieldByName(const QString &name) const;
    DataField *FindField(const QString &name) const;
    QList<DataFieldDef> fieldDefs() const;

    // --- opening ---------------------------------------------------------
    // An empty in-memory dataset with the fields made so far.
    void CreateDataSet();
    void setConnection(DbConnection *connection) { m_conn = connection; }
    DbConnection *connection() const { return m_conn; }
    void setCommandText(const QString &sql, const DbParams &params = {});
    QString commandText() const { return m_sql; }
    // The type of a result column that SQLite gives no declared type (a sum
    // named by a caption: "金额" as "MONEY", "数量" as "NUMERIC(19,4)"), so that
    // it reads the same with rows or without. Kept for every open until cleared.
    void declareColumnType(const QString &column, const QString &declType);
    void clearColumnTypes() { m_columnTypes.clear(); }
    // Runs the command text and keeps all its rows; the statement is finished
    // before Open returns. Throws DbError.
    void Open();
    void Open(const QString &sql, const DbParams &params = {});
    // The same on a statement the caller keeps prepared for many opens (of
    // this dataset's connection); it is reset once read.
    void Open(DbStatement &prepared, const DbParams &params = {});
    // Runs the same command again; the current row becomes the first.
    void Requery();
    // Lets go of the connection, keeping fields and rows in browse state: the
    // dataset outlives the connection it was read on (a worker's own, closed
    // after the hand-over) and refuses Requery with a DbError from then on.
    void detachConnection();
    // Appends the rows of another statement whose columns are this open
    // dataset's data fields, by name (a further page of a list read in pages):
    // they count as read, not as changes; the views are told of the new rows.
    // The command text stays that of the open. Throws DbError.
    void AppendQuery(const QString &sql, const DbParams &params = {});
    // The same with a statement the caller prepared and bound (pages of one
    // read share their statements); it is run to its end and reset.
    void AppendQuery(DbStatement &st);
    void Close();
    bool Active() const { return m_state != DatasetState::Inactive; }
    DatasetState State() const { return m_state; }
    void setLockType(LockType t) { m_lockType = t; }
    LockType lockType() const { return m_lockType; }
    bool CanModify() const { return Active() && m_lockType != LockType::ReadOnly; }
    // Table and key columns that writes go to. Taken from the columns' origin
    // and the table's primary key (or first unique index) when not given; only
    // the columns of that table are written, and a result without its key
    // cannot be written.
    void setUpdateTable(const QString &table, const QStringList &keyFields = {});
    QString updateTable() const { return m_updateTable; }
    QStringList keyFields() const { return m_keyFields; }

    // --- navigation ------------------------------------------------------
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_view.empty(); }
    int RecordCount() const { return int(m_view.size()); }
    // 1-based number of the current row in the current order, 0 when none.
    int RecNo() const { return m_cur + 1; }
    void setRecNo(int recNo);
    Bookmark GetBookmark() const;
    bool BookmarkValid(Bookmark b) const;
    // False (and no move) when the row is not among the rows shown.
    bool GotoBookmark(Bookmark b);
    // Finds the first row, in the current order, whose fields (names joined by
    // ";") equal the values; moves to it. Texts compare by the options.
    bool Locate(const QString &fields, const QVariant &values, LocateOptions options = {});
    bool Locate(const QString &fields, const QVariant &values, bool caseInsensitive)
    {
        return Locate(fields, values, LocateOptions{caseInsensitive, false});
    }
    // The result field of the first row (among all rows, filter or not) whose key
    // field equals the value, texts without regard to case, as book keys compare;
    // no move; null when none.
    QVariant Lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const;
    // The row (an id for valueAt and positionOfRow) that Lookup reads; -1 when none.
    int LookupRow(const QString &keyField, const QVariant &keyValue) const;

    // --- editing ---------------------------------------------------------
    void Edit();
    void Append();
    void Insert();
    // A duplicate key is told by the key fields' captions and values
    // ("已经有相同的“系列名称”：童装，不能重复。"); the engine's words stay in logText.
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    // Posts a changed row, cancels an unchanged one (before a move).
    void CheckBrowseMode();

    // --- batch -----------------------------------------------------------
    // Writes every pending change in one transaction (a savepoint inside the
    // caller's own); on any failure nothing is written and the changes stay.
    void UpdateBatch();
    // The same inside the caller's transaction on this dataset's connection:
    // the rows count as written, and the book's identities are filled in, only
    // once that transaction commits; a failed write, a rollback or a COMMIT
    // that fails leaves the dataset exactly as it was, changes pending. The
    // rows must not change until the transaction ends; reopened meanwhile,
    // the dataset is left alone.
    void UpdateBatch(DbTransaction &tx);
    void CancelBatch();
    bool UpdatesPending() const;
    // A modified row of the batch that the caller has written itself counts as
    // written: UpdateBatch leaves it out.
    void AcceptRow(int rowId);

    // --- filter and sort -------------------------------------------------
    // Both apply when set (and at each open); rows added or changed later stay
    // where they are until the filter or sort is set again (or Refilter).
    // The filter text and OnFilterRecord apply only while Filtered is on, and
    // the text is checked against the fields only then: a stale text left
    // switched off never stops an open. Throws DbError on a malformed text;
    // the dataset keeps its old filter (or stays unfiltered) then.
    void setFilter(const QString &text);
    QString Filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    // Evaluates the filter text and OnFilterRecord again over all rows.
    void Refilter();
    void setSort(const QString &text);
    QString Sort() const { return m_sortText; }

    // --- views -----------------------------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void addObserver(DatasetObserver *o);
    void removeObserver(DatasetObserver *o);

    // --- events: a handler refuses by throwing StopSilently ---------------
    Handler BeforeEdit, BeforeInsert, AfterInsert, BeforePost, AfterPost, AfterCancel;
    Handler BeforeDelete, AfterDelete, AfterScroll, OnCalcFields;
    // A failed Post: the handler may throw StopSilently (abort quietly);
    // returning lets the error through.
    ErrorHandler OnPostError;
    // Values of the current row changed (field) or the whole set did (nullptr).
    // Held, like the views, while the controls are disabled.
    ChangeHandler OnDataChange;
    // While Filtered: a row is shown only when this returns true and the
    // filter text keeps it too. The fields read the row being tested. Typed
    // search text belongs here (or in DatasetFilter::containsTerm), never raw
    // in a filter text.
    std::function<bool(Dataset &)> OnFilterRecord;

    // --- save and load ---------------------------------------------------
    // The rows shown and the data fields, in a format of the program's own.
    void SaveToFile(const QString &path) const;
    // Replaces fields and rows with the file's; an in-memory dataset afterwards.
    void LoadFromFile(const QString &path);

    // --- for views and writers ------------------------------------------
    int rowIdAt(int pos) const { return m_view[size_t(pos)]; }
    int positionOfRow(int rowId) const;
    int currentPos() const { return m_cur; }
    // Moves to a shown row as a click in a grid does (posting the row left).
    void moveToPosition(int pos);
    QVariant valueAt(int rowId, int field) const;
    QString displayTextAt(int rowId, int field) const;
    QString textAt(int rowId, int field) const;
    // The stored text of a text field without a copy (empty for null, for
    // other types and for computed fields; an edit in progress is not seen);
    // valid until the dataset changes.
    QStringView storedTextAt(int rowId, int field) const;
    // The stored column of a data or calculated field, nullptr for a lookup
    // field: for reading a whole result by its raw values (an edit in
    // progress is not seen); valid until the dataset changes.
    const DatasetColumn *storedColumn(int field) const { return fieldColumn(field); }
    RowStatus rowStatus(int rowId) const { return m_status[size_t(rowId)]; }
    // The value read from the book, before this session's changes.
    QVariant originalValueAt(int rowId, int field) const;
    bool fieldChanged(int rowId, int field) const;
    // Sets a stored value without events (an identity the book gave).
    void setStoredValue(int rowId, int field, const QVariant &v);
    // Sets a stored text field of every live row to textOf(rowId), never null,
    // without events per row (a column the program derives after reading, as
    // quick-search codes); the views are told once. A text equal to the row
    // before's is kept once. The view is copied before the next call.
    void setStoredTexts(int field, const std::function<QStringView(int rowId)> &textOf);
    std::vector<int> pendingRows() const;

    // Used by the fields.
    QVariant contextValue(int field) const;
    void setFieldValue(int field, const QVariant &v);
    void fieldLookChanged();

private:
    friend class DataField;
    friend class DatasetSqlLoader;

    // DatasetRowSource
    int fieldIndex(const QString &name) const override;
    DbType fieldType(int field) const override;
    const DatasetColumn *fieldColumn(int field) const override;
    QVariant fieldValue(int field, int row) const override { return valueAt(row, field); }

    void openWith(const QList<DataFieldDef> &defs);
    // Runs `read`, which appends stored rows, then shows them.
    void appendRows(const std::function<void()> &read);
    void nameField(const QString &name, int index);
    void forgetFieldNames();
    // Marks a written batch's rows as read from the book.
    void acceptBatch(const std::vector<int> &rows, const std::vector<DatasetFill> &fills);
    void finishOpen();
    void openOn(DbStatement *prepared);   // null: a statement of the command text
    // Close without telling the views: the open that follows tells them once.
    void closeForReopen();
    void newRow(bool atEnd);
    void resetStorage();
    int appendStorageRow();
    void rebuildView(bool notify);
    std::vector<int> shownRows();
    void applyFilter(const QString &text, bool on);
    void notify(DatasetChange::Kind kind, int pos = -1, int count = 0);
    void dataChanged(DataField *field);
    void moveTo(int pos, bool scrollEvent);
    void afterScroll();
    void checkActive() const;
    void checkCanModify() const;
    void validateBuffer() const;
    DbError duplicateInCaptions(const DbError &e) const;
    void calcRow(int rowId);
    void calcBuffer();
    void saveOriginal(int rowId);
    void commitBuffer();
    int storeIndex(int field) const { return m_storeIndex[size_t(field)]; }
    bool editing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }
    int currentRowId() const;
    void runHandler(const Handler &h);
    DatasetFilter compileFilter(const QString &text) const;

    DbConnection *m_conn = nullptr;
    QString m_sql;
    DbParams m_params;
    QList<std::pair<QString, QString>> m_columnTypes;   // result name -> declared type
    std::unique_ptr<DatasetWriter> m_writer;
    QString m_updateTable;
    QStringList m_keyFields;
    bool m_updateTableGiven = false;
    DbConnection *m_listened = nullptr;   // connection whose closing closes this dataset
    int m_closeListener = 0;
    LockType m_lockType = LockType::Optimistic;

    std::vector<std::unique_ptr<DataField>> m_fields;
    QHash<QString, int> m_fieldByName;   // folded name -> index
    QHash<QString, int> m_fieldByExactName;   // name as made -> index
    std::vector<int> m_storeIndex;       // field -> column, -1 for lookup fields
    bool m_persistentFields = false;
    std::vector<DatasetColumn> m_columns;
    std::vector<RowStatus> m_status;
    std::unordered_map<int, std::vector<QVariant>> m_originals;  // per stored column

    std::vector<int> m_base;   // live rows in their own order
    std::vector<int> m_view;   // shown rows: filtered and sorted
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    DatasetState m_state = DatasetState::Inactive;
    int m_editRow = -1;
    std::vector<QVariant> m_buffer;   // per field, the row being edited or inserted
    bool m_modified = false;
    bool m_inCalc = false;
    mutable int m_ctxRow = -1;        // row the fields read while computing or painting

    QString m_filterText;
    bool m_filtered = false;
    DatasetFilter m_filter;
    QString m_sortText;
    DatasetSort m_sort;

    int m_disableCount = 0;
    bool m_heldChange = false;
    std::vector<DatasetObserver *> m_observers;
    std::vector<int> m_lookupKey;       // lookup field -> its key field in this dataset
    int m_version = 0;                  // bumped by every change of stored rows
    int m_storageSerial = 0;            // bumped each time the rows are read anew
    std::shared_ptr<char> m_life = std::make_shared<char>();   // a commit's work tells the dataset is gone
    mutable QHash<int, QHash<QString, int>> m_lookupIndex;  // key field -> folded key text -> row
    mutable int m_lookupIndexVersion = -1;
};
