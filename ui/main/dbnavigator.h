#pragma once

#include "data/dataset.h"

#include <QWidget>

class DataSource;

// Four buttons that move the current record of a data source: first, prior, next, last.
class TDBNavigator : public QWidget, public DataSetObserver
{
    Q_OBJECT

public:
    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_dataSource; }

    void dataSetEvent(DataEvent event) override;

private:
    DataSource *m_dataSource = nullptr;
};
