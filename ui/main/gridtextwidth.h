#pragma once

#include <QFont>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class QPaintDevice;

// The widest of many UTF-8 texts in one font, exactly as QFontMetrics::horizontalAdvance
// measures them. Measuring one text takes microseconds, too long for a million of them, so each
// text first gets an upper bound: the advances of its characters plus the kerning of each pair of
// neighbours (kerning only ever acts on neighbours within a run), where a pair that may fall
// across two runs counts as never narrowing. The characters and pairs are measured once each,
// when first met, in the one pass over the texts; a text is measured whole only while its bound
// beats the widest measured so far, widest bound first. Texts with characters the bound does not
// cover (controls, combining marks, scripts past Cyrillic, broken UTF-8) are measured one by one.
class WidestTextMeter final
{
public:
    explicit WidestTextMeter(const QFont &font, const QPaintDevice *device = nullptr);

    // The width of the widest text, 0 for none.
    [[nodiscard]] int widest(std::span<const std::string_view> texts);
    // The same over count texts that textAt gives by place; each view must stay valid for the
    // call, and a text may be asked for more than once.
    [[nodiscard]] int widest(std::size_t count, const std::function<std::string_view(std::size_t)> &textAt);
    // How many texts the last call measured whole.
    [[nodiscard]] std::size_t measuredTexts() const { return m_measured; }

    // The exact width of one text.
    [[nodiscard]] int measure(std::string_view text);

private:
    class Widths;

    [[nodiscard]] std::int64_t advance64(const QString &text) const;

    QFont m_font;
    const QPaintDevice *m_device = nullptr;
    std::size_t m_measured = 0;
};
