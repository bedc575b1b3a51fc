// Pages saved as one file (MHTML): told by their MIME header whatever their name, their page found
// by the boundary and decoded from its transfer encoding and charset, read as a page is, its
// problems named by the file's lines; a damaged file is a clear error at its line.
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"
#include "import/mhtml.h"
#include "import/sourceform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace importrun;

// The line of the first `what` in `text`.
std::size_t lineOf(const std::string &text, const std::string &what)
{
    // Lines count from 1 by the line feeds before the match, so a CRLF counts once. Tests use this
    // to name expected lines without fixing numbers by hand.
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A message of a boundary "b" whose one part has the header lines `partHeader` and `body`.
std::string messageWith(const std::string &partHeader, const std::string &body)
{
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n" + partHeader + "\r\n\r\n" + body
        + "\r\n--b--\r\n";
}

TEST(MhtmlForm, IsToldByItsHeaderWhateverItsName)
{
    struct Case
    {
        const char *what;
        std::string text;
        bool mhtml;
    };
    // The refused cases each break one condition: another content type, a Content-Type that stands
    // after the blank line, a first line without a field name, or a header whose blank line comes
    // after mhtmlHeaderBytes. The byte order mark is a literal of its own because the "C" after it
    // would otherwise be read as a further digit of the \xBF escape.
    const std::vector<Case> cases{
        {"as a browser saves it", fixtures::mhtmlOf(fixtures::pageText("utf-8"), "quoted-printable", "utf-8"), true},
        {"names in any case", "mime-version: 1.0\r\nCONTENT-TYPE: Multipart/Related; boundary=b\r\n\r\n--b\r\n", true},
        {"folded, after a byte order mark", "\xEF\xBB\xBF" "Content-Type:\tmultipart/related;\n boundary=\"b\"\nSubject: x\n\n", true},
        {"a mail with a text", "From: someone\r\nSubject: ОКУН\r\nContent-Type: text/plain\r\n\r\n010000;2;Бытовые услуги\r\n", false},
        {"no Content-Type in the header", "MIME-Version: 1.0\r\n\r\nContent-Type: multipart/related\r\n", false},
        {"a first line that is no field", "010000 2 Бытовые услуги\r\nContent-Type: multipart/related\r\n\r\n", false},
        {"a header that never ends",
         "Content-Type: multipart/related\r\nX-Long: " + std::string(mhtmlHeaderBytes, 'x') + "\r\n\r\n", false},
        {"a page", fixtures::pageText("utf-8"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(looksLikeMhtml(c.text), c.mhtml) << c.what;
        if (c.mhtml) {
            // An MHTML file has no form of its own: it is recognised as Page, just as a plain html
            // file is, so a caller that needs the difference has to ask looksLikeMhtml.
            const std::optional<RecognisedForm> form = recogniseForm(c.text);
            EXPECT_TRUE(form && form->form == SourceForm::Page) << c.what;
        }
    }
}

TEST(MhtmlPage, IsItsFirstHtmlPartDecodedFromItsTransferEncoding)
{
    struct Case
    {
        const char *what;
        std::string file;
        std::string page;
        // Empty when the part names no charset or one the import does not know; neither is an
        // error at this stage.
        std::optional<TextEncoding> charset;
    };
    // In the first case "=" before a line break joins the lines, even with spaces between them, "=
    // x" keeps its sign, and the "=" that ends the body vanishes. In the second, the quad "9+jl"
    // is split as "9+j" and "l", so characters must be gathered across line ends. In the last, a
    // line that goes on after the boundary is text, while one with just trailing spaces is a
    // boundary; the page ends before its line break.
    const std::vector<Case> cases{
        {"quoted-printable: escapes in either case, soft line breaks, a sign that escapes nothing",
         messageWith("Content-Type: text/html; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: Quoted-Printable",
                     "a=3Db=3d=\r\n=D0=9A=D0=BE=  \r\n=D0=B4 = x\r\n=\r\nend="),
         "a=b=Код = x\r\nend", TextEncoding::Utf8},
        {"base64 in lines, a quad across two, padded",
         messageWith("Content-Type: text/html; charset=windows-1251\r\nContent-Transfer-Encoding: base64", "z/Du9+j\r\nlIPPx6/Pj6A=="),
         "\xCF\xF0\xEE\xF7\xE8\xE5 \xF3\xF1\xEB\xF3\xE3\xE8", TextEncoding::Windows1251},
        {"base64 without its padding", messageWith("Content-Type: text/html\r\nContent-Transfer-Encoding: base64", "QUJDRA"),
         "ABCD", std::nullopt},
        {"8bit, a charset the import does not know",
         messageWith("Content-Type: text/html; charset=iso-8859-5\r\nContent-Transfer-Encoding: 8bit", "<p>=3D\xD0"),
         "<p>=3D\xD0", std::nullopt},
        {"the first html part after others, no transfer encoding named",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"=_b\"\r\n\r\npreamble\r\n--=_b\r\n"
         "Content-Type: text/css\r\n\r\n--=_b is in a line, not one\r\n--=_b  \r\nContent-Type: TEXT/HTML; charset=koi8-r\r\n\r\n"
         "<table>\r\n--=_b\r\nContent-Type: text/html\r\n\r\nsecond\r\n--=_b--\r\n",
         "<table>", TextEncoding::Koi8R},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(looksLikeMhtml(c.file)) << c.what;
        // A SourceError is turned into a failure that names its case, so the remaining cases still
        // run.
        try {
            const MhtmlPage page = findMhtmlPage(c.file);
            // Decoding undoes the transfer encoding alone: the windows-1251 case expects raw
            // windows-1251 bytes, and the charset is handed on separately for a later step.
            EXPECT_EQ(decodeMhtmlPage(c.file, page), c.page) << c.what;
            EXPECT_EQ(page.charset, c.charset) << c.what;
        } catch (const SourceError &error) {
            ADD_FAILURE() << c.what << ": " << error.what();
        }
    }
}

TEST(MhtmlLines, NameEachLineOfThePageByTheFilesLineWhereItBegins)
{
    // Page lines: 1 "<p>", 2 "Код" (after two soft line breaks), 3 "x" (an escaped line break).
    const std::string qp = messageWith("Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable",
                                       "<p>\r\n=\r\n=\r\n=D0=9A=D0=BE=D0=B4=0Ax\r\n");
    const std::size_t body = lineOf(qp, "<p>");
    const MhtmlPage page = findMhtmlPage(qp);
    const MhtmlLines lines(nullptr, qp, page);
    EXPECT_EQ(lines.fileLines({3, 1, 2, 1, 9}), (std::vector<std::size_t>{body + 3, body, body + 3, body, body + 3}));
    EXPECT_EQ(lines.fileLine(2), body + 3);
    EXPECT_EQ(lines.pageLine(body), 1u);
    EXPECT_EQ(lines.pageLine(body + 1), 0u); // only soft line breaks begin there
    EXPECT_EQ(lines.pageLine(body + 3), 2u);
    // Bytes count from 0 in the decoded page: "<p>" and its CRLF take 0 to 4.
    EXPECT_EQ(lines.fileLineOfByte(5), body + 3); // the К of Код

    // Base64 lines hold pieces of several lines of the page: the page's own lines are named.
    const std::string base64 = messageWith("Content-Type: text/html\r\nContent-Transfer-Encoding: base64",
                                           "YQpi\r\nYwpk\r\nCmUK"); // "a\nb" "c\nd" "\ne\n"
    const MhtmlLines base64Lines(nullptr, base64, findMhtmlPage(base64));
    EXPECT_EQ(base64Lines.fileLines({1, 4, 2}), (std::vector<std::size_t>{1, 4, 2}));
    EXPECT_EQ(base64Lines.pageLine(3), 3u);
    EXPECT_EQ(base64Lines.fileLineOfByte(5), 3u); // the d
}

class MhtmlImport : public ::testing::Test
{
protected:
    // googletest builds a new fixture for each test, so each one, parameterised cases included,
    // has its own TestDir and sets up the engine again.
    void SetUp() override { m_dir.installEngine(); }
    TestDir m_dir;
};

TEST_F(MhtmlImport, ADamagedFileIsAClearErrorAtItsLine)
{
    struct Case
    {
        const char *what;
        std::string file;
        // A line of the file, counted from 1, not of the decoded page.
        std::size_t line;
        std::string message; // its beginning
    };
    const std::string noBoundary = "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\ttype=\"text/html\"\r\n\r\n<html>\r\n";
    // Neither "-- b" nor "--bb" is the boundary line "--b", though both come close.
    const std::string noParts = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n-- b\r\n--bb\r\n";
    // The second part has no Content-Type and does not count as html. The table stands after the
    // closing boundary, so it must not be taken for the page either.
    const std::string noPage = "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: text/css\r\n\r\ntd{}\r\n"
                               "--b\r\n\r\nplain text\r\n--b--\r\n<table><tr><td>010000<td>2<td>После конца</table>\r\n";
    // One character more than the limit, which the message gives as 200.
    const std::string longBoundary = "Content-Type: multipart/related; boundary=" + std::string(maxMhtmlBoundary + 1, 'b') + "\r\n\r\n";
    const std::string base64Header = "Content-Type: text/html\r\nContent-Transfer-Encoding: base64";
    const std::vector<Case> cases{
        {"no boundary", noBoundary, 2, "the MHTML file's Content-Type names no boundary"},
        {"a boundary too long", longBoundary, 1, "the MHTML file's boundary is longer than 200 characters"},
        {"no part begins with the boundary", noParts, 2, "no part of the MHTML file begins with its boundary \"b\""},
        {"no html part", noPage, 1, "no part of the MHTML file is a web page (text/html)"},
        {"a character that is not base64", messageWith(base64Header, "PHRh\r\nYmxl*g=="), 9, "byte 0x2A is no base64 character"},
        {"base64 ending inside a byte", messageWith(base64Header, "PHRhY"), 8, "the page's base64 in the MHTML file ends inside a byte"},
        {"base64 after its end", messageWith(base64Header, "PHQ=\r\nPHQ="), 9, "the page's base64 in the MHTML file goes on after its end"},
        {"'=' where no byte ends", messageWith(base64Header, "P==="), 8, "the page's base64 in the MHTML file has '=' where no byte ends"},
        {"a transfer encoding not read", messageWith("Content-Type: text/html\r\nContent-Transfer-Encoding: x-uuencode", "begin"), 6,
         "the page in the MHTML file is in the transfer encoding \"x-uuencode\""},
        {"a part's header that never ends",
         "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\nX: " + std::string(mhtmlHeaderBytes, 'x'), 4,
         "the header of a part of the MHTML file does not end within 64 KiB"},
        {"the page not UTF-8 as its charset says", messageWith("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: "
                                                               "quoted-printable", "<table>=\r\n<tr><td>=FF"),
         9, "byte 0xFF is not UTF-8 text"},
    };
    for (const Case &c : cases) {
        writeFile("saved.txt", c.file);
        ImportOptions options = optionsFor("saved.txt");
        options.checkOnly = true;
        const Outcome outcome = runImport(options);
        EXPECT_FALSE(outcome.summary) << c.what;
        const std::string expected = "saved.txt:" + std::to_string(c.line) + ": " + c.message;
        // Just the beginning is compared, so a message may go on with details after the text in
        // the table.
        EXPECT_EQ(outcome.error.substr(0, expected.size()), expected) << c.what;
    }
}

#ifdef OKUN_PAGES

struct MhtmlCase
{
    // Also becomes the end of the test's name, so it must be unique in the suite and hold letters,
    // digits or underscores alone.
    const char *name;
    std::string bytes;
    // The encoding given in the import's options; empty leaves the choice to the file.
    std::optional<TextEncoding> stated;
    // The encoding the import must report as the one it used.
    TextEncoding encoding;
};

// googletest finds this by the argument's type. Without it a failed case would be shown as the raw
// bytes of the struct.
void PrintTo(const MhtmlCase &c, std::ostream *os)
{
    *os << c.name;
}

class MhtmlImports : public MhtmlImport, public ::testing::WithParamInterface<MhtmlCase>
{
};

// One expected list serves all the encodings, so a wrong transfer decoding or a wrong charset
// shows up as differing rows even when the import reports success.
TEST_P(MhtmlImports, WriteTheEntriesOfTheSamePageSavedAsHtml)
{
    const MhtmlCase &c = GetParam();
    writeFile("saved.mht", c.bytes);
    ImportOptions options = optionsFor("saved.mht");
    options.encoding = c.stated;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(outcome.summary->form, SourceForm::Page);
    EXPECT_EQ(outcome.summary->encoding, c.encoding);
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}

// Together the cases fix the order of precedence: the stated encoding, then the part's charset,
// then the page's meta. In the second the bytes are windows-1251 while the meta says koi8-r; in
// the last they are cp866 while part and meta both say utf-8. Following the wrong source would
// therefore misread the names.
INSTANTIATE_TEST_SUITE_P(
    Encodings, MhtmlImports,
    ::testing::Values(
        MhtmlCase{"QuotedPrintableUtf8", fixtures::mhtmlOf(fixtures::pageText("utf-8"), "quoted-printable", "utf-8"), std::nullopt,
                  TextEncoding::Utf8},
        // The part's charset before the page's meta.
        MhtmlCase{"Base64Windows1251ByItsPart",
                  fixtures::mhtmlOf(encodeText(fixtures::pageText("koi8-r"), TextEncoding::Windows1251), "base64", "windows-1251"),
                  std::nullopt, TextEncoding::Windows1251},
        MhtmlCase{"EightBitKoi8RByItsMeta", fixtures::mhtmlOf(encodeText(fixtures::pageText("koi8-r"), TextEncoding::Koi8R), "8bit", ""),
                  std::nullopt, TextEncoding::Koi8R},
        MhtmlCase{"StatedOverItsPartAndMeta",
                  fixtures::mhtmlOf(encodeText(fixtures::pageText("utf-8"), TextEncoding::Cp866), "quoted-printable", "utf-8"),
                  TextEncoding::Cp866, TextEncoding::Cp866}),
    [](const ::testing::TestParamInfo<MhtmlCase> &info) { return std::string(info.param.name); });

// The page with a wrong control number on the row of 019302.
std::string pageWithAProblem(const std::string &charset)
{
    std::string page = fixtures::pageText(charset);
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    // Both texts have the same length, so no line moves. If the fixture lost this row, find would
    // give npos and replace would throw std::out_of_range, so the tests cannot go on with an
    // unspoilt page.
    page.replace(page.find(right), right.size(), "<TR><TD>019302<TD>4<TD>");
    return page;
}

TEST_F(MhtmlImport, AProblemIsAtTheFilesLineOfItsRowAndShowsThePagesRow)
{
    // The row as the page's source has it, tags and the character reference &#1084; left in place,
    // but already turned into UTF-8 from whichever charset the file used.
    const std::string row = "<TR><TD>019302<TD>4<TD><SPAN class=x>Стрижка волос</SPAN> &#1084;одельная";
    struct Case
    {
        const char *what;
        std::string file;
        std::size_t line;
    };
    const std::string quoted = fixtures::mhtmlOf(pageWithAProblem("utf-8"), "quoted-printable", "utf-8");
    // In base64, the page's own line.
    const std::string page = encodeText(pageWithAProblem("windows-1251"), TextEncoding::Windows1251);
    // The text searched for is ASCII without "=", so quoted-printable leaves it readable in the
    // file itself. Base64 hides it, so there the search goes through the page before it was
    // wrapped.
    const std::vector<Case> cases{
        {"quoted-printable", quoted, lineOf(quoted, "<TR><TD>019302")},
        {"base64", fixtures::mhtmlOf(page, "base64", "windows-1251"), lineOf(page, "<TR><TD>019302")},
    };
    for (const Case &c : cases) {
        writeFile("saved.mhtml", c.file);
        const ImportReading reading = readClassifier(optionsFor("saved.mhtml"));
        // An assertion, since the next lines read the first problem and would go past the end of
        // an empty list.
        ASSERT_EQ(reading.problems.size(), 1u) << c.what;
        EXPECT_EQ(reading.problems[0].kind, SourceProblem::Kind::WrongControlNumber) << c.what;
        EXPECT_EQ(reading.problems[0].line, c.line) << c.what;
        // The same number that the problem carries must lead back to the page's row, not to the
        // encoded line of the file, so that a message and the text shown with it agree.
        EXPECT_EQ(reading.inputLine(c.line), row) << c.what;
        // A wrong control number does not drop the entry: it stays in the list, with the file's
        // line like the problem.
        const auto entry = std::find_if(reading.entries.begin(), reading.entries.end(),
                                        [](const SourceEntry &e) { return e.code == "019302"; });
        ASSERT_NE(entry, reading.entries.end()) << c.what;
        EXPECT_EQ(entry->line, c.line) << c.what;
    }
}

// okunmkdb as a process of its own, started the POSIX way as the other command tests start it.
#ifndef _WIN32
TEST_F(MhtmlImport, OkunmkdbReadsAnMhtFileAndNamesItsLines)
{
    const std::string file = fixtures::mhtmlOf(encodeText(pageWithAProblem("windows-1251"), TextEncoding::Windows1251),
                                               "quoted-printable", "windows-1251");
    writeFile("page.mht", file);
    // A problem found under --check gives exit code 1. The summary line goes to okunmkdb.out and
    // the problem itself to okunmkdb.err.
    EXPECT_EQ(exitCodeOf(startProgram(OKUN_MKDB, {"--check", "page.mht", Database})), 1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"), "page.mht: a web page in windows-1251, 7 entries, 1 problem\n");
    // The number is looked up in the encoded file, because for quoted-printable the command names
    // the file's lines.
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "page.mht:" + std::to_string(lineOf(file, "<TR><TD>019302"))
                                                     + ": the control number of 019302 is \"4\"; by its code it is 9\n");

    // The same name now holds a page without the problem, in base64. Without --check the command
    // writes the database, and the rows read back prove the import went through.
    writeFile("page.mht", fixtures::mhtmlOf(fixtures::pageText("utf-8"), "base64", "utf-8"));
    EXPECT_EQ(exitCodeOf(startProgram(OKUN_MKDB, {"page.mht", Database})), 0);
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}
#endif

#endif

} // namespace
