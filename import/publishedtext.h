#pragma once

// The reader of the published text.
#include "import/classifiersource.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The published text in any of its three drawings. A row with a code starts an entry; rows
// whose code and number cells are empty continue its name (the pieces joined by one space)
// until a blank row; amendment notes in parentheses, withdrawn codes and ranges (with their
// continuation rows), the column titles and the row of column numbers make no entries; text
// before the table is a preamble and skipped. Throws SourceError for a line beyond maxLineBytes,
// and with `checkUtf8` for a kept cell that is not well-formed UTF-8 (the borders and padding,
// most of such a text, are then never checked, which saves a pass over the whole file).
[[nodiscard]] ParsedSource parsePublishedText(std::string_view text, bool checkUtf8 = false);

// As parsePublishedText, handing the entries over to `deliver` (on the calling thread) in
// batches of about `batch`, each as soon as no later line can change it. Returns the problems.
std::vector<SourceProblem> readPublishedText(std::string_view text, bool checkUtf8,
                                            const std::function<void(std::vector<SourceEntry> &)> &deliver,
                                            std::size_t batch = 4096);
