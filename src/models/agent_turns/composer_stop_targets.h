#pragma once

#include "models/agent_turns/agent_row_filters.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// What the composer's stop key stops: a room id wins over the single run.
struct ComposerStopTargets
{
    std::optional<StoppableRun> run;
    std::optional<QString> stopAllRoomId;
    bool operator==(const ComposerStopTargets&) const = default;
};

// The run: the first active agent reply (in the given order) the viewer asked
// for, or nobody known did, with a run id. The room is offered for stop-all
// when its busy agents (active replies and `pendingTurns` expected replies)
// are anything but exactly that one run.
ComposerStopTargets composerStopTargets(const QString& roomId, const QList<ChatMessage>& messages,
                                        const std::optional<QString>& viewerId, int pendingTurns, Instant now);

} // namespace tolvik
