#include "services/session/session_scheduled_meetings.h"

#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

namespace tolvik {

namespace {

ScheduledCallService& scheduledMeetingsOfCurrent(SessionHost& sessions)
{
    AccountSession* session = sessions.current();
    if (!session)
        throw CommandRefusal::notSignedIn();
    return ScheduledCallService::of(*session);
}

} // namespace

SessionScheduledMeetings::SessionScheduledMeetings(SessionHost& sessions) : _sessions(sessions)
{
    install(this);
}

SessionScheduledMeetings::~SessionScheduledMeetings()
{
    if (installed() == this)
        install(nullptr);
}

QCoro::Task<CallSession> SessionScheduledMeetings::joinScheduledMeetingByCode(QString code)
{
    // The service is the session's; it outlives this call unless the account signs out meanwhile,
    // and a copy keeps the request's client alive either way.
    const ScheduledCallService service = scheduledMeetingsOfCurrent(_sessions);
    co_return co_await service.joinScheduledMeetingByCode(std::move(code));
}

QCoro::Task<CallSession> SessionScheduledMeetings::joinScheduledCall(QString meetingId)
{
    const ScheduledCallService service = scheduledMeetingsOfCurrent(_sessions);
    co_return co_await service.joinScheduledCall(std::move(meetingId));
}

} // namespace tolvik
