#include "ui/main/core/quickfiltervalues.h"

#include "ui/main/core/textfold.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

// Each folded character's place in the order as one byte; 0 is the end of the text. The
// characters that names are written in (ASCII, Latin-1 punctuation, the small Cyrillic letters,
// general punctuation, №) have a code each. All other characters between two of them share one
// code, an escape, as do all from codedLimit on (invalid bytes too): equal escapes are told apart
// at the next level by the character's code point.
constexpr char32_t codedLimit = 0x2117;

struct CharCodes
{
    std::array<std::uint8_t, codedLimit> code{};
    std::uint8_t beyond = 0;
    std::array<bool, 256> escape{};
    unsigned used = 0; // codes given, the end's 0 included
};

constexpr bool hasOwnCode(char32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xBF) || (c >= 0x430 && c <= 0x45F)
        || (c >= 0x2010 && c <= 0x2027) || c == 0x2116;
}

constexpr CharCodes makeCharCodes()
{
    CharCodes codes;
    unsigned next = 1;
    bool inEscape = false;
    for (char32_t c = 0; c < codedLimit; ++c) {
        if (hasOwnCode(c)) {
            codes.code[c] = static_cast<std::uint8_t>(next++);
            inEscape = false;
            continue;
        }
        if (!inEscape) {
            codes.escape[next] = true;
            ++next;
            inEscape = true;
        }
        codes.code[c] = static_cast<std::uint8_t>(next - 1);
    }
    codes.escape[next] = true;
    codes.beyond = static_cast<std::uint8_t>(next);
    codes.used = next + 1;
    return codes;
}

constexpr CharCodes charCodes = makeCharCodes();
static_assert(charCodes.used <= 256);

struct Item
{
    std::uint64_t chunk; // the next codes of the text, the first in the highest byte
    const char *text;
    std::uint32_t size;
    std::uint32_t pos; // where the codes after the chunk begin; dropped once left out

    [[nodiscard]] std::string_view view() const { return {text, size}; }
};
constexpr std::uint32_t dropped = UINT32_MAX;

// After an escape the next chunk begins with that character's code point plus one (never
// zero) in its highest three bytes; five codes follow.
constexpr int escapedShift = 40;
constexpr int firstCodeShift = 56;
constexpr int firstCodeShiftAfterEscape = 32;

// The next codes of text from pos on, zeros past its end. A character with an escape code ends
// the chunk and pos stays on it, so that the next level starts with its code point.
std::uint64_t nextChunk(std::string_view text, std::uint32_t &pos, bool afterEscape)
{
    std::uint64_t chunk = 0;
    int shift = firstCodeShift;
    if (afterEscape) {
        const textfold::Char c = textfold::decodeFolded(text, pos);
        chunk = std::uint64_t{c.code + 1} << escapedShift;
        pos += static_cast<std::uint32_t>(c.length);
        shift = firstCodeShiftAfterEscape;
    }
    for (; shift >= 0 && pos < text.size(); shift -= 8) {
        const textfold::Char c = textfold::decodeFolded(text, pos);
        const std::uint8_t code = c.code < codedLimit ? charCodes.code[c.code] : charCodes.beyond;
        chunk |= std::uint64_t{code} << shift;
        if (charCodes.escape[code])
            break;
        pos += static_cast<std::uint32_t>(c.length);
    }
    return chunk;
}

enum class GroupEnd { Continues, Escaped, Ended };

// What items with this chunk have in common beyond it: more codes, an escaped character (the
// last code given) whose code point decides, or the end of every text (equal keys).
GroupEnd groupEnd(std::uint64_t chunk, bool afterEscape)
{
    const int first = afterEscape ? firstCodeShiftAfterEscape : firstCodeShift;
    for (int shift = 0; shift <= first; shift += 8) {
        const auto code = static_cast<std::uint8_t>(chunk >> shift);
        if (code != 0)
            return charCodes.escape[code] ? GroupEnd::Escaped : shift == 0 ? GroupEnd::Continues : GroupEnd::Ended;
    }
    return GroupEnd::Ended;
}

// Orders items by chunk, in place: a most-significant-byte-first radix sort that deals the
// items out by one byte, swapping each into its bucket, and goes on into every bucket with the
// next byte; small buckets are sorted by comparison.
void sortByChunk(std::span<Item> items, int shift = 56)
{
    constexpr std::size_t fewItems = 64;
    if (items.size() <= fewItems) {
        std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.chunk < b.chunk; });
        return;
    }
    const auto byteOf = [&shift](const Item &item) { return static_cast<std::size_t>((item.chunk >> shift) & 0xFF); };
    std::array<std::size_t, 256> count{};
    for (const Item &item : items)
        ++count[byteOf(item)];
    std::array<std::size_t, 257> start{};
    for (std::size_t b = 0; b < 256; ++b)
        start[b + 1] = start[b] + count[b];
    if (shift > 0 && count[byteOf(items.front())] == items.size()) {
        sortByChunk(items, shift - 8);
        return;
    }
    std::array<std::size_t, 256> next{};
    std::copy_n(start.begin(), 256, next.begin());
    for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] < start[b + 1]) {
            Item &item = items[next[b]];
            const std::size_t to = byteOf(item);
            if (to == b)
                ++next[b];
            else
                std::swap(item, items[next[to]++]);
        }
    }
    if (shift == 0)
        return;
    for (std::size_t b = 0; b < 256; ++b) {
        if (count[b] > 1)
            sortByChunk(items.subspan(start[b], count[b]), shift - 8);
    }
}

