#pragma once

#include "data/datafoldernote.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Everything that differs between Windows and the other systems lives behind these calls.
namespace platform {

// Paths travel as std::string: the system's own bytes where names are bytes, UTF-8 on Windows,
// whose names are UTF-16 (the engine takes UTF-8 names there too). These turn such a string into
// a path and back without the system's 8-bit code page, which cannot hold every name.
[[nodiscard]] std::filesystem::path filePath(std::string_view text);
[[nodiscard]] std::string pathText(const std::filesystem::path &path);

// The program's arguments after its name, in the form above (on Windows from the command line
// the system keeps in UTF-16, not from argv, which holds them in the 8-bit code page).
[[nodiscard]] std::vector<std::string> programArguments(int argc, char **argv);

// Where the open sequence finds the classifier and the engine, relative to the current directory.
[[nodiscard]] const char *databaseLocation();
[[nodiscard]] const char *engineLibraryLocation();

// Hands the name to the system's loader unchanged; nullptr when it cannot be loaded.
[[nodiscard]] void *loadLibrary(const std::string &location);
[[nodiscard]] void *librarySymbol(void *library, const char *name);
void unloadLibrary(void *library);

[[nodiscard]] bool fileExists(const std::string &path);

// What lies at `path`, a link not followed. Unknown when the system does not say (a folder on
// the way that cannot be entered).
enum class EntryKind { Missing, File, Link, Folder, Other, Unknown };
[[nodiscard]] EntryKind entryKind(const std::string &path);
// Creates an empty file at `path` only when nothing lies there, not even a link; false when
// something does or the system refuses.
bool createEmptyFile(const std::string &path);

// A refused change to a file, as far as the import tells refusals apart, with the system's words.
struct FileFailure
{
    enum class Kind {
        None,
        NotPermitted, // no permission, a read-only disk, a sticky folder
        NoSpace,      // the disk or the user's quota is full
        Busy,         // another program holds the file open (Windows)
        Other,
    };
    Kind kind = Kind::None;
    std::string words;
};

// Renames `from` over `to`, replacing the file there in one step.
[[nodiscard]] FileFailure replaceFile(const std::string &from, const std::string &to);

// The C library's errno code for the last failed file call of the system, for libraries that
// open files with the wide-character calls of Windows, which set GetLastError and leave errno
// alone; 0 when the error has no such code. On the other systems, errno itself.
[[nodiscard]] int lastFileErrno();

// Whether the system refuses to create files in `folder` (NotPermitted), or None.
[[nodiscard]] FileFailure creationRefused(const std::string &folder);

// The running program's own file, links resolved; empty when the system does not tell.
[[nodiscard]] std::string runningProgram();

// Where a desktop user's programs keep their data: $XDG_DATA_HOME when it is absolute, else
// ~/.local/share. Empty when neither is known, and on Windows, where the viewer's run folder is
// the one beside the program.
[[nodiscard]] std::string userDataFolder();

// The data folder of a copy that the Windows setup program installed: the note okun.ini that it
// leaves beside the programs names it (DataFolder= in the section [okun]). Empty without a note,
// as for a copy unpacked from the zip, and on the other systems.
[[nodiscard]] std::string installedDataFolder();
// (Reading the note's bytes is noteDataFolder, data/datafoldernote.h.)

// Memory for the large arrays of an open table. A request of at least largeBlockBytes comes
// straight from the system, rounded up to a multiple of that size and aligned to it, and is
// marked for huge pages: Linux can then back each part with one 2 MiB page, faulted in once,
// instead of 512 small pages faulted in one by one as the table is filled, which would cost
// the open a good part of its time. Smaller requests, and every request on Windows, are
// ordinary allocations. Throws std::bad_alloc.
inline constexpr std::size_t largeBlockBytes = std::size_t{1} << 21;
[[nodiscard]] void *allocateLarge(std::size_t bytes);
void releaseLarge(void *memory, std::size_t bytes) noexcept;
// The bytes that allocateLarge holds at the moment, for the benchmarks' memory figures.
[[nodiscard]] std::size_t largeBytesHeld() noexcept;

// Owns one allocateLarge allocation.
class LargeBlock
{
public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t bytes) : m_data(static_cast<char *>(allocateLarge(bytes))), m_bytes(bytes) {}
    LargeBlock(LargeBlock &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
    {
    }
    LargeBlock &operator=(LargeBlock &&other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_bytes = std::exchange(other.m_bytes, 0);
        }
        return *this;
    }
    ~LargeBlock() { release(); }

    [[nodiscard]] char *data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_bytes; }

private:
    void release() noexcept
    {
        if (m_data)
            releaseLarge(m_data, m_bytes);
        m_data = nullptr;
        m_bytes = 0;
    }
    char *m_data = nullptr;
    std::size_t m_bytes = 0;
};

} // namespace platform
