// The amendments of the classifier, applied by the okunmkdb command itself to a classifier it
// wrote, and read back through the viewer's own table.
#include "data/enginedb.h"
#include "import/entrychecks.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <filesystem>
#include <set>
#include <string>
#include <vector>


// Each case runs okunmkdb as a process of its own, started the POSIX way as the other command
// tests start it; on Windows these cases are left out, as those are.
#ifndef _WIN32
namespace fs = std::filesystem;

namespace {

using namespace importrun;

// An entry with the control number its code gives.
fixtures::Entry entry(const std::string &code, const std::string &name)
{
    return {code, std::string(1, static_cast<char>('0' + controlNumber(code))), name};
}

std::string contrOf(const std::string &code) { return entry(code, "").contr; }

const std::vector<fixtures::Entry> classifier{
    entry("010000", "Бытовые услуги"),   entry("011000", "Ремонт обуви"),   entry("011100", "Ремонт обуви мелкий"),
    entry("011101", "Замена подошвы"),   entry("011103", "Замена каблука"), entry("012000", "Ремонт одежды"),
    entry("012001", "Ремонт пальто"),    entry("020000", "Прочие услуги"),  entry("021000", "Химчистка"),
    entry("021001", "Чистка ковров"),
};

struct Row
{
    std::string rubric;
    std::string code;
    std::string contr;
    std::string name; // a line feed in it wraps the name onto a row of its own in a drawn table
};

enum class Drawing { Box, Pipe, Semicolon, Tab, Page };

// The same amendment as a page a browser saves: a menu table first, the title and date in the
// page's text, the table split by a page break with its titles repeated, a name's second piece
// after <br> or on a row of its own, a footer table.
std::string amendmentPage(const std::vector<Row> &rows, const std::string &title)
{
    const std::string titles = "<tr><th>Руб-<br>рика</th><th>Код</th><th>КЧ</th><th>Наименование</th></tr>\n";
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Документы</title>\n"
                       "<style>td { padding: 2px }</style></head>\n<body>\n"
                       "<table class=\"menu\"><tr><td><a href=\"/\">Главная</a></td><td>Документы</td></tr></table>\n";
    if (!title.empty())
        page += "<h1>" + title + " Общероссийский классификатор услуг населению</h1>\n"
                "<p>(принято и введено в действие 22.07.2015)</p>\n";
    page += "<table border=\"1\">\n" + titles + "<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (i == 2)
            page += "</table>\n<p>2</p>\n<table border=\"1\">\n" + titles;
        const std::size_t wrap = row.name.find('\n');
        const std::string first = row.name.substr(0, wrap);
        const std::string rest = wrap == std::string::npos ? std::string() : row.name.substr(wrap + 1);
        page += "<tr><td>" + row.rubric + "</td><td>" + row.code + "</td><td>" + row.contr + "</td><td>" + first;
        if (!rest.empty() && i % 2 == 0)
            page += "<br>\n" + rest;
        page += "</td></tr>\n";
        if (!rest.empty() && i % 2 == 1)
            page += "<tr><td></td><td></td><td></td><td>" + rest + "</td></tr>\n";
    }
    return page + "</table>\n<table class=\"footer\"><tr><td>&copy; 2015 Справочная система</td></tr></table>\n</body></html>\n";
}

