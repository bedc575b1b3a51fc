#pragma once

#include <string>
#include <string_view>

// The note okun.ini that the Windows setup program leaves beside the programs it installs, read
// as Windows reads such a file; platform::installedDataFolder finds the note and reads it.
namespace platform {

// The absolute folder that a note's bytes name (DataFolder= in the section [okun]), in UTF-8;
// empty when it names none. The setup program writes the note in UTF-16 with its byte-order
// mark; UTF-8 is read too.
[[nodiscard]] std::string noteDataFolder(std::string_view note);

} // namespace platform
