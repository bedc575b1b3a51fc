/*
 * Holds a whole database table in memory and lets callers move through it, look up keys and filter
 * it without further SQL. open() loads the rows, completes the key index and applies the filter,
 * in that order, since each step needs the one before. After that m_shown translates between
 * record numbers and rows, and m_cursor holds the current record number and tells the observers of
 * changes. Whatever changes the set of shown rows must place the cursor again before notifying.
 */
#include "data/ztable.h"

#include "data/dataerror.h"
#include "data/enginedb.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void readOnlyDataset()
{
    throw EDatabaseError("Cannot modify a read-only dataset");
}

} // namespace

ZTable::ZTable() = default;

ZTable::~ZTable()
{
    // Observers are dropped first, so that the Closed event sent by close() does not reach them
    // while the table is being destroyed.
    m_cursor.removeObservers();
    close();
}

StringField &ZTable::addField(std::string fieldName, int size, int displayWidth)
{
    // Stored rows are laid out by the field list, so it may not change while rows are held.
    if (m_active)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    // A size of 65534 is the largest accepted; 0 is allowed and keeps every non-null value as
    // empty text.
    if (m_fields.size() >= maxFields || size < 0 || size >= fieldSizeLimit)
        throw EDatabaseError("Unsupported field " + fieldName);
    m_fields.push_back(std::make_unique<StringField>(std::move(fieldName), size, displayWidth));
    // The index must equal the place in m_fields: load() fills columnOf by Index() and reads it
    // back by place. The returned reference stays good as fields are added, because each field is
    // allocated on its own.
    m_fields.back()->setIndex(static_cast<int>(m_fields.size()) - 1);
    return *m_fields.back();
}

int ZTable::fieldIndex(std::string_view fieldName) const
{
    for (const auto &field : m_fields)
        if (sameColumnName(field->FieldName(), fieldName))
            return field->Index();
    return -1;
}

void ZTable::open()
{
    if (m_active)
        return;
    if (!m_connection)
        throw EDatabaseError("Database connection is not set");
    m_connection->connect();
    // A failure in any of the three steps drops the partly loaded rows and leaves the table
    // closed, with no event sent. The connection stays open.
    try {
        load();
        buildKeyIndex();
        applyFilter();
    } catch (...) {
        m_rows.clear();
        m_keyIndex.clear();
        m_shown.clear();
        throw;
    }
    // Set only now, so during opening the filter test runs on a table that is not yet active. It
    // must read its row through value() or displayText(), as currentValue() would give nothing.
    m_active = true;
    m_cursor.place(recordCount() > 0 ? 0 : -1);
    m_cursor.notify(DataEvent::Opened);
}

