#include "providers/agents/ai_settings_calls.h"

#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/http/transport_error.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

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

// The usage card's words for a failed read, as the AI settings calls give them.
TEST(AiSettingsCalls, WordAFailedUsageRead)
{
    const QString expired = QStringLiteral("Session expired \u2014 reconnect (or check your internet) and retry.");
    const QString unreachable = QStringLiteral("Couldn't reach the server. Check your connection and retry.");
    const QString failed = QStringLiteral("Couldn't load usage data.");
    const struct
    {
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(AiUsageRequestError(401, Json())), expired},
        {std::make_exception_ptr(AiUsageRequestError(403, Json{{"detail", "no"}})), expired},
        {std::make_exception_ptr(AiUsageRequestError(TransportError(TransportErrorKind::Timeout, false, QString()))),
         unreachable},
        {std::make_exception_ptr(AiUsageRequestError(429, Json{{"detail", "later"}})), QStringLiteral("later")},
        {std::make_exception_ptr(std::runtime_error("odd")), failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AiSettingsCalls::usageFailureText(c.failure), c.text);
}

} // namespace
} // namespace tolvik
