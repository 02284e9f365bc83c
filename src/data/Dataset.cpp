/*
 * An in-memory dataset: field objects over column storage, with each row identified by its storage
 * id. m_base lists the row ids in storage order. m_view is the filtered and sorted subset that is
 * shown, and m_cur is an index into m_view. Editing copies a row into m_buffer; Post validates it,
 * writes it through m_writer immediately under optimistic locking or marks it for UpdateBatch
 * under batch locking, and then copies the buffer into the columns. Observers learn of changes
 * through notify, which DisableControls can hold until EnableControls sends one Reset. Each data
 * change bumps m_version, which discards the cached lookup indexes.
 */
#include "Dataset.h"

#include "DbTransaction.h"

#include <algorithm>

namespace {

DbError dsError(const QString &text)
{
    return DbError(DbError::Generic, text);
}

QString folded(const QString &s)
{
    return s.toCaseFolded();
}

// A lookup key as keys compare (folded), into `out`: an ASCII key, the usual
// code, is folded into out's own buffer, so probing allocates nothing.
void foldKey(QStringView text, QString &out)
{
    // Any character outside ASCII means full case folding. Otherwise only A–Z are lowered in
    // place, so "AB-12" becomes "ab-12", reusing out's capacity.
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            out = text.toString().toCaseFolded();
            return;
        }
    }
    out.resize(n);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i)
        o[i] = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] + 32) : p[i];
}

// Restores a member on scope exit (fields read another row while painting or computing).
template <typename T>
class Restore {
public:
    // Because the old value is put back in the destructor, a throwing OnCalcFields or filter hook
    // still leaves m_ctxRow and m_inCalc as they were.
    Restore(T &ref, T value) : m_ref(ref), m_old(ref) { m_ref = value; }
    ~Restore() { m_ref = m_old; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_ref;
    T m_old;
};

// A value as the field keeps it. A BCD(p,s) of fewer than four decimals is
// rounded as the book rounds it on reading, so that what was posted is what a
// requery reads and what a later write checks against. A yes/no field is never
// NULL in a book: NULL is No.
QVariant fieldValueFor(const DataField &f, const QVariant &v)
{
    // Example: for a BCD(10,2) field, a posted value is rounded to 2 decimals by Currency::rounded
    // before it is kept.
    QVariant c = convertFieldValue(f.dataType(), v, f.displayLabel());
    const DataFieldDef &d = f.def();
    if (d.type == DbType::Boolean && c.isNull())
        return false;
    if (d.type == DbType::Bcd && d.precision > 0 && d.scale < 4 && !c.isNull())
        c = QVariant::fromValue(c.value<Currency>().rounded(d.scale));
    return c;
}

}  // namespace

Dataset::Dataset() = default;

Dataset::Dataset(DbConnection *connection) : m_conn(connection) {}

Dataset::~Dataset()
{
    // Close sends its Reset first. Each observer then gets datasetDestroyed from a copy of the
    // list, so an observer may unregister during the call.
    Close();
    const std::vector<DatasetObserver *> observers = m_observers;
    for (DatasetObserver *o : observers)
        o->datasetDestroyed(*this);
}

// ---------------------------------------------------------------- fields

DataField &Dataset::addField(const DataFieldDef &def)
{
    // Fields can only be added while closed, and names clash regardless of case. Adding one makes
    // the fields persistent: later opens keep them instead of building fields from the query's
    // columns.
    if (Active())
        throw dsError(QStringLiteral("数据集已打开，不能再添加字段“%1”。").arg(def.name));
    if (m_fieldByName.contains(folded(def.name)))
        throw dsError(QStringLiteral("字段“%1”重复。").arg(def.name));
    m_persistentFields = true;
    const int index = int(m_fields.size());
    m_fields.push_back(std::make_unique<DataField>(this, index, def));
    nameField(def.name, index);
    return *m_fields.back();
}

void Dataset::clearFields()
{
    // After this, the next open builds its fields from the column definitions again.
    if (Active())
        Close();
    m_fields.clear();
    forgetFieldNames();
    m_persistentFields = false;
}

void Dataset::nameField(const QString &name, int index)
{
    // The folded map serves caseless lookups; the exact map lets FindField skip folding when the
    // caller uses the name as it was given.
    m_fieldByName.insert(folded(name), index);
    m_fieldByExactName.insert(name, index);
}

void Dataset::forgetFieldNames()
{
    m_fieldByName.clear();
    m_fieldByExactName.clear();
}

DataField *Dataset::FindField(const QString &name) const
{
    // Code names a field as it was made: found without folding (no allocation per call).
    const auto exact = m_fieldByExactName.constFind(name);
    if (exact != m_fieldByExactName.cend())
        return m_fields[size_t(*exact)].get();
    const auto it = m_fieldByName.constFind(folded(name));
    return it == m_fieldByName.cend() ? nullptr : m_fields[size_t(*it)].get();
}

DataField &Dataset::FieldByName(const QString &name) const
{
    DataField *f = FindField(name);
    if (!f)
        throw dsError(QStringLiteral("字段“%1”不存在。").arg(name));
    return *f;
}

QList<DataFieldDef> Dataset::fieldDefs() const
{
    QList<DataFieldDef> out;
    for (const auto &f : m_fields)
        out << f->def();
    return out;
}

int Dataset::fieldIndex(const QString &name) const
{
    const DataField *f = FindField(name);
    return f ? f->index() : -1;
}

DbType Dataset::fieldType(int field) const
{
    // No range check: the caller must pass a valid field index.
    return m_fields[size_t(field)]->dataType();
}

