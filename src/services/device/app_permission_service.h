#pragma once

#include "core/calls/call_permissions.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

// Call permissions on this platform: the desktop grants microphone, camera and
// full-screen calls to every application, so the answers are fixed.
class AppPermissionService
{
public:
    static AppPermissionService& instance();

    QCoro::Task<bool> ensureMicrophoneForCall();
    QCoro::Task<bool> resolveMicrophoneForCall();
    QCoro::Task<CallCapturePermission> ensureCameraForCall();
    QCoro::Task<CallCapturePermission> resolveCapturePermission();
    QCoro::Task<FullScreenCallPermission> resolveFullScreenCallPermission();

    // Asks the system; a failure counts as denied and nothing is reported.
    QCoro::Task<void> requestMicrophonePermission();
    // The host's settings of full-screen calls, else the application's settings
    // page; a failure of both is only logged.
    QCoro::Task<void> openFullScreenCallSettings();
};

// Whether the machine is in silent mode (asked before ringing).
class SilentModeService
{
public:
    static SilentModeService& instance();
    // False without an answer or on any failure.
    QCoro::Task<bool> isSilent();
};

} // namespace tolvik
