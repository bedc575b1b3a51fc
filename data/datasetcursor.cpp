/*
 * Moves funnel through moveTo, which stores the new number before notify tells the observers, so
 * they read the new position. While controls are disabled, notify only marks a change as pending.
 */
#include "data/datasetcursor.h"

#include <algorithm>

void DataSetCursor::moveTo(int recNo)
{
    if (recNo == m_recNo)
        return;
    m_recNo = recNo;
    notify(DataEvent::RecordMoved);
}

void DataSetCursor::prior()
{
    if (m_recNo > 0)
        moveTo(m_recNo - 1);
}

void DataSetCursor::next(int count)
{
    if (m_recNo + 1 < count)
        moveTo(m_recNo + 1);
}

void DataSetCursor::setRecNo(int recNo, int count)
{
    // Clamping needs at least one record: with none the upper bound would be -1, below the lower.
    if (count == 0)
        return;
    moveTo(std::clamp(recNo, 0, count - 1));
}

void DataSetCursor::enableControls()
{
    if (m_disableCount == 0)
        return;
    // Disables nest, so only the outermost enable sends the held-back event.
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        notify(DataEvent::DataChanged);
    }
}

void DataSetCursor::notify(DataEvent event)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    // Iterates over a copy, so an observer may add or remove observers while being told.
    const std::vector<DataSetObserver *> observers = m_observers;
    for (DataSetObserver *observer : observers)
        observer->dataSetEvent(event);
}

void DataSetCursor::addObserver(DataSetObserver *observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DataSetCursor::removeObserver(DataSetObserver *observer)
{
    std::erase(m_observers, observer);
}
