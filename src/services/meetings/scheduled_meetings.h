#pragma once

#include "models/calls/call_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// Joining a scheduled meeting by its code: the meetings feature implements it.
// Throws the backend's typed errors (a refusal, a transport error).
class ScheduledMeetings
{
public:
    virtual ~ScheduledMeetings() = default;

    // The meetings feature installs itself; none until then (tests install fakes).
    static ScheduledMeetings* installed();
    static void install(ScheduledMeetings* meetings);

    [[nodiscard]] virtual QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) = 0;
};

} // namespace tolvik
