#pragma once

#include "models/agents/agent_delegation.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/state/state_notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class Pressable;

using AgentThreadRoomWatch = StateNotifier<std::optional<ChatRoom>>;

// The pill of a delegation's status: "Working", "Done", "Failed", "Stopped",
// "Timed out"; none for no status.
std::optional<QString> agentDelegationPillText(const std::optional<QString>& status);
// The one-line plain preview of the text, else the agent type, else "Sub-agent".
QString agentDelegationLabel(const QString& text, const AgentDelegation& delegation);

// One line for work handed to a sub-agent: what it was asked and a status
// pill. While the room list holds the sub-agent's thread room (`room`, the
// watched room of the delegation's thread id) the line opens that thread.
class AgentDelegationBlock : public QWidget
{
    Q_OBJECT

public:
    AgentDelegationBlock(const QString& text, const AgentDelegation& delegation, AgentThreadRoomWatch* room = nullptr,
                         std::function<void(const ChatRoom&)> openThread = {}, QWidget* parent = nullptr);

    QString label() const;
    // The pill's text; empty without a pill.
    QString pillText() const;
    bool isClickable() const;
    Pressable* line() const { return _line; }

private:
    void roomChanged(const std::optional<ChatRoom>& room);

    AgentDelegation _delegation;
    std::function<void(const ChatRoom&)> _openThread;
    std::optional<ChatRoom> _room;
    Pressable* _line = nullptr;
    QLabel* _label = nullptr;
    QLabel* _pill = nullptr;
};

} // namespace tolvik
