#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// The system call interface of this device, as the push worker uses it: show
// a ring, tell whether this device answered a call, end a ring here.
class CallSystem
{
public:
    virtual ~CallSystem() = default;
    [[nodiscard]] virtual QCoro::Task<void> showIncomingCall(QString avatarUrl, QString title, QString callerName,
                                                             Json pushData, bool video, QString callId) = 0;
    // False for an empty id or on error.
    [[nodiscard]] virtual QCoro::Task<bool> isAnsweredOnThisDevice(QString callId) = 0;
    // May throw when the system refuses.
    [[nodiscard]] virtual QCoro::Task<void> dismissLocally(QString callId) = 0;
};

} // namespace tolvik
