/*
 * Turns an input, a file or bytes already in memory, into one UTF-8 text. InputText's constructor
 * opens it with openInput(), reads it whole, refuses zero bytes, takes the page out of an MHTML
 * file, and settles the encoding. The text is then either a view of the bytes as they were read or
 * a newly decoded string, and m_owner holds the memory behind m_text in both cases. Text taken as
 * UTF-8 after a look at its sample still needs checkRest() or a checking reader.
 */
#include "import/importinput.h"

#include "data/platform.h"
#include "import/sourceform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::size_t lineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Bytes held in memory, read as a file's are, without a copy.
class MemoryInput final : public std::istream
{
public:
    explicit MemoryInput(std::shared_ptr<const std::string> bytes) : std::istream(nullptr), m_bytes(std::move(bytes))
    {
        char *const begin = const_cast<char *>(m_bytes->data()); // only ever read
        m_buffer.take(begin, begin + m_bytes->size());
        // The base is built before m_buffer exists, so it starts with a null buffer and in a
        // failed state; setting the buffer here also clears that state.
        rdbuf(&m_buffer);
    }

private:
    struct Buffer final : std::streambuf
    {
        void take(char *begin, char *end) { setg(begin, begin, end); }
    };
    std::shared_ptr<const std::string> m_bytes;
    Buffer m_buffer;
};

// An input of exactly maxInputBytes passes. The size is compared before openInput() narrows it to
// size_t and before InputText allocates by it.
void tooLarge(const std::string &input, std::uintmax_t size)
{
    if (size > maxInputBytes)
        throw ImportError(ImportError::Kind::InputTooLarge, input + ": " + std::to_string(size) + " bytes; a classifier's text is far smaller", input);
}

} // namespace

std::size_t openInput(const ImportOptions &options, std::unique_ptr<std::istream> &in)
{
    const std::string &input = options.input;
    // Bytes in memory win over the path; `input` then serves only to name them in messages.
    if (options.bytes) {
        tooLarge(input, options.bytes->size());
        in = std::make_unique<MemoryInput>(options.bytes);
        return options.bytes->size();
    }
    const fs::path file = platform::filePath(input);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (!fs::exists(status))
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": no such file", input, 0, "no such file");
    if (fs::is_directory(status))
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": is a folder, not a file", input, 0, "is a folder");
    const std::uintmax_t size = fs::file_size(file, error);
    if (error)
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": cannot be read: " + error.message(), input, 0, error.message());
    tooLarge(input, size);
    // Binary mode keeps line breaks untranslated, so the bytes read match the size on disk, which
    // InputText counts on for each piece.
    auto opened = std::make_unique<std::ifstream>(file, std::ios::binary);
    if (!*opened)
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": cannot be read (no permission?)", input, 0, "no permission");
    in = std::move(opened);
    return static_cast<std::size_t>(size);
}

ImportError readFailure(const ImportOptions &options)
{
    return ImportError(ImportError::Kind::InputUnreadable, options.input + ": cannot be read", options.input);
}

