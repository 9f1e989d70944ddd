#pragma once

#include "models/calls/call_session.h"
#include "utils/installed_seam.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class SessionHost;

// Joining a scheduled meeting by its code: the meetings feature implements it.
// Throws the backend's typed errors (a refusal, a transport error).
class ScheduledMeetings : public InstalledSeam<ScheduledMeetings>
{
public:
    virtual ~ScheduledMeetings() = default;

    [[nodiscard]] virtual QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) = 0;
};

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