// An amendment's text: its title line (none when empty), the column titles and the rows.
std::string amendmentText(Drawing drawing, const std::vector<Row> &rows, const std::string &title = "Изменение N 15/2015 ОКУН")
{
    if (drawing == Drawing::Page)
        return amendmentPage(rows, title);
    std::string text = title.empty() ? std::string() : title + " Общероссийский классификатор услуг населению\n"
                                                               "(принято и введено в действие 22.07.2015)\n\n";
    const auto wrapped = [](const std::string &name) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t end; (end = name.find('\n', start)) != std::string::npos; start = end + 1)
            pieces.push_back(name.substr(start, end - start));
        pieces.push_back(name.substr(start));
        return pieces;
    };
    switch (drawing) {
    case Drawing::Box:
    case Drawing::Pipe: {
        const std::string v = drawing == Drawing::Box ? "│" : "|";
        const std::string rule = drawing == Drawing::Box ? "├────┼──────┼──┼────────────┤\n" : "+----+------+--+------------+\n";
        text += rule + v + "Руб-" + v + " Код  " + v + "КЧ" + v + "Наименование" + v + '\n';
        text += v + "рика" + v + "      " + v + "  " + v + "            " + v + '\n' + rule;
        text += v + " 1  " + v + "  2   " + v + "3 " + v + "     4      " + v + '\n' + rule;
        for (const Row &row : rows) {
            const std::vector<std::string> pieces = wrapped(row.name);
            text += v + ' ' + row.rubric + "  " + v + row.code + v + ' ' + row.contr + ' ' + v + pieces[0] + v + '\n';
            for (std::size_t i = 1; i < pieces.size(); ++i)
                text += v + "    " + v + "      " + v + "  " + v + pieces[i] + v + '\n';
        }
        return text + rule;
    }
    case Drawing::Semicolon:
    case Drawing::Tab: {
        const char s = drawing == Drawing::Semicolon ? ';' : '\t';
        text += std::string("Рубрика") + s + "Код" + s + "КЧ" + s + "Наименование\n";
        for (const Row &row : rows) {
            std::string name = row.name;
            std::replace(name.begin(), name.end(), '\n', ' ');
            text += row.rubric + s + row.code + s + row.contr + s + name + '\n';
        }
        return text;
    }
    case Drawing::Page:
        break;
    }
    return text;
}

// The day `offset` days from today, in UTC, as yyyy-mm-dd.
std::string day(int offset)
{
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())
                                          + std::chrono::days(offset)};
    std::ostringstream text;
    text << std::setfill('0') << std::setw(4) << static_cast<int>(ymd.year()) << '-' << std::setw(2)
         << static_cast<unsigned>(ymd.month()) << '-' << std::setw(2) << static_cast<unsigned>(ymd.day());
    return text.str();
}

class Amend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.installEngine();
        std::string csv;
        for (const fixtures::Entry &e : classifier)
            csv += e.code + ';' + e.contr + ';' + e.name + '\n';
        writeFile("classifier.csv", csv);
        ASSERT_EQ(okunmkdb({"classifier.csv", Database}), 0) << TestDir::readFile("okunmkdb.err");
        m_original = TestDir::readFile(Database);
    }

    static int okunmkdb(const std::vector<std::string> &arguments) { return exitCodeOf(startProgram(OKUN_MKDB, arguments)); }

    // okunmkdb --amend with these options before the amendment and the database.
    static int amend(const std::string &text, std::vector<std::string> options = {})
    {
        writeFile("amendment.txt", text);
        options.insert(options.begin(), "--amend");
        options.push_back("amendment.txt");
        options.push_back(Database);
        return okunmkdb(options);
    }

    // The table AMENDMENTS of the database: each row's number ("null" for none) and date.
    static std::vector<std::string> appliedAmendments()
    {
        engine::load(platform::engineLibraryLocation());
        enginedb::Database db(Database, SQLITE_OPEN_READONLY);
        enginedb::Statement rows(db, "SELECT coalesce(NUMBER, 'null') || ' ' || DATED, APPLIED FROM AMENDMENTS ORDER BY rowid");
        std::vector<std::string> numbers;
        while (rows.step()) {
            numbers.push_back(rows.text(0));
            // The day it was applied, yyyy-mm-dd: today's or, past midnight, yesterday's.
            const std::string applied = rows.text(1);
            EXPECT_TRUE(applied == day(0) || applied == day(-1)) << applied;
        }
        return numbers;
    }

    TestDir m_dir;
    std::string m_original;
};

std::string drawingName(const ::testing::TestParamInfo<Drawing> &info)
{
    constexpr std::array<const char *, 5> names{"Box", "Pipe", "Semicolon", "Tab", "Page"};
    return names[static_cast<std::size_t>(info.param)];
}

class AmendDrawings : public Amend, public ::testing::WithParamInterface<Drawing>
{
};

