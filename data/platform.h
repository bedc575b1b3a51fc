#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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
// The absolute folder that a note's bytes name, in UTF-8; empty when it names none. The setup
// program writes the note in UTF-16 with its byte-order mark; UTF-8 is read too.
[[nodiscard]] std::string noteDataFolder(std::string_view note);

} // namespace platform