class ListSorter
{
public:
    // A most-significant-first sort: each level orders the items by their next chunk, so a
    // text is read once per level rather than at every comparison. Items whose texts agree on
    // everything before the level arrive together. Of a group of equal keys the smallest text
    // stays and the others are dropped.
    static void sort(std::span<Item> items, bool afterEscape)
    {
        while (items.size() > 1) {
            readChunks(items, afterEscape);
            sortByChunk(items);
            std::size_t largestBegin = 0;
            std::size_t largestEnd = 0;
            bool largestAfterEscape = false;
            for (std::size_t begin = 0; begin < items.size();) {
                std::size_t end = begin + 1;
                while (end < items.size() && items[end].chunk == items[begin].chunk)
                    ++end;
                if (end - begin > 1) {
                    const GroupEnd groupAt = groupEnd(items[begin].chunk, afterEscape);
                    const std::span<Item> group = items.subspan(begin, end - begin);
                    if (groupAt == GroupEnd::Ended) {
                        keepSmallest(group);
                    } else if (end - begin > largestEnd - largestBegin) {
                        if (largestEnd > largestBegin)
                            sort(items.subspan(largestBegin, largestEnd - largestBegin), largestAfterEscape);
                        largestBegin = begin;
                        largestEnd = end;
                        largestAfterEscape = groupAt == GroupEnd::Escaped;
                    } else {
                        sort(group, groupAt == GroupEnd::Escaped);
                    }
                }
                begin = end;
            }
            // The largest group goes on in this loop, which bounds the recursion by the
            // halving of the others.
            items = items.subspan(largestBegin, largestEnd - largestBegin);
            afterEscape = largestAfterEscape;
        }
    }

private:
    static void readChunks(std::span<Item> items, bool afterEscape)
    {
        // Beyond the first level the texts lie scattered: ask for them early.
        constexpr std::size_t ahead = 24;
        const std::size_t n = items.size();
        for (std::size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
            if (i + ahead < n)
                __builtin_prefetch(items[i + ahead].text + items[i + ahead].pos);
#endif
            Item &item = items[i];
            item.chunk = nextChunk(item.view(), item.pos, afterEscape);
        }
    }

    static void keepSmallest(std::span<Item> group)
    {
        Item *smallest = &group.front();
        for (Item &item : group) {
            if (item.view() < smallest->view())
                smallest = &item;
        }
        for (Item &item : group) {
            if (&item != smallest)
                item.pos = dropped;
        }
    }
};

Item itemOf(std::string_view text)
{
    if (text.size() >= dropped)
        throw std::length_error("a text too long for a value list");
    return {0, text.data(), static_cast<std::uint32_t>(text.size()), 0};
}

std::vector<std::string_view> listOf(std::vector<Item> items)
{
    ListSorter::sort(items, false);
    std::vector<std::string_view> values;
    values.reserve(items.size());
    for (const Item &item : items) {
        if (item.pos != dropped)
            values.push_back(item.view());
    }
    return values;
}

} // namespace

std::vector<std::string_view> quickFilterList(std::span<const std::string_view> texts)
{
    std::vector<Item> items;
    items.reserve(texts.size());
    for (const std::string_view text : texts)
        items.push_back(itemOf(text));
    return listOf(std::move(items));
}

void QuickFilterValues::reserve(std::size_t texts, std::size_t bytes)
{
    m_entries.reserve(texts);
    m_bytes.reserve(bytes);
}

void QuickFilterValues::add(std::string_view text)
{
    m_entries.push_back({m_bytes.size(), text.size()});
    m_bytes.append(text);
}

std::vector<std::string_view> QuickFilterValues::values() const
{
    std::vector<std::string_view> texts;
    texts.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        texts.push_back(std::string_view(m_bytes).substr(entry.offset, entry.length));
    return quickFilterList(texts);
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

QuickFilterRecords::QuickFilterRecords(const ZTable &table)
{
    if (!table.Active())
        return;
    const int count = table.recordCount();
    m_count = static_cast<std::size_t>(count);
    if (m_count == table.rowCountAll())
        return;
    m_rows.reserve(m_count);
    for (int r = 0; r < count; ++r)
        m_rows.push_back(table.rowAt(r));
}

std::vector<std::string_view> QuickFilterRecords::values(const ZTable &table, int field) const
{
    std::vector<Item> items;
    items.reserve(m_count);
    if (m_rows.empty()) {
        for (std::size_t row = 0; row < m_count; ++row)
            items.push_back(itemOf(table.displayText(static_cast<ZTable::Row>(row), field)));
    } else {
        for (const ZTable::Row row : m_rows)
            items.push_back(itemOf(table.displayText(row, field)));
    }
    return listOf(std::move(items));
}
