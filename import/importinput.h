#pragma once

// The first stage of an import: the input's bytes, read whole and bounded, as UTF-8 text.
#include "import/importoptions.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A classifier text is far smaller; a bigger file is not read into memory.
inline constexpr std::size_t maxInputBytes = std::size_t(1) << 30;

class InputText final
{
public:
    // Reads the input and decodes it from the encoding stated in the options, or recognised
    // from its bytes. Throws ImportError for a file that cannot be read, is too large, holds a
    // zero byte, or is not text in its encoding.
    explicit InputText(const ImportOptions &options);

    [[nodiscard]] std::string_view text() const { return m_text; }
    [[nodiscard]] TextEncoding encoding() const { return m_encoding; }
    // UTF-8 read as it is has its first megabyte checked; the rest must be, by a reader that
    // checks what it keeps, or by checkRest().
    [[nodiscard]] bool uncheckedRest() const { return m_uncheckedRest; }
    void checkRest() const;
    // The text as a string that outlives this object: the decoded text is shared, UTF-8 read
    // as it is copied.
    [[nodiscard]] std::shared_ptr<const std::string> sharedText() const;

private:
    const ImportOptions &m_options;
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
    std::shared_ptr<std::string> m_decoded;
    std::string_view m_text;
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_uncheckedRest = false;
};
