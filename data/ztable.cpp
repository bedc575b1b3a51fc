#include "data/ztable.h"

#include "data/dataerror.h"
#include "data/enginedb.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>

namespace {

// Rows are packed into chunks of this size; a row never straddles two chunks, so the
// storage grows without copying and wastes at most one partly filled chunk.
constexpr int chunkBits = 21;
constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;
static_assert(chunkSize == platform::largeBlockBytes);
constexpr ZTable::Row emptySlot = 0xFFFFFFFFu;
// Any fixed value will do; a 32-bit size keeps its low half.
constexpr auto nullKeyHash = static_cast<std::size_t>(0x9E3779B97F4A7C15ull);

// The keys are codes of a few bytes: eight bytes at a time are folded in by one multiplication
// each, and the result is mixed so that its low bits, which pick the home slot, depend on every
// byte. Several times cheaper than a general-purpose string hash on such keys.
std::size_t keyHash(std::optional<std::string_view> key)
{
    if (!key)
        return nullKeyHash;
    const char *bytes = key->data();
    std::size_t left = key->size();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ left;
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i)
        tail |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    hash = (hash ^ tail) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

[[noreturn]] void readOnlyDataset()
{
    throw EDatabaseError("Cannot modify a read-only dataset");
}

} // namespace

ZTable::ZTable() = default;

ZTable::~ZTable()
{
    m_observers.clear();
    close();
}

StringField &ZTable::addField(std::string fieldName, int size, int displayWidth)
{
    if (m_active)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (m_fields.size() >= maxFields || size < 0 || size >= nullLength)
        throw EDatabaseError("Unsupported field " + fieldName);
    m_fields.push_back(std::make_unique<StringField>(std::move(fieldName), size, displayWidth));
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
    try {
        load();
        buildKeyIndex();
        applyFilter();
    } catch (...) {
        m_chunks.clear();
        m_rows.clear();
        m_keyHashes.clear();
        m_keySlots = {};
        m_keySlotCount = 0;
        m_shown.clear();
        m_shownInEffect = false;
        m_textBytes = 0;
        throw;
    }
    m_active = true;
    m_recNo = recordCount() > 0 ? 0 : -1;
    notify(DataEvent::Opened);
}

void ZTable::load()
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = m_connection->handle();
    const std::string sql = "SELECT * FROM " + m_tableName;
    m_connection->startStatement();
    const enginedb::Statement statement(db, sql.c_str());
    int rc = SQLITE_OK;
    // An index over more rows than this would need slots beyond 32 bits.
    const std::size_t maxRows = std::min<std::size_t>(m_connection->Bounds().rows, std::size_t{1} << 31);
    const std::size_t maxBytes = m_connection->Bounds().bytes;

    // Each field takes the first column of its name; a field without one stays unbound.
    int columnOf[maxFields] = {-1, -1, -1};
    const int columns = api.column_count(statement.handle());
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
    std::size_t maxRowBytes = 0;
    for (const auto &field : m_fields)
        maxRowBytes += static_cast<std::size_t>(field->Size());

    m_chunks.clear();
    m_rows.clear();
    m_textBytes = 0;
    m_chunkUsed = 0;
    // Whether the rows come in key order is seen while each key is still at hand.
    const int keyField = fieldIndex(m_keyFieldName);
    std::optional<std::string_view> previousKey;
    m_keysInRowOrder = true;
    m_keyHashes.clear();
    const auto keepHash = [this](std::optional<std::string_view> key) {
        m_keyHashes.push_back(static_cast<std::uint32_t>(keyHash(key)));
    };
    while ((rc = api.step(statement.handle())) == SQLITE_ROW) {
        if (m_rows.size() >= maxRows)
            throw EDatabaseError("Too many records in " + m_tableName + ": a classifier has far fewer than "
                                 + std::to_string(maxRows));
        if (m_chunks.empty() || m_chunkUsed + maxRowBytes > chunkSize) {
            if ((m_chunks.size() + 1) * chunkSize + m_rows.size() * sizeof(RowRef) > maxBytes)
                throw EDatabaseError("Too much text in " + m_tableName + ": a classifier holds far less than "
                                     + std::to_string(maxBytes >> 20) + " MiB");
            m_chunks.emplace_back(chunkSize);
            m_chunkUsed = 0;
        }
        RowRef ref;
        ref.start = (static_cast<std::uint64_t>(m_chunks.size() - 1) << chunkBits) | m_chunkUsed;
        char *out = m_chunks.back().data() + m_chunkUsed;
        std::optional<std::string_view> key; // null unless the key column has a value
        for (int f = 0; f < fields; ++f) {
            const int column = columnOf[f];
            if (column < 0) {
                ref.length[f] = 0;
                if (f == keyField)
                    key = std::string_view();
                continue;
            }
            const unsigned char *text = api.column_text(statement.handle(), column);
            if (!text) {
                ref.length[f] = nullLength;
                continue;
            }
            const auto bytes = static_cast<std::size_t>(api.column_bytes(statement.handle(), column));
            const std::size_t kept = std::min(bytes, static_cast<std::size_t>(m_fields[f]->Size()));
            std::memcpy(out, text, kept);
            if (f == keyField)
                key = std::string_view(out, kept);
            out += kept;
            ref.length[f] = static_cast<std::uint16_t>(kept);
            m_textBytes += kept;
        }
        if (m_keysInRowOrder) {
            if (!m_rows.empty() && keyLess(key, previousKey)) {
                // The table needs an index: from here on each key is hashed while it is at
                // hand, and the rows before this one are hashed now.
                m_keysInRowOrder = false;
                for (Row row = 0; row < m_rows.size(); ++row)
                    keepHash(value(row, keyField));
            }
            previousKey = key;
        }
        if (!m_keysInRowOrder)
            keepHash(key);
        m_chunkUsed = static_cast<std::size_t>(out - m_chunks.back().data());
        m_rows.push_back(ref);
    }
    if (rc != SQLITE_DONE)
        throw EDatabaseError(m_connection->errorMessage(rc));
}

