#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// The per-user snapshot cache that features read cache-first: one JSON payload per user and key.
// A payload kept for one user is never answered to another.
class SnapshotCache
{
public:
    virtual ~SnapshotCache() = default;

    // The decoded payload for the bound user and key, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> read(QString key) = 0;
    // Replaces the payload for the bound user and key.
    [[nodiscard]] virtual QCoro::Task<void> save(QString key, Json value) = 0;
};

} // namespace tolvik
