/*
 * Turns a note's bytes into UTF-8 text, then scans it line by line, tracking whether the current
 * section is the wanted one. The first matching key there ends the scan, whether or not its value
 * is accepted.
 */
#include "data/datafoldernote.h"

#include "data/platform.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>

namespace platform {

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r");
    // A line of blanks only has no first character to keep, and gives an empty view.
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

bool sameLetters(std::string_view a, std::string_view b)
{
    // The casts matter: tolower is undefined for a negative char, which a UTF-8 byte can be.
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

} // namespace

std::string noteDataFolder(std::string_view note)
{
    std::string text;
    if (note.starts_with("\xFF\xFE")) {
        // The mark's two bytes are left out and an odd last byte is dropped: 7 bytes give 2 units.
        std::u16string units((note.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(note[2 + 2 * i]) | static_cast<unsigned char>(note[3 + 2 * i]) << 8);
        try {
            text = pathText(std::filesystem::path(units));
        } catch (const std::exception &) {
            return {}; // not UTF-16: no note of the setup program's
        }
    } else {
        text = note.starts_with("\xEF\xBB\xBF") ? note.substr(3) : note;
    }
    // As Windows reads such a file: sections and names in any case, the first value found wins.
    bool inSection = false;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a line break ends at the text's size, and start then passes it,
        // ending the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[')) {
            inSection = sameLetters(line, "[okun]");
        } else if (const std::size_t equals = line.find('='); inSection && equals != std::string_view::npos
                   && sameLetters(trimmed(line.substr(0, equals)), "DataFolder")) {
            const std::string_view folder = trimmed(line.substr(equals + 1));
            // "D:\data" passes; "D:" and "D:data" do not, as they depend on the drive's current
            // folder.
            const bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':'
                               && (folder[2] == '\\' || folder[2] == '/');
            return drive || folder.starts_with("\\\\") ? std::string(folder) : std::string();
        }
    }
    return {};
}

} // namespace platform
