#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace tolvik::test {

// A full disk for SQLite, with no root and no small file system: a VFS over the default one,
// made the process's default the first time a FullDisk is made, that fails every write with
// SQLITE_FULL while the disk is "full". Files opened before the first FullDisk keep the plain
// VFS; reads always work, as they do on a real full disk. Only SQLite's files are affected.
class FullDisk
{
public:
    // What the full disk refuses: every write, or only one of a write-ahead log's companions.
    enum class Refuses
    {
        Writes,
        LogWrites,    // writes to the "-wal" file only
        SharedMemory, // the "-shm" file can't grow (mapping a new region fails as it does on ENOSPC)
    };

    FullDisk() { install(); }
    ~FullDisk() { setFull(false); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void setFull(bool full, Refuses what = Refuses::Writes)
    {
        refuses().store(int(what));
        flag().store(full);
    }
    bool isFull() const { return flag().load(); }
    // Writes refused since the disk filled, across every file.
    static int refusedWrites() { return refused().load(); }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* real;
        bool log;
    };

    static std::atomic<bool>& flag()
    {
        static std::atomic<bool> full{false};
        return full;
    }
    static std::atomic<int>& refuses()
    {
        static std::atomic<int> what{0};
        return what;
    }
    static bool refusing(Refuses what) { return flag().load() && refuses().load() == int(what); }
    static std::atomic<int>& refused()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static sqlite3_vfs*& realVfs()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int fileClose(sqlite3_file* file)
    {
        sqlite3_file* real = realOf(file);
        const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
        sqlite3_free(real);
        return rc;
    }
    static int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
    {
        return realOf(f)->pMethods->xRead(realOf(f), out, amount, offset);
    }
    static int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        if (refusing(Refuses::Writes) || (reinterpret_cast<File*>(f)->log && refusing(Refuses::LogWrites))) {
            ++refused();
            return SQLITE_FULL;
        }
        return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
    }
    static int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
    {
        return realOf(f)->pMethods->xTruncate(realOf(f), size);
    }
    static int fileSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
    static int fileLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
    static int fileUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
    static int fileCheckLock(sqlite3_file* f, int* out)
    {
        return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* arg)
    {
        return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
    }
    static int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
    static int fileDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
    static int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        if (extend && refusing(Refuses::SharedMemory)) {
            ++refused();
            *out = nullptr;
            return SQLITE_IOERR_SHMSIZE;
        }
        return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
    }
    static int fileShmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    }
    static void fileShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
    static int fileShmUnmap(sqlite3_file* f, int deleteFlag)
    {
        return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
    }

    static const sqlite3_io_methods* methods()
    {
        // Version 2: no memory-mapped reads, so every write goes through fileWrite.
        static const sqlite3_io_methods io = {
            2,         fileClose,      fileRead,       fileWrite,    fileTruncate,   fileSync,
            fileSize,  fileLock,       fileUnlock,     fileCheckLock, fileControl,   fileSectorSize,
            fileDevice, fileShmMap,    fileShmLock,    fileShmBarrier, fileShmUnmap,  nullptr,
            nullptr,
        };
        return &io;
    }

    static int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* wrapped = reinterpret_cast<File*>(file);
        wrapped->base.pMethods = nullptr;
        wrapped->log = (flags & SQLITE_OPEN_WAL) != 0;
        sqlite3_vfs* real = realVfs();
        wrapped->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        if (!wrapped->real)
            return SQLITE_NOMEM;
        std::memset(wrapped->real, 0, static_cast<size_t>(real->szOsFile));
        const int rc = real->xOpen(real, name, wrapped->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (wrapped->real->pMethods)
                wrapped->real->pMethods->xClose(wrapped->real);
            sqlite3_free(wrapped->real);
            wrapped->real = nullptr;
            return rc;
        }
        wrapped->base.pMethods = methods();
        return SQLITE_OK;
    }
    static int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
    {
        return realVfs()->xDelete(realVfs(), name, syncDir);
    }
    static int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
    {
        return realVfs()->xAccess(realVfs(), name, flags, out);
    }
    static int vfsFullPath(sqlite3_vfs*, const char* name, int size, char* out)
    {
        return realVfs()->xFullPathname(realVfs(), name, size, out);
    }
    static void* vfsDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
    static void vfsDlError(sqlite3_vfs*, int size, char* out) { realVfs()->xDlError(realVfs(), size, out); }
    static void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
    {
        return realVfs()->xDlSym(realVfs(), handle, symbol);
    }
    static void vfsDlClose(sqlite3_vfs*, void* handle) { realVfs()->xDlClose(realVfs(), handle); }
    static int vfsRandomness(sqlite3_vfs*, int size, char* out) { return realVfs()->xRandomness(realVfs(), size, out); }
    static int vfsSleep(sqlite3_vfs*, int micros) { return realVfs()->xSleep(realVfs(), micros); }
    static int vfsCurrentTime(sqlite3_vfs*, double* out) { return realVfs()->xCurrentTime(realVfs(), out); }
    static int vfsLastError(sqlite3_vfs*, int size, char* out)
    {
        return realVfs()->xGetLastError ? realVfs()->xGetLastError(realVfs(), size, out) : 0;
    }
    static int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
    {
        return realVfs()->xCurrentTimeInt64(realVfs(), out);
    }

    static void install()
    {
        static const bool installed = [] {
            sqlite3_initialize();
            realVfs() = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs vfs;
            std::memset(&vfs, 0, sizeof vfs);
            vfs.iVersion = 2;
            vfs.szOsFile = static_cast<int>(sizeof(File));
            vfs.mxPathname = realVfs()->mxPathname;
            vfs.zName = "tolvik-full-disk";
            vfs.xOpen = vfsOpen;
            vfs.xDelete = vfsDelete;
            vfs.xAccess = vfsAccess;
            vfs.xFullPathname = vfsFullPath;
            vfs.xDlOpen = vfsDlOpen;
            vfs.xDlError = vfsDlError;
            vfs.xDlSym = vfsDlSym;
            vfs.xDlClose = vfsDlClose;
            vfs.xRandomness = vfsRandomness;
            vfs.xSleep = vfsSleep;
            vfs.xCurrentTime = vfsCurrentTime;
            vfs.xGetLastError = vfsLastError;
            vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
            return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
        }();
        static_cast<void>(installed);
    }
};

} // namespace tolvik::test
