#pragma once

// The rules every classifier entry must meet, whatever form it came in.
#include "import/classifiersource.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The longest name the viewer shows whole: its NAME field holds 1200 bytes.
inline constexpr std::size_t maxNameBytes = 1200;

// The classifier's control number of a code: the digits weighted 1, 2, ..., 10, 1, ... from the
// left, the sum taken modulo 11; a result of 10 is computed again with the weights starting at 3,
// and a second 10 gives 0. Throws std::invalid_argument for a character that is not a digit.
[[nodiscard]] int controlNumber(std::string_view code);

// Every entry: a six-digit code, the control number that the code gives, no code twice, the
// entry's group and section (by the code's levels) present, a name of 1 to maxNameBytes bytes.
// `where` names the unit of SourceEntry::line in the messages ("line", or "row" for SQL).
// Problems come in line order.
[[nodiscard]] std::vector<SourceProblem> checkEntries(const std::vector<SourceEntry> &entries,
                                                      std::string_view where = "line");

