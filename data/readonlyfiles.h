#pragma once

#include <cstddef>

// A file layer of the program's own between the engine and the system's, through which the
// viewer opens the classifier. A file from elsewhere, or whatever lies beside it, then cannot
// make the engine create, change or delete a file:
// - the main database is opened read-only, and every write, truncation or file control that
//   could change it is refused;
// - every other named file (the journal, the -wal and -shm files, a super-journal) is refused,
//   so that a hot journal or waiting WAL changes fail with the engine's read-only error instead
//   of being rolled back or checkpointed into the file;
// - every delete is refused;
// - the engine's nameless scratch files (sorting) are kept in memory, scratchBytes at most
//   together, instead of in the system's temporary folder.
namespace readonlyfiles {

// Sorting a million-entry classifier by its code spills about 100 MB; the bound leaves room for
// several times that and still fits a 32-bit process beside the table.
inline constexpr std::size_t scratchBytes = std::size_t{384} << 20;

// The layer's name for sqlite3_open_v2, registered with the loaded engine on the first call.
[[nodiscard]] const char *vfsName();

// The scratch bytes held now, for tests.
[[nodiscard]] std::size_t scratchBytesHeld();

} // namespace readonlyfiles
