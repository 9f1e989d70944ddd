#include "providers/calls/call_row_actions.h"

#include "providers/calls/account_call_media.h"
#include "providers/calls/incoming_calls.h"
#include "providers/state/state_container.h"
#include "services/calls/call_hold_controller.h"

#include <QPointer>

#include <exception>

namespace tolvik {

CallRowRingPorts callRowRingPortsOf(StateContainer& container)
{
    CallRowRingPorts ports;
    ports.presentsRing = [](const QString& sessionId) {
        const std::shared_ptr<SystemCallManager> calls = CallEngine::installed().systemCalls;
        return calls && calls->presentsRing(sessionId);
    };
    QPointer<StateContainer> scope = &container;
    ports.accept = [scope](CallRowRingAnswer answer) -> QCoro::Task<AcceptOutcome> {
        AccountSession* session = scope ? scope->session() : nullptr;
        IncomingCalls* incoming = session ? madeIncomingCalls(*session) : nullptr;
        if (!incoming)
            co_return AcceptOutcome{};
        auto accepted = incoming->acceptRing(answer.video, answer.callerAvatar, answer.callerId, answer.callerName,
                                             answer.room, answer.heldSessionId, answer.participants, answer.sessionId);
        co_return co_await std::move(accepted);
    };
    ports.decline = [scope](const QString& sessionId) {
        AccountSession* session = scope ? scope->session() : nullptr;
        if (IncomingCalls* incoming = session ? madeIncomingCalls(*session) : nullptr)
            incoming->declineRing(sessionId);
    };
    ports.removeRingRoute = [] {
        if (CallOverlayPresenter* overlay = CallEngine::installed().overlay.get())
            overlay->popIncomingCallRoute();
    };
    ports.activeSession = [scope]() -> std::optional<QString> {
        AccountCallMedia* media = scope ? callMediaOf(*scope) : nullptr;
        return media ? media->hold().activeTolvikSessionId() : std::nullopt;
    };
    return ports;
}

std::optional<QString> callRowRingingSession(const CallRowRingPorts& ports, const QStringList& sessionIds)
{
    if (!ports.presentsRing)
        return std::nullopt;
    for (const QString& id : sessionIds)
        if (!id.isEmpty() && ports.presentsRing(id))
            return id;
    return std::nullopt;
}

CallRowRingAnswer callRowRingAnswerOf(const ChatMessage& message, const QString& sessionId, std::optional<ChatRoom> room,
                                      QList<ChatParticipant> participants, std::optional<QString> heldSessionId)
{
    const CallFacts facts = callFactsOf(message);
    CallRowRingAnswer answer;
    answer.video = facts.callType == CallType::video;
    answer.callerId = facts.callerId;
    answer.callerName = message.senderName;
    for (auto it = participants.crbegin(); it != participants.crend(); ++it) {
        if (it->id != facts.callerId)
            continue;
        if (!it->name.isEmpty())
            answer.callerName = it->name;
        answer.callerAvatar = it->avatar;
        break;
    }
    answer.room = std::move(room);
    answer.heldSessionId = std::move(heldSessionId);
    answer.participants = std::move(participants);
    answer.sessionId = sessionId;
    return answer;
}

QCoro::Task<std::optional<QString>> answerCallRowRing(CallRowRingPorts ports, CallRowRingAnswer answer)
{
    const auto dropRoute = [&ports] {
        if (ports.removeRingRoute)
            ports.removeRingRoute();
    };
    if (!ports.accept)
        co_return std::nullopt;
    try {
        auto accepted = ports.accept(std::move(answer));
        const AcceptOutcome outcome = co_await std::move(accepted);
        if (outcome.kind == AcceptOutcome::Kind::failed)
            dropRoute();
    } catch (const std::exception& error) {
        dropRoute();
        co_return QStringLiteral("Failed to join the call: ") + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

} // namespace tolvik
