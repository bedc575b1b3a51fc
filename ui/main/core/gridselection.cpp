/*
 * Keeps selection marks by table row, not by position in the shown list. The three commands differ
 * only in the Mark they pass to markShown(), which visits the shown records, so marks of
 * filtered-out rows stay as they were.
 */
#include "ui/main/core/gridselection.h"

#include "ui/main/core/gridfind.h"

#include <algorithm>

void GridSelection::selectAll(ZTable &table)
{
    markShown(table, Mark::Set);
}

void GridSelection::deselectAll(ZTable &table)
{
    markShown(table, Mark::Clear);
}

void GridSelection::invertSelection(ZTable &table)
{
    markShown(table, Mark::Toggle);
}

std::size_t GridSelection::count() const
{
    // Marks on rows that are currently filtered out count as well.
    return static_cast<std::size_t>(std::count(m_marks.begin(), m_marks.end(), true));
}

void GridSelection::clear()
{
    m_marks = {};
}

void GridSelection::markShown(ZTable &table, Mark mark)
{
    if (!table.Active())
        return;
    TableWalk walk(table);
    // Rows index m_marks unchecked below, so it is sized first. Growing keeps the existing marks
    // and adds unset ones.
    if (m_marks.size() != table.rowCountAll())
        m_marks.resize(table.rowCountAll());
    const int count = table.recordCount();
    for (int r = 0; r < count; ++r) {
        const ZTable::Row row = table.rowAt(r);
        switch (mark) {
        case Mark::Set:
            m_marks[row] = true;
            break;
        case Mark::Clear:
            m_marks[row] = false;
            break;
        case Mark::Toggle:
            m_marks[row] = !m_marks[row];
            break;
        }
    }
}
