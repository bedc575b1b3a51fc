#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Collects the display texts of a column for its quick-filter value list and gives them back
// sorted by their case-folded text (textfold order), ties by their bytes, keeping one text of
// each group that differs only in letter case (the first in that order). Empty texts are kept
// like any other; the list's "no choice" entry is the caller's.
//
// Texts are copied when added, so they need not outlive the call.
class QuickFilterValues final
{
public:
    void reserve(std::size_t texts, std::size_t bytes);
    void add(std::string_view text);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

    // The sorted, merged list. Leaves the collection empty.
    [[nodiscard]] std::vector<std::string> take();

private:
    struct Entry
    {
        std::uint64_t offset = 0;    // text bytes, then its folded key unless keyLength is sameKey
        std::uint32_t length = 0;
        std::uint32_t keyLength = 0;
    };
    static constexpr std::uint32_t sameKey = UINT32_MAX;

    [[nodiscard]] std::string_view text(const Entry &entry) const;
    [[nodiscard]] std::string_view key(const Entry &entry) const;

    std::string m_bytes;
    std::vector<Entry> m_entries;
};
