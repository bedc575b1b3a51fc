#include "ui/main/core/quickfiltervalues.h"

#include "ui/main/core/textfold.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr std::size_t chunkBytes = sizeof(std::uint64_t);
constexpr std::size_t smallRange = 16;

// Eight key bytes from depth on, the first in the highest byte, zero past the end.
std::uint64_t chunkAt(std::string_view key, std::size_t depth)
{
    unsigned char bytes[chunkBytes] = {};
    if (depth < key.size())
        std::memcpy(bytes, key.data() + depth, std::min(chunkBytes, key.size() - depth));
    std::uint64_t chunk = 0;
    for (const unsigned char b : bytes)
        chunk = chunk << 8 | b;
    return chunk;
}

} // namespace

void QuickFilterValues::reserve(std::size_t texts, std::size_t bytes)
{
    m_entries.reserve(texts);
    m_bytes.reserve(bytes);
}

void QuickFilterValues::add(std::string_view text)
{
    Entry entry{m_bytes.size(), static_cast<std::uint32_t>(text.size()), sameKey};
    m_bytes.append(text);
    const std::size_t keyStart = m_bytes.size();
    if (textfold::appendFoldedKey(m_bytes, text))
        entry.keyLength = static_cast<std::uint32_t>(m_bytes.size() - keyStart);
    else
        m_bytes.resize(keyStart);
    m_entries.push_back(entry);
}

std::string_view QuickFilterValues::text(const Entry &entry) const
{
    return std::string_view(m_bytes).substr(entry.offset, entry.length);
}

std::string_view QuickFilterValues::key(const Entry &entry) const
{
    if (entry.keyLength == sameKey)
        return text(entry);
    return std::string_view(m_bytes).substr(entry.offset + entry.length, entry.keyLength);
}

// A most-significant-first sort on the keys, eight bytes at a time: each level orders the
// items by integers held beside them, so the key bytes are read once per level instead of at
// every comparison. Items whose keys agree on the bytes before depth arrive together. Of
// items with equal keys, the one with the smallest text comes first; the order of the others
// does not matter, since only that one is kept.
void QuickFilterValues::sortFrom(std::span<Item> items, std::size_t depth) const
{
    const auto byKeyThenText = [this, depth](const Item &a, const Item &b) {
        const Entry &ea = m_entries[a.entry];
        const Entry &eb = m_entries[b.entry];
        const int order = key(ea).substr(depth).compare(key(eb).substr(depth));
        return order != 0 ? order < 0 : text(ea) < text(eb);
    };
    while (items.size() > 1) {
        if (items.size() <= smallRange) {
            std::sort(items.begin(), items.end(), byKeyThenText);
            return;
        }
        // Beyond the first level the keys lie scattered in memory: ask for them early.
        const char *bytes = m_bytes.data();
        constexpr std::size_t ahead = 16;
        for (std::size_t i = 0; i < items.size(); ++i) {
#if defined(__GNUC__)
            if (i + ahead < items.size())
                __builtin_prefetch(bytes + items[i + ahead].keyOffset + depth);
#endif
            Item &item = items[i];
            item.chunk = chunkAt(std::string_view(bytes + item.keyOffset, item.keyLength), depth);
        }
        // A key that ends inside the chunk is a prefix of the longer keys with the same chunk
        // (the padding is zeros), so ordering by length puts it first; equal lengths there
        // mean equal keys.
        std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            return a.chunk != b.chunk ? a.chunk < b.chunk : a.keyLength < b.keyLength;
        });

        std::span<Item> longest;
        for (auto begin = items.begin(); begin != items.end();) {
            const auto end = std::find_if(begin, items.end(), [&](const Item &item) { return item.chunk != begin->chunk; });
            auto ended = begin;
            while (ended != end && ended->keyLength <= depth + chunkBytes) {
                const auto same = std::find_if(ended, end, [&](const Item &item) { return item.keyLength != ended->keyLength; });
                const auto smallest = std::min_element(ended, same, [this](const Item &a, const Item &b) {
                    return text(m_entries[a.entry]) < text(m_entries[b.entry]);
                });
                std::iter_swap(ended, smallest);
                ended = same;
            }
            const std::span<Item> rest(ended, end);
            if (rest.size() > longest.size()) {
                sortFrom(longest, depth + chunkBytes);
                longest = rest;
            } else {
                sortFrom(rest, depth + chunkBytes);
            }
            begin = end;
        }
        // The largest group goes on in this loop, which bounds the recursion on shared prefixes.
        items = longest;
        depth += chunkBytes;
    }
}

std::vector<std::string_view> QuickFilterValues::values() const
{
    std::vector<Item> items(m_entries.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].entry = static_cast<std::uint32_t>(i);
        const std::string_view k = key(m_entries[i]);
        items[i].keyOffset = static_cast<std::uint64_t>(k.data() - m_bytes.data());
        items[i].keyLength = static_cast<std::uint32_t>(k.size());
    }
    sortFrom(items, 0);

    std::vector<std::string_view> values;
    std::string_view previousKey;
    for (const Item &item : items) {
        const Entry &entry = m_entries[item.entry];
        const std::string_view k = key(entry);
        if (!values.empty() && k == previousKey)
            continue;
        values.push_back(text(entry));
        previousKey = k;
    }
    return values;
}

std::vector<std::string> QuickFilterValues::take()
{
    const std::vector<std::string_view> views = values();
    std::vector<std::string> copies(views.begin(), views.end());
    clear();
    return copies;
}

void QuickFilterValues::clear()
{
    m_entries.clear();
    m_bytes.clear();
}
