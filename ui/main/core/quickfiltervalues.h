#pragma once

#include "data/ztable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A quick-filter value list: the texts sorted by their case-folded text (textfold order), ties by
// their bytes, keeping one text of each group that differs only in letter case (the first in that
// order). Empty texts are kept like any other; the list's "no choice" entry is the caller's.
// The list is made of views of the given texts, so it is valid as long as they are.
[[nodiscard]] std::vector<std::string_view> quickFilterList(std::span<const std::string_view> texts);

// Collects texts and gives back their value list. Texts are copied when added, so they need not
// outlive the call; the list refers to the collection's own copies.
class QuickFilterValues final
{
public:
    void reserve(std::size_t texts, std::size_t bytes);
    void add(std::string_view text);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

    // The list as views, valid until the next add() or clear() or the end of the collection.
    [[nodiscard]] std::vector<std::string_view> values() const;
    // The same list as copies; leaves the collection empty.
    [[nodiscard]] std::vector<std::string> take();
    void clear();

private:
    struct Entry
    {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::string m_bytes;
    std::vector<Entry> m_entries;
};

// The records a table showed when the quick-filter line was shown. Each column's value list is
// made of their texts when it is first wanted, whatever the table shows by then: a choice that
// hides records since then leaves every list as it would have been made at once. Rows stay the
// same while the table stays open, so the noted records hold until the table closes.
class QuickFilterRecords final
{
public:
    // No records.
    QuickFilterRecords() = default;
    // The records the table shows now (none while it is closed).
    explicit QuickFilterRecords(const ZTable &table);

    [[nodiscard]] std::size_t size() const { return m_count; }
    // The value list of a field's display texts over the noted records: views into the table's
    // storage, valid while it stays open. The table must be the one noted, still open.
    [[nodiscard]] std::vector<std::string_view> values(const ZTable &table, int field) const;

private:
    std::vector<ZTable::Row> m_rows; // in record order; empty when every row was shown
    std::size_t m_count = 0;
};
