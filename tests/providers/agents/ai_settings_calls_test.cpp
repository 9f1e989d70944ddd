#include "providers/agents/ai_settings_calls.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

QStringList aiSettingsCallsAuthorizations(test::TestProcessContext& process, const QString& path)
{
    QStringList seen;
    for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
        if (request.path.startsWith(path))
            seen << QString::fromUtf8(request.header("Authorization"));
    }
    return seen;
}

// Calls made for a window before anyone signed in speak as the account signed in when they run,
// and refuse once the window is gone.
TEST(AiSettingsCalls, SpeakAsTheWindowsAccountOfTheTimeOfEachCall)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    const AiSettingsCalls calls = AiSettingsCalls::forWindow(window->state());

    process.backend()->clearRequestLog();
    EXPECT_ANY_THROW(test::waitForTask(calls.usage(7)));
    for (const QString& authorization : aiSettingsCallsAuthorizations(process, QStringLiteral("/api/v1/ai/usage")))
        EXPECT_TRUE(authorization.isEmpty());

    window->signIn(ada);
    process.backend()->clearRequestLog();
    const Json report = test::waitForTask(calls.usage(7));
    EXPECT_TRUE(report.is_object());
    const QStringList sent = aiSettingsCallsAuthorizations(process, QStringLiteral("/api/v1/ai/usage"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().isEmpty());

    window.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(calls.features()), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.setFeatureTier(QStringLiteral("logs"), std::nullopt)), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
