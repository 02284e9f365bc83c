#pragma once
// Table model of a dataset for the grids: one row per row shown (filter and
// sort applied), one column per visible field. Cells are formatted when a view
// asks for them, so rows off screen cost nothing.
#include "Dataset.h"

#include <QAbstractTableModel>
#include <functional>

// Rows follow the dataset: appends and deletes as rows inserted and removed, a
// sort or a filter as one layout change (a small filter change as rows removed
// and inserted), a reopen as one reset. Nothing thrown ever reaches Qt: a hook
// that fails while a cell is asked for is shown once through the message sink.
class DatasetModel : public QAbstractTableModel, private DatasetObserver {
    Q_OBJECT
public:
    // The raw value of a cell (QVariant of the field's type).
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit DatasetModel(Dataset *dataset = nullptr, QObject *parent = nullptr);
    ~DatasetModel() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_ds; }
    // The field shown in a column, or nullptr.
    DataField *fieldAt(int column) const;
    int columnOfField(const QString &name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Moves the dataset to the row, puts it in edit state and assigns the text.
    // False with lastError() set when the dataset refuses.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QString lastError() const { return m_lastError; }

    // A window's rule for single cells (a register's stored keys): false keeps
    // the cell of that row (id) read-only for flags and setData alike.
    std::function<bool(int rowId, const DataField &field)> CanEditCell;

signals:
    // The dataset's current row moved (not while its controls are disabled).
    void currentRowChanged(int row);

private:
    void datasetChanged(Dataset &dataset, const DatasetChange &change) override;
    void datasetDestroyed(Dataset &dataset) override;
    void resetAll();
    void followOrder();
    std::vector<int> visibleFields() const;
    void hookFailed(int field, const QString &text) const;
    // A filter or sort changing more runs of rows than this is one layout change.
    static constexpr int kMaxRunsTold = 2;

    Dataset *m_ds = nullptr;
    std::vector<int> m_rows;     // row ids as the views last saw them
    std::vector<int> m_columns;  // field indexes
    QString m_lastError;
    mutable bool m_failureShown = false;   // since the last reset
};
