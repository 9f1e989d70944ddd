#include "providers/calls/full_screen_call_permission.h"

#include "services/device/app_permission_service.h"

namespace tolvik {

FullScreenCallPermissionPorts FullScreenCallPermissionPorts::withDeviceDefaults() &&
{
    FullScreenCallPermissionPorts ports = std::move(*this);
    if (!ports.resolve)
        ports.resolve = [] { return AppPermissionService::instance().resolveFullScreenCallPermission(); };
    if (!ports.openSettings)
        ports.openSettings = [] { return AppPermissionService::instance().openFullScreenCallSettings(); };
    return ports;
}

} // namespace tolvik
