#pragma once

// Which of the forms a classifier's text is in, from its first lines.
#include "import/classifiersource.h"

#include <optional>
#include <string_view>

struct RecognisedForm
{
    SourceForm form;
    char separator = 0; // of a delimited file
};

// Looks at the first lines of UTF-8 text; nullopt when none of them looks like a classifier's.
[[nodiscard]] std::optional<RecognisedForm> recogniseForm(std::string_view text);

// The same from the beginning of a text only, `head`, which ends after a line break: nullopt
// also when its lines are too few to tell what recogniseForm() would say of the whole text.
[[nodiscard]] std::optional<RecognisedForm> recogniseFormFromHead(std::string_view head);

