/*
 * Registers a SQLite file layer through which the engine reads a main database but has its writes
 * and deletes refused. vfsName sets the layer up once and gives its name for opening a connection.
 * openFile then makes one of two kinds of file: a named main database becomes a MainFile, whose
 * reads and locks go on to the system's default layer in g_base, and a nameless temporary file
 * becomes a Scratch held in memory. Other named files are refused. All scratch files draw on one
 * budget, counted in g_scratchHeld in whole blocks, and give their share back when they are
 * truncated or closed.
 */
#include "data/readonlyfiles.h"

#include "data/dataerror.h"
#include "data/sqliteengine.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace readonlyfiles {

namespace {

// The engine keeps the address of this structure rather than a copy, so it has to outlive every
// connection that uses the layer.
sqlite3_vfs g_vfs{};
// The system's default layer; null until registerLayer has run, and null again if registering
// failed.
sqlite3_vfs *g_base = nullptr;
// Bytes of blocks held by all scratch files together; atomic because connections on different
// threads share the budget.
std::atomic<std::size_t> g_scratchHeld{0};

// ---- The main database, read-only over the system's file --------------------------------

struct MainFile
{
    sqlite3_file file;  // first, as the engine sees it
    sqlite3_file *real; // the system layer's file, in the same allocation after this
};
// Rounded up to a multiple of 16, so that the system layer's file object behind MainFile is
// suitably aligned: a MainFile of 16 bytes gives 16, one of 24 would give 32.
constexpr std::size_t realOffset = (sizeof(MainFile) + 15) / 16 * 16;

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<MainFile *>(file)->real;
}

int mainClose(sqlite3_file *file)
{
    // Only the system's file is closed here; the memory of both objects belongs to the engine.
    sqlite3_file *r = real(file);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int mainRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xRead(r, buffer, amount, offset);
}
int refuseWrite(sqlite3_file *, const void *, int, sqlite3_int64) { return SQLITE_READONLY; }
int refuseTruncate(sqlite3_file *, sqlite3_int64) { return SQLITE_READONLY; }
// Nothing was written, so there is nothing to sync.
int noSync(sqlite3_file *, int) { return SQLITE_OK; }
int mainFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xFileSize(r, size);
}
// Locks are taken on the real file, so that this reader and a program writing to the same database
// still keep out of each other's way.
int mainLock(sqlite3_file *file, int lock)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xLock(r, lock);
}
int mainUnlock(sqlite3_file *file, int lock)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xUnlock(r, lock);
}
int mainCheckReservedLock(sqlite3_file *file, int *reserved)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xCheckReservedLock(r, reserved);
}
// File controls can size, map or persist files; none is needed to read.
int noFileControl(sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }
int mainSectorSize(sqlite3_file *file)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xSectorSize(r);
}
int mainDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *r = real(file);
    return r->pMethods->xDeviceCharacteristics(r);
}
// No shared-memory index: a WAL file is read only as immutable, which needs none.
int refuseShmMap(sqlite3_file *, int, int, int, void volatile **) { return SQLITE_READONLY; }
int refuseShmLock(sqlite3_file *, int, int, int) { return SQLITE_READONLY; }
// No shared memory is ever mapped, so the barrier and the unmapping have nothing to do.
void noShmBarrier(sqlite3_file *) {}
int noShmUnmap(sqlite3_file *, int) { return SQLITE_OK; }

// The entries go by position and must keep the order of sqlite3_io_methods. Version 2 tells the
// engine to look no further than the shared-memory calls, so the two null fetch entries at the end
// are not used.
const sqlite3_io_methods mainMethods = {
    2, // shared memory is refused; no memory mapping
    mainClose,
    mainRead,
    refuseWrite,
    refuseTruncate,
    noSync,
    mainFileSize,
    mainLock,
    mainUnlock,
    mainCheckReservedLock,
    noFileControl,
    mainSectorSize,
    mainDeviceCharacteristics,
    refuseShmMap,
    refuseShmLock,
    noShmBarrier,
    noShmUnmap,
    nullptr,
    nullptr,
};

// ---- Scratch files, in memory --------------------------------------------------------------

constexpr std::size_t scratchBlockBytes = std::size_t{1} << 16;

