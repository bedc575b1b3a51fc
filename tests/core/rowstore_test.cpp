// The row store that the table and the query keep their rows in: cells and nulls read back as
// written, rows that fill chunk after chunk or are larger than a chunk, a store that starts
// small, and the bytes it reports holding.
#include "data/rowstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::optional<std::string>>;

// Writes a row as the table and the query do: room first, then the cells one after the other.
void pushRow(RowStore &store, const Cells &cells)
{
    std::size_t bytes = 0;
    for (const auto &cell : cells)
        bytes += cell ? cell->size() : 0;
    char *out = store.makeRoom(bytes);
    std::uint32_t length[RowStore::maxCells] = {};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        length[c] = cells[c] ? static_cast<std::uint32_t>(cells[c]->size()) : RowStore::nullLength;
        if (cells[c]) {
            std::memcpy(out, cells[c]->data(), cells[c]->size());
            out += cells[c]->size();
        }
    }
    store.push(length, static_cast<int>(cells.size()), out);
}

void expectRow(const RowStore &store, RowStore::Row row, const Cells &cells)
{
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::optional<std::string_view> value = store.value(row, static_cast<int>(c));
        ASSERT_EQ(value.has_value(), cells[c].has_value()) << "row " << row << " cell " << c;
        if (value) {
            EXPECT_EQ(*value, *cells[c]) << "row " << row << " cell " << c;
        }
    }
}

} // namespace

TEST(RowStoreTest, CellsAndNullsReadBackAsWritten)
{
    RowStore store;
    const std::vector<Cells> rows = {
        {"010000", "Бытовые услуги", "4"},
        {std::nullopt, "", "5"},           // a null before a value does not shift it
        {"011000", std::nullopt, "9"},
        {"", "", ""},                      // empty text is not null
        {std::nullopt, std::nullopt, std::nullopt},
        {"02"},                            // the cells past the row's read as empty text
    };
    for (const Cells &row : rows)
        pushRow(store, row);
    ASSERT_EQ(store.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        expectRow(store, static_cast<RowStore::Row>(r), rows[r]);
    EXPECT_EQ(store.value(5, 1), std::optional<std::string_view>(""));
    EXPECT_EQ(store.value(5, 2), std::optional<std::string_view>(""));
    EXPECT_EQ(store.textBytes(), std::string("010000Бытовые услуги45011000902").size());

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.textBytes(), 0u);
    EXPECT_EQ(store.heldBytes(), 0u);
}

TEST(RowStoreTest, RowsLongerThanTheLengthOfAShortAndThanAChunkStayWhole)
{
    // Values longer than 65535 bytes, and rows longer than a chunk, which get one of their own;
    // the rows around them go on in chunks of the usual kind.
    RowStore store(RowStore::smallestChunkBytes);
    // A row longer than the chunk that would come next takes a chunk as long as itself.
    EXPECT_EQ(store.heldWithRoomFor(RowStore::chunkBytes + 5), RowStore::chunkBytes + 5);
    EXPECT_EQ(store.heldWithRoomFor(100), RowStore::smallestChunkBytes);
    const std::string long1(70'000, 'a');
    const std::string long2(RowStore::chunkBytes + 5, 'b');
    const std::string long3(RowStore::chunkBytes - 3, 'c');
    const std::vector<Cells> rows = {
        {"first", long1, std::nullopt},
        {long2, "x", long1},
        {"after", std::nullopt, "y"},
        {long3, long3},
        {"last", "", long1},
    };
    for (const Cells &row : rows) {
        const std::size_t held = store.heldBytes();
        pushRow(store, row);
        for (const auto &cell : row) {
            if (cell && cell->size() > RowStore::chunkBytes) {
                EXPECT_GE(store.heldBytes() - held, cell->size());
            }
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        expectRow(store, static_cast<RowStore::Row>(r), rows[r]);
    std::size_t text = 0;
    for (const Cells &row : rows)
        for (const auto &cell : row)
            text += cell ? cell->size() : 0;
    EXPECT_EQ(store.textBytes(), text);
    EXPECT_GE(store.heldBytes(), text + rows.size() * sizeof(RowStore::RowRef));
}

TEST(RowStoreTest, ManySmallRowsFillChunkAfterChunkAndTheHeldBytesFollow)
{
    for (const std::size_t first : {RowStore::smallestChunkBytes, RowStore::chunkBytes}) {
        SCOPED_TRACE(first);
        RowStore store(first);
        EXPECT_FALSE(store.hasRoom(0));
        // Room for the first row takes the first chunk, of the size asked for.
        EXPECT_EQ(store.heldWithRoomFor(10), first);
        std::size_t expectedChunks = 0;
        std::size_t chunk = first;
        const int rows = 300'000; // about 5 MiB of text
        for (int i = 0; i < rows; ++i) {
            const std::string code = std::to_string(i);
            const std::string name = "name " + code;
            const std::size_t bytes = code.size() + name.size();
            if (!store.hasRoom(bytes)) {
                // A new chunk, twice the last one up to a whole chunk; the references are counted.
                const std::size_t next = expectedChunks == 0 ? first : std::min(chunk * 2, RowStore::chunkBytes);
                EXPECT_EQ(store.heldWithRoomFor(bytes), expectedChunks + next + store.size() * sizeof(RowStore::RowRef));
                chunk = next;
                expectedChunks += next;
            } else {
                EXPECT_EQ(store.heldWithRoomFor(bytes), expectedChunks + store.size() * sizeof(RowStore::RowRef));
            }
            pushRow(store, {code, name});
        }
        ASSERT_EQ(store.size(), static_cast<std::size_t>(rows));
        for (const int i : {0, 1, 4095, 4096, 65535, 65536, 150'000, rows - 1}) {
            const std::string code = std::to_string(i);
            expectRow(store, static_cast<RowStore::Row>(i), {code, "name " + code});
        }
        EXPECT_GE(store.heldBytes(), expectedChunks + store.size() * sizeof(RowStore::RowRef));
        EXPECT_LT(store.heldBytes(), expectedChunks + store.size() * sizeof(RowStore::RowRef) + RowStore::chunkBytes);
    }
}
