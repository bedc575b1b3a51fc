#pragma once

#include "data/dataset.h"

#include <vector>

// A data set's current record among its shown records, and the controls that observe it.
//
// The record number is -1 when no record is current. While controls are disabled,
// notifications are held back; the last enable sends one DataChanged if anything happened
// meanwhile.
class DataSetCursor final
{
public:
    [[nodiscard]] int recNo() const { return m_recNo; }
    // Sets the record number without telling the observers (the caller tells them what changed).
    void place(int recNo) { m_recNo = recNo; }
    // Moves to recNo, telling the observers RecordMoved when it is another record.
    void moveTo(int recNo);

    // Navigation over `count` shown records.
    void first(int count) { moveTo(count > 0 ? 0 : -1); }
    void prior();
    void next(int count);
    void last(int count) { moveTo(count - 1); }
    void setRecNo(int recNo, int count); // clamped to the shown records; none shown: stays
    [[nodiscard]] bool bof() const { return m_recNo <= 0; }
    [[nodiscard]] bool eof(int count) const { return m_recNo < 0 || m_recNo + 1 >= count; }

    void notify(DataEvent event);
    void disableControls() { ++m_disableCount; }
    void enableControls();
    [[nodiscard]] bool controlsDisabled() const { return m_disableCount > 0; }

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);
    void removeObservers() { m_observers.clear(); }

private:
    int m_recNo = -1;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    std::vector<DataSetObserver *> m_observers;
};