// The sparse content of one temporary file. Byte n lies in blocks[n / 65536] at n % 65536, so byte
// 70000 is in blocks[1] at 4464. held is the size of the blocks that are not null and is part of
// g_scratchHeld; size is the file's logical end, often inside a block.
struct Scratch
{
    std::vector<std::unique_ptr<char[]>> blocks; // null where nothing was written
    sqlite3_int64 size = 0;
    std::size_t held = 0;

    // The blocks free themselves; their share of the common budget has to be handed back here.
    ~Scratch() { g_scratchHeld.fetch_sub(held, std::memory_order_relaxed); }

    void dropBlocksFrom(std::size_t first)
    {
        for (std::size_t i = first; i < blocks.size(); ++i) {
            if (blocks[i]) {
                blocks[i].reset();
                held -= scratchBlockBytes;
                g_scratchHeld.fetch_sub(scratchBlockBytes, std::memory_order_relaxed);
            }
        }
        // Only ever shrinks the list: without the test, a first beyond the end would lengthen it
        // with null entries.
        if (first < blocks.size())
            blocks.resize(first);
    }
};

struct ScratchFile
{
    // Must stay first, because the engine's sqlite3_file pointer is cast back to a ScratchFile.
    sqlite3_file file;
    Scratch *scratch;
};

Scratch &scratchOf(sqlite3_file *file)
{
    return *reinterpret_cast<ScratchFile *>(file)->scratch;
}

int scratchClose(sqlite3_file *file)
{
    // Runs ~Scratch, which also returns the file's bytes to the budget.
    delete reinterpret_cast<ScratchFile *>(file)->scratch;
    reinterpret_cast<ScratchFile *>(file)->scratch = nullptr;
    return SQLITE_OK;
}

int scratchRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    const Scratch &s = scratchOf(file);
    auto *out = static_cast<char *>(buffer);
    const sqlite3_int64 end = offset + amount;
    // An offset at or past the end gives 0. With a size of 5000, a read of 4096 bytes at 4096
    // finds 904; the other 3192 stay zero and the result is a short read.
    const sqlite3_int64 available = std::clamp<sqlite3_int64>(s.size - offset, 0, amount);
    // The engine expects the missing part of a short read to be zeros, and blocks never written
    // are skipped below, so the buffer is cleared first.
    std::memset(out, 0, static_cast<std::size_t>(amount));
    for (sqlite3_int64 at = offset; at < offset + available;) {
        const auto block = static_cast<std::size_t>(at / sqlite3_int64(scratchBlockBytes));
        const auto within = static_cast<std::size_t>(at % sqlite3_int64(scratchBlockBytes));
        const std::size_t piece = std::min<std::size_t>(scratchBlockBytes - within,
                                                        static_cast<std::size_t>(offset + available - at));
        if (block < s.blocks.size() && s.blocks[block])
            std::memcpy(out + (at - offset), s.blocks[block].get() + within, piece);
        at += sqlite3_int64(piece);
    }
    return offset + available < end ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int scratchWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    Scratch &s = scratchOf(file);
    const auto *in = static_cast<const char *>(buffer);
    const sqlite3_int64 end = offset + amount;
    for (sqlite3_int64 at = offset; at < end;) {
        const auto block = static_cast<std::size_t>(at / sqlite3_int64(scratchBlockBytes));
        const auto within = static_cast<std::size_t>(at % sqlite3_int64(scratchBlockBytes));
        // A piece ends at the block's edge or at the end of the data: 4096 bytes written at 65000
        // go as 536 into block 0 and 3560 into block 1.
        const std::size_t piece = std::min<std::size_t>(scratchBlockBytes - within, static_cast<std::size_t>(end - at));
        // Blocks skipped by a write far ahead are added as null entries, which take nothing from
        // the budget.
        if (block >= s.blocks.size())
            s.blocks.resize(block + 1);
        if (!s.blocks[block]) {
            // Reserves first and checks afterwards: fetch_add returns the total before the
            // addition, so two threads cannot both take the last free block. Each failure from
            // here on must give the reservation back.
            if (g_scratchHeld.fetch_add(scratchBlockBytes, std::memory_order_relaxed) + scratchBlockBytes > scratchBytes) {
                g_scratchHeld.fetch_sub(scratchBlockBytes, std::memory_order_relaxed);
                return SQLITE_FULL;
            }
            // The trailing parentheses zero the block, so that the bytes around the written piece
            // read as zeros.
            s.blocks[block].reset(new (std::nothrow) char[scratchBlockBytes]());
            if (!s.blocks[block]) {
                g_scratchHeld.fetch_sub(scratchBlockBytes, std::memory_order_relaxed);
                return SQLITE_IOERR_NOMEM;
            }
            // Raised only once the block exists, so that held matches what the destructor has to
            // return.
            s.held += scratchBlockBytes;
        }
        std::memcpy(s.blocks[block].get() + within, in + (at - offset), piece);
        at += sqlite3_int64(piece);
    }
    // Reached only when every piece is stored. After a failed write the size is unchanged, while
    // blocks already taken stay in the file and in the budget.
    s.size = std::max(s.size, end);
    return SQLITE_OK;
}

int scratchTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    Scratch &s = scratchOf(file);
    // Rounded up, so that a block cut in the middle is kept: 70000 bytes keep 2 blocks, and the
    // second is cleared from 4464 on.
    const auto kept = static_cast<std::size_t>((size + sqlite3_int64(scratchBlockBytes) - 1) / sqlite3_int64(scratchBlockBytes));
    s.dropBlocksFrom(kept);
    // What lay past the new end reads as zeros if the file grows again.
    const auto within = static_cast<std::size_t>(size % sqlite3_int64(scratchBlockBytes));
    // A size of 0 has within 0, which keeps kept - 1 from being used as an index. The list may
    // also be shorter than kept, when the new size lies past the last stored block.
    if (within && kept <= s.blocks.size() && s.blocks[kept - 1])
        std::memset(s.blocks[kept - 1].get() + within, 0, scratchBlockBytes - within);
    s.size = size;
    return SQLITE_OK;
}

int scratchFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    *size = scratchOf(file).size;
    return SQLITE_OK;
}
// A scratch file can be reached only through the handle that opened it, so there is nobody to lock
// out.
int noLock(sqlite3_file *, int) { return SQLITE_OK; }
int noReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
int scratchSectorSize(sqlite3_file *) { return 4096; }
// Promises the engine no special behaviour of the storage, such as atomic writes.
int scratchDeviceCharacteristics(sqlite3_file *) { return 0; }

// Version 1 ends with the device characteristics; the null entries after it are not used.
const sqlite3_io_methods scratchMethods = {
    1,
    scratchClose,
    scratchRead,
    scratchWrite,
    scratchTruncate,
    noSync,
    scratchFileSize,
    noLock,
    noLock,
    noReservedLock,
    noFileControl,
    scratchSectorSize,
    scratchDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- The layer -----------------------------------------------------------------------------

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // The engine calls xClose after a failed open too if this is set, so it stays null until the
    // file is usable.
    file->pMethods = nullptr;
    // The engine passes no name for a temporary file of its own.
    if (!name) {
        auto *scratch = new (std::nothrow) Scratch;
        if (!scratch)
            return SQLITE_NOMEM;
        reinterpret_cast<ScratchFile *>(file)->scratch = scratch;
        file->pMethods = &scratchMethods;
        if (outFlags)
            *outFlags = flags;
        return SQLITE_OK;
    }
    // Journals and WAL files come with a name but without this flag, so they end here.
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return SQLITE_READONLY;
    auto *main = reinterpret_cast<MainFile *>(file);
    main->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realOffset);
    main->real->pMethods = nullptr;
    // Takes out whatever asks to write, create or delete, and asks for reading: READWRITE, CREATE
    // and MAIN_DB become READONLY and MAIN_DB. The system's layer fills outFlags, which tells the
    // engine how the file was really opened.
    const int readOnly = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE
                                    | SQLITE_OPEN_DELETEONCLOSE))
                       | SQLITE_OPEN_READONLY;
    const int rc = g_base->xOpen(g_base, name, main->real, readOnly, outFlags);
    if (rc != SQLITE_OK) {
        // A layer may set its methods even when its open fails, and then wants a close. The engine
        // does not see this inner file, so the close must be made here.
        if (main->real->pMethods)
            main->real->pMethods->xClose(main->real);
        return rc;
    }
    file->pMethods = &mainMethods;
    return SQLITE_OK;
}

