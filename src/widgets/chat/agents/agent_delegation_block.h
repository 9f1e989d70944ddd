#pragma once

#include "models/agents/agent_delegation.h"
#include "models/chat/rooms/chat_room.h"
#include "widgets/chat/agents/thread_room_watch.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class Pressable;

// The pill of a delegation's status: "Working", "Done", "Failed", "Stopped",
// "Timed out"; none for no status.
std::optional<QString> agentDelegationPillText(const std::optional<QString>& status);
// The one-line plain preview of the text, else the agent type, else "Sub-agent".
QString agentDelegationLabel(const QString& text, const AgentDelegation& delegation);

// One line for work handed to a sub-agent: what it was asked and a status
// pill. While the room list holds the sub-agent's thread room (followed through
// `watchRoom`, or set) the line opens that thread.
class AgentDelegationBlock : public QWidget
{
    Q_OBJECT

public:
    AgentDelegationBlock(const QString& text, const AgentDelegation& delegation, const ThreadRoomWatch& watchRoom = {},
                         std::function<void(const ChatRoom&)> openThread = {}, QWidget* parent = nullptr);

    QString label() const;
    // The pill's text; empty without a pill.
    QString pillText() const;
    bool isClickable() const;
    Pressable* line() const { return _line; }
    // The room list's room of the delegation's thread, or none; another room is taken as none.
    void setThreadRoom(const std::optional<ChatRoom>& room);

private:
    AgentDelegation _delegation;
    std::function<void(const ChatRoom&)> _openThread;
    std::optional<ChatRoom> _room;
    Pressable* _line = nullptr;
    QLabel* _label = nullptr;
    QLabel* _pill = nullptr;
};

} // namespace tolvik
