#pragma once
// The printed rows of a goods bill: its print dataset (`tdPrintDS`, a text
// copy of the body with the fields cargo, lotDate, cgName, unit, setPrice,
// SZ01 ..., qty, actPrice, actMoney, discount, setMoney, rowMark, sizeType)
// in the dataset's order.
#include "PrintLayoutRun.h"

class Dataset;

class TPrintDataSetRows : public PrintRows {
public:
    // `tdSize` is the book's size-series lookup; `sizes` its number of size
    // columns (FSizes, 0 outside garment books).
    TPrintDataSetRows(const Dataset &tdPrintDS, const Dataset &tdSize, int sizes, LayoutBookSettings settings)
        : m_ds(tdPrintDS), m_tdSize(tdSize), m_sizes(sizes), m_settings(std::move(settings))
    {
    }

    int count() const override;
    QString GetPrintColField(const QString &item) const override;
    // Empty for a field the dataset does not have.
    QString fieldText(int row, const QString &field) const override;
    int sizeCount() const override { return m_sizes; }
    int sizeQty(int row, int size) const override;
    QString series(int row) const override;
    QStringList sizeTitles(const QString &series) const override;
    // Garment books with two or more size series.
    bool bySeries() const override;

private:
    const Dataset &m_ds;
    const Dataset &m_tdSize;
    int m_sizes;
    LayoutBookSettings m_settings;
};
