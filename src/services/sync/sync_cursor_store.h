#pragma once

#include "services/sync/sync_types.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

// One cursor per domain and scope in "sync_cursors" of the app cache database.
// Database errors reach the caller.
class SyncCursorStore
{
public:
    SyncCursorStore() = delete;

    [[nodiscard]] static QCoro::Task<std::optional<SyncCursor>> read(QString domain, QString scopeId);
    // A cursor without lastSyncedAt is stamped with the time of the write.
    [[nodiscard]] static QCoro::Task<void> write(QString domain, QString scopeId, SyncCursor cursor);
};

} // namespace tolvik
