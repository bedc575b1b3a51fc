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

#include <sstream>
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

struct Read
{
    std::size_t line;
    std::string code;
    std::string contr;
    std::string name;
    bool operator==(const Read &) const = default;
};

void PrintTo(const Read &r, std::ostream *out)
{
    *out << r.line << ':' << r.code << '|' << r.contr << '|' << r.name;
}

std::vector<Read> readOf(const std::string &page)
{
    std::vector<Read> read;
    for (const SourceEntry &e : parsePage(page).entries)
        read.push_back({e.line, e.code, e.contr, e.name});
    return read;
}

struct ReaderCase
{
    const char *what;
    std::string page;
    std::vector<Read> entries;
};

TEST(PageReader, ReadsTheRowsOfItsTablesThatAreEntries)
{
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
        {"a table in a cell is a table of its own", "<table><tr><td>Меню<td><table><tr><td>010000<td>2<td>Внутри</table><td>x</table>", {{1, "010000", "2", "Внутри"}}},
    };
    for (const ReaderCase &c : cases)
        EXPECT_EQ(readOf(c.page), c.entries) << c.what;
}

TEST(PageReader, EachHostilePageEndsWithEntriesOrAClearError)
{
    struct Hostile
    {
        const char *what;
        std::string page;
        std::string error; // the beginning of the SourceError's message; empty: entries are read
    };
    std::string deep = "<html><body><table><tr><td>010000<td>2<td>Одна</table>";
    for (int i = 0; i < 200000; ++i)
        deep += "<div>";
    std::string attributes = "<html><table><tr><td>010000<td>2<td>Одна</table><p";
    for (int i = 0; i < 1000000; ++i)
        attributes += " a" + std::to_string(i);
    attributes += ">";
    const std::string longCell = "<html><table><tr><td>010000<td>2<td>" + std::string(std::size_t(8) << 20, 'x') + "</table>";
    const std::string longText = "<html><table><tr><td>010000<td>2<td>Одна</table><p>" + std::string(std::size_t(8) << 20, 'x');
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
            EXPECT_EQ(c.error, "") << c.what;
            EXPECT_EQ(parsed.entries.size(), 1u) << c.what;
        } catch (const SourceError &error) {
            EXPECT_TRUE(!c.error.empty() && std::string(error.what()).starts_with(c.error)) << c.what << ": " << error.what();
            EXPECT_GE(error.line(), 1u) << c.what;
        }
    }
}

class PageImport : public ::testing::Test
{
protected:
    void SetUp() override { m_dir.installEngine(); }
    TestDir m_dir;
};

struct PageCase
{
    const char *name;
    std::string bytes;
    std::optional<TextEncoding> stated;
    TextEncoding encoding;
};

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
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(outcome.summary->form, SourceForm::Page);
    EXPECT_EQ(outcome.summary->encoding, c.encoding);
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}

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

// okunmkdb as a process of its own, started the POSIX way as the other command tests start it.
#ifndef _WIN32
TEST_F(PageImport, OkunmkdbReportsAWrongControlNumberWithItsPageLine)
{
    std::string page = fixtures::pageText("utf-8");
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    page.replace(page.find(right), right.size(), "<TR><TD>019302<TD>4<TD>");
    std::size_t line = 1;
    for (std::size_t i = 0; i < page.find("<TR><TD>019302"); ++i)
        line += page[i] == '\n' ? 1 : 0;
    writeFile("page.html", page);
    EXPECT_EQ(exitCodeOf(startProgram(OKUN_MKDB, {"--check", "page.html", Database})), 1);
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
        std::ostringstream page;
        (void)writeSavedPage(page, 3000, 7, encoding);
        writeFile("generated.html", page.str());
        const ImportReading reading = readClassifier(optionsFor("generated.html"));
        EXPECT_EQ(reading.form, SourceForm::Page);
        EXPECT_EQ(reading.encoding, encoding);
        EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().line << ": " << reading.problems.front().message;
        ASSERT_EQ(reading.entries.size(), published.size()) << encodingName(encoding);
        for (std::size_t i = 0; i < published.size(); ++i) {
            const SourceEntry &read = reading.entries[i];
            ASSERT_EQ(std::vector<std::string>({read.code, read.contr, read.name}),
                      std::vector<std::string>({published[i].code, published[i].contr, published[i].name}))
                << encodingName(encoding) << ", line " << read.line << " of the page";
        }
    }
}

TEST_F(PageImport, APageWithoutTheClassifierHasNoEntries)
{
    writeFile("menu.html", "<html><body><table><tr><td>Главная<td>Поиск<td>2024</table></body></html>\n");
    const Outcome outcome = runImport(optionsFor("menu.html"));
    EXPECT_FALSE(outcome.summary);
    EXPECT_EQ(outcome.error, "menu.html: no entries: not one table row of the web page has a code");
}

#else

TEST(PageImport, ABuildWithoutLibxml2SaysItReadsNoPages)
{
    TestDir dir;
    writeFile("saved.htm", fixtures::pageText("utf-8"));
    ImportOptions options = optionsFor("saved.htm");
    options.checkOnly = true;
    const Outcome outcome = runImport(options);
    EXPECT_FALSE(outcome.summary);
    EXPECT_NE(outcome.error.find("this build of the import reads no pages"), std::string::npos) << outcome.error;
}

#endif

} // namespace
