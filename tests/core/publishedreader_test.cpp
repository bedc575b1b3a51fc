// The import reads the published text a piece at a time and checks each entry as it comes. It
// must read every text exactly as the reader and the checks that first stood (the reference in
// tests/support) read it whole: the same entries, problems and faults, wherever the pieces end.
#include "tests/support/classifierfixtures.h"
#include "tests/support/generator.h"
#include "tests/support/publishedtextreference.h"

#include "import/classifiersource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using publishedreference::difference;
using publishedreference::piecedReading;
using publishedreference::Reading;
using publishedreference::referenceReading;

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `text` with `insert` put before the first occurrence of `before`.
std::string withLine(std::string text, const std::string &before, const std::string &insert)
{
    const std::size_t at = text.find(before);
    if (at == std::string::npos)
        throw std::invalid_argument("no \"" + before + "\" in the text");
    return text.insert(at, insert);
}

struct Text
{
    const char *what;
    std::string text;
    bool faulty = false; // the reading stops at a fault, with checkUtf8 at least
};

// The drawings with their awkward lines, and lines at the edge of each rule of the reader.
std::vector<Text> awkwardTexts()
{
    const std::string box = fixtures::boxText;
    const std::string rows = "│010000│ 2│Бытовые услуги                        │\n"
                             "│      │  │                                      │\n";
    const std::string longLine(maxLineBytes + 1, 'x');
    return {
        {"box", box},
        {"pipe", fixtures::pipeText()},
        {"spaces", fixtures::spacedText},
        {"tabs", fixtures::tabbedText},
        {"box in CR LF", replaced(box, "\n", "\r\n")},
        {"box after a byte order mark", "\xEF\xBB\xBF" + box},
        {"box without its last line break", box.substr(0, box.size() - 1)},
        {"a byte order mark before a row", "\xEF\xBB\xBF" + rows},
        {"a byte order mark alone", "\xEF\xBB\xBF"},
        {"half a byte order mark", "\xEF\xBB"},
        {"box, number under the page", withLine(box, "\f", "                    - 2 -\n")},
        {"box, number on top of the next page", withLine(box, "\f", "\f                     2\n")},
        {"box, number at the very end", box + "\n\n                    - 3 -"},
        {"box, number before three blank lines and a name", rows + "│      │  │                 │\n  7\n\n\n\n│      │  │хвост│\n"},
        {"box, number before blank rows and the end", rows + "  7\n│      │  │     │\n│      │  │     │\n"},
        {"spaces, number before the form feed", withLine(fixtures::spacedText, "\f", "                \xE2\x80\x93 12 \xE2\x80\x93\r\n")},
        {"tabs, number before the titles",
         withLine(fixtures::tabbedText, "Код\tКЧ\tНаименование услуги\n1\t2\t3\n\t\tфеном", "\t\t2\n")},
        {"text it cannot place",
         "Предисловие без кода\n│010000│ 2│Бытовые услуги│\n│      │  │              │\n│      │  │хвост без кода│\n"
         "│      │ 4│              │\n│01000 │ 2│Пять цифр     │\n│019300│  │              │\n"
         "│      │  │(в ред. Изменения N 5/99,\n│      │  │утв. 05.03.1999)│\n│      │  │после примечания│\n"},
        {"box rows with other characters in them",
         rows + "│011000│ 5│Ремонт | обуви – срочный, № 2      │\n"
                "│      │  │\xC2\xA0 и\tпрочий  ремонт\xC2\xA0 │\n"
                "│011100│ 9│Ремонт обуви\f                         │\n"
                "│      │  │- со скидкой                          │\n"
                "│      │  │+ и гарантией                         │\n"
                "│      │  │──────                                │\n"
                "│      │  │\xC2\xA0\xC2\xA0                                 │\n"
                "│011200│ 3│Ремонт                                │   \n"
                "│011300│ 8│Ремонт│\n"
                "│011400│ 2│Ремонт                                ║\n"
                "│011500│ 7│Ремонт  │  кожи                         │\n"
                "│011600│ 1│\xC2Ремонт\xA0                            │\n"
                "│-     │  │                                      │\n"
                "│      │- │                                      │\n"
                "│      │  │_____                                 │\n"
                "│\f     │  │                                      │\n"
                "│011700│ 6│                                      │\n"
                "│011800│  │Исключен                              │\n"},
        {"a line too long", rows + longLine + "\n" + rows, true},
        {"a line too long without a line break", rows + longLine, true},
        {"a line too long after a page number", rows + "  7\n" + longLine + "\n" + rows, true},
        {"a line too long two lines after a page number", rows + "  7\n\n" + longLine + "\n" + rows, true},
        {"a line of the longest length after a page number", rows + "  7\n" + std::string(maxLineBytes, 'x') + "\n" + rows},
        {"bytes that are not UTF-8 in a name", rows + "│011000│ 5│Ремонт \xEE\xE1\xF3\xE2\xE8                 │\n", true},
        {"bytes that are not UTF-8 in a code", rows + "│01\xFF""000│ 5│Ремонт                        │\n", true},
        {"bytes that are not UTF-8 in a name's second line",
         rows + "│011000│ 5│Ремонт                        │\n│      │  │обуви \xD0│\n", true},
        {"bytes that are not UTF-8 where nothing is kept",
         rows + "├──\xFF───┼──┼──────┤\n│      │  │(в ред. \xFF\xFE)│\nПредисловие \xC0\xAF\n"},
    };
}

