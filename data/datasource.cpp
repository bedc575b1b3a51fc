/*
 * Passes a table's events on to the bound controls: the source registers itself with the table as
 * an observer, and what it hears goes to its own observers.
 */
#include "data/datasource.h"

#include "data/ztable.h"

#include <algorithm>

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataSource::setDataSet(ZTable *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    dataSetEvent(DataEvent::DataChanged);
}

void DataSource::addObserver(DataSetObserver *observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DataSource::removeObserver(DataSetObserver *observer)
{
    std::erase(m_observers, observer);
}

void DataSource::dataSetEvent(DataEvent event)
{
    // Iterates over a copy, so an observer may add or remove observers during its call without
    // invalidating the loop.
    const std::vector<DataSetObserver *> observers = m_observers;
    for (DataSetObserver *observer : observers)
        observer->dataSetEvent(event);
}
