#pragma once

// The first stage of an import for a reader that needs only the lines it is at: the input's
// bytes read a piece at a time into one buffer, used again and again, instead of whole into
// memory. Each piece is read through while it is still in the processor's caches, and the
// reading begins as soon as the first piece is in. It takes the input exactly as InputText
// does, with the same faults: but only UTF-8 text is read this way (utf8()); any other goes to
// InputText.
#include "import/importoptions.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string_view>

class InputPieces final
{
public:
    // Enough room for the first megabyte that tells the encoding, and for the most that the
    // published text's reader leaves unread (5 * (maxLineBytes + 1)) with a piece after it.
    static constexpr std::size_t defaultBufferBytes = std::size_t(2) << 20;

    // Opens the input and reads its first piece. Throws ImportError as InputText does for a file
    // that cannot be read or is too large, or holds a zero byte in the first piece (after reading
    // the rest, as a read error there comes first).
    explicit InputPieces(const ImportOptions &options, std::size_t bufferBytes = defaultBufferBytes);

    // Whether InputText would take the input as UTF-8 as it stands: no other encoding stated, and
    // the first megabyte (up to a line break) well-formed UTF-8.
    [[nodiscard]] bool utf8() const { return m_utf8; }
    // As InputText's: the text beyond that first megabyte is still to be checked, by a reader that
    // checks what it keeps.
    [[nodiscard]] bool uncheckedRest() const { return m_uncheckedRest; }

    // The text read and not yet dropped.
    [[nodiscard]] std::string_view text() const { return {m_buffer.get() + m_start, m_end - m_start}; }
    // Whether text() runs to the input's end.
    [[nodiscard]] bool atEnd() const { return m_read == m_size; }

    // Drops the first `bytes` of text() and reads on; `linesRead` is the number of line breaks
    // in all the text dropped so far, these bytes included (for the line of a zero byte). Throws
    // ImportError for a read error, and for a zero byte once the rest has been read.
    void next(std::size_t bytes, std::size_t linesRead);

    // Reads the rest of the input only for the faults that InputText would report before anything
    // else: a read error or a zero byte, which it throws, as it throws again one met before. For
    // when another failure has stopped the reading.
    void readRest();

private:
    void readPiece(std::size_t at, std::size_t bytes);
    [[noreturn]] void zeroByte(std::size_t line);
    [[noreturn]] void fail(ImportError fault);

    const ImportOptions &m_options;
    std::unique_ptr<std::istream> m_in;
    std::size_t m_size = 0;   // of the file
    std::size_t m_read = 0;   // of the file's bytes so far
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_start = 0; // text() in the buffer
    std::size_t m_end = 0;
    std::size_t m_linesBefore = 0; // line breaks before m_start
    bool m_utf8 = false;
    bool m_uncheckedRest = false;
    std::optional<ImportError> m_fault; // once met, the input has nothing more to give
};
