/*
 * Carries out the calls that differ between Windows and the other systems, as two sets of bodies
 * of which _WIN32 picks one, around path conversions and a byte counter that both share. On
 * Windows a path string passes through filePath to UTF-16 for the wide calls and comes back
 * through pathText; elsewhere the string goes to the system calls as it is. A refused file change
 * becomes a FileFailure, its kind chosen from the system's error code and its words from the
 * system's text. Large memory works in pairs: releaseLarge must get the byte count that
 * allocateLarge got, because that count alone decides how the memory is freed and how much leaves
 * the counter.
 */
#include "data/platform.h"

#include "okunlayout.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <new>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>
#endif

namespace platform {

std::filesystem::path filePath(std::string_view text)
{
    // From char8_t the library takes UTF-8 on Windows and the bytes unchanged elsewhere.
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t *>(text.data()), text.size()));
}

std::string pathText(const std::filesystem::path &path)
{
    // u8string yields char8_t units, which std::string does not take directly; the iterator copy
    // turns each into a char and leaves its bits alone, so this undoes filePath.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

namespace {

// native() refers into a temporary path, so the text is returned by value; callers use c_str()
// only within the same full expression.
std::wstring wide(const std::string &path) { return filePath(path).native(); }

} // namespace

std::vector<std::string> programArguments(int argc, char **argv)
{
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the command line cannot be split, argv serves instead. With argc 0 the min makes the
    // range argv + 0 to argv + 0, which is empty; a plain argv + 1 would start behind its own end.
    if (!arguments)
        return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> result;
    // Entry 0 is the program's name, which the caller does not want.
    for (int i = 1; i < count; ++i)
        result.push_back(pathText(std::filesystem::path(arguments[i])));
    // The pointer array and its strings are one allocation, so one LocalFree ends them all, and
    // only after the copies above are made.
    LocalFree(arguments);
    return result;
}

const char *databaseLocation() { return OKUN_WINDOWS_DATABASE_LOCATION; }
const char *engineLibraryLocation() { return OKUN_WINDOWS_ENGINE_LOCATION; }

void *loadLibrary(const std::string &location)
{
    return reinterpret_cast<void *>(LoadLibraryW(wide(location).c_str()));
}

void *librarySymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool fileExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before a single bit is
    // tested. A path whose attributes cannot be read counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

EntryKind entryKind(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors prove that nothing lies there; after another one, such as a denied
        // access, the answer stays open.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::Missing : EntryKind::Unknown;
    }
    // Tested before the folder bit, because a link to a folder carries both bits and must be
    // reported as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return EntryKind::File;
}

bool createEmptyFile(const std::string &path)
{
    // CREATE_NEW fails when the name is taken, and the reparse flag keeps the call from following
    // a link to its target.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

namespace {

std::string systemWords(DWORD error)
{
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of a pointer to the pointer. IGNORE_INSERTS leaves placeholders such as %1 as they are,
    // since no arguments are passed for them.
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // A code without a system text still gives words: 1234 would become "error 1234". The pointer
    // is then still null, which LocalFree accepts.
    std::string words = length ? pathText(std::filesystem::path(std::wstring(text, length))) : "error " + std::to_string(error);
    LocalFree(text);
    // System texts end in a full stop and a line break: "Access is denied." with its line end
    // becomes "Access is denied".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return words;
}

} // namespace

FileFailure replaceFile(const std::string &from, const std::string &to)
{
    // Write-through makes the call return only once the move has reached the disk. Copying is not
    // allowed by these flags, so a move to another volume fails instead of turning into a copy
    // that could stop halfway.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD error = GetLastError();
    using Kind = FileFailure::Kind;
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return {Kind::Busy, systemWords(error)};
    case ERROR_ACCESS_DENIED:
        // A file that another program holds open without letting it be deleted (the engine
        // opens files so) cannot be replaced, and Windows says only that access is denied.
        return {fileExists(to) ? Kind::Busy : Kind::NotPermitted, systemWords(error)};
    case ERROR_WRITE_PROTECT:
        return {Kind::NotPermitted, systemWords(error)};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {Kind::NoSpace, systemWords(error)};
    default:
        return {Kind::Other, systemWords(error)};
    }
}

int lastFileErrno()
{
    // Reads the calling thread's last error, so it has to be called before another system call
    // replaces it. Several codes share one errno: a sharing violation and a write-protected disk
    // both become EACCES.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return 0;
    }
}