void ZTable::load()
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = m_connection->handle();
    // The name goes into the statement as it stands, so one that needs quoting must carry its own
    // quotes.
    const std::string sql = "SELECT * FROM " + m_tableName;
    m_connection->startStatement();
    const enginedb::Statement statement(db, sql.c_str());
    int rc = SQLITE_OK;
    // An index over more rows than this would need slots beyond 32 bits.
    const std::size_t maxRows = std::min<std::size_t>(m_connection->Bounds().rows, std::size_t{1} << 31);
    const std::size_t maxBytes = std::min(m_connection->Bounds().bytes, RowStore::maxHeldBytes);

    // Each field takes the first column of its name; a field without one stays unbound.
    int columnOf[maxFields] = {-1, -1, -1};
    const int columns = api.column_count(statement.handle());
    // Fields find their columns by name, not by order: fields CODE and NAME over columns name,
    // code give columnOf 1 and 0.
    for (const auto &field : m_fields) {
        for (int column = 0; column < columns; ++column) {
            const char *name = api.column_name(statement.handle(), column);
            if (name && sameColumnName(name, field->FieldName())) {
                columnOf[field->Index()] = column;
                break;
            }
        }
    }
    const int fields = fieldCount();
    // Values are cut to their field's size, so no row needs more than this sum: sizes 20 and 500
    // give 520 bytes. Room can thus be made before the lengths are known.
    std::size_t maxRowBytes = 0;
    for (const auto &field : m_fields)
        maxRowBytes += static_cast<std::size_t>(field->Size());

    m_rows.clear();
    // Whether the rows come in key order is seen while each key is still at hand.
    const int keyField = fieldIndex(m_keyFieldName);
    m_keyIndex.start();
    // keyOf() would not do here: it reads m_keyField, which buildKeyIndex() sets only after
    // loading.
    const auto keyOfRow = [this, keyField](Row row) { return value(row, keyField); };
    while ((rc = api.step(statement.handle())) == SQLITE_ROW) {
        if (m_rows.size() >= maxRows)
            throw EDatabaseError("Too many records in " + m_tableName + ": a classifier has far fewer than "
                                 + std::to_string(maxRows));
        // The limit matters only when the store would have to grow, so rows that fit the room
        // already held skip the second test.
        if (!m_rows.hasRoom(maxRowBytes) && m_rows.heldWithRoomFor(maxRowBytes) > maxBytes)
            throw EDatabaseError("Too much text in " + m_tableName + ": a classifier holds far less than "
                                 + std::to_string(maxBytes >> 20) + " MiB");
        char *out = m_rows.makeRoom(maxRowBytes);
        std::uint32_t length[maxFields] = {};
        std::optional<std::string_view> key; // null unless the key column has a value
        for (int f = 0; f < fields; ++f) {
            const int column = columnOf[f];
            if (column < 0) {
                // A field without a column reads as empty text, not null, and so does its key:
                // locate("") finds such a record, while a null key does not.
                length[f] = 0;
                if (f == keyField)
                    key = std::string_view();
                continue;
            }
            const unsigned char *text = api.column_text(statement.handle(), column);
            if (!text) {
                length[f] = RowStore::nullLength;
                continue;
            }
            const auto bytes = static_cast<std::size_t>(api.column_bytes(statement.handle(), column));
            // The size counts bytes, not characters: 12 bytes in a field of size 10 keep the first
            // 10. The key is taken from this cut text, so it agrees with what keyOf() later reads.
            const std::size_t kept = std::min(bytes, static_cast<std::size_t>(m_fields[f]->Size()));
            std::memcpy(out, text, kept);
            if (f == keyField)
                key = std::string_view(out, kept);
            out += kept;
            length[f] = static_cast<std::uint32_t>(kept);
        }
        // Must come before push(): until then m_rows.size() is the number of the row being added,
        // and keyOfRow can read the rows before it.
        m_keyIndex.add(static_cast<Row>(m_rows.size()), key, keyOfRow);
        m_rows.push(length, fields, out);
    }
    // The loop also ends on an error or when the statement's bound stops it; a part of the table
    // is never kept as if it were whole.
    if (rc != SQLITE_DONE)
        throw EDatabaseError(m_connection->errorMessage(rc));
}

void ZTable::buildKeyIndex()
{
    // The key field is settled here, so a setKeyField() call on an open table takes effect at the
    // next open.
    m_keyField = fieldIndex(m_keyFieldName);
    if (m_keyField < 0)
        m_keyIndex.clear();
    else
        m_keyIndex.build(m_rows.size());
}

void ZTable::close()
{
    if (!m_active)
        return;
    m_active = false;
    m_rows.clear();
    m_keyIndex.clear();
    m_shown.clear();
    // The cursor is emptied before the event goes out, so an observer that looks at the table
    // finds no current record.
    m_cursor.place(-1);
    m_cursor.notify(DataEvent::Closed);
}

void ZTable::first()
{
    if (!m_active)
        raiseClosedDataset();
    m_cursor.first(recordCount());
}

void ZTable::prior()
{
    if (!m_active)
        raiseClosedDataset();
    m_cursor.prior();
}

void ZTable::next()
{
    if (!m_active)
        raiseClosedDataset();
    m_cursor.next(recordCount());
}

void ZTable::last()
{
    if (!m_active)
        raiseClosedDataset();
    m_cursor.last(recordCount());
}

