#pragma once
// The footer strip of a DataGrid and the sums it shows.
#include "Dataset.h"

#include <QWidget>

class DataGrid;

// The sum of a numeric field over the rows the dataset shows (filter and sort
// applied), the row being edited with its typed values: qint64 for integers,
// double for floats, Currency for money and decimals; null for other types.
QVariant SumOfShownRows(const Dataset &ds, int field);

class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(DataGrid *grid);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
};
