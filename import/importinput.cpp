#include "import/importinput.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A look at this much of a file tells UTF-8 from the single-byte tables.
constexpr std::size_t encodingSampleBytes = std::size_t(1) << 20;

std::size_t lineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

} // namespace

InputText::InputText(const ImportOptions &options) : m_options(options)
{
    const std::string &input = options.input;
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (!fs::exists(status))
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": no such file", input, 0, "no such file");
    if (fs::is_directory(status))
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": is a folder, not a file", input, 0, "is a folder");
    const std::uintmax_t size = fs::file_size(input, error);
    if (error)
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": cannot be read: " + error.message(), input, 0, error.message());
    if (size > maxInputBytes)
        throw ImportError(ImportError::Kind::InputTooLarge, input + ": " + std::to_string(size) + " bytes; a classifier's text is far smaller", input);
    std::ifstream in(input, std::ios::binary);
    if (!in)
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": cannot be read (no permission?)", input, 0, "no permission");
    // Read whole without first clearing the memory the bytes go to.
    m_size = static_cast<std::size_t>(size);
    m_bytes = std::make_unique_for_overwrite<char[]>(m_size + 1);
    in.read(m_bytes.get(), static_cast<std::streamsize>(m_size));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) != m_size)
        throw ImportError(ImportError::Kind::InputUnreadable, input + ": cannot be read", input);

    const std::string_view bytes(m_bytes.get(), m_size);
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        throw ImportError(ImportError::Kind::NotText, input + ":" + std::to_string(lineAt(bytes, zero)) + ": a zero byte; this is not a text file", input,
                          lineAt(bytes, zero), "a zero byte");
    if (!options.encoding || *options.encoding == TextEncoding::Utf8) {
        std::string_view sample = bytes;
        if (sample.size() > encodingSampleBytes)
            sample = sample.substr(0, sample.rfind('\n', encodingSampleBytes) + 1);
        const std::size_t bad = invalidUtf8At(sample);
        if (bad == std::string::npos || options.encoding) {
            if (bad != std::string::npos)
                throw ImportError(ImportError::Kind::NotText, input + ":" + std::to_string(lineAt(bytes, bad)) + ": " + notUtf8Message(bytes[bad]),
                                  input, lineAt(bytes, bad), notUtf8Message(bytes[bad]));
            m_encoding = TextEncoding::Utf8;
            m_text = bytes;
            m_uncheckedRest = sample.size() < bytes.size();
            return;
        }
    }
    m_encoding = options.encoding ? *options.encoding : detectEncoding(bytes);
    m_decoded = std::make_shared<std::string>();
    if (const auto bad = decodeToUtf8(bytes, m_encoding, *m_decoded))
        throw ImportError(ImportError::Kind::NotText,
                          input + ":" + std::to_string(lineAt(bytes, *bad)) + ": byte " + hexByte(bytes[*bad])
                              + " is no character of " + encodingName(m_encoding)
                              + "; state the file's encoding with --encoding",
                          input, lineAt(bytes, *bad), "byte " + hexByte(bytes[*bad]));
    m_text = *m_decoded;
}

void InputText::checkRest() const
{
    if (!m_uncheckedRest)
        return;
    if (const std::size_t bad = invalidUtf8At(m_text); bad != std::string::npos)
        throw ImportError(ImportError::Kind::NotText,
                          m_options.input + ":" + std::to_string(lineAt(m_text, bad)) + ": " + notUtf8Message(m_text[bad]),
                          m_options.input, lineAt(m_text, bad), notUtf8Message(m_text[bad]));
}

std::shared_ptr<const std::string> InputText::sharedText() const
{
    if (m_decoded)
        return m_decoded;
    return std::make_shared<const std::string>(m_text);
}
