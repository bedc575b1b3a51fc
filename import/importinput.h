#pragma once

// The first stage of an import: the input's bytes, read whole and bounded, as UTF-8 text.
#include "import/importoptions.h"
#include "import/mhtml.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

// A classifier text is far smaller; a bigger file is not read into memory.
inline constexpr std::size_t maxInputBytes = std::size_t(1) << 30;

// A look at this much of a file's beginning tells UTF-8 from the single-byte tables.
inline constexpr std::size_t encodingSampleBytes = std::size_t(1) << 20;

// What InputText and InputPieces look at to tell UTF-8 from the single-byte tables: the first
// encodingSampleBytes of the file's bytes `head` (which holds at least that much of a larger
// file), up to the last line break in them; all of a smaller file. UTF-8 text is taken as it is
// when its sample is well-formed, and what lies past the sample is checked later.
[[nodiscard]] inline std::string_view encodingSample(std::string_view head)
{
    return head.size() > encodingSampleBytes ? head.substr(0, head.rfind('\n', encodingSampleBytes) + 1) : head;
}

// The input is read this much at a time, with a report after each piece; the first piece is
// shorter, so that the first report comes at once.
inline constexpr std::size_t inputChunkBytes = std::size_t(8) << 20;
inline constexpr std::size_t firstInputChunkBytes = std::size_t(1) << 20;

// Opens the input for reading, the file or the bytes in memory that the options name: its size
// in bytes. Throws ImportError for a file that is not there, is a folder, cannot be read, or an
// input that is too large.
std::size_t openInput(const ImportOptions &options, std::unique_ptr<std::istream> &in);

// The failure of a read from an input that opened.
[[nodiscard]] ImportError readFailure(const ImportOptions &options);

// A text that outlives what read it: the memory it is in, shared, and the text itself.
struct SharedText
{
    std::shared_ptr<const void> owner;
    std::string_view text;
};

class InputText final
{
public:
    // Reads the input and decodes it from the encoding stated in the options, or recognised
    // from its bytes. Throws ImportError for a file that cannot be read, is too large, holds a
    // zero byte, or is not text in its encoding. `read` (may be empty) is told the bytes of the
    // file read so far and its size after each piece; it may throw to stop the reading.
    // A page saved as one file (looksLikeMhtml) is its page: decoded from its part's transfer
    // encoding, then from the encoding stated, else its part's charset, else its own meta's, else
    // the one recognised; a damaged one is ImportError (BadInput) at the file's line.
    explicit InputText(const ImportOptions &options, const ImportProgress &read = {});

    [[nodiscard]] std::string_view text() const { return m_text; }
    [[nodiscard]] TextEncoding encoding() const { return m_encoding; }
    // UTF-8 read as it is has its first megabyte checked; the rest must be, by a reader that
    // checks what it keeps, or by checkRest().
    [[nodiscard]] bool uncheckedRest() const { return m_uncheckedRest; }
    void checkRest() const;
    // The size of the file in bytes.
    [[nodiscard]] std::size_t fileBytes() const { return m_size; }
    // The text, kept beyond this object without a copy: the buffer the file was read into, or
    // the decoded text.
    [[nodiscard]] SharedText sharedText() const { return {m_owner, m_text}; }

    // For the page of an MHTML file, where the text's lines stand in the file; null otherwise.
    [[nodiscard]] const std::shared_ptr<const MhtmlLines> &fileLines() const { return m_fileLines; }
    // The file's line where the text's line `line` begins: the same line but in an MHTML file.
    [[nodiscard]] std::size_t fileLine(std::size_t line) const { return m_fileLines ? m_fileLines->fileLine(line) : line; }

private:
    // The file's line of byte `offset` of `bytes`, the text before it is decoded into UTF-8.
    [[nodiscard]] std::size_t lineOfByte(std::string_view bytes, std::size_t offset) const;

    const ImportOptions &m_options;
    std::size_t m_size = 0;
    std::shared_ptr<const void> m_owner; // the memory m_text is in
    std::string_view m_text;
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_uncheckedRest = false;
    std::shared_ptr<const MhtmlLines> m_fileLines;
};
