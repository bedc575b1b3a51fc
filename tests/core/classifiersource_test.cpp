/*
 * Runs classifier texts in several layouts through recognition and parsing, and compares the
 * entries and problems that come out. A text goes to recogniseForm, which names the form and, for
 * delimited text, the separator; parsePublishedText or parseDelimited then returns a ParsedSource
 * holding entries and problems side by side. Small helpers reduce that result to entries without
 * lines, lines alone, or one string of problems, so each aspect is compared on its own. Faults in
 * single rows are collected as problems and parsing goes on, while an overlong line ends it with a
 * SourceError. The last test feeds hand-made entries to checkEntries and compares problems fact by
 * fact.
 */
#include "tests/support/classifierfixtures.h"
#include "import/classifiersource.h"
#include "import/delimited.h"
#include "import/entrychecks.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Leaves out the line numbers because the same entries sit on different lines in each drawing;
// what remains can be compared with one shared expected list.
std::vector<fixtures::Entry> withoutLines(const ParsedSource &parsed)
{
    std::vector<fixtures::Entry> entries;
    for (const SourceEntry &e : parsed.entries)
        entries.push_back({e.code, e.contr, e.name});
    return entries;
}

// The counterpart of withoutLines: positions only, in entry order, for the drawings whose layout
// the test knows exactly.
std::vector<std::size_t> linesOf(const ParsedSource &parsed)
{
    std::vector<std::size_t> lines;
    for (const SourceEntry &e : parsed.entries)
        lines.push_back(e.line);
    return lines;
}

// Gives one "line: message" row per problem, so a failed comparison prints every problem at once.
// A parse without problems gives the empty string, which is what the tests of good texts compare
// with.
std::string problemsOf(const ParsedSource &parsed)
{
    std::string text;
    for (const SourceProblem &p : parsed.problems)
        text += std::to_string(p.line) + ": " + p.message + '\n';
    return text;
}

} // namespace

