#include "data/platform.h"

#include <sys/stat.h>

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>

#include <fstream>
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

namespace {

template<typename Header, typename ProgramHeader>
bool segmentsInside(std::ifstream &in, std::uint64_t size)
{
    Header header{};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header))
        return false;
    const std::uint64_t programEnd = std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * header.e_phentsize;
    const std::uint64_t sectionEnd = std::uint64_t{header.e_shoff} + std::uint64_t{header.e_shnum} * header.e_shentsize;
    if (header.e_phentsize != sizeof(ProgramHeader) || programEnd > size || sectionEnd > size)
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t{i} * sizeof segment));
        if (!in.read(reinterpret_cast<char *>(&segment), sizeof segment))
            return false;
        if (std::uint64_t{segment.p_offset} + segment.p_filesz > size)
            return false;
    }
    return true;
}

// The loader maps a library's segments straight from the file, so a library cut short
// would fault on first touch (SIGBUS) instead of failing to load: check its layout first.
bool wholeLibrary(const std::string &location)
{
    std::ifstream in(location, std::ios::binary | std::ios::ate);
    if (!in)
        return true; // let the loader report it
    const auto size = static_cast<std::uint64_t>(in.tellg());
    unsigned char ident[EI_NIDENT] = {};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(ident), EI_NIDENT))
        return false;
    if (ident[EI_MAG0] != ELFMAG0 || ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 || ident[EI_MAG3] != ELFMAG3)
        return true; // not ELF: the loader refuses it on its own
    if (ident[EI_CLASS] == ELFCLASS64)
        return segmentsInside<Elf64_Ehdr, Elf64_Phdr>(in, size);
    if (ident[EI_CLASS] == ELFCLASS32)
        return segmentsInside<Elf32_Ehdr, Elf32_Phdr>(in, size);
    return false;
}

} // namespace

void *loadLibrary(const std::string &location)
{
    if (!wholeLibrary(location))
        return nullptr;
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
