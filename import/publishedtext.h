#pragma once

// The reader of the published text.
#include "import/classifiersource.h"
#include "import/sourcetext.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A drawn table takes some this many bytes an entry: room for its entries is made from this.
inline constexpr std::size_t publishedTextBytesPerEntry = 250;

// The published text in any of its three drawings. A row with a code starts an entry; rows
// whose code and number cells are empty continue its name (the pieces joined by one space)
// until a blank row; amendment notes in parentheses, withdrawn codes and ranges (with their
// continuation rows), the column titles and the row of column numbers make no entries; text
// before the table is a preamble and skipped. Throws SourceError for a line beyond maxLineBytes,
// and with `checkUtf8` for a kept cell that is not well-formed UTF-8 (the borders and padding,
// most of such a text, are then never checked, which saves a pass over the whole file).
[[nodiscard]] ParsedSource parsePublishedText(std::string_view text, bool checkUtf8 = false);

// The reading itself, which parsePublishedText() runs over a whole text, of a text that may also
// come a piece at a time, so that it never has to be in memory whole. The entries are handed
// over to `deliver` (on the calling thread) in batches of about `batch`, each as soon as no
// later line can change it. Each read() takes the text from where the last one stopped; it
// reads the lines that are whole in it and the few lines after a page number that tell whether
// it stands at a page break, and says how far it got. The caller then drops that much and adds
// more of the text. The most it ever leaves is 5 * (maxLineBytes + 1) bytes.
class PublishedTextReader final
{
public:
    // `deliver` takes the entries out of the vector it is handed; what it leaves there (entries
    // handed back from an earlier batch, say) is written over, the strings' memory used again.
    using Deliver = std::function<void(std::vector<SourceEntry> &)>;

    PublishedTextReader(bool checkUtf8, Deliver deliver, std::size_t batch = 4096);

    // Reads `text`, which goes on from the bytes read so far; returns how many of its bytes it
    // read, always whole lines with their line breaks. With `last`, `text` is the end of the
    // input and is read to its end. Throws SourceError, after which the reader is done.
    std::size_t read(std::string_view text, bool last);

    // After the last text: hands over the entries still held; returns the reading's problems, in
    // line order.
    std::vector<SourceProblem> finish();

    // The lines read so far: the line breaks in the bytes that read() has said it read.
    [[nodiscard]] std::size_t lines() const { return m_line; }

private:
    // One line without its line break; `rest` is the text after the line break. False, and
    // nothing changed, when the lines after it are needed and not all there yet.
    bool readLine(std::size_t number, std::string_view line, std::string_view rest, bool last);
    SourceEntry &newEntry();
    void handOver();

    Deliver m_deliver;
    std::size_t m_batch;
    bool m_checkUtf8;
    bool m_begun = false; // past a byte order mark
    std::size_t m_line = 0;
    std::vector<SourceEntry> m_entries; // the first m_held are read; the others are written over
    std::size_t m_held = 0;
    std::vector<SourceProblem> m_problems;
    sourcetext::TableRows m_rows;
    bool m_afterBreak = false; // the last line that was not blank ended a page or began one
};