// How much more of the text each read is given: a byte at a time up to the whole text at once.
const std::vector<std::vector<std::size_t>> growths = {{1}, {2, 3}, {7}, {64, 1}, {4096}, {std::size_t(1) << 24}};

TEST(PublishedReader, ReadsEveryTextAsTheReferenceDoesWhereverItsPiecesEnd)
{
    for (const Text &t : awkwardTexts()) {
        for (const bool checkUtf8 : {false, true}) {
            SCOPED_TRACE(std::string(t.what) + (checkUtf8 ? ", UTF-8 checked" : ""));
            const Reading expected = referenceReading(t.text, checkUtf8);
            if (t.faulty && checkUtf8) {
                EXPECT_FALSE(expected.fault.empty());
            }
            for (const std::vector<std::size_t> &growth : growths)
                EXPECT_EQ(difference(expected, piecedReading(t.text, checkUtf8, growth)), "") << "growing by " << growth[0];
        }
    }
}

// A generated classifier with the awkward rows among its entries: page numbers at its page
// breaks, rows in CR LF, a repeated code, a group that comes after its entries, and entries past
// the few thousand after which the checks keep a table of every code.
std::string largeAwkwardText()
{
    std::ostringstream generated;
    (void)writePublishedText(generated, 5000, 13);
    const std::string text = generated.str();
    const std::string blankRow = "│      │  │" + std::string(50, ' ') + "│\n";
    std::string result;
    std::size_t pages = 1;
    bool inserted = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start) + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        // Each page but the first begins with a form feed.
        if (line.starts_with("\f") && ++pages % 3 == 0)
            result += pages % 2 == 0 ? "                         - " + std::to_string(pages) + " -\n" : "\f\n";
        result += pages % 5 == 1 ? replaced(line, "\n", "\r\n") : line;
        if (pages == 40 && line == blankRow && !inserted) {
            result += "│001000│ 4│Повтор кода                 │\n│999001│ 1│Без своей группы│\n│      │  │ \xC2\xA0 │\n";
            inserted = true;
        }
    }
    return result + "│999000│ 7│Группа после своей услуги│\n│      │ 3│без кода│\n";
}

TEST(PublishedReader, ReadsAGeneratedClassifierAsTheReferenceDoes)
{
    const std::string text = largeAwkwardText();
    const Reading expected = referenceReading(text, true);
    ASSERT_EQ(expected.fault, "");
    EXPECT_EQ(expected.entries.size(), 5003u);
    EXPECT_GE(expected.problems.size(), 3u);
    for (const std::vector<std::size_t> &growth : std::vector<std::vector<std::size_t>>{{97}, {4093, 65537}, {std::size_t(1) << 21}})
        EXPECT_EQ(difference(expected, piecedReading(text, true, growth)), "") << "growing by " << growth[0];
}

} // namespace
