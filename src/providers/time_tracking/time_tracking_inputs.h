#pragma once

#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/gateway/gateway_catch_up.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class RewardEventsService;
class Scheduler;
class SnapshotCache;
class TimeEntriesService;

// The time changes of the signed-in user (none while signed out).
extern const Computed<RewardEventsService*> timeChangesProvider;
// The least time between the starts of two catch-up reads, in milliseconds.
extern const Computed<qint64> timeRereadIntervalProvider;

// What every time-tracking holder is made from; a change of any of them makes it anew.
struct TimeTrackingInputs
{
    std::optional<QString> userId;
    TimeEntriesService* service = nullptr;
    SnapshotCache* cache = nullptr;
    RewardEventsService* changes = nullptr;
    qint64 rereadIntervalMs = 2000;
    GatewayConnectHook onConnect;
    std::function<std::optional<QString>()> signedInUserId;
    Scheduler* retries = nullptr; // times the read-again of a failed read; none: no read-again
};


TimeTrackingInputs readTimeTrackingInputs(StateContainer& container);
// Makes `holder` anew through `rebuild` (on a later turn) when one of the inputs changes.
void rebuildOnInputChange(StateContainer& container, QObject& holder, std::function<void(StateContainer&)> rebuild);

} // namespace tolvik
