#pragma once

#include "data/platform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

// Rows of up to three text cells, each a value or null, packed into chunks of bytes with a
// 16-byte reference per row (where the row starts and the length of each cell). A row never
// straddles two chunks, so the storage grows without copying and wastes at most one partly
// filled chunk; a row longer than a chunk gets a chunk of its own.
//
// A row is written in two steps: makeRoom() for at most so many bytes gives where its cells'
// bytes go, one after the other, and push() records their lengths.
class RowStore final
{
public:
    using Row = std::uint32_t;
    static constexpr int maxCells = 3;
    // The length of a null cell.
    static constexpr std::uint32_t nullLength = 0xFFFFFFFFu;
    static constexpr std::size_t chunkBytes = platform::largeBlockBytes;
    struct RowRef
    {
        std::uint32_t start = 0;                // chunk << chunkBits | offset in the chunk
        std::uint32_t length[maxCells] = {};    // per cell; nullLength for null
    };
    static_assert(sizeof(RowRef) == 16);
    // The most bytes a store may hold: a reference names at most maxChunks chunks, and every
    // chunk but the first few of a store that starts small holds chunkBytes or more.
    static constexpr std::size_t maxChunks = std::size_t{1} << 11;
    static constexpr std::size_t maxHeldBytes = (maxChunks - 8) * chunkBytes;

    // The first chunk holds firstChunkBytes (from smallestChunkBytes to chunkBytes); each next
    // one twice its predecessor, up to chunkBytes. A store that is usually small starts small.
    static constexpr std::size_t smallestChunkBytes = std::size_t{64} << 10;
    explicit RowStore(std::size_t firstChunkBytes = chunkBytes);
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // What the store would hold, its chunks and its references so far, once it has made room
    // for a row of rowBytes.
    [[nodiscard]] std::size_t heldWithRoomFor(std::size_t rowBytes) const;
    // Whether a row of rowBytes fits in the last chunk.
    [[nodiscard]] bool hasRoom(std::size_t rowBytes) const
    {
        return !m_chunks.empty() && m_chunkUsed + rowBytes <= std::min(m_chunks.back().size(), chunkBytes);
    }
    // Where the next row's bytes go, with room for rowBytes; takes a new chunk when needed.
    char *makeRoom(std::size_t rowBytes)
    {
        if (!hasRoom(rowBytes))
            addChunk(rowBytes);
        return m_chunks.back().data() + m_chunkUsed;
    }
    // Records the row whose cells were written from makeRoom()'s place up to end, with the
    // length of each (nullLength for null; the cells past `cells` read as empty text).
    void push(const std::uint32_t *lengths, int cells, const char *end)
    {
        RowRef ref;
        ref.start = static_cast<std::uint32_t>(((m_chunks.size() - 1) << chunkBits) | m_chunkUsed);
        for (int c = 0; c < cells; ++c) {
            ref.length[c] = lengths[c];
            if (lengths[c] != nullLength)
                m_textBytes += lengths[c];
        }
        m_chunkUsed = static_cast<std::size_t>(end - m_chunks.back().data());
        m_rows.push_back(ref);
    }

    [[nodiscard]] std::optional<std::string_view> value(Row row, int cell) const
    {
        const RowRef &ref = m_rows[row];
        if (ref.length[cell] == nullLength)
            return std::nullopt;
        const char *bytes = m_chunks[ref.start >> chunkBits].data() + (ref.start & chunkMask);
        for (int c = 0; c < cell; ++c)
            if (ref.length[c] != nullLength)
                bytes += ref.length[c];
        return std::string_view(bytes, ref.length[cell]);
    }

    [[nodiscard]] std::size_t size() const { return m_rows.size(); }
    [[nodiscard]] bool empty() const { return m_rows.empty(); }
    // The bytes of the cells' values.
    [[nodiscard]] std::size_t textBytes() const { return m_textBytes; }
    // Everything the store holds: chunks, references and their lists.
    [[nodiscard]] std::size_t heldBytes() const;
    void clear();

private:
    static constexpr int chunkBits = 21;
    static_assert(chunkBytes == std::size_t{1} << chunkBits);
    static constexpr std::uint32_t chunkMask = (std::uint32_t{1} << chunkBits) - 1;

    [[nodiscard]] std::size_t nextChunkBytes(std::size_t rowBytes) const;
    void addChunk(std::size_t rowBytes);

    std::size_t m_firstChunkBytes;
    std::vector<platform::LargeBlock> m_chunks;
    std::size_t m_chunksHeld = 0; // the bytes of every chunk
    std::size_t m_chunkUsed = 0;  // of the last chunk
    LargeArray<RowRef> m_rows;
    std::size_t m_textBytes = 0;
};
