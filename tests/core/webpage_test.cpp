/*
 * Tests the import of the classifier from saved web pages. How a page and its encoding are
 * recognised is checked in every build; reading one needs OKUN_PAGES, and without it a single test
 * checks that the import says so. With it, some tests hand a page in memory to parsePage or
 * readPageRows and compare entries, problems and places, while others write a file and take it
 * through runImport, readClassifier or the okunmkdb program. The pages come from short literals,
 * from the shared fixtures and from a generator whose text and page agree for the same count and
 * seed.
 */
#include "tests/support/classifierfixtures.h"
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"
#include "import/importsession.h"
#include "import/sourceform.h"
#ifdef OKUN_PAGES
#include "import/webpage.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace importrun;

TEST(PageForm, IsToldByItsStartWhateverItsName)
{
    struct Case
    {
        std::string text;
        bool page;
    };
    // A byte order mark, white space and a closed comment may stand before the first tag. The
    // tag's name has to end where it should, so "<htmlx>" is refused, and any other text in front
    // makes the file something else than a page.
    const std::vector<Case> cases{
        {"<!DOCTYPE html>\n<html>", true},
        {"<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
        {"\xEF\xBB\xBF\r\n\r\n  <HTML lang=ru>", true},
        {"<head>\n<title>x</title>", true},
        {"<TABLE border=1><tr><td>010000", true},
        {"<meta charset=utf-8>", true},
        {"<!-- saved from url=(0030)http://example.invalid/ -->\r\n<html>", true},
        {"<htmlx>", false},
        {"010000 2 Бытовые услуги <html>", false},
        {"Код;КЧ;Наименование\n<table>", false},
        {"<!-- never closed <html>", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(looksLikePage(c.text), c.page) << c.text;
        // recogniseForm may find another form or none in the texts that are no pages, so the check
        // asks whether it names Page, not whether it is empty.
        const std::optional<RecognisedForm> form = recogniseForm(c.text);
        EXPECT_EQ(form && form->form == SourceForm::Page, c.page) << c.text;
    }
}

TEST(PageForm, NamesItsEncodingByAByteOrderMarkOrItsMeta)
{
    struct Case
    {
        std::string text;
        std::optional<TextEncoding> encoding;
    };
    // The byte order mark wins over a meta that says otherwise, and a charset the import does not
    // know gives nullopt. In the last case the spaces push the meta past the first pageMetaBytes
    // bytes, where it no longer counts.
    const std::vector<Case> cases{
        {"<html><head><meta charset=\"windows-1251\">", TextEncoding::Windows1251},
        {"<html><head><META CHARSET=UTF-8 />", TextEncoding::Utf8},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cp866\">", TextEncoding::Cp866},
        {"<meta http-equiv=Content-Type content='text/html;charset=koi8-r'>", TextEncoding::Koi8R},
        {"\xEF\xBB\xBF<meta charset=windows-1251>", TextEncoding::Utf8},
        {"<meta charset=iso-8859-5>", std::nullopt},
        {"<html><head><title>без кодировки</title>", std::nullopt},
        {"<html>" + std::string(pageMetaBytes, ' ') + "<meta charset=windows-1251>", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageEncoding(c.text), c.encoding) << c.text;
}

#ifdef OKUN_PAGES

// The part of a SourceEntry that most expectations name. Its column is left out here and has the
// type Placed for itself.
struct Read
{
    std::size_t line;
    std::string code;
    std::string contr;
    std::string name;
    // The generated comparison lets EXPECT_EQ compare whole vectors of entries.
    bool operator==(const Read &) const = default;
};

// GoogleTest finds this function by the type of its argument, which is why it stands in the same
// namespace, and prints failures as line:code|number|name instead of as raw bytes.
void PrintTo(const Read &r, std::ostream *out)
{
    *out << r.line << ':' << r.code << '|' << r.contr << '|' << r.name;
}

std::vector<Read> readOf(const std::string &page)
{
    std::vector<Read> read;
    // The loop runs over a data member of the returned result, and that keeps the whole temporary
    // alive until the loop ends.
    for (const SourceEntry &e : parsePage(page).entries)
        read.push_back({e.line, e.code, e.contr, e.name});
    return read;
}

// One page with the entries to be read from it; the first field names the case in a failure.
struct ReaderCase
{
    const char *what;
    std::string page;
    std::vector<Read> entries;
};

TEST(PageReader, ReadsTheRowsOfItsTablesThatAreEntries)
{
    using namespace std::string_literals;
    // The line is that of the entry's row. A cell held by rowspan is put into the rows below
    // before their own cells are counted: under "019306" with a span of two, the row "9", "Четыре"
    // becomes 019306, 9, Четыре. A row with a name alone is joined to the entry above it by a
    // space. A code of five digits is kept among proper entries, so that later checks can report
    // it. The last page needs the s suffix, since a plain literal would end at its first zero
    // byte.
    const std::vector<ReaderCase> cases{
        {"closed tags, titles and numbers passed over", "<table>\n<tr><th>Код</th><th>КЧ</th><th>Наименование услуги</th></tr>\n" "<tr><td>1</td><td>2</td><td>3</td></tr>\n<tr><td>010000</td><td>2</td><td>Бытовые услуги</td></tr>\n</table>", {{4, "010000", "2", "Бытовые услуги"}}},
        {"end tags left out", "<table>\n<tr><td>010000<td>2<td>Бытовые\n<tr><td>019000<td>7<td>Прочие\n</table>", {{2, "010000", "2", "Бытовые"}, {3, "019000", "7", "Прочие"}}},
        {"a continuation row", "<table><tr><td>019300<td>8<td>Парикмахерские\n<tr><td><td><td>и косметические</table>", {{1, "019300", "8", "Парикмахерские и косметические"}}},
        {"entities, <br>, tags and line breaks in a name", "<table><tr><td>010000<td>2<td>A&nbsp;&amp;&#1041;&#x411;&laquo;<br>b<b>c</b> <a href=x>d</a>\n\n e</table>", {{1, "010000", "2", "A &ББ« bc d e"}}},
        {"a rowspan stands in each row it covers", "<table><tr><td>019301<td rowspan=2>3<td>Раз\n<tr><td>019302<td>Два\n" "<tr><td rowspan=\"2\">019306<td>0<td>Три\n<tr><td>9<td>Четыре</table>", {{1, "019301", "3", "Раз"}, {2, "019302", "3", "Два"}, {3, "019306", "0", "Три"}, {4, "019306", "9", "Четыре"}}},
        {"a table split with its titles again", "<table><tr><td>Код<td>КЧ<td>Имя<tr><td>010000<td>2<td>Одна</table><p>- 2 -\n" "<table><tr><td>Код<td>КЧ<td>Имя<tr><td>1<td>2<td>3<tr><td>019000<td>7<td>Две</table>", {{1, "010000", "2", "Одна"}, {2, "019000", "7", "Две"}}},
        {"titles and numbers again inside one table", "<table><tr><td>010000<td>2<td>Одна\n<tr><td>Код<td>КЧ<td>Имя\n<tr><td>1<td>2<td>3\n<tr><td>019000<td>7<td>Две</table>", {{1, "010000", "2", "Одна"}, {4, "019000", "7", "Две"}}},
        {"titles end what a continuation row goes on with", "<table><tr><td>010000<td>2<td>Одна<tr><td>Код<td>КЧ<td>Имя<tr><td><td><td>ничья</table>", {{1, "010000", "2", "Одна"}}},
        {"menus, footers, scripts and styles are not the classifier", "<table><tr><td>Главная<td>2024<td>Поиск</table><script>x='<table><tr><td>010000<td>2<td>нет'</script>" "<style>td{}</style><noscript><table><tr><td>010000<td>2<td>нет</table></noscript><table><tr><td>2003<td>1<td>© все права</table>", {}},
        {"a bad code within the classifier is an entry for the checks", "<table><tr><td>010000<td>2<td>Одна<tr><td>01100<td>5<td>Пять цифр</table>", {{1, "010000", "2", "Одна"}, {1, "01100", "5", "Пять цифр"}}},
        {"a name split by a page break goes on under the next table's titles and numbers",
         "<table><tr><td>010000<td>2<td>Одна<tr><td>011000<td>5<td>Ремонт, окраска и</table><p>2\n"
         "<table><tr><td>Код<td>КЧ<td>Имя<tr><td>1<td>2<td>3<tr><td><td><td>пошив<tr><td><td><td>обуви\n"
         "<tr><td>011100<td>9<td>Три</table>",
         {{1, "010000", "2", "Одна"}, {1, "011000", "5", "Ремонт, окраска и пошив обуви"}, {3, "011100", "9", "Три"}}},
        {"and at the top of a table without titles",
         "<table><tr><td>011000<td>5<td>Ремонт и</table><table><tr><td><td><td>пошив<tr><td>011100<td>9<td>Три</table>",
         {{1, "011000", "5", "Ремонт и пошив"}, {1, "011100", "9", "Три"}}},
        {"but not between the titles and the numbers, after other text, or in a table without codes",
         "<table><tr><td>011000<td>5<td>Одна</table><table><tr><td>Код<td>КЧ<td>Имя<tr><td><td><td>услуги\n"
         "<tr><td>011100<td>9<td>Две</table><table><tr><td>Меню<td><td>x<tr><td><td><td>ничья\n"
         "<tr><td>011200<td>3<td>Три</table><table><tr><td><td><td>© 2015</table>",
         {{1, "011000", "5", "Одна"}, {2, "011100", "9", "Две"}, {3, "011200", "3", "Три"}}},
        {"a table in a cell is a table of its own", "<table><tr><td>Меню<td><table><tr><td>010000<td>2<td>Внутри</table><td>x</table>", {{1, "010000", "2", "Внутри"}}},
        // A page decoded from an MHTML part may hold them.
        {"zero bytes between tags and in a name are spaces", "<table>\0<tr><td>010000<td>2<td>Бытовые\0услуги</table>\0\n<table><tr><td>019000<td>7<td>Прочие</table>"s, {{1, "010000", "2", "Бытовые услуги"}, {2, "019000", "7", "Прочие"}}},
    };
    for (const ReaderCase &c : cases)
        EXPECT_EQ(readOf(c.page), c.entries) << c.what;
}

TEST(PageReader, EachHostilePageEndsWithEntriesOrAClearError)
{
    // One oversized or broken page and how its reading has to end: with the named error, or with
    // the one entry that stands before the trouble.
    struct Hostile
    {
        const char *what;
        std::string page;
        std::string error; // the beginning of the SourceError's message; empty: entries are read
    };
    // The entry comes first, so the error shows that the depth limit holds even after something
    // was read. 200000 open elements are far beyond the 1000 allowed.
    std::string deep = "<html><body><table><tr><td>010000<td>2<td>Одна</table>";
    for (int i = 0; i < 200000; ++i)
        deep += "<div>";
    // Each attribute has a name of its own, a0, a1 and so on, so none is a repeat of another.
    std::string attributes = "<html><table><tr><td>010000<td>2<td>Одна</table><p";
    for (int i = 0; i < 1000000; ++i)
        attributes += " a" + std::to_string(i);
    attributes += ">";
    // Eight times 2 to the 20th is 8388608 bytes, against the 65536 that a cell may hold.
    const std::string longCell = "<html><table><tr><td>010000<td>2<td>" + std::string(std::size_t(8) << 20, 'x') + "</table>";
    // The same amount of text outside a table is no error: the limit belongs to the cells.
    const std::string longText = "<html><table><tr><td>010000<td>2<td>Одна</table><p>" + std::string(std::size_t(8) << 20, 'x');
    // The dashes are not followed by ">", so the comment runs to the end of the page, and the
    // entry before it must still be read.
    const std::string openComment = "<html><table><tr><td>010000<td>2<td>Одна</table><!--" + std::string(std::size_t(4) << 20, '-');
    const std::vector<Hostile> cases{
        {"nesting without end", deep, "elements nested deeper than 1000"},
        {"a million attributes", attributes, "a tag with more than 10000 attributes"},
        {"a cell of megabytes", longCell, "a table cell longer than 65536 bytes"},
        {"megabytes of text outside the tables", longText, ""},
        {"a comment never closed", openComment, ""},
    };
    for (const Hostile &c : cases) {
        try {
            const ParsedSource parsed = parsePage(c.page);
            // This point is reached when nothing was thrown, so a case that expects an error fails
            // here.
            EXPECT_EQ(c.error, "") << c.what;
            EXPECT_EQ(parsed.entries.size(), 1u) << c.what;
        } catch (const SourceError &error) {
            // Every text starts with the empty string, so without the first condition an error in
            // a page that should be read would pass.
            EXPECT_TRUE(!c.error.empty() && std::string(error.what()).starts_with(c.error)) << c.what << ": " << error.what();
            // Lines are counted from 1; a 0 would be an error without a place.
            EXPECT_GE(error.line(), 1u) << c.what;
        }
    }
}

// What the reading's caller throws from inside libxml2's parser, from the progress or from a row
// sink, any type, reaches the caller as it was thrown; the parser after it reads as ever, and a
// sink's "no more" still ends a reading quietly.
TEST(PageReader, WhatItsCallerThrowsArrivesAsThrownAndTheNextReadingWorks)
{
    std::ostringstream generated;
    (void)writeSavedPage(generated, 1000, 7, TextEncoding::Utf8);
    const std::string page = generated.str();
    // The page has to be longer than two pieces, or the count of one progress call below would
    // prove nothing about the parser stopping.
    ASSERT_GT(page.size(), 2 * pageChunkBytes);

    std::size_t progressCalls = 0;
    try {
        (void)parsePage(page, [&progressCalls](std::size_t) {
            ++progressCalls;
            throw std::runtime_error("the progress failed");
        });
        ADD_FAILURE() << "read through";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "the progress failed");
    }
    // A second call would mean that the parser had gone on after the exception.
    EXPECT_EQ(progressCalls, 1u);

    std::size_t rows = 0;
    try {
        // The sink answers true for more rows. It throws on the third, and the count checked
        // afterwards shows that no further row was handed to it.
        readPageRows(page, [&rows](const PageRow &) {
            if (++rows == 3)
                throw 42; // no std::exception
            return true;
        });
        ADD_FAILURE() << "read through";
    } catch (int thrown) {
        // An int is thrown because code that caught nothing but std::exception would lose it on
        // the way.
        EXPECT_EQ(thrown, 42);
    }
    EXPECT_EQ(rows, 3u);

    // A full reading right after two broken ones shows that they left nothing behind in the
    // parser.
    EXPECT_EQ(parsePage(page).entries.size(), 1000u);
    rows = 0;
    // The fifth row gives 5 < 5, which is false, so the reading ends after five rows and without
    // an exception.
    readPageRows(page, [&rows](const PageRow &) { return ++rows < 5; });
    EXPECT_EQ(rows, 5u);
}

// A problem without its message or its column: the line, the kind and the text that was found
// there.
struct Problem
{
    std::size_t line;
    SourceProblem::Kind kind;
    std::string found;
    bool operator==(const Problem &) const = default;
};

void PrintTo(const Problem &p, std::ostream *out)
{
    *out << p.line << ':' << static_cast<int>(p.kind) << ':' << p.found;
}

std::vector<Problem> problemsOf(const ParsedSource &parsed)
{
    std::vector<Problem> problems;
    for (const SourceProblem &p : parsed.problems)
        problems.push_back({p.line, p.kind, p.found});
    return problems;
}

TEST(PageReader, RowsOfTheClassifierThatAreNoEntriesAreReadAsThePublishedTextReadsItsLines)
{
    using Kind = SourceProblem::Kind;
    struct Case
    {
        const char *what;
        std::string page;
        std::vector<Read> entries;
        std::vector<Problem> problems;
    };
    const std::vector<Case> cases{
        {"amendment notes across the table and in the name's cell, on one row or wrapped over two",
         "<table>\n"
         "<tr><td>019300<td>8<td>Парикмахерские услуги\n"
         "<tr><td colspan=3>(в ред. Изменения N 5/99, утв. Госстандартом РФ 05.03.1999)\n"
         "<tr><td>019301<td>3<td>Стрижка волос простая\n"
         "<tr><td><td><td>(машинкой)\n"
         "<tr><td><td><td>(введен Изменением N 12/2010, утв.\n"
         "<tr><td><td><td>Приказом Росстандарта от 01.01.2010)\n"
         "<tr><td>019302<td>9<td>Стрижка волос модельная\n"
         "<tr><td colspan=3>(в ред. Изменения N 3/2001,\n"
         "<tr><td colspan=3>утв. Госстандартом РФ 10.10.2001)\n"
         "<tr><td>019306<td>0<td>Укладка волос\n"
         "</table>",
         {{2, "019300", "8", "Парикмахерские услуги"}, {4, "019301", "3", "Стрижка волос простая (машинкой)"},
          {8, "019302", "9", "Стрижка волос модельная"}, {11, "019306", "0", "Укладка волос"}},
         {}},
        {"withdrawn ranges and codes, in the columns or across the table, with their continuation rows",
         "<table>\n"
         "<tr><td>019300<td>8<td>Парикмахерские услуги\n"
         "<tr><td>019303 - 019305<td><td>Исключены. - Изменение N 5/99,\n"
         "<tr><td><td><td>утв. Госстандартом РФ 05.03.1999.\n"
         "<tr><td>019306<td>0<td>Укладка волос\n"
         "<tr><td colspan=3>019307 - 019309. Исключены. - Изменение N 5/99,\n"
         "<tr><td colspan=3>утв. Госстандартом РФ 05.03.1999.\n"
         "<tr><td><td><td>Госстандартом РФ 05.03.1999.\n"
         "<tr><td>019310<td>5<td>Химическая завивка\n"
         "<tr><td>019311<td><td>Исключена.\n"
         "<tr><td colspan=3>019312. Исключена. - Изменение N 3/2001\n"
         "<tr><td>019313 - 019314. Исключены.<td><td>\n"
         "<tr><td>019315<td>1<td>Окраска волос\n"
         "</table>",
         {{2, "019300", "8", "Парикмахерские услуги"}, {5, "019306", "0", "Укладка волос"},
          {9, "019310", "5", "Химическая завивка"}, {13, "019315", "1", "Окраска волос"}},
         {}},
        {"text between two entries, and menus, headings and footers around them",
         "<table><tr><td>Главная<td>Поиск<td>Вход</table>\n"
         "<table>\n"
         "<tr><td colspan=3>ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ\n"
         "<tr><td>010000<td>2<td>Бытовые услуги\n"
         "<tr><td colspan=3>Реклама: стрижка со скидкой\n"
         "<tr><td><td><td>не продолжение\n"
         "<tr><td>019000<td>7<td>Прочие услуги\n"
         "<tr><td><td>5<td>без кода\n"
         "<tr><td colspan=3>- 2 -\n"
         "<tr><td>019300<td>8<td>Парикмахерские услуги\n"
         "<tr><td colspan=3>Все права защищены\n"
         "<tr><td><td><td>© 2003\n"
         "<tr><td>Контакты<td>Карта сайта<td>Вход\n"
         "</table>\n"
         "<table><tr><td>© 2003<td>Контакты<td>Карта сайта</table>",
         {{4, "010000", "2", "Бытовые услуги"}, {7, "019000", "7", "Прочие услуги"},
          {10, "019300", "8", "Парикмахерские услуги"}},
         {{5, Kind::TextOutsideEntries, "Реклама: стрижка со скидкой"},
          {6, Kind::TextOutsideEntries, "не продолжение"},
          {8, Kind::ControlNumberWithoutCode, "5"}}},
        {"a note whose parentheses never balance ends with its table",
         "<table><tr><td>010000<td>2<td>Бытовые услуги\n<tr><td colspan=3>(в ред. Изменения N 5/99</table>\n"
         "<table><tr><td>019000<td>7<td>Прочие услуги</table>",
         {{1, "010000", "2", "Бытовые услуги"}, {3, "019000", "7", "Прочие услуги"}},
         {}},
    };
    for (const Case &c : cases) {
        // Entries and problems come from the same reading, so a row that was dropped without a
        // word shows in one of the two comparisons.
        const ParsedSource parsed = parsePage(c.page);
        std::vector<Read> entries;
        for (const SourceEntry &e : parsed.entries)
            entries.push_back({e.line, e.code, e.contr, e.name});
        EXPECT_EQ(entries, c.entries) << c.what;
        EXPECT_EQ(problemsOf(parsed), c.problems) << c.what;
    }
}

// GoogleTest makes a new object for each test, so each one works in a TestDir of its own, with the
// engine installed before its body runs.
class PageImport : public ::testing::Test
{
protected:
    void SetUp() override { m_dir.installEngine(); }
    TestDir m_dir;
};

// A saved page and how its encoding is to be found.
struct PageCase
{
    const char *name;
    std::string bytes;
    // Goes into the import's options; nullopt leaves the choice to the byte order mark or the
    // meta.
    std::optional<TextEncoding> stated;
    // What the summary must name, whether it was stated or found.
    TextEncoding encoding;
};

// Joins the directory of PageImport with the parameter, which the test body gets from GetParam().
class PageImports : public PageImport, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(PageImports, WritesWhatTheViewerShows)
{
    const PageCase &c = GetParam();
    writeFile("saved.htm", c.bytes);
    ImportOptions options = optionsFor("saved.htm");
    options.encoding = c.stated;
    const Outcome outcome = runImport(options);
    // The checks below read through the optional summary, so the test has to end here if there is
    // none; the error is printed instead.
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(outcome.summary->form, SourceForm::Page);
    EXPECT_EQ(outcome.summary->encoding, c.encoding);
    // The expected rows are the same for each encoding, so a letter decoded wrongly on the way
    // would show.
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}

// The argument of pageText is the charset named in the meta; the text itself is UTF-8 until
// encodeText changes it. That lets two cases set the meta against the truth: UTF-8 behind a byte
// order mark with a meta of windows-1251, and cp866 bytes with a meta of utf-8 and the encoding
// stated in the options. The names hold letters and digits alone because GoogleTest builds test
// names from them.
INSTANTIATE_TEST_SUITE_P(
    EveryEncoding, PageImports,
    ::testing::Values(
        PageCase{"Utf8", fixtures::pageText("utf-8"), std::nullopt, TextEncoding::Utf8},
        PageCase{"Windows1251ByItsMeta", encodeText(fixtures::pageText("windows-1251"), TextEncoding::Windows1251),
                 std::nullopt, TextEncoding::Windows1251},
        PageCase{"Koi8RByItsMeta", encodeText(fixtures::pageText("koi8-r"), TextEncoding::Koi8R), std::nullopt,
                 TextEncoding::Koi8R},
        PageCase{"ByteOrderMarkOverItsMeta", "\xEF\xBB\xBF" + fixtures::pageText("windows-1251"), std::nullopt,
                 TextEncoding::Utf8},
        PageCase{"StatedOverItsMeta", encodeText(fixtures::pageText("utf-8"), TextEncoding::Cp866), TextEncoding::Cp866,
                 TextEncoding::Cp866}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// A page whose classifier is the published text in <pre>, a block for each of its printed pages
// (the form feed between them is a paragraph of the page), its parentheses and a letter written as
// entities, after a heading and before a footer, each of the page's own lines. `text` ends right
// before </pre>.
std::string preformattedPage(const std::string &charset, std::string text)
{
    // Changes the parameter in place. The search goes on behind each replacement, so what was just
    // put in is not searched again.
    const auto replaceAll = [&text](std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("(", "&#40;");
    // 1041 is the decimal code of Б, U+0411, so the word reads as before once the entity is
    // resolved.
    replaceAll("Бытовые", "&#1041;ытовые");
    replaceAll("\f", "</pre>\n<p align=right>- 2 -</p>\n<pre>");
    return "<!DOCTYPE html>\n<html><head><meta charset=\"" + charset + "\">\n<title>ОКУН</title></head>\n<body>\n"
           "<h1>Классификатор услуг населению</h1>\n<pre>\n" + text + "</pre>\n"
           "<p>Источник: ОК 002-93 (с изменениями)</p>\n<div>Документы | Поиск | &copy; 2003</div>\n</body>\n</html>\n";
}

struct PreformattedCase
{
    const char *name;
    std::string text; // as it stands before </pre>
    TextEncoding encoding;
};

// As PageImports, but the parameter is the published text in one of its drawings, which the test
// itself wraps into a page.
class PreformattedPages : public PageImport, public ::testing::WithParamInterface<PreformattedCase>
{
};

TEST_P(PreformattedPages, AreReadAsThePublishedTextAtThePagesLines)
{
    const PreformattedCase &c = GetParam();
    const std::string page = preformattedPage(encodingName(c.encoding), c.text);
    writeFile("saved.html", encodeText(page, c.encoding));
    const Outcome outcome = runImport(optionsFor("saved.html"));
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    EXPECT_EQ(outcome.summary->form, SourceForm::Page);
    EXPECT_EQ(outcome.summary->encoding, c.encoding);
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());

    // Each entry at the line of the page where its code stands.
    const ParsedSource parsed = parsePage(page);
    // Without this check a reading that lost entries would pass the loop, which visits just those
    // that were read.
    ASSERT_EQ(parsed.entries.size(), fixtures::expectedEntries().size());
    for (const SourceEntry &entry : parsed.entries) {
        // The search starts at the first block, so digits in the page's head cannot be taken for a
        // code.
        const std::size_t at = page.find(entry.code, page.find("<pre>"));
        // The line is one more than the count of line breaks before the code: with eight of them
        // it is 9.
        EXPECT_EQ(entry.line, 1 + static_cast<std::size_t>(std::count(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(at), '\n')))
            << entry.code;
    }
}

// Takes off each trailing \n and \r, so that a \r\n goes as a whole and the last name ends the
// text. An empty text ends the loop, since it ends with neither.
std::string withoutLastLineBreak(std::string text)
{
    while (text.ends_with('\n') || text.ends_with('\r'))
        text.pop_back();
    return text;
}

// The columns are drawn with box characters, pipes, spaces or tabs. Two of the texts lose their
// last line break, so that </pre> itself has to end the last entry.
INSTANTIATE_TEST_SUITE_P(
    EveryDrawing, PreformattedPages,
    ::testing::Values(PreformattedCase{"BoxUtf8", fixtures::boxText, TextEncoding::Utf8},
                      PreformattedCase{"PipeWindows1251", fixtures::pipeText(), TextEncoding::Windows1251},
                      PreformattedCase{"SpacesUtf8", fixtures::spacedText, TextEncoding::Utf8},
                      PreformattedCase{"SpacesWindows1251ClosedRightAfterTheLastName",
                                       withoutLastLineBreak(fixtures::spacedText), TextEncoding::Windows1251},
                      PreformattedCase{"TabsUtf8ClosedRightAfterTheLastName", withoutLastLineBreak(fixtures::tabbedText),
                                       TextEncoding::Utf8}),
    [](const ::testing::TestParamInfo<PreformattedCase> &info) { return std::string(info.param.name); });

TEST(PageReader, APageWithTablesAndPreGivesTheFormWithMoreEntries)
{
    // Each of the three pieces ends with a line break, so the line of an entry can be counted from
    // the pieces before it.
    const std::string table = "<table><tr><td>010000<td>2<td>Бытовые услуги<tr><td>019000<td>7<td>Прочие услуги</table>\n";
    const std::string oneInPre = "<pre>\n010000  2   Бытовые услуги\n</pre>\n";
    const std::string threeInPre = "<pre>\n010000  2   Бытовые услуги\n019000  7   Прочие услуги\n019300  8   Парикмахерские\n</pre>\n";
    EXPECT_EQ(readOf("<html>" + oneInPre + table), (std::vector<Read>{{4, "010000", "2", "Бытовые услуги"}, {4, "019000", "7", "Прочие услуги"}}));
    EXPECT_EQ(readOf("<html>" + table + threeInPre),
              (std::vector<Read>{{3, "010000", "2", "Бытовые услуги"}, {4, "019000", "7", "Прочие услуги"}, {5, "019300", "8", "Парикмахерские"}}));
    // Text in <pre> that is no classifier's, whatever its length, leaves the tables' entries.
    EXPECT_EQ(readOf("<html>" + table + "<pre>" + std::string(maxLineBytes + 1, 'x') + "</pre>").size(), 2u);
}

struct Placed
{
    std::size_t line;
    // The byte in the line, counted from 1, or 0 where the line is too short to need one.
    std::size_t column;
    std::string name;
    bool operator==(const Placed &) const = default;
};

void PrintTo(const Placed &p, std::ostream *out)
{
    *out << p.line << ", byte " << p.column << ':' << p.name;
}

TEST(PageReader, PreformattedTextKeepsThePagesLinesAndOnALongLineTheByteWhereItStarts)
{
    // The dashes alone make the first line pageColumnLineBytes long, so that entries on it are
    // given a byte as well as a line.
    const std::string head = "<html><body><div>" + std::string(pageColumnLineBytes, '-') + "</div><pre>";
    const std::string page = head + "010000  2   Бытовые&#10;услуги\n019000  7   Прочие <i>услуги</i>\n<b>019300</b>  8   Парикмахерские\n</pre>";
    const ParsedSource parsed = parsePage(page);
    std::vector<Placed> placed;
    for (const SourceEntry &e : parsed.entries)
        placed.push_back({e.line, e.column, e.name});
    EXPECT_EQ(placed, (std::vector<Placed>{{1, head.size() + 1, "Бытовые услуги"}, {2, 0, "Прочие услуги"}, {3, 0, "Парикмахерские"}}));
}

// A page saved without its line breaks: its problems name the byte in its one line where their
// row starts, in the file's own bytes whatever its encoding, and come in the order of the bytes.
class OneLinePages : public PageImport, public ::testing::WithParamInterface<TextEncoding>
{
};

TEST_P(OneLinePages, NameTheByteOfTheirRowInTheLine)
{
    const TextEncoding encoding = GetParam();
    std::string page = fixtures::pageText(encodingName(encoding));
    // After an erase the search starts at the same place again, where the next line break may now
    // stand if two followed each other.
    for (std::size_t at = page.find("\r\n"); at != std::string::npos; at = page.find("\r\n", at))
        page.erase(at, 2);
    // If the text is not found, find gives npos and std::string::replace throws std::out_of_range,
    // so a changed fixture cannot turn this test into an empty one.
    const auto replace = [&page](const std::string &from, const std::string &to) { page.replace(page.find(from), from.size(), to); };
    // Three faults are planted in three ways: a wrong control number, a row of foreign text
    // between two entries, and a code that is there already.
    replace("<TR><TD>019302<TD>9<TD>", "<TR><TD>019302<TD>4<TD>");
    replace("<TR><TD>019306", "<TR><TD colspan=3>Реклама: стрижка со скидкой<TR><TD>019306");
    replace("<TR><TD>019308", "<TR><TD>019301<TD>3<TD>Повтор<TR><TD>019308");
    // On a shorter line the messages would carry no byte at all.
    ASSERT_GT(page.size(), pageColumnLineBytes);
    const std::string file = encodeText(page, encoding);
    // The text is searched in its encoded form, because a Cyrillic letter takes two bytes in UTF-8
    // and one in windows-1251, which moves everything behind it. find gives the first match, so
    // "<TR><TD>019301" is the original row, while the repeated one needs its name in the search.
    const auto byteOf = [&file, encoding](const std::string &text) { return std::to_string(file.find(encodeText(text, encoding)) + 1); };
    writeFile("saved.htm", file);
    ImportOptions options = optionsFor("saved.htm");
    options.checkOnly = true;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    // The repeated code is counted as an entry of its own, and the row of foreign text is not.
    EXPECT_EQ(outcome.summary->entries, fixtures::expectedEntries().size() + 1);
    // The problems are of different kinds and still have to come in the order of their rows, not
    // grouped by kind.
    EXPECT_EQ(outcome.problems, "saved.htm: line 1, byte " + byteOf("<TR><TD>019302") + ": the control number of 019302 is \"4\"; by its code it is 9\n"
                                "saved.htm: line 1, byte " + byteOf("<TR><TD colspan=3>Реклама") + ": text outside any entry: \"Реклама: стрижка со скидкой\"\n"
                                "saved.htm: line 1, byte " + byteOf("<TR><TD>019301<TD>3<TD>Повтор") + ": the code 019301 is there already, at line 1, byte "
                                    + byteOf("<TR><TD>019301") + "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, OneLinePages, ::testing::Values(TextEncoding::Utf8, TextEncoding::Windows1251),
                         [](const ::testing::TestParamInfo<TextEncoding> &info) {
                             return info.param == TextEncoding::Utf8 ? std::string("Utf8") : std::string("Windows1251");
                         });

// okunmkdb as a process of its own, started the POSIX way as the other command tests start it.
#ifndef _WIN32
TEST_F(PageImport, OkunmkdbReportsAWrongControlNumberWithItsPageLine)
{
    std::string page = fixtures::pageText("utf-8");
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    page.replace(page.find(right), right.size(), "<TR><TD>019302<TD>4<TD>");
    // Counts the line breaks before the changed row, starting from 1, to get the line that the
    // program has to print.
    std::size_t line = 1;
    for (std::size_t i = 0; i < page.find("<TR><TD>019302"); ++i)
        line += page[i] == '\n' ? 1 : 0;
    writeFile("page.html", page);
    // A check that finds a problem ends with exit code 1, although the page itself could be read.
    EXPECT_EQ(exitCodeOf(startProgram(OKUN_MKDB, {"--check", "page.html", Database})), 1);
    // The summary and the problems go to separate outputs. This page keeps its line breaks, so the
    // problem is placed by its line without a byte.
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"), "page.html: a web page in utf-8, 7 entries, 1 problem\n");
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"),
              "page.html:" + std::to_string(line) + ": the control number of 019302 is \"4\"; by its code it is 9\n");
}
#endif

// The benchmark reads the generated page beside the published text of the same seed, as the
// same entries: tables of 50 under their titles, names going on after <br> or on rows of their
// own, a menu and a footer, in UTF-8 and in windows-1251.
TEST_F(PageImport, AGeneratedPageReadsAsThePublishedTextOfItsSeed)
{
    std::ostringstream text;
    const std::vector<GeneratedEntry> published = writePublishedText(text, 3000, 7);
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1251}) {
        // The count and the seed must be those given to writePublishedText above, or the two would
        // hold different entries.
        std::ostringstream page;
        (void)writeSavedPage(page, 3000, 7, encoding);
        writeFile("generated.html", page.str());
        const ImportReading reading = readClassifier(optionsFor("generated.html"));
        EXPECT_EQ(reading.form, SourceForm::Page);
        EXPECT_EQ(reading.encoding, encoding);
        // The message is built when the check fails, and then there is a first problem to name; on
        // an empty list front() would not be allowed.
        EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().line << ": " << reading.problems.front().message;
        // The loop takes its indexes from the published entries, so both lists must have the same
        // length before it starts.
        ASSERT_EQ(reading.entries.size(), published.size()) << encodingName(encoding);
        for (std::size_t i = 0; i < published.size(); ++i) {
            const SourceEntry &read = reading.entries[i];
            // Comparing the three fields as one list shows the whole entry when any of them
            // differs.
            ASSERT_EQ(std::vector<std::string>({read.code, read.contr, read.name}),
                      std::vector<std::string>({published[i].code, published[i].contr, published[i].name}))
                << encodingName(encoding) << ", line " << read.line << " of the page";
        }
    }
}

// The same generated text in a <pre> block reads as the text itself: long enough that libxml2
// hands its text over in many buffers, some of them ending on a line break.
TEST(PageReader, AGeneratedTextInPreReadsAsTheText)
{
    std::ostringstream text;
    const std::vector<GeneratedEntry> published = writePublishedText(text, 3000, 7);
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body><pre>\n";
    // The two characters that HTML would read as the start of an entity or a tag are written as
    // entities; the rest can stand as it is.
    for (const char c : text.str()) {
        if (c == '&')
            page += "&amp;";
        else if (c == '<')
            page += "&lt;";
        else
            page += c;
    }
    page += "</pre></body></html>\n";
    const ParsedSource read = parsePage(page);
    EXPECT_TRUE(read.problems.empty()) << read.problems.front().line << ": " << read.problems.front().message;
    ASSERT_EQ(read.entries.size(), published.size());
    for (std::size_t i = 0; i < published.size(); ++i) {
        ASSERT_EQ(std::vector<std::string>({read.entries[i].code, read.entries[i].contr, read.entries[i].name}),
                  std::vector<std::string>({published[i].code, published[i].contr, published[i].name}))
            << "line " << read.entries[i].line << " of the page";
    }
}

// The progress goes through the page's text a piece at a time to the end, and a stop asked in it
// ends the page's reading there.
TEST_F(PageImport, ItsReadingReportsItsProgressToTheEndAndStopsWhenAsked)
{
    std::ostringstream page;
    (void)writeSavedPage(page, 3000, 7, TextEncoding::Utf8);
    writeFile("generated.html", page.str());
    const std::size_t file = page.str().size();
    // The progress counts the file's size twice, first up to that size and then once more through
    // the page's text. For a file of 1000000 bytes the end is at 2000000.
    const std::size_t total = 2 * file;
    std::vector<std::size_t> done;
    const ImportReading reading = readClassifier(optionsFor("generated.html"), [&](std::size_t part, std::size_t all) {
        EXPECT_EQ(all, total);
        done.push_back(part);
    });
    EXPECT_EQ(reading.entries.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // The last element is read next, and an empty vector has none.
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), total);
    const auto throughText = std::count_if(done.begin(), done.end(), [&](std::size_t part) { return part > file && part < total; });
    // One call is expected for each full piece of the text, less one for a last call that may fall
    // on the total itself: 10.5 pieces need at least 9 calls. The file must be at least one piece
    // long, or the subtraction would wrap.
    EXPECT_GE(static_cast<std::size_t>(throughText), file / pageChunkBytes - 1);

    ImportStop stop;
    std::size_t last = 0;
    try {
        (void)readClassifier(optionsFor("generated.html"), stop, [&](std::size_t part, std::size_t) {
            last = part;
            // The stop is asked for a quarter of the way through the text, when the first half of
            // the progress is already over.
            if (part > file + file / 4)
                stop.request();
        });
        ADD_FAILURE() << "not stopped";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::Stopped);
    }
    // The reading has to end within another quarter. For a file of 800000 bytes the request comes
    // after 1000000, and the last progress must be below 1200000.
    EXPECT_LT(last, file + file / 2);
}