const DatasetColumn *Dataset::fieldColumn(int field) const
{
    // A lookup field has no column, so it gets null.
    const int s = storeIndex(field);
    return s < 0 ? nullptr : &m_columns[size_t(s)];
}

// ---------------------------------------------------------------- opening

void Dataset::resetStorage()
{
    m_columns.clear();
    m_status.clear();
    m_originals.clear();
    m_base.clear();
    m_view.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_editRow = -1;
    m_buffer.clear();
    m_modified = false;
    // m_storageSerial changes with every reset, which makes a pending afterCommit from
    // UpdateBatch(tx) skip rows that no longer exist.
    ++m_version;
    ++m_storageSerial;
}

void Dataset::openWith(const QList<DataFieldDef> &defs)
{
    if (!m_persistentFields) {
        m_fields.clear();
        forgetFieldNames();
        for (const DataFieldDef &d : defs) {
            QString name = d.name;
            // A query may repeat a name ("SELECT *, cargo"): later ones get a suffix.
            for (int n = 1; m_fieldByName.contains(folded(name)); ++n)
                name = d.name + QLatin1Char('_') + QString::number(n);
            DataFieldDef def = d;
            def.name = name;
            const int index = int(m_fields.size());
            m_fields.push_back(std::make_unique<DataField>(this, index, def));
            nameField(name, index);
        }
    }
    // Every non-lookup field gets its own column in field order. m_storeIndex maps a field to its
    // column, with -1 for lookups, and m_lookupKey holds a lookup field's key field index.
    m_storeIndex.assign(m_fields.size(), -1);
    m_lookupKey.assign(m_fields.size(), -1);
    m_columns.clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const DataFieldDef &d = m_fields[i]->def();
        if (d.kind == FieldKind::Lookup) {
            // The key field is found by name among all the fields, so it may come later than the
            // lookup field. A missing key field or dataset throws.
            m_lookupKey[i] = fieldIndex(d.keyField);
            if (m_lookupKey[i] < 0 || !d.lookupDataset)
                throw dsError(QStringLiteral("查找字段“%1”的关键字段“%2”不存在。").arg(d.name, d.keyField));
            continue;
        }
        m_storeIndex[i] = int(m_columns.size());
        m_columns.emplace_back(d.type);
    }
}

int Dataset::appendStorageRow()
{
    for (DatasetColumn &c : m_columns)
        c.appendNull();
    m_status.push_back(RowStatus::Unchanged);
    // A new row is null in every column and starts Unchanged. Its id is its index in m_status, and
    // ids only grow until the next reset.
    return int(m_status.size()) - 1;
}

void Dataset::CreateDataSet()
{
    // Opens an empty table from the current field definitions; there must be at least one field.
    if (m_fields.empty())
        throw dsError(QStringLiteral("数据集没有字段，无法创建。"));
    const bool wasActive = Active();
    // closeForReopen sends nothing. On failure, a Reset is sent only if the dataset had been open,
    // so views learn it has closed; on success finishOpen sends the Reset.
    closeForReopen();
    try {
        m_writer.reset();
        resetStorage();
        openWith(fieldDefs());
    } catch (...) {
        if (wasActive)
            notify(DatasetChange::Reset);
        throw;
    }
    finishOpen();
}

void Dataset::finishOpen()
{
    m_state = DatasetState::Browse;
    // The calculated fields are filled in for every row before the filter and sort are compiled,
    // so both can use them.
    for (int id : m_base)
        calcRow(id);
    try {
        // A filter switched off is not checked: its fields may be another query's.
        m_filter = m_filtered ? compileFilter(m_filterText) : DatasetFilter();
        m_sort = DatasetSort::compile(m_sortText, *this);
        rebuildView(false);
    } catch (...) {
        // Any failure closes the dataset before the error is rethrown.
        Close();
        throw;
    }
    // Order: observers get the Reset, then OnDataChange gets a null field, then AfterScroll runs.
    notify(DatasetChange::Reset);
    dataChanged(nullptr);
    afterScroll();
}

void Dataset::setCommandText(const QString &sql, const DbParams &params)
{
    m_sql = sql;
    m_params = params;
}

void Dataset::declareColumnType(const QString &column, const QString &declType)
{
    // Each column keeps one declared type, matched regardless of case; a new declaration replaces
    // the old one.
    m_columnTypes.removeIf([&](const auto &t) { return t.first.compare(column, Qt::CaseInsensitive) == 0; });
    m_columnTypes.append({column, declType});
}

void Dataset::setUpdateTable(const QString &table, const QStringList &keyFields)
{
    m_updateTable = table;
    m_keyFields = keyFields;
    m_updateTableGiven = !table.isEmpty();
}

void Dataset::Close()
{
    if (!Active())
        return;
    // Close tells the views; the reopen paths call closeForReopen directly and send their single
    // Reset after opening.
    closeForReopen();
    notify(DatasetChange::Reset);
}

void Dataset::closeForReopen()
{
    if (!Active())
        return;
    m_state = DatasetState::Inactive;
    if (m_listened) {
        m_listened->removeCloseListener(m_closeListener);
        m_listened = nullptr;
        m_closeListener = 0;
    }
    resetStorage();
    m_writer.reset();
    m_filter = DatasetFilter();
    m_sort = DatasetSort();
    // Fields built from a query are dropped on close, while fields added with addField stay.
    if (!m_persistentFields) {
        m_fields.clear();
        forgetFieldNames();
    }
}

void Dataset::checkActive() const
{
    if (!Active())
        throw dsError(QStringLiteral("数据集未打开，无法进行此操作。"));
}

