#pragma once

// The rules every classifier entry must meet, whatever form it came in.
#include "import/classifiersource.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The longest name the viewer shows whole: its NAME field holds 1200 bytes.
inline constexpr std::size_t maxNameBytes = 1200;

// The classifier's control number of a code: the digits weighted 1, 2, ..., 10, 1, ... from the
// left, the sum taken modulo 11; a result of 10 is computed again with the weights starting at 3,
// and a second 10 gives 0. Throws std::invalid_argument for a character that is not a digit.
[[nodiscard]] int controlNumber(std::string_view code);

// A code of the classifier: six digits.
[[nodiscard]] bool isClassifierCode(std::string_view code);
// The number that a code of six digits writes, and the code of six digits that writes a number.
[[nodiscard]] int codeValue(std::string_view code);
[[nodiscard]] std::string codeText(int value);

// Every entry: a six-digit code, the control number that the code gives, no code twice, the
// entry's group and section (by the code's levels) present, a name of 1 to maxNameBytes bytes.
// `where` names the unit of SourceEntry::line in the messages ("line", or "row" for SQL).
// Problems come in line order (within a line, in the order of the entries' bytes), each at its
// entry's line and byte.
[[nodiscard]] std::vector<SourceProblem> checkEntries(const std::vector<SourceEntry> &entries,
                                                      std::string_view where = "line");

// The same checks on entries that come one at a time, in the order of the input, so that they
// need not be kept: finish() gives what checkEntries() would give for them all.
class EntryChecks final
{
public:
    explicit EntryChecks(std::string_view where = "line") : m_where(where) {}

    void add(const SourceEntry &entry);
    // The problems, in line order; the checks are then done.
    [[nodiscard]] std::vector<SourceProblem> finish();
    [[nodiscard]] std::size_t entries() const { return m_entries; }

private:
    std::size_t &lineOfCode(int code);
    std::size_t &slotOf(int code);
    [[nodiscard]] std::size_t seenAt(int code) const;

    struct Coded
    {
        int code;
        std::size_t line;
        std::size_t column;
    };

    std::string m_where;
    std::size_t m_entries = 0;
    std::vector<SourceProblem> m_problems;
    std::vector<Coded> m_coded; // the entries whose group or section had not come before them
    // Where each code first stands; 0 for a code not seen. A map for a few entries; for a whole
    // classifier a table of every code, in blocks made as codes in them first come, so that no
    // megabytes are cleared at once while the entries wait.
    static constexpr std::size_t codesPerBlock = std::size_t(1) << 16;
    std::unordered_map<int, std::size_t> m_map;
    bool m_dense = false;
    std::array<std::unique_ptr<std::size_t[]>, (1'000'000 + codesPerBlock - 1) / codesPerBlock> m_blocks;
    std::unordered_map<int, std::size_t> m_columns; // the byte where a code first stands, when its line gives one
};

// Every problem of what was read: the reading's own `found` and the entries' `checked`, in line
// order (SQL input's by row) and within a line in the order of the bytes given, the reading's
// first where both name the same place.
[[nodiscard]] std::vector<SourceProblem> problemsInLineOrder(std::vector<SourceProblem> found,
                                                             std::vector<SourceProblem> checked);
