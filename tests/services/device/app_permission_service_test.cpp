#include "platform/host_channel_error.h"
#include "services/device/app_permission_service.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(SilentModeService, AnswersTheHostOrFalse)
{
    test::RecordingHostChannels host;
    const QString channel = QStringLiteral("tolvik/silent_mode");
    EXPECT_FALSE(test::waitForTask(SilentModeService::instance().isSilent())); // nothing answers

    host.answer(channel, QStringLiteral("isSilent"), true);
    EXPECT_TRUE(test::waitForTask(SilentModeService::instance().isSilent()));
    host.answer(channel, QStringLiteral("isSilent"), Json());
    EXPECT_FALSE(test::waitForTask(SilentModeService::instance().isSilent()));
    host.fail(channel, QStringLiteral("isSilent"), HostChannelError(QStringLiteral("x"), QStringLiteral("broken")));
    EXPECT_FALSE(test::waitForTask(SilentModeService::instance().isSilent()));
    EXPECT_EQ(host.callsTo(channel, QStringLiteral("isSilent")).size(), 4);
}

TEST(AppPermissionService, GrantsCallsAndFallsBackToTheAppSettings)
{
    auto& permissions = AppPermissionService::instance();
    EXPECT_TRUE(test::waitForTask(permissions.ensureMicrophoneForCall()));
    EXPECT_TRUE(test::waitForTask(permissions.resolveMicrophoneForCall()));
    EXPECT_EQ(test::waitForTask(permissions.resolveCapturePermission()), CallCapturePermission::granted);
    EXPECT_EQ(test::waitForTask(permissions.resolveFullScreenCallPermission()), FullScreenCallPermission::granted);

    test::RecordingHostChannels host;
    // Nothing answers: both attempts are made and neither failure escapes.
    EXPECT_NO_THROW(test::waitForTask(permissions.openFullScreenCallSettings()));
    EXPECT_NO_THROW(test::waitForTask(permissions.requestMicrophonePermission()));
    ASSERT_EQ(host.callsTo(QStringLiteral("tolvik/notifications")).size(), 1);
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/notifications"))[0].method,
              QStringLiteral("openFullScreenIntentSettings"));
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/app_settings")).size(), 1);

    host.clearCalls();
    host.answer(QStringLiteral("tolvik/notifications"), QStringLiteral("openFullScreenIntentSettings"), Json());
    test::waitForTask(permissions.openFullScreenCallSettings());
    EXPECT_TRUE(host.callsTo(QStringLiteral("tolvik/app_settings")).isEmpty());
}

} // namespace tolvik
