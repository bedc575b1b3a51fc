// LUCase against its definition: 33 replacement passes, one per letter of the alphabet, each
// over the text as the previous pass left it.
#include "ui/main/core/lucase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const Lower[33] = {"а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
                               "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"};
const char *const Upper[33] = {"А", "Б", "В", "Г", "Д", "Е", "Ё", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
                               "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я"};

// Every occurrence of from, left to right and without overlap, in the text as it stood
// before the pass.
std::string replaceAll(const std::string &text, const std::string &from, const std::string &to)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found; (found = text.find(from, pos)) != std::string::npos; pos = found + from.size())
        out.append(text, pos, found - pos).append(to);
    return out.append(text, pos);
}

std::string definition(std::string text, std::int16_t mode)
{
    const char *const *source = mode == 0 ? Upper : Lower;
    const char *const *target = mode == 0 ? Lower : Upper;
    for (int i = 0; i < 33; ++i)
        text = replaceAll(text, source[i], target[i]);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto mode = static_cast<std::int16_t>(data[0] | data[1] << 8);
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::string result = LUCase(text, mode);
    if (result != definition(text, mode) || result.size() != text.size())
        std::abort();
    return 0;
}