FileFailure creationRefused(const std::string &folder)
{
    // A folder's rights are in its access list, which only an attempt reads; the probe goes
    // when its handle is closed.
    const std::string probe = folder + "\\.okun-probe-" + std::to_string(GetCurrentProcessId());
    // CREATE_NEW keeps the probe from opening a file that is already there, and the process id in
    // the name keeps two running programs from colliding.
    const HANDLE handle = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return {};
    }
    const DWORD error = GetLastError();
    // Other failures, such as a missing folder or a probe name already taken, say nothing about
    // rights and count as no refusal.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
        return {FileFailure::Kind::NotPermitted, systemWords(error)};
    return {};
}

std::string runningProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the returned length equals the buffer's size, so
        // only a smaller length proves the path whole. Otherwise the buffer doubles, from 260 to
        // 520 characters and so on, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            return pathText(std::filesystem::path(path));
        }
        path.resize(path.size() * 2);
    }
}

std::string userDataFolder() { return {}; }

std::string installedDataFolder()
{
    const std::string program = runningProgram();
    if (program.empty())
        return {};
    // A note is a few lines: its first 64 KiB are all that is read of it.
    std::ifstream in(filePath(program).parent_path() / "okun.ini", std::ios::binary);
    std::string note(64 * 1024, '\0');
    in.read(note.data(), static_cast<std::streamsize>(note.size()));
    // gcount is the number of bytes really read: less than the buffer for a short note, and 0 when
    // the file could not be opened, which hands noteDataFolder an empty text.
    note.resize(static_cast<std::size_t>(in.gcount()));
    return noteDataFolder(note);
}

#else

const char *databaseLocation() { return OKUN_LINUX_DATABASE_LOCATION; }
const char *engineLibraryLocation() { return OKUN_LINUX_ENGINE_LOCATION; }

std::vector<std::string> programArguments(int argc, char **argv)
{
    // The min keeps the range valid and empty when argc is 0.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

namespace {

// Checks the layout for one ELF class, whose header types come as the template arguments. It is
// true when both header tables and the file bytes of each segment end within size; a read that
// fails means the file is cut.
template<typename Header, typename ProgramHeader>
bool segmentsInside(std::ifstream &in, std::uint64_t size)
{
    Header header{};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header))
        return false;
    // Widened to 64 bits before adding, as the 32-bit class has 32-bit offsets that could wrap.
    // With a table at 64 holding 10 entries of 56 bytes the end is 624, so a file of 600 bytes is
    // refused.
    const std::uint64_t programEnd = std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * header.e_phentsize;
    const std::uint64_t sectionEnd = std::uint64_t{header.e_shoff} + std::uint64_t{header.e_shnum} * header.e_shentsize;
    // The loop below steps by sizeof segment, so the file's own entry size must be the same. The
    // section table often lies near the end of the file, where its bounds reveal a cut that spares
    // the segments.
    if (header.e_phentsize != sizeof(ProgramHeader) || programEnd > size || sectionEnd > size)
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t{i} * sizeof segment));
        if (!in.read(reinterpret_cast<char *>(&segment), sizeof segment))
            return false;
        // p_filesz counts, not p_memsz: what a segment has in memory beyond its file bytes is
        // zero-filled and needs no room in the file.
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
    // The file was opened at its end, so the position is its size; the seek back to 0 must come
    // before the first read.
    const auto size = static_cast<std::uint64_t>(in.tellg());
    unsigned char ident[EI_NIDENT] = {};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(ident), EI_NIDENT))
        return false;
    if (ident[EI_MAG0] != ELFMAG0 || ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 || ident[EI_MAG3] != ELFMAG3)
        return true; // not ELF: the loader refuses it on its own
    // The class byte decides how wide the header fields are, so it must be known before the header
    // is read. A class that is neither 64 nor 32 bits is refused below.
    if (ident[EI_CLASS] == ELFCLASS64)
        return segmentsInside<Elf64_Ehdr, Elf64_Phdr>(in, size);
    if (ident[EI_CLASS] == ELFCLASS32)
        return segmentsInside<Elf32_Ehdr, Elf32_Phdr>(in, size);
    return false;
}

} // namespace

// A library that fails the layout check gives nullptr just as a failed dlopen does, but the loader
// was never asked, so dlerror has no words about it.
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
    // stat follows links, unlike the lstat in entryKind: a link to a file counts as a file, and a
    // dangling link as none.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

EntryKind entryKind(const std::string &path)
{
    struct stat info {};
    // ENOTDIR means that a part of the way is itself a file, so nothing can lie at the path.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

bool createEmptyFile(const std::string &path)
{
    // O_EXCL with O_CREAT refuses a name that is taken, even by a dangling link. The mode 0644 is
    // further narrowed by the process's umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

FileFailure::Kind kindOfErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::Kind::NotPermitted;
    case ENOSPC:
    case EDQUOT:
        return FileFailure::Kind::NoSpace;
    case EBUSY:
    case ETXTBSY:
        return FileFailure::Kind::Busy;
    default:
        return FileFailure::Kind::Other;
    }
}

} // namespace