void ZTable::buildKeyIndex()
{
    m_keySlots = {};
    m_keySlotCount = 0;
    m_keyField = fieldIndex(m_keyFieldName);
    if (m_keyField < 0 || m_rows.empty()) {
        m_keysInRowOrder = false;
        return;
    }
    // A classifier is normally stored in code order (load() saw whether it is); then the rows
    // themselves are the index and a binary search finds a key without building anything.
    if (m_keysInRowOrder)
        return;
    const std::size_t rows = m_rows.size();
    const std::size_t slots = std::bit_ceil(rows * 2);
    const auto mask = static_cast<std::uint32_t>(slots - 1);

    // Inserted one by one in row order, each key would land anywhere in the index, and on a
    // million rows the waits for memory would cost more than the rest of the open; a row whose
    // home slot is taken would also walk over every row before it that has the same key, which
    // makes a file of one code repeated take quadratic time. So the rows are first sorted by
    // their home slot, stably (a radix sort on the slot number), and the index is then written
    // from front to back in one pass: each row goes to its home slot or, when that is taken, to
    // the first free slot after it, which is where a lookup walking on from its home finds it.
    // Equal keys share a home, so they lie along one run in row order.
    struct Entry
    {
        Row row;
        std::uint32_t home;
    };
    const int slotBits = std::countr_zero(slots);
    const int passes = std::max(1, (slotBits + 10) / 11);
    const int digitBits = (slotBits + passes - 1) / passes;
    const std::uint32_t digitMask = (std::uint32_t{1} << digitBits) - 1;
    std::vector<std::uint32_t> digitStart(std::size_t{1} << digitBits);
    platform::LargeBlock from(rows * sizeof(Entry));
    platform::LargeBlock to(rows * sizeof(Entry));
    const auto entries = [](const platform::LargeBlock &block) { return reinterpret_cast<Entry *>(block.data()); };
    std::uninitialized_default_construct_n(entries(from), rows);
    std::uninitialized_default_construct_n(entries(to), rows);
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * digitBits;
        const Entry *const source = entries(from);
        Entry *const target = entries(to);
        std::fill(digitStart.begin(), digitStart.end(), 0);
        if (pass == 0) {
            for (std::size_t row = 0; row < rows; ++row)
                ++digitStart[m_keyHashes[row] & digitMask];
        } else {
            for (std::size_t i = 0; i < rows; ++i)
                ++digitStart[(source[i].home >> shift) & digitMask];
        }
        std::exclusive_scan(digitStart.begin(), digitStart.end(), digitStart.begin(), std::uint32_t{0});
        if (pass == 0) {
            for (std::size_t row = 0; row < rows; ++row) {
                const std::uint32_t home = m_keyHashes[row] & mask;
                target[digitStart[home & digitMask]++] = {static_cast<Row>(row), home};
            }
            m_keyHashes.clear();
        } else {
            for (std::size_t i = 0; i < rows; ++i)
                target[digitStart[(source[i].home >> shift) & digitMask]++] = source[i];
        }
        std::swap(from, to);
    }
    to = {};
    const Entry *const sorted = entries(from);

    m_keySlots = platform::LargeBlock(slots * sizeof(Row));
    m_keySlotCount = slots;
    Row *const index = keySlots();
    std::size_t next = 0;
    std::size_t i = 0;
    for (; i < rows; ++i) {
        const std::size_t home = sorted[i].home;
        if (home > next) {
            std::uninitialized_fill(index + next, index + home, emptySlot);
            next = home;
        } else if (next == slots) {
            break;
        }
        index[next++] = sorted[i].row;
    }
    std::uninitialized_fill(index + next, index + slots, emptySlot);
    // The rows whose run reached the end of the index go on from its start, as a lookup does.
    for (std::size_t slot = 0; i < rows; ++i) {
        while (index[slot] != emptySlot)
            ++slot;
        index[slot] = sorted[i].row;
    }
}

