#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Collects the display texts of a column for its quick-filter value list and gives them back
// sorted by their case-folded text (textfold order), ties by their bytes, keeping one text of
// each group that differs only in letter case (the first in that order). Empty texts are kept
// like any other; the list's "no choice" entry is the caller's.
//
// Texts are copied when added, so they need not outlive the call; the list refers to the
// collection's own copies.
class QuickFilterValues final
{
public:
    void reserve(std::size_t texts, std::size_t bytes);
    void add(std::string_view text);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

    // The sorted, merged list: views valid until the next add() or clear() or the end of the
    // collection.
    [[nodiscard]] std::vector<std::string_view> values() const;
    // The same list as copies; leaves the collection empty.
    [[nodiscard]] std::vector<std::string> take();
    void clear();

private:
    struct Entry
    {
        std::uint64_t offset = 0;    // text bytes, then its folded key unless keyLength is sameKey
        std::uint32_t length = 0;
        std::uint32_t keyLength = 0;
    };
    static constexpr std::uint32_t sameKey = UINT32_MAX;
    struct Item
    {
        std::uint64_t chunk = 0; // eight key bytes at the depth being sorted
        std::uint64_t keyOffset = 0;
        std::uint32_t entry = 0;
        std::uint32_t keyLength = 0;
    };

    [[nodiscard]] std::string_view text(const Entry &entry) const;
    [[nodiscard]] std::string_view key(const Entry &entry) const;
    void sortFrom(std::span<Item> items, std::size_t depth) const;

    std::string m_bytes;
    std::vector<Entry> m_entries;
};
