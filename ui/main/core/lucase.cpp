#include "ui/main/core/lucase.h"

#include <array>
#include <cstddef>

namespace {

// The two alphabets, aligned by position, as the second UTF-8 byte after D0 or D1.
struct Letter
{
    unsigned char lead;
    unsigned char trail;
};

constexpr std::array<Letter, 33> lowerCase = {{
    {0xD0, 0xB0}, {0xD0, 0xB1}, {0xD0, 0xB2}, {0xD0, 0xB3}, {0xD0, 0xB4}, {0xD0, 0xB5}, {0xD1, 0x91},
    {0xD0, 0xB6}, {0xD0, 0xB7}, {0xD0, 0xB8}, {0xD0, 0xB9}, {0xD0, 0xBA}, {0xD0, 0xBB}, {0xD0, 0xBC},
    {0xD0, 0xBD}, {0xD0, 0xBE}, {0xD0, 0xBF}, {0xD1, 0x80}, {0xD1, 0x81}, {0xD1, 0x82}, {0xD1, 0x83},
    {0xD1, 0x84}, {0xD1, 0x85}, {0xD1, 0x86}, {0xD1, 0x87}, {0xD1, 0x88}, {0xD1, 0x89}, {0xD1, 0x8A},
    {0xD1, 0x8B}, {0xD1, 0x8C}, {0xD1, 0x8D}, {0xD1, 0x8E}, {0xD1, 0x8F},
}};

constexpr std::array<Letter, 33> upperCase = {{
    {0xD0, 0x90}, {0xD0, 0x91}, {0xD0, 0x92}, {0xD0, 0x93}, {0xD0, 0x94}, {0xD0, 0x95}, {0xD0, 0x81},
    {0xD0, 0x96}, {0xD0, 0x97}, {0xD0, 0x98}, {0xD0, 0x99}, {0xD0, 0x9A}, {0xD0, 0x9B}, {0xD0, 0x9C},
    {0xD0, 0x9D}, {0xD0, 0x9E}, {0xD0, 0x9F}, {0xD0, 0xA0}, {0xD0, 0xA1}, {0xD0, 0xA2}, {0xD0, 0xA3},
    {0xD0, 0xA4}, {0xD0, 0xA5}, {0xD0, 0xA6}, {0xD0, 0xA7}, {0xD0, 0xA8}, {0xD0, 0xA9}, {0xD0, 0xAA},
    {0xD0, 0xAB}, {0xD0, 0xAC}, {0xD0, 0xAD}, {0xD0, 0xAE}, {0xD0, 0xAF},
}};

// For each lead byte (D0, D1) and trail byte, the partner letter in the target alphabet, or
// a zero lead where the pair is not a source letter.
using Partners = std::array<std::array<Letter, 64>, 2>;

constexpr Partners partnerTable(const std::array<Letter, 33> &source, const std::array<Letter, 33> &target)
{
    Partners partners{};
    for (std::size_t i = 0; i < source.size(); ++i)
        partners[source[i].lead - 0xD0][source[i].trail - 0x80] = target[i];
    return partners;
}

constexpr Partners toLower = partnerTable(upperCase, lowerCase);
constexpr Partners toUpper = partnerTable(lowerCase, upperCase);

} // namespace

std::string LUCase(std::string text, std::int16_t mode)
{
    // One left-to-right scan; the alphabets' letters cannot overlap each other or straddle a
    // replaced letter, so this equals replacing the letters one alphabet position at a time.
    const Partners &partners = mode == 0 ? toLower : toUpper;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i + 1 < size;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        if ((lead == 0xD0 || lead == 0xD1) && (trail & 0xC0) == 0x80) {
            const Letter partner = partners[lead - 0xD0][trail - 0x80];
            if (partner.lead != 0) {
                text[i] = static_cast<char>(partner.lead);
                text[i + 1] = static_cast<char>(partner.trail);
                i += 2;
                continue;
            }
        }
        ++i;
    }
    return text;
}
