#pragma once

#include "models/agent_turns/node_agent.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class TaskNodeStatus;
template <typename T>
class ComputedNotifier;

// The agent shown on a chat node: the room's own agent status, else the first
// activity among its threads, else Wendo when an active run is in the room.
std::optional<NodeAgent> chatNodeAgentOf(const std::optional<NodeAgent>& roomStatus,
                                         const std::optional<NodeAgent>& threadStatus,
                                         const std::optional<NodeAgent>& liveTarget);

// The mark of a room shown under a task: its agent (followed from the window's
// chat state and agent activity) and its unread count; never saving, no updates.
class ChatNodeStatus : public QWidget
{
    Q_OBJECT

public:
    ChatNodeStatus(StateContainer& state, QString roomId, QString title, qint64 unreadCount,
                   QWidget* parent = nullptr);
    ~ChatNodeStatus() override;

    void setUnreadCount(qint64 unreadCount);
    TaskNodeStatus* mark() const { return _mark; }
    std::optional<NodeAgent> agent() const;

private:
    void refresh();

    QString _roomId;
    QString _title;
    qint64 _unreadCount;
    TaskNodeStatus* _mark;
    std::unique_ptr<ComputedNotifier<std::optional<NodeAgent>>> _agent;
};

} // namespace tolvik
