/*
 * Checks how the platform layer reads a data folder out of a setup note and how it carries text
 * into file paths and back. The note cases form a table run through one loop, where an empty
 * result means that the note names no folder that can be used. The path test goes from UTF-8 to a
 * path and back, and on Windows it also looks at the stored form.
 */
#include "data/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A note as the Windows setup program writes it: UTF-16, little end first, with its mark.
std::string utf16Note(const std::u16string &text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        // The low byte goes first, in step with the mark: И, U+0418, becomes the bytes 18 04.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(InstallNote, NamesTheDataFolderAsTheSetupProgramWritesIt)
{
    struct Case
    {
        const char *what;
        std::string note;
        std::string folder; // UTF-8; empty: none
    };
    // The lone surrogate is U+D800 as the bytes 00 D8. Its length is given as 2 because the first
    // byte is zero and would end a plain literal, and substr(2) drops the second mark that
    // utf16Note puts in front.
    const Case cases[] = {
        {"the setup program's note",
         utf16Note(u"[okun]\r\nDataFolder=C:\\Users\\Иван Петров\\AppData\\Local\\okun\r\nDemoDigest=ab12\r\n"),
         "C:\\Users\\Иван Петров\\AppData\\Local\\okun"},
        {"a character beyond 16 bits", utf16Note(u"[okun]\r\nDataFolder=D:\\данные\\\U0001F4D6\r\n"), "D:\\данные\\\U0001F4D6"},
        {"UTF-8, any case, blanks around", "\xEF\xBB\xBF [OKUN] \nDataFolder = C:/okun \n", "C:/okun"},
        {"a network folder", "[okun]\ndatafolder=\\\\server\\share\\okun\n", "\\\\server\\share\\okun"},
        {"the first value wins", "[okun]\nDataFolder=C:\\a\nDataFolder=C:\\b\n", "C:\\a"},
        {"another section's value", "[other]\nDataFolder=C:\\okun\n", ""},
        {"before any section", "DataFolder=C:\\okun\n[okun]\n", ""},
        {"a folder relative to the current one", "[okun]\nDataFolder=okun\n", ""},
        {"a drive without a folder", "[okun]\nDataFolder=C:okun\n", ""},
        {"no value", "[okun]\nDataFolder=\n", ""},
        {"a lone surrogate", utf16Note(u"[okun]\r\nDataFolder=C:\\") + std::string("\x00\xD8", 2) + utf16Note(u"\r\n").substr(2), ""},
        {"an empty note", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::noteDataFolder(c.note), c.folder);
    }
}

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
