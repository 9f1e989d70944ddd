#include "providers/calls/full_screen_call_permission.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// What a page gives stays; what it leaves empty is the device's (the desktop lets every app ring
// full screen).
TEST(FullScreenCallPermissionPorts, KeepsWhatIsGivenAndAsksTheDeviceForTheRest)
{
    int opened = 0;
    FullScreenCallPermissionPorts onlyOpen;
    onlyOpen.openSettings = [&opened]() -> QCoro::Task<void> {
        ++opened;
        co_return;
    };
    FullScreenCallPermissionPorts ports = std::move(onlyOpen).withDeviceDefaults();
    ASSERT_TRUE(ports.resolve);
    EXPECT_EQ(test::waitForTask(ports.resolve()), FullScreenCallPermission::granted);
    test::waitForTask(ports.openSettings());
    EXPECT_EQ(opened, 1);

    FullScreenCallPermissionPorts onlyResolve;
    onlyResolve.resolve = []() -> QCoro::Task<FullScreenCallPermission> { co_return FullScreenCallPermission::denied; };
    ports = std::move(onlyResolve).withDeviceDefaults();
    EXPECT_EQ(test::waitForTask(ports.resolve()), FullScreenCallPermission::denied);
    EXPECT_TRUE(ports.openSettings);
}

} // namespace
} // namespace tolvik
