#pragma once

// A web page saved "as one file" (MHTML, .mht or .mhtml): a MIME message of type
// multipart/related whose first text/html part is the page, the other parts its pictures and
// styles. The page is found by the boundary that the message's own header names and decoded from
// its transfer encoding (quoted-printable, base64, 7bit or 8bit); its charset is the part's
// Content-Type's. The reading never copies the file: it holds the file's bytes and the page
// decoded from them, and finds where a line of the page stands in the file by going through the
// part again (MhtmlLines). A zero byte anywhere is refused before, as in any text (browsers put
// pictures in base64).
//
// Lines: the import names a line of such a page by the file's line where the page's line begins
// (where its first byte is encoded). In quoted-printable, 7bit or 8bit, a page that has a line per
// table row, as saved classifier pages have, so names each row by the file's line where its <tr>
// stands; a row inside a long line of the page, by the file's line where that line begins (and
// lines of the page joined by escaped line breaks, "=0A", by the first of them). In base64 the
// file's lines hold pieces of several of the page's lines, none of them readable: there the
// page's own lines are named, as a browser's view of the page's source numbers them.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message's header must end (with a blank line) within this many bytes, and so must each
// part's; a longer boundary than this is none (the standard allows 70 characters).
inline constexpr std::size_t mhtmlHeaderBytes = 65536;
inline constexpr std::size_t maxMhtmlBoundary = 200;

// Whether the bytes begin as an MHTML file does, whatever its name: after a byte order mark, a
// header block (lines "Name: value", folded ones included, the names in any case, up to a blank
// line within mhtmlHeaderBytes) whose Content-Type is multipart/related.
[[nodiscard]] bool looksLikeMhtml(std::string_view bytes);

enum class TransferEncoding { Plain, QuotedPrintable, Base64 };

// Where the page lies in an MHTML file's bytes and how it is encoded.
struct MhtmlPage
{
    std::size_t begin = 0; // the part's body, after its header
    std::size_t end = 0;
    std::size_t line = 1; // the file's line where the body begins
    TransferEncoding transfer = TransferEncoding::Plain;
    // The charset of the part's Content-Type; nullopt without one, or for a name that
    // encodingByName() does not know.
    std::optional<TextEncoding> charset;
};

// The page of the bytes of an MHTML file (looksLikeMhtml): the first part of the message whose
// Content-Type is text/html. Throws SourceError, at the file's line of the fault, for a header
// without a boundary (or with one beyond maxMhtmlBoundary), no part beginning with the boundary,
// no text/html part, a part's header without its end, and a transfer encoding that is none of
// the four.
[[nodiscard]] MhtmlPage findMhtmlPage(std::string_view bytes);

// The page's bytes decoded from their transfer encoding: never more than the part's body.
// Quoted-printable: "=XX" is the byte XX (in either case), '=' at the end of a line a soft line
// break, any other '=' itself. Base64: blanks and line breaks are passed over, '=' ends the data.
// Throws SourceError at the file's line of a character that is not base64, of data after its
// end, or of base64 that ends inside a byte.
[[nodiscard]] std::string decodeMhtmlPage(std::string_view bytes, const MhtmlPage &page);

// Where the lines of a decoded page stand in its MHTML file, found each time by decoding the
// part again: it holds nothing but the file's bytes, shared with whatever else keeps them. For a
// page in base64 the lines named are the page's own (above), and each is where it stands.
class MhtmlLines final
{
public:
    MhtmlLines(std::shared_ptr<const void> owner, std::string_view bytes, const MhtmlPage &page);

    // The file's line where the page's line `line` (1-based) begins; past the page's end, the
    // file's line of its last byte.
    [[nodiscard]] std::size_t fileLine(std::size_t line) const;
    // The same for each of `lines`, in any order, in one pass through the part.
    [[nodiscard]] std::vector<std::size_t> fileLines(const std::vector<std::size_t> &lines) const;
    // The file's line of the page's byte at `offset`; past the page's end, of its last byte.
    [[nodiscard]] std::size_t fileLineOfByte(std::size_t offset) const;
    // The page's first line that begins on the file's line `fileLine`; 0 when none does.
    [[nodiscard]] std::size_t pageLine(std::size_t fileLine) const;

private:
    std::shared_ptr<const void> m_owner;
    std::string_view m_bytes;
    MhtmlPage m_page;
};