void Dataset::checkCanModify() const
{
    checkActive();
    // A ReadOnly lock blocks Edit, Insert, Append and Delete alike.
    if (m_lockType == LockType::ReadOnly)
        throw dsError(QStringLiteral("数据集为只读，不能修改。"));
}

// ---------------------------------------------------------------- views

void Dataset::addObserver(DatasetObserver *o)
{
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
        m_observers.push_back(o);
}

void Dataset::removeObserver(DatasetObserver *o)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
}

void Dataset::notify(DatasetChange::Kind kind, int pos, int count)
{
    // Moving the cursor or changing a field's look leaves the data as it was, so neither bumps
    // m_version.
    if (kind != DatasetChange::CurrentMoved && kind != DatasetChange::LookChanged)
        ++m_version;
    // While controls are disabled, the change is only remembered; EnableControls later sends one
    // Reset in place of all the individual changes.
    if (m_disableCount > 0) {
        m_heldChange = true;
        return;
    }
    const DatasetChange change{kind, pos, count};
    // Iterating a copy and checking membership again means an observer removed during the loop is
    // not called, and the removal does not disturb the loop.
    const std::vector<DatasetObserver *> observers = m_observers;
    for (DatasetObserver *o : observers)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            o->datasetChanged(*this, change);
}

void Dataset::dataChanged(DataField *field)
{
    if (m_disableCount > 0) {
        m_heldChange = true;
        return;
    }
    if (OnDataChange)
        OnDataChange(*this, field);
}

void Dataset::DisableControls()
{
    ++m_disableCount;
}

void Dataset::EnableControls()
{
    // Calls nest: only the EnableControls that matches the first DisableControls releases the held
    // change, and extra calls are ignored.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_heldChange) {
        m_heldChange = false;
        notify(DatasetChange::Reset);
        dataChanged(nullptr);
    }
}

void Dataset::fieldLookChanged()
{
    notify(DatasetChange::LookChanged);
}

// ---------------------------------------------------------------- values

int Dataset::currentRowId() const
{
    // While editing, the edit row counts as current, even a newly inserted row.
    if (editing())
        return m_editRow;
    return m_cur >= 0 ? m_view[size_t(m_cur)] : -1;
}

QVariant Dataset::valueAt(int rowId, int field) const
{
    // A view whose controls are disabled may still ask for rows of an earlier open.
    if (rowId < 0 || rowId >= int(m_status.size()) || field < 0 || field >= FieldCount())
        return {};
    // The edit row reads from the buffer, except for lookups, which resolve from the buffered key
    // through the recursion below.
    if (editing() && rowId == m_editRow && m_fields[size_t(field)]->fieldKind() != FieldKind::Lookup)
        return m_buffer[size_t(field)];
    const int s = storeIndex(field);
    if (s >= 0)
        return m_columns[size_t(s)].get(rowId);
    const DataFieldDef &d = m_fields[size_t(field)]->def();
    const QVariant key = valueAt(rowId, m_lookupKey[size_t(field)]);
    // A null key gives null without consulting the other dataset.
    if (key.isNull())
        return {};
    return d.lookupDataset->Lookup(d.lookupKeyField, key, d.lookupResultField);
}

QVariant Dataset::contextValue(int field) const
{
    // m_ctxRow is set only for the duration of displayTextAt, textAt, calcRow and the filter hook.
    return valueAt(m_ctxRow >= 0 ? m_ctxRow : currentRowId(), field);
}

QString Dataset::displayTextAt(int rowId, int field) const
{
    if (rowId < 0 || rowId >= int(m_status.size()) || field < 0 || field >= FieldCount())
        return {};
    // Points the fields at rowId for the call, so DisplayText and its hook read that row.
    Restore<int> ctx(m_ctxRow, rowId);
    return m_fields[size_t(field)]->DisplayText();
}

QString Dataset::textAt(int rowId, int field) const
{
    if (rowId < 0 || rowId >= int(m_status.size()) || field < 0 || field >= FieldCount())
        return {};
    Restore<int> ctx(m_ctxRow, rowId);
    return m_fields[size_t(field)]->Text();
}

QStringView Dataset::storedTextAt(int rowId, int field) const
{
    if (rowId < 0 || rowId >= int(m_status.size()) || field < 0 || field >= FieldCount())
        return {};
    const int s = storeIndex(field);
    // Gives an empty view for lookups, non-text columns and null cells.
    if (s < 0 || !m_columns[size_t(s)].usesText() || m_columns[size_t(s)].isNull(rowId))
        return {};
    return m_columns[size_t(s)].rawText(rowId);
}

QVariant Dataset::originalValueAt(int rowId, int field) const
{
    const int s = storeIndex(field);
    if (s < 0)
        return {};
    // Originals exist only for rows changed or deleted under batch locking; for any other row, the
    // current value is the original.
    const auto it = m_originals.find(rowId);
    if (it != m_originals.end())
        return it->second[size_t(s)];
    return m_columns[size_t(s)].get(rowId);
}

bool Dataset::fieldChanged(int rowId, int field) const
{
    const int s = storeIndex(field);
    if (s < 0)
        return false;
    const auto it = m_originals.find(rowId);
    if (it == m_originals.end())
        return false;
    // A row without saved originals reports no change.
    return it->second[size_t(s)] != m_columns[size_t(s)].get(rowId);
}