bool ZTable::bof() const
{
    // A closed table is at both ends at once, so a loop that tests eof() stops without an
    // exception.
    return !m_active || m_cursor.bof();
}

bool ZTable::eof() const
{
    return !m_active || m_cursor.eof(recordCount());
}

int ZTable::recordCount() const
{
    if (!m_active && m_rows.empty())
        return 0;
    return static_cast<int>(m_shown.count(m_rows.size()));
}

void ZTable::setRecNo(int recNo)
{
    if (!m_active)
        raiseClosedDataset();
    m_cursor.setRecNo(recNo, recordCount());
}

std::string_view ZTable::displayText(Row row, int fieldIndex) const
{
    return value(row, fieldIndex).value_or(std::string_view{});
}

std::optional<std::string_view> ZTable::currentValue(int fieldIndex) const
{
    if (!m_active || recNo() < 0)
        return std::nullopt;
    // The record number is turned into a row first: if the filter shows rows 2, 5 and 9, record 1
    // reads row 5.
    return value(rowAt(recNo()), fieldIndex);
}

std::string_view ZTable::currentDisplayText(int fieldIndex) const
{
    return currentValue(fieldIndex).value_or(std::string_view{});
}

std::optional<ZTable::Row> ZTable::bookmark() const
{
    if (!m_active || recNo() < 0)
        return std::nullopt;
    return rowAt(recNo());
}

void ZTable::gotoBookmark(std::optional<Row> bookmark)
{
    // The range is tested before shows() is asked, since a bookmark may come from an earlier
    // opening that had more rows.
    if (!m_active || !bookmark || *bookmark >= m_rows.size() || !m_shown.shows(*bookmark))
        return;
    moveTo(m_shown.recNoOf(*bookmark));
}

bool ZTable::locate(std::optional<std::string_view> key)
{
    if (!m_active)
        raiseClosedDataset();
    if (m_keyField < 0) {
        // No key column: every record's key reads as empty text.
        if (!key || !key->empty() || recordCount() == 0)
            return false;
        moveTo(0);
        return true;
    }
    // The second callback passes over hidden rows: with the same key on rows 4 and 9 and row 4
    // filtered out, row 9 is found.
    const std::optional<Row> found = m_keyIndex.find(
        key, rowCountAll(), [this](Row row) { return keyOf(row); }, [this](Row row) { return m_shown.shows(row); });
    if (!found)
        return false;
    moveTo(m_shown.recNoOf(*found));
    return true;
}

void ZTable::applyFilter()
{
    // Calling an empty std::function would throw, so filtering that is switched on without a test
    // shows every row.
    const bool on = m_filtered && m_filterRecord;
    m_shown.apply(on, rowCountAll(), [this](Row row) { return m_filterRecord(*this, row); });
}

void ZTable::setFiltered(bool filtered)
{
    // Replacing the test while filtering is on changes nothing here; refresh() has to be called
    // for it. On a closed table the switch is only remembered, and open() applies it.
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    refresh();
}

void ZTable::refresh()
{
    if (!m_active)
        return;
    // Taken as a row before the filter runs, because record numbers shift: row 5 may be record 1
    // under the filter and record 5 without it.
    const std::optional<Row> current = bookmark();
    applyFilter();
    if (current && m_shown.shows(*current))
        m_cursor.place(m_shown.recNoOf(*current));
    else
        m_cursor.place(recordCount() > 0 ? 0 : -1);
    m_cursor.notify(DataEvent::DataChanged);
}

// These four refuse before looking at the state, so a closed table gives the same error as an open
// one.
void ZTable::edit() { readOnlyDataset(); }
void ZTable::insert() { readOnlyDataset(); }
void ZTable::append() { readOnlyDataset(); }
void ZTable::deleteRecord() { readOnlyDataset(); }

std::size_t ZTable::overheadBytes() const
{
    // The text is part of what the store holds, so it is taken off the sum. The field objects and
    // the settings are not counted.
    return m_rows.heldBytes() + m_keyIndex.heldBytes() + m_shown.heldBytes() - m_rows.textBytes();
}
