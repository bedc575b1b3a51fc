#pragma once

#include "data/platform.h"
#include "data/rowstore.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The table's index over its key field, for locating a key among the rows.
//
// A classifier is normally stored in key order, which the index sees while the rows are read:
// then the rows themselves are the index and a binary search finds a key without building
// anything. Otherwise it is a hash index built once the rows are read: the keys are hashed as
// the rows come, the rows are radix-sorted by home slot, and the slots are written front to back
// in one pass, so that neither scattered writes nor many rows of one key slow it.
class KeyIndex final
{
public:
    using Row = std::uint32_t;
    using Key = std::optional<std::string_view>;

    // Byte order with null first.
    [[nodiscard]] static bool keyLess(Key a, Key b)
    {
        if (!a || !b)
            return !a && b;
        return *a < *b;
    }
    [[nodiscard]] static std::size_t keyHash(Key key);

    // Before the rows are read.
    void start();
    // Each row's key as the rows are read, in row order, while the key is at hand; keyOf(row)
    // gives the key of a row read before.
    template <typename KeyOf>
    void add(Row row, Key key, const KeyOf &keyOf)
    {
        if (m_inRowOrder) {
            if (row > 0 && keyLess(key, m_previousKey)) {
                // The rows need an index: from here on each key is hashed while it is at hand,
                // and the rows before this one are hashed now.
                m_inRowOrder = false;
                for (Row before = 0; before < row; ++before)
                    keepHash(keyOf(before));
            }
            m_previousKey = key;
        }
        if (!m_inRowOrder)
            keepHash(key);
    }
    // Once every one of `rows` rows has been added.
    void build(std::size_t rows);
    // No index: nothing is found.
    void clear();

    // The first row in row order whose key equals key byte for byte (a null key matches only a
    // null one) and that `accept` takes; nullopt when there is none.
    template <typename KeyOf, typename Accept>
    [[nodiscard]] std::optional<Row> find(Key key, Row rows, const KeyOf &keyOf, const Accept &accept) const
    {
        if (m_inRowOrder) {
            Row low = 0;
            Row high = rows;
            while (low < high) {
                const Row middle = low + (high - low) / 2;
                if (keyLess(keyOf(middle), key))
                    low = middle + 1;
                else
                    high = middle;
            }
            for (Row row = low; row < rows && !keyLess(key, keyOf(row)); ++row)
                if (accept(row))
                    return row;
            return std::nullopt;
        }
        if (m_slotCount == 0)
            return std::nullopt;
        // Equal keys lie along one probe run in row order, so the first accepted one is the
        // first in row order.
        const std::size_t mask = m_slotCount - 1;
        const Row *const table = slotArray();
        for (std::size_t slot = keyHash(key) & mask; table[slot] != emptySlot; slot = (slot + 1) & mask) {
            const Row row = table[slot];
            const Key candidate = keyOf(row);
            if (candidate.has_value() != key.has_value() || (key && *candidate != *key))
                continue;
            if (accept(row))
                return row;
        }
        return std::nullopt;
    }

    // Whether the rows are their own index.
    [[nodiscard]] bool inRowOrder() const { return m_inRowOrder; }
    [[nodiscard]] std::size_t heldBytes() const { return m_slots.size(); }

private:
    static constexpr Row emptySlot = 0xFFFFFFFFu;
    void keepHash(Key key) { m_keyHashes.push_back(static_cast<std::uint32_t>(keyHash(key))); }
    [[nodiscard]] Row *slotArray() const { return reinterpret_cast<Row *>(m_slots.data()); }

    bool m_inRowOrder = false;
    Key m_previousKey;
    // While rows out of key order are read: each row's key hash, for building the index.
    LargeArray<std::uint32_t> m_keyHashes;
    // Otherwise open addressing over rows (slotArray()); emptySlot marks a free slot.
    platform::LargeBlock m_slots;
    std::size_t m_slotCount = 0;
};