void Dataset::setStoredValue(int rowId, int field, const QVariant &v)
{
    const int s = storeIndex(field);
    if (s < 0)
        return;
    // Writes straight into storage: it bypasses the edit state, readOnly, OnChange and the
    // calculated fields. The edit buffer is mirrored when this is the edit row.
    m_columns[size_t(s)].set(rowId, convertFieldValue(fieldType(field), v, m_fields[size_t(field)]->displayLabel()));
    if (editing() && rowId == m_editRow)
        m_buffer[size_t(field)] = m_columns[size_t(s)].get(rowId);
    ++m_version;
    const int pos = positionOfRow(rowId);
    if (pos >= 0)
        notify(DatasetChange::RowChanged, pos, 1);
}

// Fills a text column for every live row from the callback. A text equal to the previous row's
// shares its storage, so "红","红","蓝" store "红" once. Sends one Reset at the end.
void Dataset::setStoredTexts(int field, const std::function<QStringView(int rowId)> &textOf)
{
    const int s = storeIndex(field);
    if (s < 0 || m_base.empty())
        return;
    DatasetColumn &col = m_columns[size_t(s)];
    if (!col.usesText())
        throw dsError(QStringLiteral("字段“%1”不是文本，不能这样填写。").arg(m_fields[size_t(field)]->displayLabel()));
    int last = -1;
    for (int id : m_base) {
        const RowStatus st = m_status[size_t(id)];
        if (st == RowStatus::Deleted || st == RowStatus::Discarded)
            continue;
        const QStringView t = textOf(id);
        if (last >= 0 && t == col.rawText(last))
            col.shareText(id, last);
        else
            col.setRawText(id, t);
        if (editing() && id == m_editRow)
            m_buffer[size_t(field)] = t.toString();
        last = id;
    }
    notify(DatasetChange::Reset);
}

void Dataset::setFieldValue(int field, const QVariant &v)
{
    DataField &f = *m_fields[size_t(field)];
    // During OnCalcFields only calculated fields may be assigned. They go to the buffer of the
    // edit row, or else to the column of the row being computed.
    if (m_inCalc) {
        if (f.fieldKind() != FieldKind::Calculated)
            throw dsError(QStringLiteral("计算时只能给计算字段赋值，“%1”不是计算字段。").arg(f.fieldName()));
        const QVariant c = fieldValueFor(f, v);
        if (editing() && m_ctxRow == m_editRow)
            m_buffer[size_t(field)] = c;
        else
            m_columns[size_t(storeIndex(field))].set(m_ctxRow, c);
        return;
    }
    if (!editing())
        throw dsError(QStringLiteral("数据集不在编辑状态，不能修改字段“%1”。").arg(f.fieldName()));
    // Only data fields that are not read-only accept edits.
    if (f.readOnly() || f.fieldKind() != FieldKind::Data)
        throw dsError(QStringLiteral("字段“%1”不能修改。").arg(f.fieldName()));
    // Order: buffer, then the modified flag, then OnChange, then recalculation, then RowChanged,
    // then OnDataChange. OnChange therefore sees the new value before the calculated fields are
    // refreshed.
    m_buffer[size_t(field)] = fieldValueFor(f, v);
    m_modified = true;
    if (f.OnChange)
        f.OnChange(f);
    calcBuffer();
    const int pos = positionOfRow(m_editRow);
    notify(DatasetChange::RowChanged, pos, 1);
    dataChanged(&f);
}

void Dataset::calcRow(int rowId)
{
    // Does nothing without a handler or for id -1, such as when there is no edit row.
    if (!OnCalcFields || rowId < 0)
        return;
    bool any = false;
    for (const auto &f : m_fields)
        any = any || f->fieldKind() == FieldKind::Calculated;
    if (!any)
        return;
    Restore<bool> calc(m_inCalc, true);
    Restore<int> ctx(m_ctxRow, rowId);
    // Calculated fields are cleared first, so any field the handler leaves unset reads as null.
    for (const auto &f : m_fields) {
        if (f->fieldKind() != FieldKind::Calculated)
            continue;
        if (editing() && rowId == m_editRow)
            m_buffer[size_t(f->index())] = QVariant();
        else
            m_columns[size_t(storeIndex(f->index()))].set(rowId, QVariant());
    }
    OnCalcFields(*this);
}

void Dataset::calcBuffer()
{
    calcRow(m_editRow);
}

// ---------------------------------------------------------------- order

int Dataset::positionOfRow(int rowId) const
{
    // The current row is checked first to avoid a linear search.
    if (m_cur >= 0 && m_cur < RecordCount() && m_view[size_t(m_cur)] == rowId)
        return m_cur;
    const auto it = std::find(m_view.begin(), m_view.end(), rowId);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

DatasetFilter Dataset::compileFilter(const QString &text) const
{
    return DatasetFilter::compile(text, *this);
}

// The live rows the filter and OnFilterRecord keep, in the sort's order.
std::vector<int> Dataset::shownRows()
{
    std::vector<int> view;
    view.reserve(m_base.size());
    // Both the filter text and OnFilterRecord apply only while filtering is on.
    const bool filtering = m_filtered && !m_filter.isEmpty();
    const bool hook = m_filtered && OnFilterRecord;
    for (int id : m_base) {
        const RowStatus st = m_status[size_t(id)];
        if (st == RowStatus::Deleted || st == RowStatus::Discarded)
            continue;
        if (filtering && !m_filter.matches(*this, id))
            continue;
        if (hook) {
            Restore<int> ctx(m_ctxRow, id);
            if (!OnFilterRecord(*this))
                continue;
        }
        view.push_back(id);
    }
    m_sort.apply(*this, view);
    return view;
}

// Nothing changes when the filter hook or the sort throws.
void Dataset::rebuildView(bool notifyViews)
{
    // Keeps the current row if it is still shown, else takes the first row, else -1.
    const int keep = currentRowId();
    std::vector<int> view = shownRows();
    m_view.swap(view);
    m_cur = -1;
    if (keep >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), keep);
        if (it != m_view.end())
            m_cur = int(it - m_view.begin());
    }
    if (m_cur < 0 && !m_view.empty())
        m_cur = 0;
    // BOF is set at the first row or when there are no rows; EOF is set only when the view is
    // empty.
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    if (notifyViews)
        notify(DatasetChange::Reordered);
}

