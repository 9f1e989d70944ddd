#pragma once

#include "models/cycles/cycle.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A workspace's cycle settings, as far as the task rows use them.
struct CycleSettings
{
    bool enabled = true;
    bool operator==(const CycleSettings&) const = default;
};

// The least client of "/api/v1/cycles": the workspace's cycles and settings, and moving tasks into
// and out of a cycle. Reads never fail (an empty answer instead); writes throw the client's
// BackendApiException on a refusal. Holds nothing between calls.
class CycleService
{
public:
    explicit CycleService(AccessTokenSource tokens);

    [[nodiscard]] QCoro::Task<QList<Cycle>> getCycles(QString teamId) const;
    [[nodiscard]] QCoro::Task<std::optional<CycleSettings>> getCycleSettings(QString teamId) const;
    [[nodiscard]] QCoro::Task<void> addTasksToCycle(QString cycleId, QStringList taskIds) const;
    [[nodiscard]] QCoro::Task<void> removeTaskFromCycle(QString cycleId, QString taskId) const;

private:
    BackendJsonClient _client;
};

} // namespace tolvik
