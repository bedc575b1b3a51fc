#include "data/platform.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

#ifdef _WIN32

const char *databaseLocation() { return "BASE\\okun.db"; }
const char *engineLibraryLocation() { return "BASE\\sqlite3.dll"; }

void *loadLibrary(const std::string &location)
{
    return reinterpret_cast<void *>(LoadLibraryA(location.c_str()));
}

void *librarySymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool fileExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

#else

const char *databaseLocation() { return "BASE/okun.db"; }
const char *engineLibraryLocation() { return "BASE/libsqlite3.so"; }

void *loadLibrary(const std::string &location)
{
    // A name with a slash is taken relative to the current directory, as on Windows.
    return dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *librarySymbol(void *library, const char *name) { return dlsym(library, name); }

void unloadLibrary(void *library) { dlclose(library); }

bool fileExists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

#endif

} // namespace platform
