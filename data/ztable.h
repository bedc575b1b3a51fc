#pragma once

#include "data/dataset.h"
#include "data/platform.h"
#include "data/stringfield.h"
#include "data/zconnection.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The classifier table: "SELECT * FROM <TableName>" read once into compact storage.
//
// Records are addressed two ways: a row is the record's place in the engine's order (stable
// while the table is open; it serves as the bookmark), a record number is its place among the
// records that the table shows, which is every row unless filtering is on.
class ZTable final : public ZAbstractDataset
{
public:
    using Row = std::uint32_t;
    using FilterRecord = std::function<bool(const ZTable &, Row)>;

    ZTable();
    ~ZTable() override;
    ZTable(const ZTable &) = delete;
    ZTable &operator=(const ZTable &) = delete;

    // Settings
    void setTableName(std::string name) { m_tableName = std::move(name); }
    [[nodiscard]] const std::string &TableName() const { return m_tableName; }
    [[nodiscard]] bool ReadOnly() const { return true; }
    // The field that locate() looks up; an index over it is built when the table opens.
    void setKeyField(std::string fieldName) { m_keyFieldName = std::move(fieldName); }
    StringField &addField(std::string fieldName, int size, int displayWidth);
    [[nodiscard]] int fieldCount() const { return static_cast<int>(m_fields.size()); }
    [[nodiscard]] StringField &field(int index) { return *m_fields[static_cast<size_t>(index)]; }
    [[nodiscard]] const StringField &field(int index) const { return *m_fields[static_cast<size_t>(index)]; }
    // -1 when there is no field of that name.
    [[nodiscard]] int fieldIndex(std::string_view fieldName) const;

    // Opening connects first when needed; does nothing when open already.
    void open();
    void close() override;
    [[nodiscard]] bool Active() const override { return m_active; }

    // Navigation over the shown records.
    void first();
    void prior();
    void next();
    void last();
    [[nodiscard]] bool bof() const;
    [[nodiscard]] bool eof() const;
    [[nodiscard]] int recordCount() const;
    [[nodiscard]] int recNo() const { return m_recNo; } // -1 when no record is current
    void setRecNo(int recNo);                            // clamped to the shown records

    // Field values. A null value is std::nullopt; its display text is empty.
    [[nodiscard]] Row rowAt(int recNo) const;
    [[nodiscard]] std::optional<std::string_view> value(Row row, int fieldIndex) const;
    [[nodiscard]] std::string_view displayText(Row row, int fieldIndex) const;
    [[nodiscard]] std::optional<std::string_view> currentValue(int fieldIndex) const;
    [[nodiscard]] std::string_view currentDisplayText(int fieldIndex) const;
    [[nodiscard]] Row rowCountAll() const { return static_cast<Row>(m_rows.size()); }

    // Remember a record and return to it (a no-op when it is no longer shown).
    [[nodiscard]] std::optional<Row> bookmark() const;
    void gotoBookmark(std::optional<Row> bookmark);

    // The first shown record, in record order, whose key field equals key byte for byte;
    // a null key matches only a null value. Moves there and returns true, or stays and
    // returns false.
    bool locate(std::optional<std::string_view> key);

    // Filtering: a per-record test, a switch (which refreshes), and a refresh that applies
    // them again. The current record stays when it still passes, else the first becomes current.
    void setFilterRecord(FilterRecord filter) { m_filterRecord = std::move(filter); }
    void setFiltered(bool filtered);
    [[nodiscard]] bool Filtered() const { return m_filtered; }
    void refresh();

    // While controls are disabled, notifications are held back; the last enable sends one
    // DataChanged if anything happened meanwhile.
    void disableControls();
    void enableControls();
    [[nodiscard]] bool controlsDisabled() const { return m_disableCount > 0; }

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // The table is read-only: every change is refused.
    [[nodiscard]] bool canModify() const { return false; }
    [[noreturn]] void edit();
    [[noreturn]] void insert();
    [[noreturn]] void append();
    [[noreturn]] void deleteRecord();

