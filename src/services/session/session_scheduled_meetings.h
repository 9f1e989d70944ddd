#pragma once

#include "services/meetings/scheduled_meetings.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class SessionHost;

// The meetings of whoever is signed in now: every join goes through the current account session's
// meetings client, never a process-wide one. Installs itself while it lives.
class SessionScheduledMeetings final : public ScheduledMeetings
{
public:
    explicit SessionScheduledMeetings(SessionHost& sessions);
    ~SessionScheduledMeetings() override;

    // Signed out: "User not authenticated", nothing sent.
    [[nodiscard]] QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) override;
    [[nodiscard]] QCoro::Task<CallSession> joinScheduledCall(QString meetingId);

private:
    SessionHost& _sessions;
};

} // namespace tolvik
