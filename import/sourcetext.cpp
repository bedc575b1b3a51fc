#include "import/sourcetext.h"

#include "import/bytescan.h"

#include <algorithm>
#include <array>

namespace sourcetext {

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

void appendCollapsed(std::string &out, std::string_view piece)
{
    piece = trim(piece);
    if (piece.empty())
        return;
    if (!out.empty())
        out += ' ';
    // Most pieces have single spaces only and go in whole.
    if (bytescan::singleSpacesOnly(piece)) {
        out.append(piece);
        return;
    }
    const auto blank = [](char c) { return isBlankByte(c) || c == '\n'; };
    std::size_t i = 0;
    while (i < piece.size()) {
        std::size_t end = i;
        while (end < piece.size() && !blank(piece[end]))
            ++end;
        out.append(piece.data() + i, end - i);
        if (end == piece.size())
            break;
        out += ' ';
        i = end;
        while (i < piece.size() && blank(piece[i]))
            ++i;
    }
}

std::string collapsed(std::string_view text)
{
    std::string out;
    appendCollapsed(out, text);
    return out;
}

std::string excerpt(std::string_view text)
{
    constexpr std::size_t limit = 60;
    if (text.size() <= limit)
        return std::string(text);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

bool isBoxAt(std::string_view s, std::size_t i)
{
    return i + 2 < s.size() && s[i] == '\xE2' && (s[i + 1] == '\x94' || s[i + 1] == '\x95');
}

std::size_t verticalAt(std::string_view s, std::size_t i)
{
    if (s[i] == '|')
        return 1;
    if (isBoxAt(s, i)) {
        const char third = s[i + 2];
        if ((s[i + 1] == '\x94' && (third == '\x82' || third == '\x83')) || (s[i + 1] == '\x95' && third == '\x91'))
            return 3;
    }
    return 0;
}

LineShape shapeOf(std::string_view line)
{
    bool horizontal = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            i += bytescan::leadingSpaces(line.substr(i));
        } else if (line[i] == '\f') {
            horizontal = true; // a page break, not a blank row
            ++i;
        } else if (isBlankByte(line[i])) {
            ++i;
        } else if (line.substr(i).starts_with("\xC2\xA0")) {
            i += 2;
        } else if (const std::size_t v = verticalAt(line, i)) {
            i += v;
        } else if (isBoxAt(line, i)) {
            horizontal = true;
            i += 3;
        } else if (line[i] == '-' || line[i] == '+' || line[i] == '=' || line[i] == '_') {
            horizontal = true;
            ++i;
        } else {
            return LineShape::Cells;
        }
    }
    return horizontal ? LineShape::Rule : LineShape::Blank;
}

Cells splitOnBlanks(std::string_view line)
{
    if (line.empty() || isBlankByte(line.front()))
        return {{}, {}, trim(line)};
    const auto wordEnd = [&line](std::size_t from) {
        std::size_t i = from;
        while (i < line.size() && !isBlankByte(line[i]))
            ++i;
        return i;
    };
    const std::size_t codeEnd = wordEnd(0);
    const std::string_view first = line.substr(0, codeEnd);
    std::size_t digits = 0;
    while (digits < first.size() && isDigit(first[digits]))
        ++digits;
    // Five to seven digits: a mistyped code is still a code, and gets its own message.
    if (digits < 5 || digits > 7)
        return {{}, {}, trim(line)};
    if (digits < first.size())
        return {first.substr(0, digits), {}, trim(line.substr(digits))};
    std::string_view rest = trim(line.substr(codeEnd));
    std::size_t contrEnd = 0;
    while (contrEnd < rest.size() && !isBlankByte(rest[contrEnd]))
        ++contrEnd;
    const std::string_view second = rest.substr(0, contrEnd);
    if (allDigits(second) && second.size() <= 2)
        return {first, second, trim(rest.substr(contrEnd))};
    return {first, {}, rest};
}

Cells splitCells(std::string_view line)
{
    // [begin, end) of each piece between borders; pieces past the last slot stay in the last one.
    constexpr std::size_t slots = 8;
    std::pair<std::size_t, std::size_t> pieces[slots];
    std::size_t count = 0;
    std::size_t begin = 0;
    // Borders begin with '|' or 0xE2.
    for (std::size_t i = bytescan::findEither(line, 0, '|', '\xE2'); i < line.size();
         i = bytescan::findEither(line, i, '|', '\xE2')) {
        if (const std::size_t v = verticalAt(line, i)) {
            if (count + 1 < slots) {
                pieces[count++] = {begin, i};
                begin = i + v;
            }
            i += v;
        } else {
            ++i;
        }
    }
    if (count == 0)
        return splitOnBlanks(line);
    pieces[count++] = {begin, line.size()};
    const auto piece = [&line](std::pair<std::size_t, std::size_t> p) {
        return trim(line.substr(p.first, p.second - p.first));
    };
    std::size_t first = 0;
    // The outer borders leave blank pieces before the first cell and after the last.
    const std::string_view drawn = trim(line);
    if (count > 1 && verticalAt(drawn, 0) && piece(pieces[0]).empty())
        ++first;
    if (count - first > 1 && piece(pieces[count - 1]).empty()) {
        std::size_t last = drawn.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(drawn[last]) & 0xC0) == 0x80)
            --last;
        if (verticalAt(drawn, last))
            --count;
    }
    const std::size_t cells = count - first;
    if (cells == 1)
        return splitOnBlanks(piece(pieces[first]));
    if (cells == 2)
        return {piece(pieces[first]), {}, piece(pieces[first + 1])};
    // A border inside the name is kept as part of it.
    return {piece(pieces[first]), piece(pieces[first + 1]),
            trim(line.substr(pieces[first + 2].first, pieces[count - 1].second - pieces[first + 2].first))};
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

std::optional<Column> columnByTitle(std::string_view title)
{
    const std::string t = collapsed(title);
    for (const std::string_view s : {"CODE", "code", "Code", "Код", "код", "КОД"}) {
        if (t == s)
            return ColumnCode;
    }
    for (const std::string_view s : {"CONTR", "contr", "Contr", "КЧ", "кч", "Контрольное число", "контрольное число"}) {
        if (t == s)
            return ColumnContr;
    }
    for (const std::string_view s : {"NAME", "name", "Name", "Наименование", "наименование", "НАИМЕНОВАНИЕ"}) {
        if (t.starts_with(s))
            return ColumnName;
    }
    return std::nullopt;
}

std::optional<char> headerSeparator(std::string_view line)
{
    for (const char separator : {';', ',', '\t'}) {
        std::vector<std::optional<Column>> titles;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = line.find(separator, start);
            titles.push_back(columnByTitle(line.substr(start, end == std::string_view::npos ? end : end - start)));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        if (std::count_if(titles.begin(), titles.end(), [](const auto &t) { return t.has_value(); }) < 2)
            continue;
        if (separator == '\t' && line.starts_with("Код") && titles.size() == 3 && titles[1] == ColumnContr
            && titles[2] == ColumnName)
            continue;
        return separator;
    }
    return std::nullopt;
}

} // namespace sourcetext
