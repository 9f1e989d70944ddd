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

    [[nodiscard]] QCoro::Task<bool> ensureMicrophoneForCall();
    [[nodiscard]] QCoro::Task<bool> resolveMicrophoneForCall();
    [[nodiscard]] QCoro::Task<CallCapturePermission> ensureCameraForCall();
    [[nodiscard]] QCoro::Task<CallCapturePermission> resolveCapturePermission();
    [[nodiscard]] QCoro::Task<FullScreenCallPermission> resolveFullScreenCallPermission();

    // Asks the system; a failure counts as denied and nothing is reported.
    [[nodiscard]] QCoro::Task<void> requestMicrophonePermission();
    // The host's settings of full-screen calls, else the application's settings
    // page; a failure of both is only logged.
    [[nodiscard]] QCoro::Task<void> openFullScreenCallSettings();
};

// Whether the machine is in silent mode (asked before ringing).
class SilentModeService
{
public:
    static SilentModeService& instance();
    // False without an answer or on any failure.
    [[nodiscard]] QCoro::Task<bool> isSilent();
};

} // namespace tolvik