bool ZTable::keyLess(std::optional<std::string_view> a, std::optional<std::string_view> b)
{
    if (!a || !b)
        return !a && b;
    return *a < *b;
}

void ZTable::close()
{
    if (!m_active)
        return;
    m_active = false;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_rows.clear();
    m_keySlots = {};
    m_keySlotCount = 0;
    m_shown = {};
    m_shownInEffect = false;
    m_textBytes = 0;
    m_recNo = -1;
    notify(DataEvent::Closed);
}

void ZTable::first()
{
    if (!m_active)
        raiseClosedDataset();
    moveTo(recordCount() > 0 ? 0 : -1);
}

void ZTable::prior()
{
    if (!m_active)
        raiseClosedDataset();
    if (m_recNo > 0)
        moveTo(m_recNo - 1);
}

void ZTable::next()
{
    if (!m_active)
        raiseClosedDataset();
    if (m_recNo + 1 < recordCount())
        moveTo(m_recNo + 1);
}

void ZTable::last()
{
    if (!m_active)
        raiseClosedDataset();
    moveTo(recordCount() - 1);
}

bool ZTable::bof() const
{
    return !m_active || m_recNo <= 0;
}

bool ZTable::eof() const
{
    return !m_active || m_recNo < 0 || m_recNo + 1 >= recordCount();
}

int ZTable::recordCount() const
{
    if (!m_active && m_rows.empty())
        return 0;
    return static_cast<int>(m_shownInEffect ? m_shown.size() : m_rows.size());
}

void ZTable::setRecNo(int recNo)
{
    if (!m_active)
        raiseClosedDataset();
    const int count = recordCount();
    if (count == 0)
        return;
    moveTo(std::clamp(recNo, 0, count - 1));
}

ZTable::Row ZTable::rowAt(int recNo) const
{
    return m_shownInEffect ? m_shown[static_cast<size_t>(recNo)] : static_cast<Row>(recNo);
}

const char *ZTable::rowBytes(const RowRef &ref) const
{
    return m_chunks[ref.start >> chunkBits].data() + (ref.start & (chunkSize - 1));
}

std::optional<std::string_view> ZTable::value(Row row, int fieldIndex) const
{
    const RowRef &ref = m_rows[row];
    if (ref.length[fieldIndex] == nullLength)
        return std::nullopt;
    const char *bytes = rowBytes(ref);
    for (int f = 0; f < fieldIndex; ++f)
        if (ref.length[f] != nullLength)
            bytes += ref.length[f];
    return std::string_view(bytes, ref.length[fieldIndex]);
}

std::string_view ZTable::displayText(Row row, int fieldIndex) const
{
    return value(row, fieldIndex).value_or(std::string_view{});
}

std::optional<std::string_view> ZTable::currentValue(int fieldIndex) const
{
    if (!m_active || m_recNo < 0)
        return std::nullopt;
    return value(rowAt(m_recNo), fieldIndex);
}

