/*
 * Feeds a reader the input through one fixed buffer. The constructor opens the file, reads the
 * first piece and judges its encoding; the reader then uses text() and calls next() with what it
 * has finished, until atEnd(). readPiece() checks the bytes as they come in, and a fault passes
 * through fail(), which stores it so that later calls throw it again.
 */
#include "import/inputpieces.h"

#include "import/importinput.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

std::size_t lineBreaks(const char *from, const char *to)
{
    return static_cast<std::size_t>(std::count(from, to, '\n'));
}

} // namespace

InputPieces::InputPieces(const ImportOptions &options, std::size_t bufferBytes)
    : m_options(options), m_capacity(std::max(bufferBytes, encodingSampleBytes + 1))
{
    m_size = openInput(options, m_in);
    // A small file gets a buffer of just its size and is wholly in after the first piece; an empty
    // one still gets 1 byte.
    m_capacity = std::min(m_capacity, std::max<std::size_t>(m_size, 1));
    m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    readPiece(0, std::min(m_size, m_capacity));

    if (options.encoding && *options.encoding != TextEncoding::Utf8)
        return;
    // As InputText tells UTF-8 from the other encodings.
    const std::string_view sample = encodingSample(text());
    m_utf8 = invalidUtf8At(sample) == std::string_view::npos;
    m_uncheckedRest = sample.size() < m_size;
}

void InputPieces::fail(ImportError fault)
{
    m_start = m_end = 0;
    m_fault = std::move(fault);
    throw *m_fault;
}

void InputPieces::readPiece(std::size_t at, std::size_t bytes)
{
    m_in->read(m_buffer.get() + at, static_cast<std::streamsize>(bytes));
    if (m_in->bad() || static_cast<std::size_t>(m_in->gcount()) != bytes)
        fail(readFailure(m_options));
    m_read += bytes;
    m_end = at + bytes;
    // With 40 line breaks before m_start and 2 more up to the zero byte, the line is 43.
    if (const void *zero = std::memchr(m_buffer.get() + at, '\0', bytes))
        zeroByte(m_linesBefore + lineBreaks(m_buffer.get() + m_start, static_cast<const char *>(zero)) + 1);
}

void InputPieces::zeroByte(std::size_t line)
{
    // A read error further on is told first, as InputText reads the whole file before it looks.
    while (!atEnd()) {
        const std::size_t piece = std::min(m_capacity, m_size - m_read);
        m_in->read(m_buffer.get(), static_cast<std::streamsize>(piece));
        if (m_in->bad() || static_cast<std::size_t>(m_in->gcount()) != piece)
            fail(readFailure(m_options));
        m_read += piece;
    }
    fail(inputFailure(ImportError::Kind::NotText, m_options.input, line, "a zero byte; this is not a text file", "a zero byte"));
}

void InputPieces::next(std::size_t bytes, std::size_t linesRead)
{
    if (m_fault)
        throw *m_fault;
    // At the input's end nothing is dropped, so text() stays as it was.
    if (atEnd())
        return;
    m_start += bytes;
    m_linesBefore = linesRead;
    const std::size_t kept = m_end - m_start;
    // Nothing was dropped and there is no room left, so the read would take 0 bytes and the caller
    // could loop for ever.
    if (kept == m_capacity)
        throw std::logic_error("the reader of " + m_options.input + " read nothing of a full buffer");
    std::memmove(m_buffer.get(), m_buffer.get() + m_start, kept);
    m_start = 0;
    m_end = kept;
    readPiece(kept, std::min(m_capacity - kept, m_size - m_read));
}

void InputPieces::readRest()
{
    if (m_fault)
        throw *m_fault;
    if (atEnd())
        return;
    // These bytes were checked for a zero byte when they were read; only their line breaks are
    // still needed, to number the lines that follow.
    m_linesBefore += lineBreaks(m_buffer.get() + m_start, m_buffer.get() + m_end);
    m_start = m_end = 0;
    while (!atEnd()) {
        readPiece(0, std::min(m_capacity, m_size - m_read));
        m_linesBefore += lineBreaks(m_buffer.get(), m_buffer.get() + m_end);
    }
    m_end = 0;
}