// Compiles the text when it is to apply, then shows the rows it keeps; on any
// failure the old filter stays in force.
void Dataset::applyFilter(const QString &text, bool on)
{
    // A pending edit is posted or cancelled before the rows change.
    CheckBrowseMode();
    // Compiling first means a bad text throws before anything is swapped.
    DatasetFilter f = on ? compileFilter(text) : DatasetFilter();
    const QString oldText = m_filterText;
    const bool oldOn = m_filtered;
    std::swap(m_filter, f);
    m_filterText = text;
    m_filtered = on;
    try {
        rebuildView(true);
    } catch (...) {
        m_filter = std::move(f);
        m_filterText = oldText;
        m_filtered = oldOn;
        throw;
    }
    // Every successful filter change moves to the first row and runs AfterScroll.
    First();
}

void Dataset::setFilter(const QString &text)
{
    // While closed or unfiltered, the text is only stored; it is compiled when the dataset opens
    // or filtering is switched on.
    if (Active() && m_filtered)
        applyFilter(text, true);
    else
        m_filterText = text;
}

void Dataset::setFiltered(bool on)
{
    if (Active() && on != m_filtered)
        applyFilter(m_filterText, on);
    else
        m_filtered = on;
}

// Runs the same filter again over the current data, including OnFilterRecord.
void Dataset::Refilter()
{
    if (Active() && m_filtered)
        applyFilter(m_filterText, true);
}

void Dataset::setSort(const QString &text)
{
    if (!Active()) {
        m_sortText = text;
        return;
    }
    CheckBrowseMode();
    // Compiling before storing keeps the old sort when the text is bad. CurrentMoved follows
    // because the current row's position may change.
    DatasetSort s = DatasetSort::compile(text, *this);
    m_sortText = text;
    m_sort = std::move(s);
    rebuildView(true);
    notify(DatasetChange::CurrentMoved, m_cur);
    afterScroll();
}

// ---------------------------------------------------------------- navigation

void Dataset::runHandler(const Handler &h)
{
    if (h)
        h(*this);
}

void Dataset::afterScroll()
{
    runHandler(AfterScroll);
}

void Dataset::moveTo(int pos, bool scrollEvent)
{
    // There is no range check; callers pass -1 or a valid position.
    m_cur = pos;
    notify(DatasetChange::CurrentMoved, m_cur);
    dataChanged(nullptr);
    if (scrollEvent)
        afterScroll();
}

void Dataset::First()
{
    checkActive();
    CheckBrowseMode();
    m_bof = true;
    m_eof = m_view.empty();
    // On an empty view, the position is -1.
    moveTo(m_view.empty() ? -1 : 0, true);
}

void Dataset::Last()
{
    checkActive();
    CheckBrowseMode();
    m_eof = true;
    m_bof = m_view.empty();
    moveTo(int(m_view.size()) - 1, true);
}

void Dataset::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    if (distance == 0 || m_view.empty())
        return;
    // With 5 rows, Next at position 4 stays put and sets EOF. MoveBy(10) from position 2 goes to 4
    // with EOF still false, because the cursor moved.
    const int target = std::clamp(m_cur + distance, 0, RecordCount() - 1);
    m_bof = distance < 0 && target == m_cur;
    m_eof = distance > 0 && target == m_cur;
    if (target != m_cur)
        moveTo(target, true);
}

void Dataset::Next()
{
    MoveBy(1);
}

void Dataset::Prior()
{
    MoveBy(-1);
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    // A position out of range is ignored before any pending edit is posted.
    if (recNo < 1 || recNo > RecordCount())
        return;
    CheckBrowseMode();
    m_bof = m_eof = false;
    if (recNo - 1 != m_cur)
        moveTo(recNo - 1, true);
}

void Dataset::moveToPosition(int pos)
{
    setRecNo(pos + 1);
}

Dataset::Bookmark Dataset::GetBookmark() const
{
    // A bookmark is a storage row id, so it survives filter and sort changes while its row is
    // shown. The ids restart from zero after a reopen.
    return currentRowId();
}

bool Dataset::BookmarkValid(Bookmark b) const
{
    return Active() && b >= 0 && positionOfRow(b) >= 0;
}

bool Dataset::GotoBookmark(Bookmark b)
{
    checkActive();
    const int pos = b >= 0 ? positionOfRow(b) : -1;
    if (pos < 0)
        return false;
    CheckBrowseMode();
    m_bof = m_eof = false;
    moveTo(positionOfRow(b), true);
    return true;
}

