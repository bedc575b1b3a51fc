#pragma once

#include "data/ztable.h"

#include <optional>
#include <string>

// Suspends the display of the controls bound to a table for a walk over its records, so that
// they repaint once at the end. When the walk ends by an error, the table returns to the record
// that was current when the walk began.
class TableWalk final
{
public:
    explicit TableWalk(ZTable &table);
    ~TableWalk();
    TableWalk(const TableWalk &) = delete;
    TableWalk &operator=(const TableWalk &) = delete;

    [[nodiscard]] const std::optional<ZTable::Row> &remembered() const { return m_remembered; }

private:
    ZTable &m_table;
    std::optional<ZTable::Row> m_remembered;
    int m_uncaught = 0;
};

enum class FindDirection { All, Forward, Backward };

// One press of the find dialog's "Find more".
struct FindRequest
{
    int field = -1;   // the chosen column's field in the table
    std::string text; // UTF-8
    bool caseSensitive = false;
    bool partialKey = false;
    FindDirection direction = FindDirection::All;
};

// Makes the first matching record current (see findMatches): "All" keeps a matching current
// record, else tests from the first record; "Forward" from the one after the current record to
// the last; "Backward" from the one before it back to the first. No wrapping round; when nothing
// matches the current record stays. An empty text or a closed table does nothing.
// Returns whether a record matched.
bool findStep(ZTable &table, const FindRequest &request);