// Each rubric in each drawing: В adds its entry after the greatest code below it, И replaces the
// name and, where given, the control number, А removes the entry.
TEST_P(AmendDrawings, EachRubricChangesTheClassifierAsItSays)
{
    const std::vector<Row> rows{
        {"В", "011102", contrOf("011102"), "Замена\nподмёток"},
        {"И", "011101", "", "Замена подошвы\nи набоек"},
        {"И", "012001", contrOf("012001"), "Ремонт пальто и курток"},
        {"А", "011103", "", ""},
        {"А", "021001", contrOf("021001"), "Чистка ковров"},
    };
    ASSERT_EQ(amend(amendmentText(GetParam(), rows)), 0) << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"),
              "amendment.txt: amendment 15/2015 in utf-8, 5 rows, 0 problems\nBASE/okun.db: amended, 9 entries\n");
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "");
    EXPECT_EQ(viewerRows(), (std::vector<fixtures::Entry>{
                                classifier[0], classifier[1], classifier[2], entry("011101", "Замена подошвы и набоек"),
                                entry("011102", "Замена подмёток"), classifier[5], entry("012001", "Ремонт пальто и курток"),
                                classifier[7], classifier[8]}));
    EXPECT_EQ(appliedAmendments(), std::vector<std::string>{"15/2015 22.07.2015"});
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
}

INSTANTIATE_TEST_SUITE_P(EveryDrawing, AmendDrawings,
                         ::testing::Values(Drawing::Box, Drawing::Pipe, Drawing::Semicolon, Drawing::Tab),
                         drawingName);
#ifdef OKUN_PAGES
INSTANTIATE_TEST_SUITE_P(SavedPage, AmendDrawings, ::testing::Values(Drawing::Page), drawingName);
#endif

struct ProblemCase
{
    const char *what;
    std::vector<Row> rows;
    std::string err; // the problems; the amendment's rows start at line 10 of its text
};

// Every problem is told with its line, and nothing is written: the classifier stays byte for
// byte, no file is left beside it. With --accept-problems the rest is applied.
TEST_F(Amend, EveryProblemIsToldWithItsLineAndNothingIsWritten)
{
    const std::vector<ProblemCase> cases{
        {"В of a code there", {{"В", "011101", contrOf("011101"), "Ещё раз"}},
         "amendment.txt:10: В 011101: the classifier has this code already\n"},
        {"И of a code not there", {{"И", "011199", "", "Нет такой"}},
         "amendment.txt:10: И 011199: the classifier has no such code\n"},
        {"А of a code not there", {{"А", "019999", "", ""}},
         "amendment.txt:10: А 019999: the classifier has no such code\n"},
        {"a control number against the rule",
         {{"И", "011101", "1", "Замена подошвы"}, {"В", "011104", "", "Без числа"}},
         "amendment.txt:10: the control number of И 011101 is \"1\"; by its code it is " + contrOf("011101") + "\n"
         "amendment.txt:11: В 011104 has no control number; by its code it is " + contrOf("011104") + "\n"},
        {"В without its group and section", {{"В", "031001", contrOf("031001"), "Нет раздела"}},
         "amendment.txt:10: В 031001 comes without its section 030000\n"
         "amendment.txt:10: В 031001 comes without its group 031000\n"},
        {"В whose group the same amendment annuls",
         {{"А", "021000", "", ""}, {"А", "021001", "", ""}, {"В", "021002", contrOf("021002"), "Без группы"}},
         "amendment.txt:10: А 021000: the group keeps 021002 below it\n"
         "amendment.txt:12: В 021002 comes without its group 021000\n"},
        {"А of a group and a section that keep entries",
         {{"А", "012000", "", ""}, {"А", "020000", "", ""}},
         "amendment.txt:10: А 012000: the group keeps 012001 below it\n"
         "amendment.txt:11: А 020000: the section keeps 021000 below it\n"},
        {"a code twice, a code not six digits, no name",
         {{"И", "011101", "", "Одно"}, {"А", "011101", "", ""}, {"В", "01110", "", "Пять"}, {"В", "011104", contrOf("011104"), ""}},
         "amendment.txt:11: 011101 is amended already, at line 10\n"
         "amendment.txt:12: the code \"01110\" is not six digits\n"
         "amendment.txt:13: В 011104 has no name\n"},
        {"a rubric none of the three, a code without one",
         {{"А", "011103", "", ""}, {"Х", "011101", "", "Иное"}, {" ", "011101", "", "Без рубрики"}},
         "amendment.txt:11: the rubric \"Х\" is none of А, В, И\n"
         "amendment.txt:12: a row with the code \"011101\" and no rubric\n"},
    };
    for (const Drawing drawing : {Drawing::Pipe, Drawing::Semicolon}) {
        for (const ProblemCase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (drawing == Drawing::Pipe ? " (pipe)" : " (semicolon)"));
            const std::string text = amendmentText(drawing, c.rows);
            // The delimited file has one title row where the drawn table has six.
            const std::size_t rowsFrom = drawing == Drawing::Pipe ? 10 : 5;
            std::string err = c.err;
            for (std::size_t at = 0; (at = err.find("amendment.txt:", at)) != std::string::npos;) {
                at += 14;
                const std::size_t end = err.find(':', at);
                const std::size_t line = std::stoul(err.substr(at, end - at)) - 10 + rowsFrom;
                err.replace(at, end - at, std::to_string(line));
            }
            for (std::size_t at = 0; (at = err.find("at line 10", at)) != std::string::npos; at += 10)
                err.replace(at + 8, 2, std::to_string(rowsFrom));
            EXPECT_EQ(amend(text), 1);
            EXPECT_EQ(TestDir::readFile("okunmkdb.err"),
                      err + "okunmkdb: nothing written; correct the amendment, or give --accept-problems to apply it as it is\n");
            EXPECT_EQ(TestDir::readFile(Database), m_original);
            EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
        }
    }
    // Accepted, the problems are told and what can be applied is.
    EXPECT_EQ(amend(amendmentText(Drawing::Pipe, {{"А", "011103", "", ""}, {"И", "011199", "", "Нет такой"}}),
                    {"--accept-problems"}),
              0);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "amendment.txt:11: И 011199: the classifier has no such code\n");
    std::vector<fixtures::Entry> left = classifier;
    left.erase(left.begin() + 4);
    EXPECT_EQ(viewerRows(), left);
}

