#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

class SqlRow;

// Prefetch order: high first.
enum class SyncPriority { high, normal, low };

// One separately fetched unit of a domain: "global", a team id or "team:<id>".
struct SyncScope
{
    QString domain;
    QString id;

    // "<domain>:<id>"
    QString toString() const { return domain + QLatin1Char(':') + id; }
    bool operator==(const SyncScope&) const = default;
};

// Where a domain scope stands.
struct SyncCursor
{
    std::optional<QString> lastCursor;
    // When the scope was last fetched successfully.
    std::optional<Instant> lastSyncedAt;

    // From a "sync_cursors" row; null columns give absent values.
    static SyncCursor fromMap(const SqlRow& row);
    bool operator==(const SyncCursor&) const = default;
};

// The answer of one fetch.
struct DeltaResult
{
    std::vector<Json> items;
    // Stored for the scope when present; absent keeps the stored cursor.
    std::optional<SyncCursor> nextCursor;
    bool complete = true;
};

} // namespace tolvik
