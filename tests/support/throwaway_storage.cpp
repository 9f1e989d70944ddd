#include "support/throwaway_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tolvik::test {

namespace {

// The default VFS with its files' sync answered at once. A file keeps the default VFS's own
// state and methods; only its method table is a copy with another xSync (one copy for each table
// the default VFS hands out).
struct ThrowawayStorageVfs
{
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    std::mutex lock;
    std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> tables;
};

ThrowawayStorageVfs& throwawayStorageVfs()
{
    static ThrowawayStorageVfs state;
    return state;
}

int throwawayStorageSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int throwawayStorageOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    ThrowawayStorageVfs& state = throwawayStorageVfs();
    const int rc = state.base->xOpen(state.base, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    const std::lock_guard<std::mutex> guard(state.lock);
    for (const auto& [from, to] : state.tables) {
        if (from == file->pMethods) {
            file->pMethods = to.get();
            return rc;
        }
    }
    auto table = std::make_unique<sqlite3_io_methods>(*file->pMethods);
    table->xSync = throwawayStorageSync;
    const sqlite3_io_methods* from = file->pMethods;
    file->pMethods = table.get();
    state.tables.emplace_back(from, std::move(table));
    return rc;
}

// A deleted journal's folder is not flushed either.
int throwawayStorageDelete(sqlite3_vfs*, const char* path, int)
{
    ThrowawayStorageVfs& state = throwawayStorageVfs();
    return state.base->xDelete(state.base, path, 0);
}

} // namespace

bool skipDatabaseFlushes()
{
    static const bool installed = [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        ThrowawayStorageVfs& state = throwawayStorageVfs();
        state.base = sqlite3_vfs_find(nullptr);
        if (!state.base)
            return false;
        // Everything else is the default VFS's own, its folder data included.
        state.vfs = *state.base;
        state.vfs.pNext = nullptr;
        state.vfs.zName = "tolvik-throwaway";
        state.vfs.xOpen = throwawayStorageOpen;
        state.vfs.xDelete = throwawayStorageDelete;
        return sqlite3_vfs_register(&state.vfs, 1) == SQLITE_OK;
    }();
    return installed;
}

void shareGstreamerRegistry()
{
    if (qEnvironmentVariableIsSet("GST_REGISTRY"))
        return;
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    if (program.fileName().isEmpty())
        return;
    qputenv("GST_REGISTRY", QFile::encodeName(program.dir().absoluteFilePath(QStringLiteral("gst-registry.bin"))));
}

} // namespace tolvik::test
