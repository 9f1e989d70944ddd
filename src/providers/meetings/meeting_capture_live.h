#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QMetaObject>

namespace tolvik {

class AccountSession;
class SessionHost;

// Whether the window's account is recording a meeting now; false while signed out. Follows the
// account signed in at every switch.
class MeetingCaptureLive final : public StateNotifier<bool>
{
public:
    explicit MeetingCaptureLive(SessionHost* host);

private:
    void follow(AccountSession* session);

    QMetaObject::Connection _changes;
};

extern const Provider<MeetingCaptureLive> meetingCaptureLiveProvider;

} // namespace tolvik
