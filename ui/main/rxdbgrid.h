#pragma once

#include "data/dataset.h"

#include <QTableView>

class DataSource;

// The classifier grid: shows the records of a data source and moves its current record.
class TRxDBGrid : public QTableView, public DataSetObserver
{
    Q_OBJECT

public:
    explicit TRxDBGrid(QWidget *parent = nullptr);
    ~TRxDBGrid() override;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_dataSource; }

    void dataSetEvent(DataEvent event) override;

private:
    DataSource *m_dataSource = nullptr;
};
