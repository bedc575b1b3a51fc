// Memory for the table's large arrays: every byte asked for can be written and read back, a
// request of a huge page or more comes aligned to one (what lets Linux back it with huge pages),
// and what is held is counted until it is released, also across moves.
#include "data/platform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

TEST(LargeBlockTest, EveryByteIsUsableAndHeldUntilReleased)
{
    constexpr std::size_t page = 4096;
    constexpr std::size_t huge = platform::largeBlockBytes;
    for (const std::size_t size : {std::size_t{1}, page + 1, huge - 1, huge, huge + 1, 3 * huge}) {
        SCOPED_TRACE(size);
        const std::size_t before = platform::largeBytesHeld();
        std::size_t held = 0;
        {
            platform::LargeBlock block(size);
            ASSERT_NE(block.data(), nullptr);
            EXPECT_EQ(block.size(), size);
            held = platform::largeBytesHeld() - before;
            EXPECT_GE(held, size);
#ifndef _WIN32
            if (size >= huge) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % huge, 0u);
            }
#endif
            // Each page's first byte and the last byte, written, then read back.
            for (std::size_t at = 0; at < size; at += page)
                block.data()[at] = static_cast<char>(at / page + 1);
            block.data()[size - 1] = 'z';
            for (std::size_t at = 0; at + 1 < size; at += page)
                ASSERT_EQ(block.data()[at], static_cast<char>(at / page + 1)) << at;
            EXPECT_EQ(block.data()[size - 1], 'z');

            // A move hands the memory over; assigning over a block releases the one it held.
            platform::LargeBlock other(size);
            EXPECT_EQ(platform::largeBytesHeld() - before, 2 * held);
            other = std::move(block);
            EXPECT_EQ(platform::largeBytesHeld() - before, held);
            EXPECT_EQ(other.data()[size - 1], 'z');
            const platform::LargeBlock last(std::move(other));
            EXPECT_EQ(platform::largeBytesHeld() - before, held);
            EXPECT_EQ(last.size(), size);
        }
        EXPECT_EQ(platform::largeBytesHeld(), before);
    }
}
