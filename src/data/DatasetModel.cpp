/*
 * Adapts a Dataset to a Qt table model for the grids. m_rows holds the row ids in the order the
 * views last saw them, and m_columns holds the indexes of the visible fields. Each cell is read
 * from the dataset by row id. As an observer, the model turns each dataset change into the
 * matching Qt signals; followOrder compares the old and new id lists to choose between rows
 * removed and inserted or one layout change. Exceptions thrown while a cell is read become one
 * queued warning, and those thrown while a cell is edited become lastError().
 */
#include "DatasetModel.h"

#include "MessageSink.h"

#include <QSet>

namespace {

// A DbError carries its own message; any other exception's what() is decoded from the local 8-bit
// encoding.
QString failureText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

DatasetModel::~DatasetModel()
{
    if (m_ds)
        m_ds->removeObserver(this);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    // Returning on the same pointer avoids registering this observer twice and a needless reset;
    // the old dataset is always detached before the new one is attached.
    if (m_ds == dataset)
        return;
    if (m_ds)
        m_ds->removeObserver(this);
    m_ds = dataset;
    if (m_ds)
        m_ds->addObserver(this);
    resetAll();
}

std::vector<int> DatasetModel::visibleFields() const
{
    std::vector<int> out;
    if (m_ds && m_ds->Active())
        for (int i = 0; i < m_ds->FieldCount(); ++i)
            if (m_ds->Fields(i).visible())
                out.push_back(i);
    return out;
}

void DatasetModel::resetAll()
{
    // Clearing m_failureShown lets a hook that still fails after a reset be reported again. An
    // inactive or absent dataset gives zero rows and zero columns.
    beginResetModel();
    m_failureShown = false;
    m_rows.clear();
    if (m_ds && m_ds->Active())
        for (int i = 0; i < m_ds->RecordCount(); ++i)
            m_rows.push_back(m_ds->rowIdAt(i));
    m_columns = visibleFields();
    endResetModel();
}

DataField *DatasetModel::fieldAt(int column) const
{
    if (!m_ds || column < 0 || column >= int(m_columns.size()))
        return nullptr;
    return &m_ds->Fields(m_columns[size_t(column)]);
}

int DatasetModel::columnOfField(const QString &name) const
{
    // Matches without regard to case and returns the first column found. m_columns is only
    // non-empty while m_ds is set, because every change of dataset goes through resetAll.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_ds->Fields(m_columns[c]).fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_columns.size()))
        return {};
    // The row is looked up by id, not position, so a cell keeps its row even when the dataset's
    // positions have shifted since the views were told.
    const int id = m_rows[size_t(index.row())];
    const int field = m_columns[size_t(index.column())];
    if (field >= m_ds->FieldCount())
        return {};   // the fields changed while the controls were disabled
    // Views call this while painting: a failing hook must not escape into Qt.
    try {
        switch (role) {
        case Qt::DisplayRole:
            return m_ds->displayTextAt(id, field);
        case Qt::EditRole:
            return m_ds->textAt(id, field);
        case ValueRole:
            return m_ds->valueAt(id, field);
        case Qt::TextAlignmentRole:
            // Numeric fields align right and all others align left, both centred vertically.
            return int((m_ds->Fields(field).isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        default:
            return {};
        }
    } catch (const StopSilently &) {
    } catch (const std::exception &e) {
        hookFailed(field, failureText(e));
    } catch (...) {
        hookFailed(field, QStringLiteral("未知的错误。"));
    }
    return {};
}

// Shown after the paint that asked (a message box inside a paint would paint
// again), and once: every cell of the column would fail alike.
void DatasetModel::hookFailed(int field, const QString &text) const
{
    if (m_failureShown)
        return;
    m_failureShown = true;
    const QString message = QStringLiteral("显示“%1”时出错：%2").arg(m_ds->Fields(field).displayLabel(), text);
    QMetaObject::invokeMethod(
        const_cast<DatasetModel *>(this), [message] { MessageSink::current().warning(message, nullptr); },
        Qt::QueuedConnection);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (const DataField *f = fieldAt(section))
        return f->displayLabel();
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const DataField *field = fieldAt(index.column());
    // A cell is editable only if the dataset can be modified, the field is writable and of kind
    // Data, and CanEditCell is unset or allows this row id. A row index past m_rows skips the
    // hook.
    if (field && m_ds->CanModify() && !field->readOnly() && field->fieldKind() == FieldKind::Data &&
        (!CanEditCell || index.row() >= int(m_rows.size()) || CanEditCell(m_rows[size_t(index.row())], *field)))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DataField *field = fieldAt(index.column());
    if (!field || role != Qt::EditRole || index.row() >= int(m_rows.size()))
        return false;
    m_lastError.clear();
    if (CanEditCell && !CanEditCell(m_rows[size_t(index.row())], *field))
        return false;
    try {
        // Maps the id back to the dataset's current position, which is -1 when the row is no
        // longer shown.
        const int pos = m_ds->positionOfRow(m_rows[size_t(index.row())]);
        if (pos < 0)
            return false;   // the row left while the controls were disabled: never edit another one
        if (pos != m_ds->currentPos())
            m_ds->moveToPosition(pos);
        // The dataset is put in edit state before the value is assigned. A string goes through
        // setText so the field parses it; any other type is assigned as a value.
        m_ds->Edit();
        if (value.typeId() == QMetaType::QString)
            field->setText(value.toString());
        else
            field->setValue(value);
        return true;
    } catch (const StopSilently &) {
    } catch (const std::exception &e) {
        m_lastError = failureText(e);
    } catch (...) {
        m_lastError = QStringLiteral("未知的错误。");
    }
    return false;
}

void DatasetModel::datasetDestroyed(Dataset &)
{
    // The pointer is cleared before the reset, so neither resetAll nor the destructor touches the
    // dataset that is going away.
    m_ds = nullptr;
    resetAll();
}

void DatasetModel::datasetChanged(Dataset &ds, const DatasetChange &change)
{
    switch (change.kind) {
    case DatasetChange::Reset:
        resetAll();
        // A reset drops the views' current index, so the dataset's current row is announced again.
        emit currentRowChanged(ds.currentPos());
        return;
    case DatasetChange::RowsInserted:
        // The new ids are read from the dataset at the same positions, so the dataset must already
        // hold them. For example, pos 3 and count 2 inserts view rows 3 and 4.
        beginInsertRows({}, change.pos, change.pos + change.count - 1);
        for (int i = 0; i < change.count; ++i)
            m_rows.insert(m_rows.begin() + change.pos + i, ds.rowIdAt(change.pos + i));
        endInsertRows();
        return;
    case DatasetChange::RowsRemoved:
        beginRemoveRows({}, change.pos, change.pos + change.count - 1);
        m_rows.erase(m_rows.begin() + change.pos, m_rows.begin() + change.pos + change.count);
        endRemoveRows();
        return;
    case DatasetChange::RowChanged:
        // A count of 0 is taken as one row: pos 5 with count 0 refreshes row 5 only.
        if (change.pos >= 0 && change.pos < int(m_rows.size()) && !m_columns.empty())
            emit dataChanged(index(change.pos, 0), index(change.pos + std::max(change.count, 1) - 1,
                                                          int(m_columns.size()) - 1));
        return;
    case DatasetChange::Reordered:
        followOrder();
        return;
    case DatasetChange::CurrentMoved:
        emit currentRowChanged(change.pos);
        return;
    case DatasetChange::LookChanged:
        // If the set of visible fields changed, the model resets. Otherwise only labels or formats
        // changed, so all headers and cells are repainted.
        if (visibleFields() != m_columns) {
            resetAll();
        } else if (!m_columns.empty()) {
            emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
            if (!m_rows.empty())
                emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
        }
        return;
    }
}

// The dataset's rows after a filter or sort. A change of at most a couple of
// runs of rows (one typed letter more, a row posted back) is told as rows
// removed and inserted; anything larger is one layout change, since a view
// does work of the whole table for each signal (thousands of scattered runs
// took seconds). Rows that stay keep their persistent indexes either way.
void DatasetModel::followOrder()
{
    std::vector<int> target;
    target.reserve(size_t(m_ds->RecordCount()));
    for (int i = 0; i < m_ds->RecordCount(); ++i)
        target.push_back(m_ds->rowIdAt(i));
    if (target == m_rows)
        return;
    // The flag tables are indexed by id, so they are sized by the largest id in either list.
    int maxId = 0;
    for (int id : target)
        maxId = std::max(maxId, id);
    for (int id : m_rows)
        maxId = std::max(maxId, id);
    std::vector<char> inTarget(size_t(maxId) + 1, 0), inOld(size_t(maxId) + 1, 0);
    for (int id : target)
        inTarget[size_t(id)] = 1;
    for (int id : m_rows)
        inOld[size_t(id)] = 1;

    // Runs of rows that leave and that come, and whether the rows that stay keep their order.
    int runs = 0;
    // A run starts at a leaving row that is first or follows a staying row. For old [1,2,3,4,5]
    // and target [1,3,4,6], rows 2 and 5 leave (two runs) and row 6 comes (one run). That is three
    // runs, more than kMaxRunsTold, so one layout change is told.
    for (size_t i = 0; i < m_rows.size(); ++i)
        runs += !inTarget[size_t(m_rows[i])] && (i == 0 || inTarget[size_t(m_rows[i - 1])]);
    for (size_t i = 0; i < target.size(); ++i)
        runs += !inOld[size_t(target[i])] && (i == 0 || inOld[size_t(target[i - 1])]);
    bool sameOrder = true;
    // Skips the leaving and the coming rows in both lists; the staying rows must appear in the
    // same sequence, since removals and insertions cannot reorder rows.
    for (size_t i = 0, j = 0; sameOrder;) {
        while (i < m_rows.size() && !inTarget[size_t(m_rows[i])])
            ++i;
        while (j < target.size() && !inOld[size_t(target[j])])
            ++j;
        if (i == m_rows.size() || j == target.size()) {
            sameOrder = i == m_rows.size() && j == target.size();
            break;
        }
        sameOrder = m_rows[i++] == target[j++];
    }

    if (!sameOrder || runs > kMaxRunsTold) {
        emit layoutAboutToBeChanged();
        // Maps each id to its new position, with -1 for leaving rows, whose persistent indexes
        // become invalid.
        std::vector<int> newPos(size_t(maxId) + 1, -1);
        for (size_t i = 0; i < target.size(); ++i)
            newPos[size_t(target[i])] = int(i);
        const QModelIndexList old = persistentIndexList();
        QModelIndexList now;
        now.reserve(old.size());
        for (const QModelIndex &i : old) {
            const int row = newPos[size_t(m_rows[size_t(i.row())])];
            now << (row < 0 ? QModelIndex() : index(row, i.column()));
        }
        m_rows = std::move(target);
        changePersistentIndexList(old, now);
        emit layoutChanged();
        return;
    }
    // Removes from the back so that the positions still to be visited stay valid, with one signal
    // for each maximal run.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (inTarget[size_t(m_rows[size_t(i)])]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !inTarget[size_t(m_rows[size_t(first - 1)])])
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // After the removals m_rows holds the staying rows in target order. Inserting each run of new
    // rows at its target position keeps m_rows equal to target up to that point, so m_rows equals
    // target once the loop ends.
    for (size_t i = 0; i < target.size();) {
        if (inOld[size_t(target[i])]) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < target.size() && !inOld[size_t(target[last + 1])])
            ++last;
        beginInsertRows({}, int(i), int(last));
        m_rows.insert(m_rows.begin() + int(i), target.begin() + int(i), target.begin() + int(last) + 1);
        endInsertRows();
        i = last + 1;
    }
}
