#pragma once

#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/calls/call_engine.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// What answering a ring from its call card hands the account's ring owner.
struct CallRowRingAnswer
{
    bool video = false;
    std::optional<QString> callerAvatar;
    QString callerId;
    QString callerName;
    std::optional<ChatRoom> room;
    std::optional<QString> heldSessionId; // this device's call to hold first
    QList<ChatParticipant> participants;
    QString sessionId;
};

// The ring a call card answers or declines; the message list fills them from the window's
// account and the process's call engine.
struct CallRowRingPorts
{
    // This device presents the ring of that session now.
    std::function<bool(const QString& sessionId)> presentsRing;
    std::function<QCoro::Task<AcceptOutcome>(CallRowRingAnswer)> accept;
    std::function<void(const QString& sessionId)> decline;
    // Takes the in-app ring card down (its answer moved to the call card).
    std::function<void()> removeRingRoute;
    // This device's first active call, held before the answer.
    std::function<std::optional<QString>()> activeSession;
};

CallRowRingPorts callRowRingPortsOf(StateContainer& container);

// The card's session whose ring this device presents, if any.
std::optional<QString> callRowRingingSession(const CallRowRingPorts& ports, const QStringList& sessionIds);

// The answer of a card's ring: the caller is the last participant with the facts' caller id
// (named by the message's sender without one).
CallRowRingAnswer callRowRingAnswerOf(const ChatMessage& message, const QString& sessionId, std::optional<ChatRoom> room,
                                      QList<ChatParticipant> participants, std::optional<QString> heldSessionId);

// Answers the ring; what the user must hear of a failure, else none. An outcome that failed
// was already told by the engine's own toast; the ring route goes in both cases.
[[nodiscard]] QCoro::Task<std::optional<QString>> answerCallRowRing(CallRowRingPorts ports, CallRowRingAnswer answer);

} // namespace tolvik
