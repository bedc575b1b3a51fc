/*
 * Sizes, adds and releases a row store's chunks; the header's inline code fills them and calls
 * addChunk() when the last lacks room.
 */
#include "data/rowstore.h"

#include <algorithm>
#include <string>
#include <stdexcept>

RowStore::RowStore(std::size_t firstChunkBytes)
    : m_firstChunkBytes(std::clamp(firstChunkBytes, smallestChunkBytes, chunkBytes))
{
}

std::size_t RowStore::nextChunkBytes(std::size_t rowBytes) const
{
    std::size_t bytes = m_firstChunkBytes;
    // With a 64 KiB first chunk, three existing chunks make the next 512 KiB.
    for (std::size_t chunk = 0; chunk < m_chunks.size() && bytes < chunkBytes; ++chunk)
        bytes *= 2;
    return std::max(std::min(bytes, chunkBytes), rowBytes);
}

std::size_t RowStore::heldWithRoomFor(std::size_t rowBytes) const
{
    const std::size_t chunks = m_chunksHeld + (hasRoom(rowBytes) ? 0 : nextChunkBytes(rowBytes));
    return chunks + m_rows.size() * sizeof(RowRef);
}

void RowStore::addChunk(std::size_t rowBytes)
{
    // The 32-bit start has 21 bits for the offset, leaving 11 for the chunk number: 2048 chunks.
    if (m_chunks.size() >= maxChunks)
        throw std::length_error("A row store holds at most " + std::to_string(maxChunks) + " chunks");
    const std::size_t bytes = nextChunkBytes(rowBytes);
    m_chunks.emplace_back(bytes);
    m_chunksHeld += bytes;
    m_chunkUsed = 0;
}

std::size_t RowStore::heldBytes() const
{
    return m_chunksHeld + m_chunks.capacity() * sizeof(m_chunks[0]) + m_rows.heldBytes();
}

void RowStore::clear()
{
    m_chunks.clear();
    // clear() alone keeps the capacity, which heldBytes() counts.
    m_chunks.shrink_to_fit();
    m_chunksHeld = 0;
    m_chunkUsed = 0;
    m_rows.clear();
    m_textBytes = 0;
}
