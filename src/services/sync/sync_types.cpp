#include "services/sync/sync_types.h"

#include "database/sql_rows.h"
#include "utils/json/json.h"

namespace tolvik {

SyncCursor SyncCursor::fromMap(const SqlRow& row)
{
    SyncCursor cursor;
    if (row.hasColumn(u"last_cursor"))
        cursor.lastCursor = row.value(u"last_cursor").asText();
    if (row.hasColumn(u"last_synced_at")) {
        if (const auto millis = row.value(u"last_synced_at").asInt64())
            cursor.lastSyncedAt = Instant::fromMillis(*millis);
    }
    return cursor;
}

} // namespace tolvik
