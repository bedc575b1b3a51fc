/*
 * Checks entries against the classifier's rules and reports what breaks them, changing nothing in
 * the entries. checkEntries goes over them twice: the first pass checks each entry by itself and
 * notes where its code first stands, and the second uses those notes to look for missing sections
 * and groups. The control number comes from one weighted sum, or two when the first gives 10.
 * Entries whose code is not six digits are reported once and kept out of the other checks, which
 * rely on a numeric code.
 */
#include "import/entrychecks.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// Taking the remainder at each step keeps the sum small for a code of any length. For "123456"
// with weights from 1 the sum is 91, which leaves 3.
int weightedSum(std::string_view code, int firstWeight)
{
    int sum = 0;
    int weight = firstWeight;
    for (const char c : code) {
        if (c < '0' || c > '9')
            throw std::invalid_argument("not a digit in the code \"" + std::string(code) + '"');
        sum = (sum + (c - '0') * weight) % 11;
        // Weights run to 10 and start again at 1; six digits never get that far, with weights 1 to
        // 6 or 3 to 8.
        weight = weight == 10 ? 1 : weight + 1;
    }
    return sum;
}

bool isSixDigits(std::string_view code)
{
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only. Six of them give at most 999999, which fits the table in checkEntries;
// leading zeros are lost, so "010000" becomes 10000.
int codeNumber(std::string_view code)
{
    int n = 0;
    for (const char c : code)
        n = n * 10 + (c - '0');
    return n;
}

// Puts back the leading zeros that codeNumber drops. The min keeps the unsigned subtraction from
// wrapping if the number is longer than six digits.
std::string sixDigits(int n)
{
    std::string text = std::to_string(n);
    return std::string(6 - std::min<std::size_t>(6, text.size()), '0') + text;
}

} // namespace

// "010200" sums to 10, so it is summed again with weights from 3: 1*4 + 2*6 = 16, which gives 5.
// "900002" gives 10 both times (21, then 43) and so ends as 0.
int controlNumber(std::string_view code)
{
    int number = weightedSum(code, 1);
    if (number == 10)
        number = weightedSum(code, 3);
    return number == 10 ? 0 : number;
}

std::vector<SourceProblem> checkEntries(const std::vector<SourceEntry> &entries, std::string_view where)
{
    std::vector<SourceProblem> problems;
    // Where each code first stands; 0 for a code not seen. A table of every code for a whole
    // classifier, a map for a few entries.
    const bool dense = entries.size() > 4096;
    std::vector<std::size_t> table(dense ? 1'000'000 : 0, 0);
    std::unordered_map<int, std::size_t> map;
    // Returns a reference for the caller to fill in; in the map this creates a 0 for a new code,
    // which still reads as not seen.
    const auto lineOfCode = [&](int code) -> std::size_t & { return dense ? table[static_cast<std::size_t>(code)] : map[code]; };
    // Only looks, so asking for an absent section or group adds nothing to the map.
    const auto seenAt = [&](int code) -> std::size_t {
        if (dense)
            return table[static_cast<std::size_t>(code)];
        const auto found = map.find(code);
        return found == map.end() ? 0 : found->second;
    };
    for (const SourceEntry &entry : entries) {
        // Must come first: controlNumber throws on a non-digit, and codeNumber would give a
        // meaningless index.
        if (!isSixDigits(entry.code)) {
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::CodeNotSixDigits,
                                .message = "the code \"" + entry.code + "\" is not six digits",
                                .code = entry.code});
            continue;
        }
        std::size_t &seen = lineOfCode(codeNumber(entry.code));
        // The first line is kept, so a third occurrence also points to the first. A repeated entry
        // still has its control number and name checked.
        if (seen != 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::CodeRepeated,
                                .message = "the code " + entry.code + " is there already, at " + std::string(where) + ' '
                                    + std::to_string(seen),
                                .code = entry.code,
                                .otherLine = seen});
        else
            seen = entry.line;
        // Compared as text, so "05" does not pass for 5.
        const std::string expected = std::to_string(controlNumber(entry.code));
        if (entry.contr.empty())
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoControlNumber,
                                .message = entry.code + " has no control number; by its code it is " + expected,
                                .code = entry.code,
                                .expected = expected});
        else if (entry.contr != expected)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::WrongControlNumber,
                                .message = "the control number of " + entry.code + " is \"" + entry.contr
                                    + "\"; by its code it is " + expected,
                                .code = entry.code,
                                .found = entry.contr,
                                .expected = expected});
        if (entry.name.empty())
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoName,
                                .message = entry.code + " has no name",
                                .code = entry.code});
        else if (entry.name.size() > maxNameBytes)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NameTooLong,
                                .message = "the name of " + entry.code + " is " + std::to_string(entry.name.size())
                                    + " bytes long; the viewer shows only its first " + std::to_string(maxNameBytes),
                                .code = entry.code,
                                .bytes = entry.name.size()});
    }
    // A separate pass, because a section or group may stand after the entries that belong to it.
    for (const SourceEntry &entry : entries) {
        if (!isSixDigits(entry.code))
            continue;
        const int code = codeNumber(entry.code);
        // Integer division clears the lower digits: 011230 has section 010000 and group 011000.
        const int section = code / 10000 * 10000;
        const int group = code / 1000 * 1000;
        if (section != code && seenAt(section) == 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoSection,
                                .message = entry.code + " comes without its section " + sixDigits(section),
                                .code = entry.code,
                                .other = sixDigits(section)});
        // For 010230 both levels come to 010000, and the section check has already covered it.
        if (group != code && group != section && seenAt(group) == 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoGroup,
                                .message = entry.code + " comes without its group " + sixDigits(group),
                                .code = entry.code,
                                .other = sixDigits(group)});
    }
    // Merges the problems of the two passes by line; being stable, it keeps the first pass's
    // problems ahead on the same line.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
    return problems;
}
