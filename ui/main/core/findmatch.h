#pragma once

#include <string_view>

// The find dialog's test of one record: its text in the chosen column equals the search
// text. With partialKey the column text is first cut to the search text's length in bytes,
// which makes the test "begins with"; without caseSensitive letter case is folded (textfold).
[[nodiscard]] bool findMatches(std::string_view columnText, std::string_view searchText, bool caseSensitive,
                               bool partialKey);