std::string_view ZTable::currentDisplayText(int fieldIndex) const
{
    return currentValue(fieldIndex).value_or(std::string_view{});
}

std::optional<ZTable::Row> ZTable::bookmark() const
{
    if (!m_active || m_recNo < 0)
        return std::nullopt;
    return rowAt(m_recNo);
}

void ZTable::gotoBookmark(std::optional<Row> bookmark)
{
    if (!m_active || !bookmark || *bookmark >= m_rows.size() || !shows(*bookmark))
        return;
    moveTo(recNoOf(*bookmark));
}

std::optional<std::string_view> ZTable::keyOf(Row row) const
{
    return value(row, m_keyField);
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
    if (m_keysInRowOrder) {
        Row low = 0;
        Row high = rowCountAll();
        while (low < high) {
            const Row middle = low + (high - low) / 2;
            if (keyLess(keyOf(middle), key))
                low = middle + 1;
            else
                high = middle;
        }
        for (Row row = low; row < rowCountAll() && !keyLess(key, keyOf(row)); ++row) {
            if (shows(row)) {
                moveTo(recNoOf(row));
                return true;
            }
        }
        return false;
    }
    if (m_keySlotCount == 0)
        return false;
    // Equal keys lie along one probe run in row order, so the first shown one is the
    // first in record order.
    const std::size_t mask = m_keySlotCount - 1;
    const Row *const slots = keySlots();
    for (std::size_t slot = keyHash(key) & mask; slots[slot] != emptySlot; slot = (slot + 1) & mask) {
        const Row row = slots[slot];
        const std::optional<std::string_view> candidate = keyOf(row);
        if (candidate.has_value() != key.has_value() || (key && *candidate != *key))
            continue;
        if (shows(row)) {
            moveTo(recNoOf(row));
            return true;
        }
    }
    return false;
}

bool ZTable::shows(Row row) const
{
    if (!m_shownInEffect)
        return true;
    return std::binary_search(m_shown.begin(), m_shown.end(), row);
}

int ZTable::recNoOf(Row row) const
{
    if (!m_shownInEffect)
        return static_cast<int>(row);
    return static_cast<int>(std::lower_bound(m_shown.begin(), m_shown.end(), row) - m_shown.begin());
}

void ZTable::applyFilter()
{
    std::vector<Row> shown;
    if (m_filtered && m_filterRecord) {
        for (Row row = 0; row < m_rows.size(); ++row)
            if (m_filterRecord(*this, row))
                shown.push_back(row);
        shown.shrink_to_fit();
    }
    // Only now does the new list take over, so a test that throws leaves the old one.
    m_shown = std::move(shown);
    m_shownInEffect = m_filtered && m_filterRecord;
}

void ZTable::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    refresh();
}

void ZTable::refresh()
{
    if (!m_active)
        return;
    const std::optional<Row> current = bookmark();
    applyFilter();
    if (current && shows(*current))
        m_recNo = recNoOf(*current);
    else
        m_recNo = recordCount() > 0 ? 0 : -1;
    notify(DataEvent::DataChanged);
}

void ZTable::moveTo(int recNo)
{
    if (recNo == m_recNo)
        return;
    m_recNo = recNo;
    notify(DataEvent::RecordMoved);
}

void ZTable::disableControls()
{
    ++m_disableCount;
}

void ZTable::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        notify(DataEvent::DataChanged);
    }
}

void ZTable::notify(DataEvent event)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    const std::vector<DataSetObserver *> observers = m_observers;
    for (DataSetObserver *observer : observers)
        observer->dataSetEvent(event);
}

void ZTable::addObserver(DataSetObserver *observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ZTable::removeObserver(DataSetObserver *observer)
{
    std::erase(m_observers, observer);
}

void ZTable::edit() { readOnlyDataset(); }
void ZTable::insert() { readOnlyDataset(); }
void ZTable::append() { readOnlyDataset(); }
void ZTable::deleteRecord() { readOnlyDataset(); }

std::size_t ZTable::overheadBytes() const
{
    const std::size_t held = m_chunks.size() * chunkSize + m_chunks.capacity() * sizeof(m_chunks[0])
        + m_rows.heldBytes() + m_keySlots.size()
        + m_shown.capacity() * sizeof(Row);
    return held - m_textBytes;
}
