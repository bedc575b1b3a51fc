#pragma once

#include <string>

// Everything that differs between Windows and the other systems lives behind these calls.
namespace platform {

// Where the open sequence finds the classifier and the engine, relative to the current directory.
[[nodiscard]] const char *databaseLocation();
[[nodiscard]] const char *engineLibraryLocation();

// Hands the name to the system's loader unchanged; nullptr when it cannot be loaded.
[[nodiscard]] void *loadLibrary(const std::string &location);
[[nodiscard]] void *librarySymbol(void *library, const char *name);
void unloadLibrary(void *library);

[[nodiscard]] bool fileExists(const std::string &path);

} // namespace platform