TEST_F(PageImport, APageWithoutTheClassifierHasNoEntries)
{
    // The one number in this table, 2024, is no code, so no row makes the table part of the
    // classifier.
    writeFile("menu.html", "<html><body><table><tr><td>Главная<td>Поиск<td>2024</table></body></html>\n");
    const Outcome outcome = runImport(optionsFor("menu.html"));
    EXPECT_FALSE(outcome.summary);
    // A page without entries is an error of the import and gives no summary, rather than a summary
    // of zero entries.
    EXPECT_EQ(outcome.error, "menu.html: no entries: not one table row of the web page has a code");
}

#else

TEST(PageImport, ABuildWithoutLibxml2SaysItReadsNoPages)
{
    TestDir dir;
    writeFile("saved.htm", fixtures::pageText("utf-8"));
    ImportOptions options = optionsFor("saved.htm");
    // Just a check is asked for, and unlike the fixture of the other build this test installs no
    // engine in its directory.
    options.checkOnly = true;
    const Outcome outcome = runImport(options);
    EXPECT_FALSE(outcome.summary);
    // The sentence is looked for within the message, so the text around it may change without
    // breaking the test.
    EXPECT_NE(outcome.error.find("this build of the import reads no pages"), std::string::npos) << outcome.error;
}

#endif

} // namespace
