/*
 * Judges classifier entries one at a time and collects what is wrong with them, each problem
 * placed at its entry's line and byte. EntryChecks::add() notes where a well-formed code first
 * stands, judges control number and name at once, and sets aside entries whose section or group
 * has not been seen yet. finish() asks for those again once every code is known, then sorts, so it
 * must follow the last add(). checkEntries() runs both over a whole list.
 */
#include "import/entrychecks.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// Reducing modulo 11 at each digit keeps the sum small however long the code is. For 010000 with a
// first weight of 1 the result is 1 * 2 = 2.
int weightedSum(std::string_view code, int firstWeight)
{
    int sum = 0;
    int weight = firstWeight;
    for (const char c : code) {
        if (c < '0' || c > '9')
            throw std::invalid_argument("not a digit in the code \"" + std::string(code) + '"');
        sum = (sum + (c - '0') * weight) % 11;
        weight = weight == 10 ? 1 : weight + 1;
    }
    return sum;
}

// Up to this many codes are kept in a map; beyond, in a table of every code.
constexpr std::size_t denseFrom = 4096;

// By line, and within a line by byte where the bytes are given.
bool inPlaceOrder(const SourceProblem &a, const SourceProblem &b)
{
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

} // namespace

bool isClassifierCode(std::string_view code)
{
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing itself: add() calls it only after isClassifierCode(), since long text could
// overflow the int. 010200 gives 10200, and codeText() puts the lost zero back.
int codeValue(std::string_view code)
{
    int n = 0;
    for (const char c : code)
        n = n * 10 + (c - '0');
    return n;
}

// The min() keeps the unsigned subtraction from wrapping for a number of more than six digits,
// which comes out unpadded.
std::string codeText(int value)
{
    std::string text = std::to_string(value);
    return std::string(6 - std::min<std::size_t>(6, text.size()), '0') + text;
}

// 000020 sums to 2 * 5 = 10, so it is weighed again from 3: 2 * 7 = 14, which gives 3. 605000
// gives 10 both times (from 21, then 43), hence 0.
int controlNumber(std::string_view code)
{
    int number = weightedSum(code, 1);
    if (number == 10)
        number = weightedSum(code, 3);
    return number == 10 ? 0 : number;
}

std::vector<SourceProblem> checkEntries(const std::vector<SourceEntry> &entries, std::string_view where)
{
    EntryChecks checks(where);
    for (const SourceEntry &entry : entries)
        checks.add(entry);
    return checks.finish();
}

// Gives a reference through which add() both reads and sets the first line; a new code's slot
// holds 0. The move to the table comes before the reference is taken, so clearing the map cannot
// leave it dangling.
std::size_t &EntryChecks::lineOfCode(int code)
{
    if (!m_dense && m_map.size() >= denseFrom) {
        m_dense = true;
        for (const auto &[known, line] : m_map)
            slotOf(known) = line;
        m_map.clear();
    }
    return m_dense ? slotOf(code) : m_map[code];
}

// The code must be within 0 to 999999, or the block index runs past the array. Code 120000 falls
// in block 1, slot 54464. make_unique zeroes a new block, which marks its codes as not seen.
std::size_t &EntryChecks::slotOf(int code)
{
    std::unique_ptr<std::size_t[]> &block = m_blocks[static_cast<std::size_t>(code) / codesPerBlock];
    if (!block)
        block = std::make_unique<std::size_t[]>(codesPerBlock);
    return block[static_cast<std::size_t>(code) % codesPerBlock];
}

// Unlike lineOfCode(), adds no map entry and makes no block, so asking for a missing section costs
// no memory. A block not yet made means that none of its codes was seen.
std::size_t EntryChecks::seenAt(int code) const
{
    if (m_dense) {
        const std::unique_ptr<std::size_t[]> &block = m_blocks[static_cast<std::size_t>(code) / codesPerBlock];
        return block ? block[static_cast<std::size_t>(code) % codesPerBlock] : 0;
    }
    const auto found = m_map.find(code);
    return found == m_map.end() ? 0 : found->second;
}

void EntryChecks::add(const SourceEntry &entry)
{
    ++m_entries;
    // Without a six-digit number there is no slot, level or control number to work out, so the
    // other checks are skipped; the entry still counts in entries().
    if (!isClassifierCode(entry.code)) {
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::CodeNotSixDigits,
                              .message = "the code \"" + entry.code + "\" is not six digits",
                              .code = entry.code});
        return;
    }
    const int code = codeValue(entry.code);
    std::size_t &seen = lineOfCode(code);
    // Since 0 stands for not seen, lines must count from 1. A repeat leaves the first place
    // untouched, so a third copy also points to the first, and its remaining fields are still
    // checked.
    if (seen != 0) {
        const auto first = m_columns.find(code);
        const std::size_t column = first == m_columns.end() ? 0 : first->second;
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::CodeRepeated,
                              .message = "the code " + entry.code + " is there already, at " + m_where + ' '
                                  + std::to_string(seen) + (column == 0 ? std::string() : ", byte " + std::to_string(column)),
                              .code = entry.code,
                              .otherLine = seen,
                              .otherColumn = column});
    } else {
        seen = entry.line;
        if (entry.column != 0)
            m_columns.emplace(code, entry.column);
    }
    // Whether the group and the section are there is known at the end, unless they came before
    // (as they usually do).
    const int section = code / 10000 * 10000;
    // 123456 has section 120000 and group 123000. For 120100 both are 120000, which is then looked
    // up only as the section.
    const int group = code / 1000 * 1000;
    if ((section != code && seenAt(section) == 0) || (group != code && group != section && seenAt(group) == 0))
        m_coded.push_back({code, entry.line, entry.column});
    const char expected = static_cast<char>('0' + controlNumber(entry.code));
    if (entry.contr.empty())
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::NoControlNumber,
                              .message = entry.code + " has no control number; by its code it is " + expected,
                              .code = entry.code,
                              .expected = std::string(1, expected)});
    else if (entry.contr.size() != 1 || entry.contr[0] != expected)
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::WrongControlNumber,
                              .message = "the control number of " + entry.code + " is \"" + entry.contr
                                  + "\"; by its code it is " + expected,
                              .code = entry.code,
                              .found = entry.contr,
                              .expected = std::string(1, expected)});
    // A name of exactly maxNameBytes passes; the length is in bytes, not letters.
    if (entry.name.empty())
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::NoName,
                              .message = entry.code + " has no name",
                              .code = entry.code});
    else if (entry.name.size() > maxNameBytes)
        m_problems.push_back({.line = entry.line,
                              .column = entry.column,
                              .kind = SourceProblem::Kind::NameTooLong,
                              .message = "the name of " + entry.code + " is " + std::to_string(entry.name.size())
                                  + " bytes long; the viewer shows only its first " + std::to_string(maxNameBytes),
                              .code = entry.code,
                              .bytes = entry.name.size()});
}

