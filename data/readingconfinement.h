#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

// What the viewer's connection lets a classifier file do. A file from elsewhere may hold views,
// virtual tables, computed values and pragma functions; of them it may use only what a view of a
// real classifier needs, and nothing it computes may outgrow these bounds.
namespace readingconfinement {

// The longest text or blob the engine makes or reads: far above any value a field shows (1,200
// bytes at most), so that a longer stored value is still cut to its field, while a computed
// giant fails at once and what one call of a function can build stays small.
inline constexpr int lengthLimit = 2 << 20;
// The longest LIKE pattern. The search's pattern is its text with a '%' at each end: a text of
// nearly 500 Cyrillic letters, most of the longest name a field holds. One LIKE costs about the
// pattern's length times the value's: with these two limits under 1.5 s here at the very worst.
inline constexpr int likePatternLimit = 1'000;
// What the engine may allocate in the viewer's process (its page cache, sorting in memory, the
// values of a statement): a search over a million entries needs a few tens of megabytes.
inline constexpr std::int64_t heapLimit = std::int64_t{256} << 20;

// Sets defensive mode, untrusted schema, no two-argument tokenizer, no extensions, no virtual
// table modules, no attached files, the limits above and the authorizer, as far as the engine
// has the calls for them (3.31 on has all). Run after the connection's own pragmas: from here
// on the connection only reads.
void apply(sqlite3 *db);

// What the connection cannot confine in this file, as the user's message; empty when nothing.
// An engine that cannot drop its virtual table modules (before 3.30) would let a virtual table
// call functions of its own choosing, so there a file with one is refused.
[[nodiscard]] std::string unconfined(sqlite3 *db);

// The authorizer: reads of the main database's tables and views, the functions a classifier's
// view could use, nothing else (no pragma, no recursive query, no change).
int authorize(void *, int action, const char *first, const char *second, const char *database, const char *view);

} // namespace readingconfinement
