#pragma once

// The reader of delimited files.
#include "import/classifiersource.h"

#include <string_view>

// A delimited file: fields in double quotes may hold separators, doubled quotes and line breaks
// (a line break in a name reads as a space). A first row without a code is a header, whose
// column titles (CODE/NAME/CONTR or Код/КЧ/Наименование) give the column order; without one
// the order is code, control number, name, or code, name, control number when the first row's
// last field is the single digit. Throws SourceError for a line beyond maxLineBytes. `reached`
// hears every few thousand records how far the reading has come.
[[nodiscard]] ParsedSource parseDelimited(std::string_view text, char separator, const ReadingReached &reached = {});
