#include "data/keyindex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Any fixed value will do; a 32-bit size keeps its low half.
constexpr auto nullKeyHash = static_cast<std::size_t>(0x9E3779B97F4A7C15ull);

} // namespace

// The keys are codes of a few bytes: eight bytes at a time are folded in by one multiplication
// each, and the result is mixed so that its low bits, which pick the home slot, depend on every
// byte. Several times cheaper than a general-purpose string hash on such keys.
std::size_t KeyIndex::keyHash(Key key)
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

void KeyIndex::start()
{
    clear();
    m_inRowOrder = true;
}

void KeyIndex::clear()
{
    m_inRowOrder = false;
    m_previousKey.reset();
    m_keyHashes.clear();
    m_slots = {};
    m_slotCount = 0;
}

void KeyIndex::build(std::size_t rows)
{
    m_slots = {};
    m_slotCount = 0;
    m_previousKey.reset();
    if (rows == 0) {
        clear();
        return;
    }
    if (m_inRowOrder)
        return;
    const std::size_t slotCount = std::bit_ceil(rows * 2);
    const auto mask = static_cast<std::uint32_t>(slotCount - 1);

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
    const int slotBits = std::countr_zero(slotCount);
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

    m_slots = platform::LargeBlock(slotCount * sizeof(Row));
    m_slotCount = slotCount;
    Row *const index = slotArray();
    std::size_t next = 0;
    std::size_t i = 0;
    for (; i < rows; ++i) {
        const std::size_t home = sorted[i].home;
        if (home > next) {
            std::uninitialized_fill(index + next, index + home, emptySlot);
            next = home;
        } else if (next == slotCount) {
            break;
        }
        index[next++] = sorted[i].row;
    }
    std::uninitialized_fill(index + next, index + slotCount, emptySlot);
    // The rows whose run reached the end of the index go on from its start, as a lookup does.
    for (std::size_t slot = 0; i < rows; ++i) {
        while (index[slot] != emptySlot)
            ++slot;
        index[slot] = sorted[i].row;
    }
}