int refuseDelete(sqlite3_vfs *, const char *name, int)
{
    // A file that is not there needs no deleting, and the engine asks so of a WAL file that an
    // empty database has never had.
    int exists = 0;
    // Only a check that succeeds and finds nothing gives this code, which the engine takes as
    // already deleted; if the check itself fails, the delete is refused.
    if (g_base->xAccess(g_base, name, SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && !exists)
        return SQLITE_IOERR_DELETE_NOENT;
    return SQLITE_READONLY;
}

int accessFile(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return g_base->xAccess(g_base, name, flags, result);
}
int fullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}
void *noLibrary(sqlite3_vfs *, const char *) { return nullptr; }
void libraryError(sqlite3_vfs *, int size, char *out)
{
    // strncpy returns out, so the index puts the terminator in the last place even when the text
    // is cut: a size of 10 leaves "loading e".
    if (size > 0)
        std::strncpy(out, "loading extensions is not supported", static_cast<std::size_t>(size - 1))[size - 1] = '\0';
}
void (*noSymbol(sqlite3_vfs *, void *, const char *))(void) { return nullptr; }
void noLibraryClose(sqlite3_vfs *, void *) {}
int randomness(sqlite3_vfs *, int size, char *out)
{
    return g_base->xRandomness(g_base, size, out);
}
int sleepFor(sqlite3_vfs *, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}
int currentTime(sqlite3_vfs *, double *now)
{
    return g_base->xCurrentTime(g_base, now);
}
int lastError(sqlite3_vfs *, int size, char *out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}
int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    // The field exists only from version 2 on, so the version is tested before the field is read.
    if (g_base->iVersion >= 2 && g_base->xCurrentTimeInt64)
        return g_base->xCurrentTimeInt64(g_base, now);
    // The older call gives the Julian day as a fraction, and a day has 86,400,000 ms: day
    // 2440587.5, the start of 1970, becomes 210866760000000.
    double days = 0;
    const int rc = g_base->xCurrentTime(g_base, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

void registerLayer()
{
    const SqliteApi &api = engine::api();
    // A null name asks for the default layer. It must be found first, as the sizes below and all
    // forwarded calls depend on it.
    g_base = api.vfs_find(nullptr);
    if (!g_base)
        return;
    g_vfs.iVersion = 2;
    // The engine allocates a file object before openFile chooses its kind, so the size must hold
    // the larger: a MainFile with the system's object behind it, or a ScratchFile.
    g_vfs.szOsFile = static_cast<int>(std::max(realOffset + static_cast<std::size_t>(g_base->szOsFile), sizeof(ScratchFile)));
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "okun-readonly";
    g_vfs.xOpen = openFile;
    g_vfs.xDelete = refuseDelete;
    g_vfs.xAccess = accessFile;
    g_vfs.xFullPathname = fullPathname;
    g_vfs.xDlOpen = noLibrary;
    g_vfs.xDlError = libraryError;
    g_vfs.xDlSym = noSymbol;
    g_vfs.xDlClose = noLibraryClose;
    g_vfs.xRandomness = randomness;
    g_vfs.xSleep = sleepFor;
    g_vfs.xCurrentTime = currentTime;
    g_vfs.xGetLastError = lastError;
    g_vfs.xCurrentTimeInt64 = currentTimeInt64;
    // The 0 leaves the system's layer as the default, so only connections that name this one use
    // it. A null g_base is how a failure reaches vfsName.
    if (api.vfs_register(&g_vfs, 0) != SQLITE_OK)
        g_base = nullptr;
}

} // namespace

const char *vfsName()
{
    static std::once_flag once;
    // Threads that come at the same time wait for the first to finish. A setup that returned
    // without a layer is not tried again, so later calls throw as well.
    std::call_once(once, registerLayer);
    if (!g_base)
        throw EDatabaseError("SQL Error: the engine's file layer could not be set up");
    return g_vfs.zName;
}

std::size_t scratchBytesHeld()
{
    return g_scratchHeld.load(std::memory_order_relaxed);
}

} // namespace readonlyfiles