bool Dataset::Locate(const QString &fields, const QVariant &values, LocateOptions options)
{
    checkActive();
    // Field names are separated by ';'. A single name takes values itself, while several names
    // need a list of the same length.
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList wanted;
    if (names.size() == 1)
        wanted << values;
    else
        wanted = values.toList();
    if (names.isEmpty() || wanted.size() != names.size())
        throw dsError(QStringLiteral("查找的字段与值的个数不一致。"));
    std::vector<int> idx;
    std::vector<QVariant> keys;
    for (int i = 0; i < names.size(); ++i) {
        const DataField &f = FieldByName(names[i].trimmed());
        idx.push_back(f.index());
        QVariant k;
        try {
            // A value the field cannot hold returns false without moving the cursor.
            k = convertFieldValue(f.dataType(), wanted[i], f.fieldName());
        } catch (const DbError &) {
            return false;   // a value the field can never hold matches no row
        }
        keys.push_back(k);
    }
    CheckBrowseMode();
    // The search runs in view order from the first row, not from the current one.
    for (int pos = 0; pos < RecordCount(); ++pos) {
        const int id = m_view[size_t(pos)];
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k) {
            const QVariant v = valueAt(id, idx[k]);
            // A null key matches only a null value.
            if (keys[k].isNull() || v.isNull()) {
                all = keys[k].isNull() && v.isNull();
            } else if (v.metaType().id() == QMetaType::QString) {
                const QString a = v.toString(), b = keys[k].toString();
                const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                // Texts compare with the case option, or by prefix when partialKey is set; other
                // values use QVariant equality.
                all = options.partialKey ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                all = v == keys[k];
            }
        }
        if (all) {
            m_bof = m_eof = false;
            moveTo(pos, true);
            return true;
        }
    }
    return false;
}

int Dataset::LookupRow(const QString &keyField, const QVariant &keyValue) const
{
    if (!Active() || keyValue.isNull())
        return -1;
    const DataField *key = FindField(keyField);
    if (!key)
        return -1;
    // The per-field indexes are cached until m_version changes, so any data change rebuilds them
    // on the next lookup.
    if (m_lookupIndexVersion != m_version) {
        m_lookupIndex.clear();
        m_lookupIndexVersion = m_version;
    }
    auto it = m_lookupIndex.find(key->index());
    if (it == m_lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(qsizetype(m_base.size()));
        const int s = storeIndex(key->index());
        const DatasetColumn *texts = s >= 0 && m_columns[size_t(s)].usesText() ? &m_columns[size_t(s)] : nullptr;
        QString text;
        for (int id : m_base) {
            const RowStatus st = m_status[size_t(id)];
            if (st == RowStatus::Deleted || st == RowStatus::Discarded)
                continue;
            // Keys are compared as folded text, so an integer 12 and the text "12" meet. A text
            // column folds its raw text without building a QVariant.
            if (texts) {
                if (texts->isNull(id))
                    continue;
                foldKey(texts->rawText(id), text);
            } else {
                const QVariant v = s >= 0 ? m_columns[size_t(s)].get(id) : valueAt(id, key->index());
                if (v.isNull())
                    continue;
                foldKey(fieldValueText(key->dataType(), v), text);
            }
            // With duplicate keys, the first live row in storage order wins.
            if (!index.contains(text))
                index.insert(text, id);
        }
        it = m_lookupIndex.insert(key->index(), index);
    }
    static thread_local QString text;
    try {
        // The probe is first converted to the key's type: for an Integer key, "12.0" becomes 12
        // and then "12". A conversion failure simply finds nothing.
        foldKey(fieldValueText(key->dataType(), convertFieldValue(key->dataType(), keyValue, keyField)), text);
    } catch (const DbError &) {
        return -1;
    }
    const auto hit = it->constFind(text);
    return hit == it->cend() ? -1 : *hit;
}

QVariant Dataset::Lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const
{
    const DataField *result = FindField(resultField);
    if (!result)
        return {};
    const int row = LookupRow(keyField, keyValue);
    if (row < 0)
        return {};
    const int s = storeIndex(result->index());
    // The result is read from storage, not from an edit buffer.
    return s >= 0 ? m_columns[size_t(s)].get(row) : valueAt(row, result->index());
}

// ---------------------------------------------------------------- editing

void Dataset::CheckBrowseMode()
{
    if (!editing())
        return;
    // Unmodified edits are cancelled; modified ones are posted, and a failing Post throws out of
    // the caller.
    if (m_modified)
        Post();
    else
        Cancel();
}

void Dataset::Edit()
{
    checkActive();
    if (editing())
        return;
    // Editing an empty view appends a new row instead.
    if (m_view.empty()) {
        Append();
        return;
    }
    checkCanModify();
    runHandler(BeforeEdit);
    const int id = m_view[size_t(m_cur)];
    // Lookup entries stay null in the buffer; valueAt resolves them live.
    m_buffer.assign(m_fields.size(), QVariant());
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_storeIndex[i] >= 0)
            m_buffer[i] = m_columns[size_t(m_storeIndex[i])].get(id);
    m_editRow = id;
    // m_modified stays false until a field is set, so CheckBrowseMode cancels an untouched edit.
    m_modified = false;
    m_state = DatasetState::Edit;
    notify(DatasetChange::RowChanged, m_cur, 1);
}

void Dataset::Append()
{
    newRow(true);
}

void Dataset::Insert()
{
    newRow(false);
}

// A new row in insert state: at the end, or before the current row.
void Dataset::newRow(bool atEnd)
{
    checkActive();
    CheckBrowseMode();
    checkCanModify();
    runHandler(BeforeInsert);
    // Insert places the new row before the current row in both m_base and m_view; Append places it
    // at the end of both.
    const int before = !atEnd && m_cur >= 0 ? m_view[size_t(m_cur)] : -1;
    const int id = appendStorageRow();
    // While unposted, the row counts as Discarded, so shownRows and pendingRows skip it and Cancel
    // only has to remove it.
    m_status[size_t(id)] = RowStatus::Discarded;   // until posted
    m_base.insert(before < 0 ? m_base.end() : std::find(m_base.begin(), m_base.end(), before), id);
    const int pos = before < 0 ? RecordCount() : m_cur;
    m_view.insert(m_view.begin() + pos, id);
    m_buffer.assign(m_fields.size(), QVariant());
    m_editRow = id;
    m_modified = false;
    m_state = DatasetState::Insert;
    m_cur = pos;
    m_bof = false;
    m_eof = atEnd;
    notify(DatasetChange::RowsInserted, m_cur, 1);
    notify(DatasetChange::CurrentMoved, m_cur);
    calcBuffer();
    runHandler(AfterInsert);
    afterScroll();
}

