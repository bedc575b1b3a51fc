/*
 * Searches a table's records and guards such walks against repainting. findStep() opens a
 * TableWalk, tests display texts by record position and moves the table once, when a match is
 * known. The guard's destructor enables the controls on every way out, including early returns.
 */
#include "ui/main/core/gridfind.h"

#include "ui/main/core/findmatch.h"

#include <exception>

TableWalk::TableWalk(ZTable &table)
    : m_table(table)
    , m_remembered(table.bookmark())
    , m_uncaught(std::uncaught_exceptions())
{
    m_table.disableControls();
}

TableWalk::~TableWalk()
{
    // Comparing with the count taken at the start, not with zero, keeps a walk begun during stack
    // unwinding from being taken for a failed one.
    if (std::uncaught_exceptions() > m_uncaught)
        m_table.gotoBookmark(m_remembered);
    // This follows the return to the bookmark, so the controls come back with the record already
    // restored.
    m_table.enableControls();
}

bool findStep(ZTable &table, const FindRequest &request)
{
    if (request.text.empty() || !table.Active())
        return false;
    TableWalk walk(table);
    // The records are tested in place rather than by moving to each one: the outcome is the
    // same as stepping through them, without a move per record.
    const auto matches = [&](int recNo) {
        return findMatches(table.displayText(table.rowAt(recNo), request.field), request.text,
                           request.caseSensitive, request.partialKey);
    };
    // At -1, Forward starts from record 0 and Backward tests nothing.
    const int current = table.recNo();
    const int count = table.recordCount();
    int found = -1;
    switch (request.direction) {
    case FindDirection::All:
        if (current >= 0 && matches(current))
            return true;
        for (int r = 0; r < count && found < 0; ++r)
            if (matches(r))
                found = r;
        break;
    case FindDirection::Forward:
        for (int r = current + 1; r < count && found < 0; ++r)
            if (matches(r))
                found = r;
        break;
    case FindDirection::Backward:
        for (int r = current - 1; r >= 0 && found < 0; --r)
            if (matches(r))
                found = r;
        break;
    }
    if (found < 0) {
        table.gotoBookmark(walk.remembered());
        return false;
    }
    table.setRecNo(found);
    return true;
}
