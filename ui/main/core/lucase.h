#pragma once

#include <cstdint>
#include <string>

// Converts the 33 letters of the Russian alphabet (ё/Ё included) in a UTF-8 byte string:
// mode 0 to lower case, any other mode to upper case. Every other byte is kept, so the result
// has the length of the input; the text need not be valid UTF-8 (a letter cut in two stays
// as it is).
[[nodiscard]] std::string LUCase(std::string text, std::int16_t mode);
