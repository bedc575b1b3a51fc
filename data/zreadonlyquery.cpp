/*
 * Runs one SQL statement and copies its whole result into memory, so that moving over rows and
 * reading values never goes back to the engine. open() connects, prepares, binds, steps through
 * the rows into m_rows and finalizes the statement before it returns. m_active is set only after
 * the last row has arrived, so a failed open leaves the query closed. first(), next() and
 * fieldValue() then work on m_current and m_eof alone.
 */
#include "data/zreadonlyquery.h"

#include "data/dataerror.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <cstring>

ZReadOnlyQuery::~ZReadOnlyQuery()
{
    close();
}

void ZReadOnlyQuery::setParam(int position, std::optional<std::string> value)
{
    if (position < 1)
        throw EDatabaseError("Parameter index out of range");
    // A position past the end grows the list, and the gap binds as null: setParam(3, "x") on an
    // empty list leaves positions 1 and 2 null.
    if (m_params.size() < static_cast<std::size_t>(position))
        m_params.resize(static_cast<std::size_t>(position));
    m_params[static_cast<std::size_t>(position) - 1] = std::move(value);
}

void ZReadOnlyQuery::open()
{
    if (m_active)
        return;
    if (!m_connection)
        throw EDatabaseError("Database connection is not set");
    m_connection->connect();

    const SqliteApi &api = engine::api();
    sqlite3 *db = m_connection->handle();
    sqlite3_stmt *statement = nullptr;
    m_connection->startStatement();
    int rc = api.prepare_v2(db, m_sql.c_str(), static_cast<int>(m_sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        api.finalize(statement);
        throw EDatabaseError(engine::sqlErrorMessage(db, rc));
    }
    // Nothing else frees the statement, so a failure after prepare has to leave through here. The
    // caller builds the message before this runs, while the engine still holds the error of the
    // failed call.
    const auto fail = [&](const std::string &message) {
        api.finalize(statement);
        m_columns.clear();
        m_rows.clear();
        throw EDatabaseError(message);
    };

    const int parameters = api.bind_parameter_count(statement);
    for (int position = 1; position <= parameters; ++position) {
        const std::size_t index = static_cast<std::size_t>(position) - 1;
        // The statement decides how many values are bound: positions that were not set become
        // null, and values beyond its last parameter are ignored.
        if (index < m_params.size() && m_params[index])
            rc = api.bind_text(statement, position, m_params[index]->data(), static_cast<int>(m_params[index]->size()),
                               SQLITE_TRANSIENT);
        else
            rc = api.bind_null(statement, position);
        if (rc != SQLITE_OK)
            fail(engine::sqlErrorMessage(db, rc));
    }

    // Only the kept columns' values are read and held.
    std::vector<int> kept;
    m_columns.clear();
    for (int column = 0; column < api.column_count(statement); ++column) {
        const char *name = api.column_name(statement, column);
        const std::string_view named = name ? name : "";
        if (m_keptColumns.empty()
            || std::any_of(m_keptColumns.begin(), m_keptColumns.end(),
                           [named](const std::string &keptName) { return sameColumnName(keptName, named); })) {
            m_columns.emplace_back(named);
            kept.push_back(column);
        }
    }
    m_rows.clear();
    const std::size_t columns = kept.size();
    // Rounds up: if a store row had 3 cells, 7 kept columns would take (7 + 2) / 3 = 3 store rows.
    // With no kept column this is 0 and nothing is stored, yet the rows are still counted.
    m_storeRowsPerRow = (columns + RowStore::maxCells - 1) / RowStore::maxCells;
    int rows = 0;
    const std::size_t maxRows = m_connection->Bounds().rows;
    const std::size_t maxBytes = std::min(m_connection->Bounds().bytes, RowStore::maxHeldBytes);
    while ((rc = api.step(statement)) == SQLITE_ROW) {
        // Tested before the row is stored, so exactly maxRows rows are accepted and the next one
        // fails.
        if (static_cast<std::size_t>(rows) >= maxRows)
            fail("Too many records in the query's result: a classifier has far fewer than " + std::to_string(maxRows));
        for (std::size_t first = 0; first < columns; first += RowStore::maxCells) {
            const int cells = static_cast<int>(std::min<std::size_t>(RowStore::maxCells, columns - first));
            const unsigned char *text[RowStore::maxCells] = {};
            std::uint32_t length[RowStore::maxCells] = {};
            std::size_t rowBytes = 0;
            for (int c = 0; c < cells; ++c) {
                const int column = kept[first + static_cast<std::size_t>(c)];
                // The text is asked for before its length, because column_text may convert the
                // value and column_bytes then measures the converted form.
                text[c] = api.column_text(statement, column);
                length[c] = text[c] ? static_cast<std::uint32_t>(api.column_bytes(statement, column)) : RowStore::nullLength;
                if (text[c])
                    rowBytes += length[c];
            }
            // The limit is checked before makeRoom(), so an oversized result is refused before the
            // store grows for it.
            if (m_rows.heldWithRoomFor(rowBytes) > maxBytes)
                fail("Too much text in the query's result: a classifier holds far less than "
                     + std::to_string(maxBytes >> 20) + " MiB");
            char *out = m_rows.makeRoom(rowBytes);
            for (int c = 0; c < cells; ++c) {
                if (!text[c])
                    continue;
                std::memcpy(out, text[c], length[c]);
                out += length[c];
            }
            // By now out points just past the copied text. Nulls took no bytes and are told from
            // empty text by nullLength.
            m_rows.push(length, cells, out);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        fail(m_connection->errorMessage(rc));
    api.finalize(statement);

    m_rowCount = rows;
    m_active = true;
    // Comes last because first() throws unless m_active is set and takes its position from
    // m_rowCount.
    first();
}

void ZReadOnlyQuery::close()
{
    // The SQL, parameters and kept columns stay, so the query can be opened again.
    if (!m_active)
        return;
    m_active = false;
    m_columns.clear();
    m_rows.clear();
    m_rowCount = 0;
    m_current = -1;
    m_eof = true;
}

void ZReadOnlyQuery::first()
{
    if (!m_active)
        raiseClosedDataset();
    m_current = m_rowCount > 0 ? 0 : -1;
    m_eof = m_rowCount == 0;
}

void ZReadOnlyQuery::next()
{
    if (!m_active)
        raiseClosedDataset();
    // With 3 rows, next() at row 2 stays at 2 and sets m_eof, so fieldValue() still reads the last
    // row. A loop must therefore test eof(), not the value.
    if (m_current + 1 < m_rowCount) {
        ++m_current;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

std::optional<std::string_view> ZReadOnlyQuery::fieldValue(std::string_view column) const
{
    if (!m_active || m_current < 0)
        return std::nullopt;
    const auto found = std::find_if(m_columns.begin(), m_columns.end(),
                                    [column](const std::string &name) { return sameColumnName(name, column); });
    if (found == m_columns.end())
        return std::nullopt;
    const auto position = static_cast<std::size_t>(found - m_columns.begin());
    // If a store row had 3 cells and 5 columns were kept, each result row would take 2 store rows;
    // row 4, column 4 is then store row 4 * 2 + 1 = 9, cell 1.
    const auto row = static_cast<std::size_t>(m_current) * m_storeRowsPerRow + position / RowStore::maxCells;
    return m_rows.value(static_cast<RowStore::Row>(row), static_cast<int>(position % RowStore::maxCells));
}