FileFailure replaceFile(const std::string &from, const std::string &to)
{
    // rename swaps the name in one step, so a reader sees either the old file or the new one. It
    // works only within one file system; across two it fails with EXDEV, which becomes
    // Kind::Other.
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    // Kept at once, since later library calls may change errno.
    const int error = errno;
    return {kindOfErrno(error), std::generic_category().message(error)};
}

int lastFileErrno() { return errno; }

FileFailure creationRefused(const std::string &folder)
{
    // Making an entry in a folder takes both the right to write it and the right to search it, so
    // both are asked for together.
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return {};
    const int error = errno;
    // A missing folder, for one, is not a matter of permission and is reported as None.
    if (kindOfErrno(error) != FileFailure::Kind::NotPermitted)
        return {};
    return {FileFailure::Kind::NotPermitted, std::generic_category().message(error)};
}

std::string runningProgram()
{
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return {};
        // readlink adds no terminator and cuts a long path without an error, so a result that
        // fills the buffer may be incomplete. It is then read again with twice the room, 512 bytes
        // after 256.
        if (static_cast<std::size_t>(length) < path.size())
            return std::string(path.data(), static_cast<std::size_t>(length));
        path.resize(path.size() * 2);
    }
}

std::string userDataFolder()
{
    // As the installed launcher reads them: only an absolute XDG_DATA_HOME counts.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    // An XDG_DATA_HOME that is set but empty fails this test too and falls through to HOME.
    if (dataHome && dataHome[0] == '/')
        return dataHome;
    const char *home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.local/share";
    return {};
}

std::string installedDataFolder() { return {}; }

#endif

namespace {

// Shared by all threads that allocate. It is only a figure and orders no other memory, so a
// relaxed read is enough.
std::atomic<std::size_t> largeHeld{0};

} // namespace

std::size_t largeBytesHeld() noexcept { return largeHeld.load(std::memory_order_relaxed); }

#ifdef _WIN32

void *allocateLarge(std::size_t bytes)
{
    // Throws before the counter is raised, so a failed allocation leaves the count right.
    void *memory = ::operator new(bytes);
    largeHeld += bytes;
    return memory;
}

void releaseLarge(void *memory, std::size_t bytes) noexcept
{
    ::operator delete(memory);
    largeHeld -= bytes;
}

#else

namespace {

std::size_t wholeLargeBlocks(std::size_t bytes)
{
    // Rounds up to whole blocks of 2 MiB: 3 MiB becomes 4 MiB, while exactly 2 MiB stays as it is.
    return (bytes + largeBlockBytes - 1) / largeBlockBytes * largeBlockBytes;
}

} // namespace

void *allocateLarge(std::size_t bytes)
{
    if (bytes < largeBlockBytes) {
        void *memory = ::operator new(bytes);
        largeHeld += bytes;
        return memory;
    }
    const std::size_t size = wholeLargeBlocks(bytes);
    // Mapped with a block's room to spare, then cut down to the aligned part: a huge page
    // needs an aligned address.
    const std::size_t mapped = size + largeBlockBytes;
    void *mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(mapping);
    // Adding a block less one byte and clearing the low bits gives the next aligned address, which
    // needs largeBlockBytes to be a power of two. A mapping at 0x300000 starts at 0x400000: 1 MiB
    // is cut off in front and the other spare 1 MiB behind. An aligned mapping loses nothing in
    // front, and the test skips the unmapping of zero bytes, which the system would reject.
    const std::uintptr_t start = (first + largeBlockBytes - 1) & ~(std::uintptr_t{largeBlockBytes} - 1);
    if (start > first)
        ::munmap(mapping, start - first);
    if (first + mapped > start + size)
        ::munmap(reinterpret_cast<void *>(start + size), first + mapped - start - size);
    auto *memory = reinterpret_cast<void *>(start);
    // A request the system may refuse (no huge pages); the memory is then faulted in page by
    // page as it is written, as any other.
    ::madvise(memory, size, MADV_HUGEPAGE);
    // The rounded size is counted, as releaseLarge takes off the same rounding.
    largeHeld += size;
    return memory;
}

void releaseLarge(void *memory, std::size_t bytes) noexcept
{
    // The same test on the same byte count as in allocateLarge; a different count could send
    // mapped memory to operator delete or the reverse.
    if (bytes < largeBlockBytes) {
        ::operator delete(memory);
        largeHeld -= bytes;
        return;
    }
    const std::size_t size = wholeLargeBlocks(bytes);
    ::munmap(memory, size);
    largeHeld -= size;
}

#endif

} // namespace platform
