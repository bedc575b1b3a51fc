#pragma once

#include "import/textencoding.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

enum class GeneratedNames {
    MayRepeat,
    // Every name ends in the row's running number, so no two rows share a name.
    Distinct,
};

enum class GeneratedOrder {
    // The codes increase in rowid order, the order in which the table is read.
    CodeOrder,
    // The same codes, each row's taken from a shuffled row, so that the table is read out of
    // code order.
    Shuffled,
};

inline constexpr int maxGeneratedRows = 1'000'000;
inline constexpr std::size_t minGeneratedNameBytes = 20;
inline constexpr std::size_t maxGeneratedNameBytes = 160;

// Creates table OKUN (CODE, NAME, CONTR) in the database file and fills it with `rows` made-up
// services: six-digit codes increasing in rowid order (or shuffled), Russian names of 20 to 160
// bytes and their control numbers. The same seed gives the same table. Uses the engine already loaded with
// engine::load(); throws std::invalid_argument for a bad row count and std::runtime_error when
// the engine fails (for instance when the table exists already).
void generateClassifier(const std::string &databaseFile, int rows, unsigned seed,
                        GeneratedNames names = GeneratedNames::MayRepeat,
                        GeneratedOrder order = GeneratedOrder::CodeOrder);

// Runs SQL statements on the database file (created when missing) through the loaded engine;
// throws std::runtime_error with the engine's message when one of them fails.
void executeSql(const std::string &databaseFile, const std::string &sqlText);

struct GeneratedEntry
{
    std::string code;
    std::string contr;
    std::string name;
};

// Writes `rows` made-up entries as the published text draws them in box characters (UTF-8):
// the column titles and the row of numbers at the top of each page of 60 lines, names wrapped
// at 50 characters onto continuation rows, a blank row after each entry and a two-line amendment
// note after every 97th. The codes run 000000, 000001, ..., so every entry's group and section
// come before it. Returns the entries as an import must read them (pieces joined by one space).
std::vector<GeneratedEntry> writePublishedText(std::ostream &out, int rows, unsigned seed);

// Writes the same entries as writePublishedText() with the same seed, as a web page saved from a
// site of classifiers: a head with its meta charset, a style and a script, a menu table before
// the classifier and a footer table after it, and the classifier in tables of 50 entries each,
// every one under the column titles and the row of their numbers, with a page number between
// them. A name longer than 50 characters goes on after <br> or on rows of its own whose first
// two cells are empty. In UTF-8 or windows-1251 (std::invalid_argument for another encoding).
// Returns the entries as an import must read them.
std::vector<GeneratedEntry> writeSavedPage(std::ostream &out, int rows, unsigned seed,
                                           TextEncoding encoding = TextEncoding::Utf8);

// UTF-8 text in one of the single-byte tables, through the reverse of the import's own tables
// (the tables themselves are checked against another converter in textencoding_test). Throws
// std::invalid_argument for a character the table lacks.
[[nodiscard]] std::string encodeText(std::string_view utf8, TextEncoding to);
