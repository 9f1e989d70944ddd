#pragma once

#include "models/agents/agent_activity.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

enum class AgentTargetKind;

// What an agent is doing on a node of the task tree: its name when known and its phase.
struct NodeAgent
{
    std::optional<QString> name;
    AgentPhase phase = AgentPhase::working;

    bool operator==(const NodeAgent&) const = default;
};

// The accessible text of an agent's phase on a node titled `title`:
// "Wendo is working on Launch", or "Launch: Working" without a name.
QString nodeAgentText(const NodeAgent& agent, const QString& title);

// Wendo at work when the live targets hold the kind's key for `id`; none otherwise.
std::optional<NodeAgent> liveTargetAgent(const QSet<QString>& liveTargets, AgentTargetKind kind, const QString& id);

// The ids sorted in ascending text order and joined with ",".
QString joinedThreadRoomKey(QStringList ids);

// The ids of the threads under `roomId` (rooms whose root is it, the room itself
// left out), sorted and joined with ","; empty when it has none. The key under which
// the agent status of a room's threads is asked.
// Takes any list of rooms (the chat state's list or a plain QList).
template <typename Rooms>
QString threadRoomKey(const Rooms& rooms, const QString& roomId)
{
    QStringList ids;
    for (const ChatRoom& room : rooms) {
        if (room.id != roomId && room.rootRoomId == roomId)
            ids.append(room.id);
    }
    return joinedThreadRoomKey(std::move(ids));
}

} // namespace tolvik
