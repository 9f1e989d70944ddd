#include "platform/host_channels.h"
#include "platform/linux/linux_capture_host.h"
#include "platform/linux/linux_host.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QGuiApplication>

namespace tolvik {
namespace {

TEST(LinuxCaptureHost, CaptureIsThereOnX11AndThroughTheWaylandPortal)
{
    for (const char* platform : {"xcb", "wayland", "wayland-egl"})
        EXPECT_TRUE(LinuxCaptureHost::captureAvailable(QString::fromLatin1(platform))) << platform;
    for (const char* platform : {"offscreen", "minimal", ""})
        EXPECT_FALSE(LinuxCaptureHost::captureAvailable(QString::fromLatin1(platform))) << platform;
}

TEST(LinuxCaptureHost, TheLinuxHostAnswersBothPermissionMethodsAndNothingElse)
{
    HostChannels channels;
    LinuxHost::install(channels);
    const QString channel = QString::fromLatin1(LinuxCaptureHost::kChannel);
    ASSERT_TRUE(channels.hasHandler(channel));
    const bool expected = LinuxCaptureHost::captureAvailable(QGuiApplication::platformName());
    for (const char* method : {"checkPermission", "requestPermission"}) {
        const Json answer = test::waitForTask(channels.invoke(channel, QString::fromLatin1(method), Json()));
        EXPECT_EQ(answer, Json(expected)) << method;
    }
    EXPECT_THROW(test::waitForTask(channels.invoke(channel, QStringLiteral("startCapture"), Json())),
                 HostChannelNotImplementedError);
}

} // namespace
} // namespace tolvik
