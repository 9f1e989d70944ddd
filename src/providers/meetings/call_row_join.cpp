#include "providers/meetings/call_row_join.h"

#include "providers/state/state_container.h"
#include "providers/calls/call_overlay_controller.h"
#include "services/calls/call_trace.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"

#include <QPointer>

#include <exception>

namespace tolvik {

CallRowJoinPorts callRowJoinPortsOf(StateContainer& container)
{
    CallRowJoinPorts ports;
    ports.joinLive = [](QString sessionId,
                        std::function<QCoro::Task<std::optional<ChatRoom>>()> room) -> QCoro::Task<LiveCallJoin> {
        auto* overlay = dynamic_cast<CallOverlayController*>(CallSurfaces::installed());
        if (!overlay)
            co_return LiveCallJoin::failed;
        co_return co_await overlay->joinLive(std::move(sessionId), std::move(room));
    };
    QPointer<StateContainer> scope = &container;
    ports.meeting.join = [scope](QString meetingId) -> QCoro::Task<CallSession> {
        AccountSession* session = scope ? scope->session() : nullptr;
        if (!session)
            throw CommandRefusal::notSignedIn();
        // A copy keeps the request's client alive should the account sign out meanwhile.
        const ScheduledCallService service = ScheduledCallService::of(*session);
        co_return co_await service.joinScheduledCall(std::move(meetingId));
    };
    ports.meeting.openCallSurface = [](CallStart call) {
        if (auto* overlay = dynamic_cast<CallOverlayController*>(CallSurfaces::installed()))
            overlay->openCallSurface(std::move(call));
    };
    ports.trace = [](const QString& message, const QString& sessionId, Json fields) {
        CallTraceOptions options;
        options.callId = sessionId;
        options.fields = std::move(fields);
        traceCall(QStringLiteral("rejoin"), message, std::move(options));
    };
    ports.flushTrace = [] { CallTrace::instance().flush(); };
    return ports;
}

void traceCallRowJoinPress(const CallRowJoinPorts& ports, const std::optional<QString>& sessionId, bool inFlight)
{
    if (ports.trace)
        ports.trace(QStringLiteral("user pressed join on the call row"), sessionId.value_or(QString()),
                    Json{{"in_flight", inFlight}});
}

QCoro::Task<std::optional<QString>> joinCallRowCall(CallRowJoinPorts ports, CallRowJoin join, QObject* view)
{
    const CallFacts facts = callFactsOf(join.message);
    const QString sessionId = join.sessionId.value_or(QString());
    QString error;
    try {
        const QString scheduled = facts.meeting ? facts.meeting->scheduledCallId : QString();
        if (!scheduled.isEmpty()) {
            ScheduledMeetingJoinPorts meeting = ports.meeting;
            meeting.roomOf = [join](const CallSession& session) -> std::optional<ChatRoom> {
                if (join.room)
                    return join.room;
                return join.placeholderRoom ? std::optional(join.placeholderRoom(session.sessionId)) : std::nullopt;
            };
            meeting.failed = [&error](const QString& text) { error = text; };
            co_await joinScheduledMeeting(view, join.room, scheduled, std::move(meeting));
        } else if (!join.sessionId || !join.viewerId) {
            co_return QStringLiteral("Cannot join: session not found");
        } else {
            std::optional<ChatRoom> room = join.room;
            if (!room && join.placeholderRoom)
                room = join.placeholderRoom(sessionId);
            auto joined = ports.joinLive(sessionId, [room]() -> QCoro::Task<std::optional<ChatRoom>> { co_return room; });
            const LiveCallJoin outcome = co_await std::move(joined);
            if (outcome != LiveCallJoin::opened) {
                if (ports.flushTrace)
                    ports.flushTrace();
                co_return outcome == LiveCallJoin::notFound ? QStringLiteral("Call session not found")
                                                             : QStringLiteral("Could not join the call");
            }
        }
    } catch (const std::exception& thrown) {
        error = QString::fromUtf8(thrown.what());
    }
    if (error.isEmpty())
        co_return std::nullopt;
    if (ports.trace)
        ports.trace(QStringLiteral("join failed"), sessionId, Json{{"detail", error.toStdString()}});
    if (ports.flushTrace)
        ports.flushTrace();
    co_return QStringLiteral("Failed to join the call: ") + error;
}

} // namespace tolvik
