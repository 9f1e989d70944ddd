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

// How many of the window's account's recordings are held on this device waiting for a workspace;
// 0 while signed out. Follows the account signed in at every switch.
class MeetingCaptureHeldCount : public StateNotifier<int>
{
public:
    explicit MeetingCaptureHeldCount(SessionHost* host);

private:
    void follow(AccountSession* session);

    QMetaObject::Connection _changes;
};

extern const Provider<MeetingCaptureHeldCount> meetingCaptureHeldCountProvider;

} // namespace tolvik
