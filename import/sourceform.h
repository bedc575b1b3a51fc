#pragma once

// Which of the forms a classifier's text is in, from its first lines.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <optional>
#include <string_view>

struct RecognisedForm
{
    SourceForm form;
    char separator = 0; // of a delimited file
};

// Looks at the first lines of UTF-8 text; nullopt when none of them looks like a classifier's.
// A web page (looksLikePage) and a page saved as one file (looksLikeMhtml, mhtml.h) are told by
// their start before anything else.
[[nodiscard]] std::optional<RecognisedForm> recogniseForm(std::string_view text);

// The same from the beginning of a text only, `head`, which ends after a line break: nullopt
// also when its lines are too few to tell what recogniseForm() would say of the whole text.
[[nodiscard]] std::optional<RecognisedForm> recogniseFormFromHead(std::string_view head);


// Whether the bytes begin as a web page does: after a byte order mark and blank lines, with
// <!DOCTYPE html, <html, <head>, <table or <meta in any case. Also true of a page's bytes in any
// of the single-byte tables, whose first 128 bytes are ASCII.
[[nodiscard]] bool looksLikePage(std::string_view bytes);

// The encoding a page's bytes name for themselves: a byte order mark, else the charset of a
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=..."> among its
// first pageMetaBytes; nullopt when neither is there or the name is not one encodingByName() knows.
inline constexpr std::size_t pageMetaBytes = 8192;
[[nodiscard]] std::optional<TextEncoding> pageEncoding(std::string_view bytes);
