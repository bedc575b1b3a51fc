#include "data/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names outside the 8-bit code page go through as they are: UTF-8 in, UTF-16 on Windows.
TEST(Paths, TextAndPathsConvertWithoutTheCodePage)
{
    const std::string name = "Мой справочник/Классификатор ОКУН \U0001F4D6.txt";
    EXPECT_EQ(platform::pathText(platform::filePath(name)), name);
    EXPECT_EQ(platform::pathText(platform::filePath(name).filename()), "Классификатор ОКУН \U0001F4D6.txt");
#ifdef _WIN32
    EXPECT_EQ(platform::filePath(name).native(), L"Мой справочник/Классификатор ОКУН \U0001F4D6.txt");
#endif
}

} // namespace
