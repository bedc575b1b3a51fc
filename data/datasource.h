#pragma once

#include "data/dataset.h"

#include <vector>

class ZTable;

// Presents a table to the controls bound to it and relays the table's notifications.
class DataSource final : public DataSetObserver
{
public:
    DataSource() = default;
    ~DataSource() override;
    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;

    void setDataSet(ZTable *dataSet);
    [[nodiscard]] ZTable *DataSet() const { return m_dataSet; }

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    void dataSetEvent(DataEvent event) override;

private:
    ZTable *m_dataSet = nullptr;
    std::vector<DataSetObserver *> m_observers;
};
