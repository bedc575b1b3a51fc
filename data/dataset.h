#pragma once

// What a data set tells the controls bound to it.
enum class DataEvent {
    Opened,      // the data set opened: every record may have changed
    Closed,      // the data set closed: no records
    RecordMoved, // the current record changed, the shown records did not
    DataChanged, // the shown records changed (filtering, or a walk that ran with controls disabled)
};

class DataSetObserver
{
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetEvent(DataEvent event) = 0;
};