namespace {

// The text with `insert` put before the first occurrence of `before`.
std::string withLine(std::string text, const std::string &before, const std::string &insert)
{
    const std::size_t at = text.find(before);
    // Returning the text unchanged would let a case pass without its page number ever being put
    // in, so a missing marker stops the test instead.
    if (at == std::string::npos)
        throw std::invalid_argument("no \"" + before + "\" in the text");
    return text.insert(at, insert);
}

TEST(PublishedText, EachDrawingGivesTheSameEntries)
{
    // Page numbers at the page break, which falls inside a name: under the page, on the form
    // feed's line, at the top of the next page, and before the repeated titles of a drawing in tabs.
    const std::pair<const char *, std::string> drawings[] = {
        {"box", fixtures::boxText},
        {"pipe", fixtures::pipeText()},
        {"spaces", fixtures::spacedText},
        {"tabs", fixtures::tabbedText},
        {"box, number under the page", withLine(fixtures::boxText, "\f", "                    - 2 -\n")},
        {"box, number on top of the next page", withLine(fixtures::boxText, "\f", "\f                     2\n")},
        {"spaces, number before the form feed", withLine(fixtures::spacedText, "\f", "                \xE2\x80\x93 12 \xE2\x80\x93\r\n")},
        {"spaces, number on the form feed's line", withLine(fixtures::spacedText, "\f", "\f              2")},
        {"tabs, number before the titles", withLine(fixtures::tabbedText, "Код\tКЧ\tНаименование услуги\n1\t2\t3\n\t\tфеном", "\t\t2\n")},
    };
    // Each drawing goes through recognition as well as parsing, and both must hold. Besides the
    // entries, the list of problems must be empty: a page number that was dropped from a name but
    // reported would still fail here.
    for (const auto &[drawing, text] : drawings) {
        SCOPED_TRACE(drawing);
        const std::optional<RecognisedForm> form = recogniseForm(text);
        // Must be an ASSERT, since the next line dereferences the optional. It leaves the whole
        // test, so the drawings after a failing one are not tried.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->form, SourceForm::PublishedText);
        const ParsedSource parsed = parsePublishedText(text);
        EXPECT_EQ(withoutLines(parsed), fixtures::expectedEntries());
        EXPECT_EQ(problemsOf(parsed), "");
    }
    // Lines count from 1 in the whole text, across the page break, and an entry wrapped over
    // several lines has a single number. These lists follow the fixtures' layout and must change
    // when lines are added to it.
    EXPECT_EQ(linesOf(parsePublishedText(fixtures::boxText)), (std::vector<std::size_t>{8, 10, 12, 18, 21, 28, 41}));
    EXPECT_EQ(linesOf(parsePublishedText(fixtures::spacedText)), (std::vector<std::size_t>{5, 7, 9, 15, 18, 25, 34}));
}

// Two conditions are tested apart: the line stands at a page break, and it holds nothing but a
// short number. Six or five digits at a break stay entries; a bare 2 without a break, or "2
// класса" at one, stays part of the name.
TEST(PublishedText, OnlyAShortNumberAtAPageBreakIsAPageNumber)
{
    struct Case
    {
        const char *what;
        std::string text;
        std::vector<fixtures::Entry> entries;
    };
    // Repeated titles count as a page break too: the five-digit case has no form feed, only these
    // titles after the number.
    const std::string titles = "Код     КЧ  Наименование услуги\n";
    const Case cases[] = {
        {"a six-digit code alone at the break is an entry", "010000  2   Бытовые услуги\n011000\n\f\n" + titles + "011100  9   Ремонт\n",
         {{"010000", "2", "Бытовые услуги"}, {"011000", "", ""}, {"011100", "9", "Ремонт"}}},
        {"five digits at the break are a mistyped code", "010000  2   Бытовые услуги\n01100\n" + titles + "011100  9   Ремонт\n",
         {{"010000", "2", "Бытовые услуги"}, {"01100", "", ""}, {"011100", "9", "Ремонт"}}},
        {"a number away from any break goes on with the name",
         "011000  5   Ремонт обуви\n            2\n            категории\n011100  9   Ремонт\n",
         {{"011000", "5", "Ремонт обуви 2 категории"}, {"011100", "9", "Ремонт"}}},
        {"a number with words is no page number", "011000  5   Ремонт обуви\n            2 класса\n\f\n" + titles,
         {{"011000", "5", "Ремонт обуви 2 класса"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedSource parsed = parsePublishedText(c.text);
        EXPECT_EQ(withoutLines(parsed), c.entries);
        EXPECT_EQ(problemsOf(parsed), "");
    }
}

// An entry can still grow while later lines continue its name, so the reader may pass it on only
// once it is complete. A batch size of 1 is the strictest case, as nothing else delays the
// hand-over there.
TEST(PublishedText, HandsEntriesOverInBatchesOnlyWhenNoLineCanChangeThem)
{
    for (const std::size_t batch : {1, 2, 3}) {
        std::vector<fixtures::Entry> entries;
        std::vector<std::size_t> sizes;
        PublishedTextReader reader(
            false,
            [&](std::vector<SourceEntry> &handed) {
                // The callback gets the batch by reference, so what the test compares after
                // reading is copied out here.
                sizes.push_back(handed.size());
                for (const SourceEntry &e : handed)
                    entries.push_back({e.code, e.contr, e.name});
            },
            batch);
        (void)reader.read(fixtures::boxText, true);
        // The end of the text completes the last entry, so the comparisons below are made only
        // after finish.
        const std::vector<SourceProblem> problems = reader.finish();
        EXPECT_TRUE(problems.empty());
        // The wrapped names and the name continued after the page break arrive whole.
        EXPECT_EQ(entries, fixtures::expectedEntries()) << "batch " << batch;
        // Rounds up, so that a last batch that is not full counts as well: the 7 entries take 7, 4
        // and 3 hand-overs for batches of 1, 2 and 3.
        EXPECT_EQ(sizes.size(), (fixtures::expectedEntries().size() + batch - 1) / batch) << "batch " << batch;
    }
}

TEST(PublishedText, ReportsTextItCannotPlace)
{
    // Row by row: the foreword before the first code passes silently; the blank row 3 ends the
    // entry 010000, which leaves row 4 outside any entry; row 5 has a control number but no code.
    // Five digits in the code column still make an entry. The bracketed note on rows 8 and 9 is
    // neither name nor problem, but it closes 019300, so row 10 is reported and that entry's name
    // stays empty.
    const std::string text = "Предисловие без кода\n"
                             "│010000│ 2│Бытовые услуги│\n"
                             "│      │  │              │\n"
                             "│      │  │хвост без кода│\n"
                             "│      │ 4│              │\n"
                             "│01000 │ 2│Пять цифр     │\n"
                             "│019300│  │              │\n"
                             "│      │  │(в ред. Изменения N 5/99,\n"
                             "│      │  │утв. 05.03.1999)│\n"
                             "│      │  │после примечания│\n";
    const ParsedSource parsed = parsePublishedText(text);
    EXPECT_EQ(problemsOf(parsed), "4: text outside any entry: \"хвост без кода\"\n"
                                  "5: a control number \"4\" without a code\n"
                                  "10: text outside any entry: \"после примечания\"\n");
    EXPECT_EQ(withoutLines(parsed), (std::vector<fixtures::Entry>{
                                        {"010000", "2", "Бытовые услуги"}, {"01000", "2", "Пять цифр"}, {"019300", "", ""}}));
}

// The separator found by recogniseForm is checked against the one then passed to the parser, so a
// wrong guess shows up here and not as badly split fields.
TEST(Delimited, EachLayoutGivesTheSameEntries)
{
    const std::pair<const std::string *, char> files[] = {
        {&fixtures::semicolonText, ';'},
        {&fixtures::commaText, ','},
    };
    for (const auto &[text, separator] : files) {
        SCOPED_TRACE(separator);
        const std::optional<RecognisedForm> form = recogniseForm(*text);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->form, SourceForm::Delimited);
        EXPECT_EQ(form->separator, separator);
        const ParsedSource parsed = parseDelimited(*text, separator);
        EXPECT_EQ(withoutLines(parsed), fixtures::expectedEntries());
        EXPECT_EQ(problemsOf(parsed), "");
    }
    EXPECT_EQ(linesOf(parseDelimited(fixtures::semicolonText, ';')), (std::vector<std::size_t>{2, 3, 5, 7, 8, 9, 10}));
}

TEST(Delimited, QuotedFieldsAndHeaders)
{
    // Three rules in one record: the header sets the column order, here with the name first; a
    // doubled quote inside quotes stands for one; a line break inside quotes becomes a space in
    // the name.
    const std::string tabbed = "NAME\tCODE\tCONTR\n"
                               "\"Ремонт \"\"под ключ\"\"\tи\nчистка\"\t011100\t9\n";
    const std::optional<RecognisedForm> form = recogniseForm(tabbed);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->form, SourceForm::Delimited);
    EXPECT_EQ(form->separator, '\t');
    const ParsedSource parsed = parseDelimited(tabbed, '\t');
    EXPECT_EQ(withoutLines(parsed), (std::vector<fixtures::Entry>{{"011100", "9", "Ремонт \"под ключ\" и чистка"}}));
    EXPECT_EQ(problemsOf(parsed), "");
}

TEST(Delimited, ReportsRecordsItCannotRead)
{
    const std::string text = "010000;2;Бытовые услуги\n"
                             "011000;5;Ремонт; окраска и пошив обуви\n"
                             "011100;9\n"
                             "011101;4;\"Замена подошвы\n"
                             "011102;9;Замена каблука\n";
    const ParsedSource parsed = parseDelimited(text, ';');
    EXPECT_EQ(problemsOf(parsed), "2: 4 fields where 3 are expected (a separator in a name without quotes?)\n"
                                  "3: 2 fields where 3 are expected\n"
                                  "4: a quoted field is not closed\n");
    EXPECT_EQ(parsed.entries.size(), 2u); // the first row, and the one whose quote swallowed the rest
}

TEST(Delimited, AFirstRowOfOneFieldIsNoHeaderOfThreeColumns)
{
    const ParsedSource parsed = parseDelimited("Классификатор\n010000\n", ',');
    EXPECT_EQ(problemsOf(parsed), "1: the header's titles do not name the code, КЧ and name columns; reading them as "
                                  "code, control number, name\n"
                                  "2: 1 field where 3 are expected\n");
    EXPECT_TRUE(parsed.entries.empty());
}

TEST(SourceForm, IsRecognisedFromTheFirstLines)
{
    // The near pairs mark the borders: tabs alone mean published text, but tabs with a quoted
    // field mean delimited text; six digits are enough to recognise a code, five are not. Comments
    // before SQL, a heading with blank lines, and a byte order mark must not hide what follows.
    const std::pair<std::string, std::optional<RecognisedForm>> cases[] = {
        {"-- a comment\nBEGIN TRANSACTION;\nCREATE TABLE OKUN (CODE TEXT);", RecognisedForm{SourceForm::Sql}},
        {"insert into OKUN values ('010000', 'x', '2');", RecognisedForm{SourceForm::Sql}},
        {"+------+--+\n| Код  |КЧ|\n|010000| 2|Бытовые услуги|", RecognisedForm{SourceForm::PublishedText}},
        {"Заголовок\n\n010000 2 Бытовые услуги", RecognisedForm{SourceForm::PublishedText}},
        {"010000\t2\tБытовые услуги", RecognisedForm{SourceForm::PublishedText}},
        {"010000\t2\t\"Бытовые услуги\"", RecognisedForm{SourceForm::Delimited, '\t'}},
        {"\xEF\xBB\xBF\"010000\",\"2\",\"Бытовые услуги\"", RecognisedForm{SourceForm::Delimited, ','}},
        {"010000 ; 2 ; Бытовые услуги", RecognisedForm{SourceForm::Delimited, ';'}},
        {"", std::nullopt},
        {"Просто текст\nбез единого кода\n", std::nullopt},
        {"12345 слишком короткий код", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const std::optional<RecognisedForm> form = recogniseForm(text);
        // Ends the test if only one side has a value, so expected may be dereferenced below
        // whenever form is set.
        ASSERT_EQ(form.has_value(), expected.has_value()) << text;
        if (form) {
            EXPECT_EQ(form->form, expected->form) << text;
            // Compared for the forms without a separator too, where it must keep the value
            // RecognisedForm gives it by default.
            EXPECT_EQ(form->separator, expected->separator) << text;
        }
    }
}

TEST(Sources, StopAtALineTooLongForAClassifier)
{
    const std::string longLine(maxLineBytes + 1, 'x');
    const std::string text = "010000 2 Бытовые услуги\n" + longLine + "\n011000 5 Ремонт обуви\n";
    for (const bool delimited : {false, true}) {
        try {
            (void)(delimited ? parseDelimited(text, ';') : parsePublishedText(text));
            // Reached only when the parser returns normally; without it a parser that accepts the
            // line would pass.
            ADD_FAILURE() << "no error";
        } catch (const SourceError &error) {
            EXPECT_EQ(error.line(), 2u);
            // The number is written out here, while the texts above and below are sized from
            // maxLineBytes.
            EXPECT_STREQ(error.what(), "the line is longer than 65536 bytes; this is not a classifier's text");
        }
    }
    // Exactly at the limit is still a line.
    const std::string atLimit = "010000 2 " + std::string(maxLineBytes - 9, 'x');
    // The prefix "010000 2 " is 9 bytes, so with maxLineBytes - 9 letters the line has exactly
    // maxLineBytes.
    EXPECT_EQ(parsePublishedText(atLimit).entries.size(), 1u);
}

// A problem's kind and facts, without its English sentence: what a program that words it itself reads.
auto factsOf(const SourceProblem &p)
{
    // std::tie holds references into p, so the result must not outlive the problem; the test below
    // uses it within one expression. A new fact in SourceProblem goes unchecked until it is added
    // here.
    return std::tie(p.line, p.kind, p.code, p.found, p.expected, p.other, p.otherLine, p.bytes, p.fields, p.expectedFields);
}

TEST(Problems, EachCarriesItsKindAndItsFacts)
{
    using Kind = SourceProblem::Kind;
    // Computes the right control number for a code, so that entries 6 to 8 fail only the check
    // they were made for.
    const auto cn = [](const char *code) { return std::to_string(controlNumber(code)); };
    const std::vector<SourceEntry> entries{
        {1, "01930", "3", "Пять цифр"},
        {2, "010000", "2", "Бытовые услуги"},
        {3, "010000", "2", "Снова"},
        {4, "011000", "", "Ремонт обуви"},
        {5, "011100", "4", "Ремонт"},
        {6, "011200", cn("011200"), ""},
        {7, "011300", cn("011300"), std::string(maxNameBytes + 1, 'x')},
        {8, "021001", cn("021001"), "Без группы и раздела"},
    };
    const std::string published = "│010000│ 2│Бытовые услуги│\n"
                                  "│      │  │              │\n"
                                  "│      │  │хвост без кода│\n"
                                  "│      │ 4│              │\n";
    // This header has three fields, unlike the one-field header tested earlier, and is still
    // refused because its titles name no column.
    const std::string delimited = "Классификатор;услуг;2024\n"
                                  "011000;5;Ремонт; окраска\n"
                                  "011100;9\n"
                                  "011101;4;\"Замена подошвы\n";
    struct Case
    {
        const char *what;
        std::vector<SourceProblem> found;
        std::vector<SourceProblem> expected;
    };
    // Facts not named in an initialiser keep their defaults, so a problem that fills in a fact its
    // kind does not use fails as well. The order within each list matters, since the problems are
    // compared by index.
    const Case cases[] = {
        {"the entries' checks",
         checkEntries(entries),
         {
             {.line = 1, .kind = Kind::CodeNotSixDigits, .code = "01930"},
             {.line = 3, .kind = Kind::CodeRepeated, .code = "010000", .otherLine = 2},
             {.line = 4, .kind = Kind::NoControlNumber, .code = "011000", .expected = "5"},
             {.line = 5, .kind = Kind::WrongControlNumber, .code = "011100", .found = "4", .expected = "9"},
             {.line = 6, .kind = Kind::NoName, .code = "011200"},
             {.line = 7, .kind = Kind::NameTooLong, .code = "011300", .bytes = maxNameBytes + 1},
             {.line = 8, .kind = Kind::NoSection, .code = "021001", .other = "020000"},
             {.line = 8, .kind = Kind::NoGroup, .code = "021001", .other = "021000"},
         }},
        {"published text",
         parsePublishedText(published).problems,
         {
             {.line = 3, .kind = Kind::TextOutsideEntries, .found = "хвост без кода"},
             {.line = 4, .kind = Kind::ControlNumberWithoutCode, .found = "4"},
         }},
        {"delimited",
         parseDelimited(delimited, ';').problems,
         {
             {.line = 1, .kind = Kind::HeaderNotTitles},
             {.line = 2, .kind = Kind::WrongFieldCount, .fields = 4, .expectedFields = 3},
             {.line = 3, .kind = Kind::WrongFieldCount, .fields = 2, .expectedFields = 3},
             {.line = 4, .kind = Kind::QuoteNotClosed},
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must stop the test on a mismatch, as the loop indexes both lists by the size of found.
        ASSERT_EQ(c.found.size(), c.expected.size());
        for (std::size_t i = 0; i < c.found.size(); ++i) {
            EXPECT_TRUE(factsOf(c.found[i]) == factsOf(c.expected[i])) << c.found[i].message;
            // The wording is left free here, but a problem must still carry some message.
            EXPECT_FALSE(c.found[i].message.empty());
        }
    }
}

} // namespace
