#pragma once

#include "data/ztable.h"

#include <cstddef>
#include <vector>

// The grid's selection marks, one bit per row of the table. The grid draws none of them; the
// commands set, clear or toggle the marks of every shown record and leave the current record
// where it was. The owner drops them when the table closes.
class GridSelection final
{
public:
    // Each does nothing while the table is closed.
    void selectAll(ZTable &table);
    void deselectAll(ZTable &table);
    void invertSelection(ZTable &table);

    [[nodiscard]] bool isSelected(ZTable::Row row) const { return row < m_marks.size() && m_marks[row]; }
    [[nodiscard]] std::size_t count() const;
    void clear();

private:
    enum class Mark { Set, Clear, Toggle };
    void markShown(ZTable &table, Mark mark);

    std::vector<bool> m_marks;
};
