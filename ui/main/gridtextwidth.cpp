#include "ui/main/gridtextwidth.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

bool boundedCodePoint(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300) || (c >= 0x370 && c < 0x500);
}

// Letters and marks carry a script; the rest (digits, spaces, punctuation) take the script of
// the text round them, and so may kern differently in a Latin and in a Cyrillic run.
bool takesScriptOfNeighbours(char32_t c)
{
    return !QChar::isLetter(c);
}

// Calls visit(code point) for each character of the text while the characters have bounds;
// false when one has none, or the text is not UTF-8 of such characters.
template<typename Visit>
inline bool forEachBounded(std::string_view text, Visit &&visit)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        char32_t c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else {
            return false;
        }
        if (!boundedCodePoint(c))
            return false;
        visit(c);
    }
    return true;
}

// QFontMetrics rounds the 26.6 fixed-point width half up.
int roundedWidth(std::int64_t width64)
{
    return static_cast<int>((width64 + 32) >> 6);
}

} // namespace

WidestTextMeter::WidestTextMeter(const QFont &font, const QPaintDevice *device)
    : m_font(font), m_device(device)
{
}

std::int64_t WidestTextMeter::advance64(const QString &text) const
{
    const QFontMetricsF metrics = m_device ? QFontMetricsF(m_font, m_device) : QFontMetricsF(m_font);
    // Widths are whole 64ths of a pixel, so this is exact.
    return std::llround(metrics.horizontalAdvance(text) * 64);
}

int WidestTextMeter::measure(std::string_view text)
{
    ++m_measured;
    const QFontMetrics metrics = m_device ? QFontMetrics(m_font, m_device) : QFontMetrics(m_font);
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int WidestTextMeter::widest(std::span<const std::string_view> texts)
{
    m_measured = 0;
    constexpr std::size_t limit = boundedLimit;
    constexpr std::int64_t unbounded = -1;

    // First pass: which characters and which neighbouring pairs occur.
    std::vector<std::int64_t> bounds(texts.size(), unbounded);
    std::vector<std::uint8_t> charSeen(limit);
    std::vector<bool> pairSeen(limit * limit);
    std::vector<std::uint32_t> pairs;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The characters of a text that turns out unbounded are measured for nothing; harmless.
        char32_t previous = limit;
        const bool bounded = forEachBounded(texts[i], [&](char32_t c) {
            charSeen[c] = 1;
            if (previous != limit) {
                const std::uint32_t pair = previous * limit + c;
                if (!pairSeen[pair]) {
                    pairSeen[pair] = true;
                    pairs.push_back(pair);
                }
            }
            previous = c;
        });
        if (bounded)
            bounds[i] = 0;
    }

    // Each character's advance and each pair's change to it. Two letters kern alike wherever
    // they stand: in one run when they share a script, never across runs. A digit, space or
    // punctuation mark joins the run of its neighbours, so its pairs are measured in a Latin, a
    // Cyrillic and a Greek run too, and taken as never narrowing, since in a text they may fall
    // in two runs that do not kern at all.
    std::vector<std::int64_t> advances(limit);
    std::vector<std::int16_t> dense(limit, -1);
    int denseCount = 0;
    for (char32_t c = 0; c < limit; ++c) {
        if (charSeen[c]) {
            advances[c] = advance64(QString(QChar(static_cast<char16_t>(c))));
            dense[c] = static_cast<std::int16_t>(denseCount++);
        }
    }
    std::vector<std::int64_t> kerning;
    const auto pairKerning = [&](char32_t a, char32_t b) {
        const QChar first(static_cast<char16_t>(a));
        const QChar second(static_cast<char16_t>(b));
        std::int64_t kern = advance64(QString(first) + second) - advances[a] - advances[b];
        if (takesScriptOfNeighbours(a) || takesScriptOfNeighbours(b)) {
            kern = std::max<std::int64_t>(kern, 0);
            for (const char16_t lead : {u'n', u'н', u'ν'}) {
                const QString context = QString(QChar(lead)) + first;
                kern = std::max(kern, advance64(context + second) - advance64(context) - advances[b]);
            }
        }
        return kern;
    };
    for (const std::uint32_t pair : pairs) {
        const char32_t a = pair / limit;
        const char32_t b = pair % limit;
        const std::int64_t kern = pairKerning(a, b);
        if (kern != 0) {
            if (kerning.empty())
                kerning.assign(static_cast<std::size_t>(denseCount) * static_cast<std::size_t>(denseCount), 0);
            kerning[static_cast<std::size_t>(dense[a]) * static_cast<std::size_t>(denseCount)
                    + static_cast<std::size_t>(dense[b])] = kern;
        }
    }

    // Second pass: the bounds.
    std::size_t widestBound = texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (bounds[i] == unbounded)
            continue;
        std::int64_t bound = 0;
        if (kerning.empty()) {
            (void)forEachBounded(texts[i], [&](char32_t c) { bound += advances[c]; });
        } else {
            std::size_t previous = 0;
            bool first = true;
            (void)forEachBounded(texts[i], [&](char32_t c) {
                const auto at = static_cast<std::size_t>(dense[c]);
                bound += advances[c];
                if (!first)
                    bound += kerning[previous * static_cast<std::size_t>(denseCount) + at];
                previous = at;
                first = false;
            });
        }
        bounds[i] = bound;
        if (widestBound == texts.size() || bound > bounds[widestBound])
            widestBound = i;
    }

    int best = 0;
    std::unordered_set<std::string_view> measured;
    const auto measureOnce = [&](std::size_t i) {
        if (measured.insert(texts[i]).second)
            best = std::max(best, measure(texts[i]));
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (bounds[i] == unbounded)
            measureOnce(i);
    if (widestBound < texts.size())
        measureOnce(widestBound);

    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (bounds[i] != unbounded && roundedWidth(bounds[i]) > best)
            candidates.push_back(static_cast<std::uint32_t>(i));
    std::sort(candidates.begin(), candidates.end(), [&](std::uint32_t a, std::uint32_t b) { return bounds[a] > bounds[b]; });
    for (const std::uint32_t i : candidates) {
        if (roundedWidth(bounds[i]) <= best)
            break;
        measureOnce(i);
    }
    return best;
}
