#pragma once

#include <QIcon>

// The program's own small pictures: the record navigator's arrows and the OK button's tick.
// They are drawn at whatever size is asked for rather than taken from the style, whose standard
// icons look in the desktop's icon theme first: a theme without them has every one of its
// folders searched, over a thousand for the usual fallback theme, which cost the start-up more
// than the rest of building the windows.
enum class Glyph { First, Prior, Next, Last, Tick };

[[nodiscard]] QIcon glyphIcon(Glyph glyph);