void Dataset::validateBuffer() const
{
    for (const auto &f : m_fields) {
        if (f->fieldKind() != FieldKind::Data)
            continue;
        const QVariant &v = m_buffer[size_t(f->index())];
        if (v.isNull())
            continue;
        // A text longer than its width throws TooLong; a width of 0 means no limit.
        if (f->dataType() == DbType::Text && f->size() > 0 && v.toString().size() > f->size())
            throw DbError(DbError::TooLong, QStringLiteral("字段“%1”的内容超过 %2 个字符，无法保存。")
                                                .arg(f->fieldName())
                                                .arg(f->size()));
        // Whether a money value can be stored is checked only when there is a writer.
        if (m_writer && (f->dataType() == DbType::Currency || f->dataType() == DbType::Bcd) &&
            !v.value<Currency>().isStorable())
            throw DbError(DbError::OutOfRange,
                          QStringLiteral("字段“%1”的数值 %2 超出可以准确保存的范围。")
                              .arg(f->fieldName(), v.value<Currency>().toPlainString()));
    }
}

void Dataset::saveOriginal(int rowId)
{
    // Only the first original is kept, so CancelBatch restores the values as they were read,
    // whatever edits came between.
    if (m_originals.count(rowId))
        return;
    std::vector<QVariant> orig(m_columns.size());
    for (size_t s = 0; s < m_columns.size(); ++s)
        orig[s] = m_columns[s].get(rowId);
    m_originals.emplace(rowId, std::move(orig));
}

void Dataset::commitBuffer()
{
    // With batch locking, a new row becomes Inserted; otherwise it is already written or has no
    // writer, and becomes Unchanged. Only an Unchanged row becomes Modified: an Inserted row that
    // is edited stays Inserted.
    const bool batch = m_lockType == LockType::BatchOptimistic;
    RowStatus &st = m_status[size_t(m_editRow)];
    if (m_state == DatasetState::Insert) {
        st = batch ? RowStatus::Inserted : RowStatus::Unchanged;
    } else if (batch && st == RowStatus::Unchanged) {
        saveOriginal(m_editRow);
        st = RowStatus::Modified;
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_storeIndex[i] >= 0)
            m_columns[size_t(m_storeIndex[i])].set(m_editRow, m_buffer[i]);
}

DbError Dataset::duplicateInCaptions(const DbError &e) const
{
    QStringList parts;
    for (const QString &column : e.keyColumns()) {
        const DataField *f = FindField(column);
        if (!f)
            return e;   // a key the rows do not show: the plain words stay
        // Post is still editing here, so AsString reads the buffered value that collided.
        parts << QStringLiteral("“%1”：%2").arg(f->displayLabel(), f->AsString());
    }
    if (parts.isEmpty())
        return e;
    return e.reworded(QStringLiteral("已经有相同的%1，不能重复。").arg(parts.join(QStringLiteral("、"))));
}

void Dataset::Post()
{
    checkActive();
    if (!editing())
        return;
    runHandler(BeforePost);
    // BeforePost may cancel the row; then there is nothing left to post.
    if (!editing())
        return;   // the handler cancelled the row
    const bool inserted = m_state == DatasetState::Insert;
    try {
        validateBuffer();
        // Only optimistic locking writes here; batch rows wait for UpdateBatch.
        if (m_writer && m_lockType == LockType::Optimistic)
            m_writer->writeRow(*this, m_editRow, inserted);
    } catch (const DbError &e) {
        const DbError told = e.isDuplicate() ? duplicateInCaptions(e) : e;
        if (OnPostError)
            OnPostError(*this, told);
        throw told;
    }
    const int id = m_editRow;
    commitBuffer();
    m_state = DatasetState::Browse;
    m_editRow = -1;
    m_modified = false;
    m_buffer.clear();
    // The calculated fields are recomputed from the committed row, now in browse state.
    calcRow(id);
    const int pos = positionOfRow(id);
    notify(DatasetChange::RowChanged, pos, 1);
    dataChanged(nullptr);
    runHandler(AfterPost);
}

void Dataset::Cancel()
{
    if (!editing())
        return;
    const int id = m_editRow;
    const bool inserted = m_state == DatasetState::Insert;
    m_state = DatasetState::Browse;
    m_editRow = -1;
    m_modified = false;
    m_buffer.clear();
    if (inserted) {
        m_status[size_t(id)] = RowStatus::Discarded;
        m_base.erase(std::remove(m_base.begin(), m_base.end(), id), m_base.end());
        const int pos = positionOfRow(id);
        if (pos >= 0) {
            m_view.erase(m_view.begin() + pos);
            notify(DatasetChange::RowsRemoved, pos, 1);
            // The cursor stays at the same position, or moves to the last row if the removed row
            // was at the end.
            m_cur = std::min(pos, RecordCount() - 1);
            m_eof = m_view.empty() || m_cur == RecordCount() - 1;
            m_bof = m_cur <= 0;
            notify(DatasetChange::CurrentMoved, m_cur);
        }
    } else {
        // Dropping the buffer makes the row show its stored values again.
        notify(DatasetChange::RowChanged, positionOfRow(id), 1);
    }
    dataChanged(nullptr);
    runHandler(AfterCancel);
}