// A section annulled with everything in it is no problem: the checks see the classifier as the
// whole amendment leaves it.
TEST_F(Amend, ASectionAnnulledWithItsEntriesLeavesNothingBelowIt)
{
    ASSERT_EQ(amend(amendmentText(Drawing::Semicolon, {{"А", "020000", "", ""}, {"А", "021001", "", ""}, {"А", "021000", "", ""}})),
              0)
        << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(viewerRows(), std::vector<fixtures::Entry>(classifier.begin(), classifier.begin() + 7));
}

// New entries go right after the entry with the greatest code below their own, whatever order the
// amendment gives them in; one below every code goes first.
TEST_F(Amend, NewEntriesKeepTheClassifiersOrder)
{
    const std::vector<Row> rows{
        {"В", "011110", contrOf("011110"), "Десятая"},  {"В", "000000", contrOf("000000"), "Нулевой"},
        {"В", "011102", contrOf("011102"), "Вторая"},   {"В", "011104", contrOf("011104"), "Четвёртая"},
        {"В", "030000", contrOf("030000"), "Третий раздел"}, {"А", "011103", "", ""},
    };
    ASSERT_EQ(amend(amendmentText(Drawing::Pipe, rows)), 0) << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(viewerRows(),
              (std::vector<fixtures::Entry>{entry("000000", "Нулевой"), classifier[0], classifier[1], classifier[2], classifier[3],
                                            entry("011102", "Вторая"), entry("011104", "Четвёртая"),
                                            entry("011110", "Десятая"), classifier[5], classifier[6], classifier[7],
                                            classifier[8], classifier[9], entry("030000", "Третий раздел")}));
}

// An amendment is applied once: its number is kept, and the same number again is refused. One
// without a title is kept without a number.
TEST_F(Amend, TheSameAmendmentTwiceIsRefused)
{
    const std::string text = amendmentText(Drawing::Semicolon, {{"А", "011103", "", ""}});
    ASSERT_EQ(amend(text), 0) << TestDir::readFile("okunmkdb.err");
    const std::string once = TestDir::readFile(Database);
    ASSERT_EQ(amend(amendmentText(Drawing::Semicolon, {{"И", "011101", "", "Другое"}}, "")), 0)
        << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"),
              "amendment.txt: amendment without a number in utf-8, 1 row, 0 problems\nBASE/okun.db: amended, 9 entries\n");
    const std::string twice = TestDir::readFile(Database);
    EXPECT_NE(twice, once);

    EXPECT_EQ(amend(amendmentText(Drawing::Semicolon, {{"И", "012001", "", "Иное"}}, "Изменение N 15/2015 ОКУН")), 1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"),
              "amendment.txt:1: the amendment 15/2015 has been applied to this classifier before\n"
              "okunmkdb: nothing written; correct the amendment, or give --accept-problems to apply it as it is\n");
    EXPECT_EQ(TestDir::readFile(Database), twice);
    EXPECT_EQ(appliedAmendments(), (std::vector<std::string>{"15/2015 22.07.2015", "null "}));
    ASSERT_EQ(amend(amendmentText(Drawing::Semicolon, {{"И", "012001", "", "Иное"}}, "Изменение N 16/2016 ОКУН")), 0);
    EXPECT_EQ(appliedAmendments(), (std::vector<std::string>{"15/2015 22.07.2015", "null ", "16/2016 22.07.2015"}));
}

