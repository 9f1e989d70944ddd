#pragma once

#include "models/calls/call_session.h"
#include "utils/installed_seam.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// Joining a scheduled meeting by its code: the meetings feature implements it.
// Throws the backend's typed errors (a refusal, a transport error).
class ScheduledMeetings : public InstalledSeam<ScheduledMeetings>
{
public:
    virtual ~ScheduledMeetings() = default;

    [[nodiscard]] virtual QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) = 0;
};

} // namespace tolvik