    // Bytes held for the rows beyond the text itself, for the memory budget.
    [[nodiscard]] std::size_t overheadBytes() const;
    [[nodiscard]] std::size_t textBytes() const { return m_textBytes; }

private:
    struct RowRef
    {
        std::uint64_t start = 0;         // chunk << chunkBits | offset in the chunk
        std::uint16_t length[3] = {};    // per field; nullLength for null
    };
    static constexpr std::uint16_t nullLength = 0xFFFF;

    // A growing array in fixed blocks of platform::largeBlockBytes: it grows without being
    // copied and without slack beyond the last block, which a doubling vector would leave.
    template <typename T>
    class LargeArray
    {
    public:
        void push_back(const T &item)
        {
            if ((m_size & blockMask) == 0)
                m_blocks.emplace_back(blockSize * sizeof(T));
            std::construct_at(block(m_size >> blockBits) + (m_size & blockMask), item);
            ++m_size;
        }
        [[nodiscard]] const T &operator[](std::size_t index) const { return block(index >> blockBits)[index & blockMask]; }
        [[nodiscard]] std::size_t size() const { return m_size; }
        [[nodiscard]] bool empty() const { return m_size == 0; }
        void clear()
        {
            m_blocks.clear();
            m_blocks.shrink_to_fit();
            m_size = 0;
        }
        [[nodiscard]] std::size_t heldBytes() const
        {
            return m_blocks.size() * blockSize * sizeof(T) + m_blocks.capacity() * sizeof(m_blocks[0]);
        }

    private:
        static_assert(std::has_single_bit(sizeof(T)) && sizeof(T) <= platform::largeBlockBytes);
        static constexpr int blockBits = std::countr_zero(platform::largeBlockBytes / sizeof(T));
        static constexpr std::size_t blockSize = std::size_t{1} << blockBits;
        static constexpr std::size_t blockMask = blockSize - 1;
        [[nodiscard]] T *block(std::size_t index) const { return reinterpret_cast<T *>(m_blocks[index].data()); }
        std::vector<platform::LargeBlock> m_blocks;
        std::size_t m_size = 0;
    };
    static constexpr int maxFields = 3;

    void load();
    void buildKeyIndex();
    void applyFilter();
    void moveTo(int recNo);
    void notify(DataEvent event);
    [[nodiscard]] bool shows(Row row) const;
    [[nodiscard]] int recNoOf(Row row) const;
    [[nodiscard]] const char *rowBytes(const RowRef &ref) const;
    [[nodiscard]] std::optional<std::string_view> keyOf(Row row) const;
    [[nodiscard]] Row *keySlots() const { return reinterpret_cast<Row *>(m_keySlots.data()); }
    // Byte order with null first.
    [[nodiscard]] static bool keyLess(std::optional<std::string_view> a, std::optional<std::string_view> b);

    std::string m_tableName;
    std::string m_keyFieldName;
    std::vector<std::unique_ptr<StringField>> m_fields;

    bool m_active = false;
    std::vector<platform::LargeBlock> m_chunks;
    std::size_t m_chunkUsed = 0;
    LargeArray<RowRef> m_rows;
    std::size_t m_textBytes = 0;
    int m_keyField = -1;
    bool m_keysInRowOrder = false; // the rows are their own index
    // While a table out of key order opens: each row's key hash, taken while the key is at
    // hand, for building the index.
    LargeArray<std::uint32_t> m_keyHashes;
    // Otherwise open addressing over rows (keySlots()); emptySlot marks a free slot.
    platform::LargeBlock m_keySlots;
    std::size_t m_keySlotCount = 0;

    FilterRecord m_filterRecord;
    bool m_filtered = false;
    std::vector<Row> m_shown; // the shown rows in record order, while m_shownInEffect
    bool m_shownInEffect = false;

    int m_recNo = -1;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    std::vector<DataSetObserver *> m_observers;
};
