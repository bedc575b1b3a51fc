#pragma once

// SQL statements from a file of unknown origin, run where they can do nothing but create and
// fill the table OKUN of a private database in memory, within bounds of memory and work that
// the file's size explains.
#include "import/classifiersource.h"
#include "import/importoptions.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct SqlBounds
{
    std::int64_t heapBytes = 0; // the engine's whole heap while the statements run
    std::int64_t steps = 0;     // the engine's virtual-machine steps of all statements together
};

// The bounds for an input of this many bytes: a fixed multiple of its size above a floor, for
// memory and for steps alike.
[[nodiscard]] SqlBounds sqlBoundsFor(std::size_t inputBytes);

class SqlInputError final : public std::runtime_error
{
public:
    enum class Kind {
        Refused,     // the statement does what a classifier's SQL does not need
        Failed,      // the engine refused it (a syntax error, no such table, ...)
        NoTable,     // the statements make no table OKUN (CODE, NAME, CONTR)
        OutOfBounds, // the memory or step bound was reached
        Interrupted, // the caller asked to stop
        NoEngine,    // the loaded engine cannot confine statements
    };
    SqlInputError(Kind kind, std::size_t line, const std::string &message)
        : std::runtime_error(message), m_kind(kind), m_line(line)
    {
    }
    [[nodiscard]] Kind kind() const { return m_kind; }
    // The line of the input where the statement at fault begins; 0 when no statement is.
    [[nodiscard]] std::size_t line() const { return m_line; }

private:
    Kind m_kind;
    std::size_t m_line;
};

// Runs the statements one by one in a private in-memory database through the loaded engine and
// returns the rows of OKUN in rowid order, numbered from 1 in SourceEntry::line. Besides creating,
// indexing, filling and emptying OKUN, and transactions, only `PRAGMA foreign_keys=OFF` is
// accepted (it changes nothing), and only the functions a dump writes values with. Nothing is
// written to any file. `stop` (may be null) is looked at every thousand steps of the engine;
// `reached` hears after a statement, once per megabyte of the text, how far the statements
// have come. Throws SqlInputError.
[[nodiscard]] std::vector<SourceEntry> runConfinedSql(std::string_view sql, const SqlBounds &bounds,
                                                      const ImportStop *stop = nullptr,
                                                      const ReadingReached &reached = {});
