#pragma once
// Runs a function on every change of a dataset's rows or current row, and lets
// go of the dataset when either side goes first.
#include "Dataset.h"

#include <functional>
#include <utility>

class DatasetChangeHook : public DatasetObserver {
public:
    DatasetChangeHook(Dataset &ds, std::function<void()> onChange) : m_ds(&ds), m_onChange(std::move(onChange))
    {
        m_ds->addObserver(this);
    }
    ~DatasetChangeHook() override
    {
        if (m_ds)
            m_ds->removeObserver(this);
    }
    DatasetChangeHook(const DatasetChangeHook &) = delete;
    DatasetChangeHook &operator=(const DatasetChangeHook &) = delete;

    void datasetChanged(Dataset &, const DatasetChange &) override { m_onChange(); }
    void datasetDestroyed(Dataset &) override { m_ds = nullptr; }

private:
    Dataset *m_ds;
    std::function<void()> m_onChange;
};
