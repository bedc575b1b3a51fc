#include "ui/main/gridtextwidth.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <functional>
#include <optional>
#include <unordered_set>

namespace {

// The characters whose bounds are kept: below U+0500, apart from controls and combining marks.
constexpr bool boundedCodePoint(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300) || (c >= 0x370 && c < 0x500);
}

// Letters and marks carry a script; the rest (digits, spaces, punctuation) take the script of
// the text round them, and so may kern differently in a Latin and in a Cyrillic run.
bool takesScriptOfNeighbours(char32_t c)
{
    return !QChar::isLetter(c);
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

// What each character adds to a text's bound after the one before it: its advance and the
// kerning of the pair, each measured the first time it is met. Characters are numbered in the
// order they come (0 stands for the start of a text); the table of pairs has room for every
// character with a bound, but only the rows of the characters met are ever touched.
class WidestTextMeter::Widths
{
public:
    explicit Widths(const WidestTextMeter &meter)
        : m_meter(meter),
          // Zero pages from the system, left untouched until a character's row is written.
          m_cost(static_cast<std::int32_t *>(std::calloc(capacity * capacity, sizeof(std::int32_t))))
    {
        if (!m_cost)
            throw std::bad_alloc();
        for (char32_t c = 0; c < m_place.size(); ++c)
            m_place[c] = boundedCodePoint(c) ? notYet : noBound;
        m_chars.push_back(0);
        m_advance.push_back(0);
    }

    // The bound of one text, or nullopt when one of its characters has none (or it is not
    // UTF-8, or the bound is out of range).
    [[nodiscard]] std::optional<std::int32_t> bound(std::string_view text)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(text.data());
        const auto *end = p + text.size();
        const std::int16_t *place = m_place.data();
        std::int32_t *row = m_cost.get(); // the costs after the previous character: first, the start's
        std::int64_t bound = 0;
        while (p < end) {
            std::size_t c = *p;
            if (c < 0x80) {
                ++p;
            } else if (c - 0xC2 < 0x1E && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
                p += 2;
            } else {
                return std::nullopt;
            }
            int at = place[c];
            if (at < 0) {
                if (at == noBound)
                    return std::nullopt;
                at = add(static_cast<char32_t>(c));
            }
            std::int32_t stored = row[at];
            if (stored == unmeasured) {
                const auto previous = static_cast<std::size_t>(row - m_cost.get()) / capacity;
                stored = measureCost(previous, static_cast<std::size_t>(at)) ^ INT32_MIN;
                row[at] = stored;
            }
            bound += stored ^ INT32_MIN;
            row = m_cost.get() + static_cast<std::size_t>(at) * capacity;
        }
        if (bound >= INT32_MAX || bound <= INT32_MIN)
            return std::nullopt;
        return static_cast<std::int32_t>(bound);
    }

private:
    static constexpr std::size_t start = 0;
    static constexpr std::size_t invalid = 0x800; // beyond any two-byte character
    static constexpr std::int16_t noBound = -1;
    static constexpr std::int16_t notYet = -2;
    // Costs are kept with their sign bit flipped, so that the zero of a fresh page means none
    // (no cost is INT32_MIN).
    static constexpr std::int32_t unmeasured = 0;
    // Room for the start and every character with a bound.
    static constexpr std::size_t capacity = [] {
        std::size_t count = 1;
        for (char32_t c = 0; c < invalid; ++c)
            count += boundedCodePoint(c) ? 1 : 0;
        return count;
    }();

    int add(char32_t c)
    {
        const std::size_t at = m_chars.size();
        m_chars.push_back(c);
        m_advance.push_back(m_meter.advance64(QString(QChar(static_cast<char16_t>(c)))));
        m_place[c] = static_cast<std::int16_t>(at);
        return static_cast<int>(at);
    }

    // The advance of the second character and the kerning of the pair. Two letters kern alike
    // wherever they stand: in one run when they share a script, never across runs. A digit,
    // space or punctuation mark joins the run of its neighbours, so its pairs are measured in a
    // Latin, a Cyrillic and a Greek run too, and taken as never narrowing, since in a text they
    // may fall in two runs that do not kern at all.
    [[nodiscard]] std::int32_t measureCost(std::size_t first, std::size_t second) const
    {
        const std::int64_t advance = m_advance[second];
        std::int64_t kern = 0;
        if (first != start) {
            const char32_t a = m_chars[first];
            const char32_t b = m_chars[second];
            const QChar qa(static_cast<char16_t>(a));
            const QChar qb(static_cast<char16_t>(b));
            kern = m_meter.advance64(QString(qa) + qb) - m_advance[first] - advance;
            if (takesScriptOfNeighbours(a) || takesScriptOfNeighbours(b)) {
                kern = std::max<std::int64_t>(kern, 0);
                for (const char16_t lead : {u'n', u'н', u'ν'}) {
                    const QString context = QString(QChar(lead)) + qa;
                    kern = std::max(kern, m_meter.advance64(context + qb) - m_meter.advance64(context) - advance);
                }
            }
        }
        // Never below the true cost; a text with a cost too large to hold gets no bound.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(advance + kern, INT32_MIN + 1, INT32_MAX));
    }

    const WidestTextMeter &m_meter;
    std::array<std::int16_t, invalid + 1> m_place{};
    std::vector<char32_t> m_chars;       // by number
    std::vector<std::int64_t> m_advance; // by number
    struct Free
    {
        void operator()(std::int32_t *p) const { std::free(p); }
    };
    std::unique_ptr<std::int32_t[], Free> m_cost; // a row per character before, a column per character
};

int WidestTextMeter::widest(std::span<const std::string_view> texts)
{
    return widest(texts.size(), [texts](std::size_t i) { return texts[i]; });
}

int WidestTextMeter::widest(std::size_t count, const std::function<std::string_view(std::size_t)> &textAt)
{
    m_measured = 0;
    int best = 0;
    std::unordered_set<std::string_view> measured;
    const auto measureOnce = [&](std::string_view text) {
        if (measured.insert(text).second)
            best = std::max(best, measure(text));
    };

    // One pass gives each text its bound; a text without one is measured at once. A text whose
    // bound does not beat the widest measured so far can be no wider, so only the others are
    // kept; when they grow many, the one of the largest bound is measured, which leaves out all
    // that it beats.
    struct Bound
    {
        std::int32_t bound;
        std::size_t index;
    };
    std::vector<Bound> near;
    std::size_t measureAt = 4096;
    Widths widths(*this);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textAt(i);
        const std::optional<std::int32_t> bound = widths.bound(text);
        if (!bound) {
            measureOnce(text);
            continue;
        }
        if (roundedWidth(*bound) <= best)
            continue;
        near.push_back({*bound, i});
        if (near.size() == measureAt) {
            const auto largest = std::max_element(near.begin(), near.end(),
                                                  [](const Bound &a, const Bound &b) { return a.bound < b.bound; });
            const std::size_t index = largest->index;
            near.erase(largest);
            measureOnce(textAt(index));
            std::erase_if(near, [&](const Bound &b) { return roundedWidth(b.bound) <= best; });
            measureAt = std::max<std::size_t>(measureAt, 2 * near.size());
        }
    }

    std::erase_if(near, [&](const Bound &b) { return roundedWidth(b.bound) <= best; });
    std::sort(near.begin(), near.end(), [](const Bound &a, const Bound &b) { return a.bound > b.bound; });
    for (const Bound &candidate : near) {
        if (roundedWidth(candidate.bound) <= best)
            break;
        measureOnce(textAt(candidate.index));
    }
    return best;
}
