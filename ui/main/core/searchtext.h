#pragma once

#include <string>
#include <string_view>

// What the classifier search sends to the database for a search text T. The statement is
// fixed; T reaches the database only through the three bound parameter values.
namespace searchtext {

inline constexpr std::string_view statement =
    "SELECT CODE, NAME FROM OKUN WHERE NAME LIKE ?1 OR NAME LIKE ?2 OR CODE LIKE ?3 ORDER BY CODE";

struct Variants
{
    std::string lower;       // LUCase(T, 0)
    std::string capitalised; // LUCase(first two bytes of T, 1) + LUCase(the rest, 0)
};

// The cut is by bytes: a text that begins with a one-byte character puts that character and
// the first byte of the next one in the upper-cased piece.
[[nodiscard]] Variants variants(std::string_view text);

struct Parameters
{
    std::string nameLower;       // ?1: "%" lower "%"
    std::string nameCapitalised; // ?2: "%" capitalised "%"
    std::string codePrefix;      // ?3: T "%"
};

[[nodiscard]] Parameters parameters(std::string_view text);

} // namespace searchtext