// Keeps a reference to `options` for checkRest(), so they must outlive this object.
InputText::InputText(const ImportOptions &options, const ImportProgress &read) : m_options(options)
{
    const std::string &input = options.input;
    std::unique_ptr<std::istream> in;
    // Read into memory that is not first cleared, a piece at a time, each piece looked through
    // for a zero byte as it comes in; the first zero byte is told once the whole file is read.
    m_size = openInput(options, in);
    const std::shared_ptr<char[]> buffer = std::make_shared_for_overwrite<char[]>(m_size + 1);
    m_owner = buffer;
    std::size_t zero = std::string_view::npos;
    for (std::size_t done = 0; done < m_size;) {
        // A file of 10 MiB is read as 1, 8 and 1 MiB. An empty one skips the loop, so `read` is
        // not called.
        const std::size_t piece = std::min(done == 0 ? firstInputChunkBytes : inputChunkBytes, m_size - done);
        in->read(buffer.get() + done, static_cast<std::streamsize>(piece));
        // A file that shrank after its size was taken gives a short piece and fails here, rather
        // than leaving part of the buffer unset.
        if (in->bad() || static_cast<std::size_t>(in->gcount()) != piece)
            throw readFailure(options);
        if (zero == std::string_view::npos) {
            if (const std::size_t at = std::string_view(buffer.get() + done, piece).find('\0'); at != std::string_view::npos)
                zero = done + at;
        }
        done += piece;
        if (read)
            read(done, m_size);
    }

    const std::string_view file(buffer.get(), m_size);
    if (zero != std::string::npos)
        throw inputFailure(ImportError::Kind::NotText, input, lineAt(file, zero), "a zero byte; this is not a text file", "a zero byte");
    // A page names its own encoding, unless the options state one.
    std::optional<TextEncoding> stated = options.encoding;
    std::string_view bytes = file;
    if (looksLikeMhtml(file)) {
        // The text is the page inside: the file is kept for its lines, the page decoded from it.
        std::shared_ptr<const std::string> page;
        try {
            const MhtmlPage part = findMhtmlPage(file);
            page = std::make_shared<const std::string>(decodeMhtmlPage(file, part));
            m_fileLines = std::make_shared<const MhtmlLines>(buffer, file, part);
            if (!stated)
                stated = part.charset;
        } catch (const SourceError &error) {
            throw inputFailure(ImportError::Kind::BadInput, input, error.line(), error.what());
        }
        // The page replaces the file's buffer as owner, since `bytes`, and perhaps m_text, will
        // point into it.
        m_owner = page;
        bytes = *page;
        if (!stated)
            stated = pageEncoding(bytes);
    } else if (!stated && (options.page || looksLikePage(bytes))) {
        stated = pageEncoding(bytes);
    }
    if (!stated || *stated == TextEncoding::Utf8) {
        const std::string_view sample = encodingSample(bytes);
        const std::size_t bad = invalidUtf8At(sample);
        // A malformed sample is an error only when UTF-8 was stated; otherwise it means another
        // encoding, and control falls through to detectEncoding(). The sample starts at the first
        // byte, so `bad` is also an offset into `bytes`.
        if (bad == std::string::npos || stated) {
            if (bad != std::string::npos)
                throw inputFailure(ImportError::Kind::NotText, input, lineOfByte(bytes, bad), notUtf8Message(bytes[bad]));
            m_encoding = TextEncoding::Utf8;
            m_text = bytes;
            m_uncheckedRest = sample.size() < bytes.size();
            return;
        }
    }
    m_encoding = stated ? *stated : detectEncoding(bytes);
    const auto decoded = std::make_shared<std::string>();
    if (const auto bad = decodeToUtf8(bytes, m_encoding, *decoded))
        throw inputFailure(ImportError::Kind::NotText, input, lineOfByte(bytes, *bad),
                           "byte " + hexByte(bytes[*bad]) + " is no character of " + encodingName(m_encoding)
                               + "; state the file's encoding with --encoding",
                           "byte " + hexByte(bytes[*bad]));
    m_owner = decoded; // the bytes read (or the page decoded from them) are let go
    // `bytes` must not be read from here on: for an MHTML page, m_owner may have been the last
    // holder of its memory.
    m_text = *decoded;
}

// For an MHTML file the offset is one in the decoded page, which m_fileLines maps back to the
// file; otherwise the breaks before it are counted.
std::size_t InputText::lineOfByte(std::string_view bytes, std::size_t offset) const
{
    return m_fileLines ? m_fileLines->fileLineOfByte(offset) : lineAt(bytes, offset);
}

// Does nothing for decoded text or for a text that the sample covered whole. Unchecked text is the
// very bytes that were read, so an offset in m_text suits lineOfByte().
void InputText::checkRest() const
{
    if (!m_uncheckedRest)
        return;
    if (const std::size_t bad = invalidUtf8At(m_text); bad != std::string::npos)
        throw inputFailure(ImportError::Kind::NotText, m_options.input, lineOfByte(m_text, bad), notUtf8Message(m_text[bad]));
}
