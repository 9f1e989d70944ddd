#include "screens/tasks/chat_node_status.h"

#include "models/agent_turns/room_agent_activity.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/agents/live_agent_targets.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/tasks/row/task_node_status.h"

#include <QHBoxLayout>

namespace tolvik {

namespace {

std::optional<NodeAgent> chatNodeAgentFrom(const std::optional<RoomAgentStatus>& status)
{
    if (!status)
        return std::nullopt;
    return NodeAgent{status->name, status->status};
}

} // namespace

std::optional<NodeAgent> chatNodeAgentOf(const std::optional<NodeAgent>& roomStatus,
                                         const std::optional<NodeAgent>& threadStatus,
                                         const std::optional<NodeAgent>& liveTarget)
{
    if (roomStatus)
        return roomStatus;
    if (threadStatus)
        return threadStatus;
    return liveTarget;
}

ChatNodeStatus::ChatNodeStatus(StateContainer& state, QString roomId, QString title, qint64 unreadCount,
                               QWidget* parent)
    : QWidget(parent), _roomId(std::move(roomId)), _title(std::move(title)), _unreadCount(unreadCount)
{
    setObjectName(QStringLiteral("chatNodeStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _mark = new TaskNodeStatus({}, this);
    row->addWidget(_mark);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Every change of the room list recomputes the thread key, but the threads' family
    // member stays the same one while the key does.
    _agent = ComputedNotifier<std::optional<NodeAgent>>::create(state, [roomId = _roomId](Watch& w) {
        const std::optional<NodeAgent> own = chatNodeAgentFrom(w.watch(roomAgentStatusProvider(roomId)));
        if (own)
            return own;
        const QString threads = threadRoomKey(w.watch(chatRoomsProvider), roomId);
        std::optional<NodeAgent> thread;
        if (!threads.isEmpty())
            thread = chatNodeAgentFrom(w.watch(roomAgentStatusProvider(threads)));
        return chatNodeAgentOf(std::nullopt, thread,
                               liveTargetAgent(w.watch(liveAgentTargetsProvider), AgentTargetKind::chat, roomId));
    });
    listen(*_agent, this, [this](const std::optional<NodeAgent>&) { refresh(); });
    refresh();
}

ChatNodeStatus::~ChatNodeStatus()
{
    if (_agent)
        _agent->dispose();
}

std::optional<NodeAgent> ChatNodeStatus::agent() const
{
    return _agent ? _agent->state() : std::nullopt;
}

void ChatNodeStatus::setUnreadCount(qint64 unreadCount)
{
    if (_unreadCount == unreadCount)
        return;
    _unreadCount = unreadCount;
    refresh();
}

void ChatNodeStatus::refresh()
{
    TaskNodeStatusInput input;
    input.title = _title;
    input.agent = agent();
    input.unreadCount = _unreadCount;
    _mark->setInput(input);
    updateGeometry();
}

} // namespace tolvik
