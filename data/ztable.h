#pragma once

#include "data/dataset.h"
#include "data/datasetcursor.h"
#include "data/keyindex.h"
#include "data/rowstore.h"
#include "data/shownrows.h"
#include "data/stringfield.h"
#include "data/zconnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The classifier table: "SELECT * FROM <TableName>" read once into compact storage
// (RowStore), with an index over its key field (KeyIndex), the rows that filtering shows
// (ShownRows) and the current record with the controls that observe it (DataSetCursor).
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
    [[nodiscard]] int recNo() const { return m_cursor.recNo(); } // -1 when no record is current
    void setRecNo(int recNo);                            // clamped to the shown records

    // Field values. A null value is std::nullopt; its display text is empty.
    [[nodiscard]] Row rowAt(int recNo) const { return m_shown.rowAt(recNo); }
    [[nodiscard]] std::optional<std::string_view> value(Row row, int fieldIndex) const
    {
        return m_rows.value(row, fieldIndex);
    }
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
    void disableControls() { m_cursor.disableControls(); }
    void enableControls() { m_cursor.enableControls(); }
    [[nodiscard]] bool controlsDisabled() const { return m_cursor.controlsDisabled(); }

    void addObserver(DataSetObserver *observer) { m_cursor.addObserver(observer); }
    void removeObserver(DataSetObserver *observer) { m_cursor.removeObserver(observer); }

    // The table is read-only: every change is refused.
    [[nodiscard]] bool canModify() const { return false; }
    [[noreturn]] void edit();
    [[noreturn]] void insert();
    [[noreturn]] void append();
    [[noreturn]] void deleteRecord();

    // Bytes held for the rows beyond the text itself, for the memory budget.
    [[nodiscard]] std::size_t overheadBytes() const;
    [[nodiscard]] std::size_t textBytes() const { return m_rows.textBytes(); }

private:
    static constexpr int maxFields = RowStore::maxCells;
    // A field's values are cut to its size, which is below this.
    static constexpr int fieldSizeLimit = 0xFFFF;

    void load();
    void buildKeyIndex();
    void applyFilter();
    void moveTo(int recNo) { m_cursor.moveTo(recNo); }
    [[nodiscard]] std::optional<std::string_view> keyOf(Row row) const { return value(row, m_keyField); }

    std::string m_tableName;
    std::string m_keyFieldName;
    std::vector<std::unique_ptr<StringField>> m_fields;

    bool m_active = false;
    RowStore m_rows;
    int m_keyField = -1;
    KeyIndex m_keyIndex;

    FilterRecord m_filterRecord;
    bool m_filtered = false;
    ShownRows m_shown;

    DataSetCursor m_cursor;
};
