#pragma once

#include "models/linked_work/history_entry.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;

// What a history list asks of the account: an entity's timeline (throws what the request threw)
// and the restore of one version (false on any failure). forWindow reads the window's account
// at each call; signed out the timeline is empty and nothing is restored.
struct EntityHistoryCalls
{
    std::function<QCoro::Task<QList<HistoryEntry>>(QString entityKey)> history;
    std::function<QCoro::Task<bool>(QString entityKey, qint64 versionNumber)> restore;
    // The time the entries' ages read against; none: the window's clock.
    std::function<Instant()> now;

    static EntityHistoryCalls forWindow(StateContainer& window);
};

} // namespace tolvik