// --check reads and checks, and writes nothing, with problems or without.
TEST_F(Amend, CheckingWritesNothing)
{
    EXPECT_EQ(amend(amendmentText(Drawing::Box, {{"А", "011103", "", ""}}), {"--check"}), 0);
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"), "amendment.txt: amendment 15/2015 in utf-8, 1 row, 0 problems\n");
    EXPECT_EQ(TestDir::readFile(Database), m_original);
    EXPECT_EQ(amend(amendmentText(Drawing::Box, {{"А", "011199", "", ""}}), {"--check"}), 1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "amendment.txt:10: А 011199: the classifier has no such code\n");
    EXPECT_EQ(TestDir::readFile(Database), m_original);
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
}

// What is not an amendment and a classifier, or no classifier, are refused with a clear message.
TEST_F(Amend, WhatCannotBeAmendedIsRefusedAndLeftAsItWas)
{
    const std::string text = amendmentText(Drawing::Pipe, {{"А", "011103", "", ""}});
    struct Case
    {
        const char *what;
        std::vector<std::string> arguments;
        std::string err;
    };
    writeFile("amendment.txt", text);
    writeFile("amendment.csv", amendmentText(Drawing::Semicolon, {{"А", "011103", "", ""}}));
    writeFile("amendment1251.txt", encodeText(text, TextEncoding::Windows1251));
    writeFile("notokun.db", "");
    writeFile("overlong.csv", amendmentText(Drawing::Semicolon, {{"А", "011103", "", ""}}) + "И;011101;;" + std::string(70000, 'x') + '\n');
    const std::string amendmentRefused =
        "this is an amendment of the classifier, not the classifier; apply it to a classifier's database with okunmkdb --amend\n";
    const std::vector<Case> cases{
        {"an amendment imported", {"--force", "amendment.txt", Database}, "okunmkdb: amendment.txt:5: " + amendmentRefused},
        {"a delimited amendment imported", {"--force", "amendment.csv", Database}, "okunmkdb: amendment.csv:4: " + amendmentRefused},
        {"an amendment checked as a classifier", {"--check", "amendment.csv", Database},
         "okunmkdb: amendment.csv:4: " + amendmentRefused},
        {"an amendment in windows-1251 imported", {"--force", "amendment1251.txt", Database},
         "okunmkdb: amendment1251.txt:5: " + amendmentRefused},
        {"a classifier as the amendment", {"--amend", "classifier.csv", Database},
         "okunmkdb: classifier.csv: not an amendment: none of its first lines has the rubric column (А, В, И) before the code\n"},
        {"a line longer than a classifier's", {"--amend", "overlong.csv", Database},
         "okunmkdb: overlong.csv:6: the line is longer than 65536 bytes; this is not a classifier's text\n"},
        {"no database", {"--amend", "amendment.txt", "BASE/none.db"},
         "okunmkdb: BASE/none.db: no such file; an amendment is applied to an existing classifier\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(okunmkdb(c.arguments), 1);
        EXPECT_EQ(TestDir::readFile("okunmkdb.err"), c.err);
        EXPECT_EQ(TestDir::readFile(Database), m_original);
        EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    }
    // --force belongs to the import only.
    EXPECT_EQ(okunmkdb({"--amend", "--force", "amendment.txt", Database}), 2);
    EXPECT_TRUE(TestDir::readFile("okunmkdb.err").starts_with("okunmkdb: --force is not for --amend"));
    EXPECT_EQ(TestDir::readFile(Database), m_original);
    // A database without the classifier's table is read through the viewer's connection and refused.
    fs::copy_file("notokun.db", "BASE/empty.db");
    EXPECT_EQ(okunmkdb({"--amend", "amendment.txt", "BASE/empty.db"}), 1);
    EXPECT_TRUE(TestDir::readFile("okunmkdb.err").starts_with("okunmkdb: BASE/empty.db: cannot be read: "))
        << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(TestDir::readFile("BASE/empty.db"), "");
}

} // namespace

#endif