void Dataset::Delete()
{
    checkActive();
    // Deleting an unposted new row just cancels it.
    if (m_state == DatasetState::Insert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        throw dsError(QStringLiteral("数据集中没有行，无法删除。"));
    checkCanModify();
    runHandler(BeforeDelete);
    const int id = currentRowId();
    // If the book refuses the delete, nothing changes locally and any edit stays open.
    if (m_writer && m_lockType == LockType::Optimistic)
        m_writer->deleteRow(*this, id);
    m_state = DatasetState::Browse;
    m_editRow = -1;
    m_modified = false;
    m_buffer.clear();
    RowStatus &st = m_status[size_t(id)];
    // Under batch locking, a row that was read keeps its originals and becomes Deleted, staying in
    // storage for UpdateBatch. Any other row is Discarded at once.
    if (m_lockType == LockType::BatchOptimistic && st != RowStatus::Inserted) {
        saveOriginal(id);
        st = RowStatus::Deleted;
    } else {
        st = RowStatus::Discarded;
        m_originals.erase(id);
    }
    const int pos = positionOfRow(id);
    m_view.erase(m_view.begin() + pos);
    notify(DatasetChange::RowsRemoved, pos, 1);
    m_cur = std::min(pos, RecordCount() - 1);
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    notify(DatasetChange::CurrentMoved, m_cur);
    dataChanged(nullptr);
    runHandler(AfterDelete);
    afterScroll();
}

// ---------------------------------------------------------------- batch

std::vector<int> Dataset::pendingRows() const
{
    std::vector<int> out;
    // Rows are listed in storage id order.
    for (size_t id = 0; id < m_status.size(); ++id) {
        const RowStatus st = m_status[id];
        if (st == RowStatus::Modified || st == RowStatus::Inserted || st == RowStatus::Deleted)
            out.push_back(int(id));
    }
    return out;
}

void Dataset::AcceptRow(int rowId)
{
    // Only Modified rows can be accepted this way; Inserted and Deleted rows stay pending.
    if (rowId < 0 || size_t(rowId) >= m_status.size() || m_status[size_t(rowId)] != RowStatus::Modified)
        return;
    m_status[size_t(rowId)] = RowStatus::Unchanged;
    m_originals.erase(rowId);
}

bool Dataset::UpdatesPending() const
{
    // An unposted edit with changes also counts as pending.
    return !pendingRows().empty() || (editing() && m_modified);
}

void Dataset::UpdateBatch()
{
    checkActive();
    CheckBrowseMode();
    const std::vector<int> rows = pendingRows();
    if (rows.empty())
        return;
    std::vector<DatasetFill> fills;
    if (m_writer)
        fills = m_writer->writeBatch(*this, rows);
    acceptBatch(rows, fills);
}

void Dataset::UpdateBatch(DbTransaction &tx)
{
    checkActive();
    // The transaction must be on this dataset's own connection.
    if (m_conn != &tx.connection())
        throw dsError(QStringLiteral("数据集不在这个事务的连接上，无法保存。"));
    CheckBrowseMode();
    std::vector<int> rows = pendingRows();
    if (rows.empty())
        return;
    std::vector<DatasetFill> fills;
    if (m_writer)
        fills = m_writer->writeBatch(*this, rows);
    // Acceptance waits for the commit. It is skipped if the dataset has been destroyed, which the
    // weak pointer shows, or its storage has been reset since, which the serial shows. Without a
    // commit, the rows stay pending.
    tx.afterCommit([this, life = std::weak_ptr<char>(m_life), serial = m_storageSerial, rows = std::move(rows),
                    fills = std::move(fills)] {
        if (!life.expired() && m_storageSerial == serial)
            acceptBatch(rows, fills);
    });
}

void Dataset::acceptBatch(const std::vector<int> &rows, const std::vector<DatasetFill> &fills)
{
    for (const DatasetFill &f : fills)
        setStoredValue(f.row, f.field, f.value);
    for (int id : rows) {
        RowStatus &st = m_status[size_t(id)];
        // Deleted rows become Discarded and stay out of the view; every other pending row becomes
        // Unchanged.
        st = st == RowStatus::Deleted ? RowStatus::Discarded : RowStatus::Unchanged;
    }
    m_originals.clear();
    ++m_version;
}

void Dataset::CancelBatch()
{
    checkActive();
    // A pending edit is cancelled, not posted.
    Cancel();
    const std::vector<int> rows = pendingRows();
    if (rows.empty())
        return;
    for (int id : rows) {
        RowStatus &st = m_status[size_t(id)];
        // New rows are dropped. Changed and deleted rows get their originals back and become
        // Unchanged, so deleted rows reappear.
        if (st == RowStatus::Inserted) {
            st = RowStatus::Discarded;
            continue;
        }
        const auto it = m_originals.find(id);
        if (it != m_originals.end())
            for (size_t s = 0; s < m_columns.size(); ++s)
                m_columns[s].set(id, it->second[s]);
        st = RowStatus::Unchanged;
    }
    m_originals.clear();
    // Only m_base loses the discarded ids; their storage stays, and ids are not reused.
    m_base.erase(std::remove_if(m_base.begin(), m_base.end(),
                                [&](int id) { return m_status[size_t(id)] == RowStatus::Discarded; }),
                 m_base.end());
    // The view is rebuilt quietly, and the single Reset below tells the observers.
    rebuildView(false);
    notify(DatasetChange::Reset);
    dataChanged(nullptr);
    afterScroll();
}