std::vector<SourceProblem> EntryChecks::finish()
{
    for (const Coded &entry : m_coded) {
        const int section = entry.code / 10000 * 10000;
        const int group = entry.code / 1000 * 1000;
        if (section != entry.code && seenAt(section) == 0)
            m_problems.push_back({.line = entry.line,
                                  .column = entry.column,
                                  .kind = SourceProblem::Kind::NoSection,
                                  .message = codeText(entry.code) + " comes without its section " + codeText(section),
                                  .code = codeText(entry.code),
                                  .other = codeText(section)});
        if (group != entry.code && group != section && seenAt(group) == 0)
            m_problems.push_back({.line = entry.line,
                                  .column = entry.column,
                                  .kind = SourceProblem::Kind::NoGroup,
                                  .message = codeText(entry.code) + " comes without its group " + codeText(group),
                                  .code = codeText(entry.code),
                                  .other = codeText(group)});
    }
    // Missing sections and groups were appended last, so the sort brings them back to their lines;
    // being stable, it keeps the order of adding within one place.
    std::stable_sort(m_problems.begin(), m_problems.end(), inPlaceOrder);
    m_coded.clear();
    return std::move(m_problems);
}

std::vector<SourceProblem> problemsInLineOrder(std::vector<SourceProblem> found, std::vector<SourceProblem> checked)
{
    found.insert(found.end(), std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()));
    // `found` stands first in the joined list and the sort is stable, which puts the reading's
    // problems ahead at equal places.
    std::stable_sort(found.begin(), found.end(), inPlaceOrder);
    return found;
}
