#pragma once

#include "core/calls/call_permissions.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

// How a page reads whether incoming calls may ring full screen, and opens where that is changed.
struct FullScreenCallPermissionPorts
{
    std::function<QCoro::Task<FullScreenCallPermission>()> resolve;
    std::function<QCoro::Task<void>()> openSettings;

    // The device's answers for each member left empty.
    FullScreenCallPermissionPorts withDeviceDefaults() &&;
};

} // namespace tolvik
