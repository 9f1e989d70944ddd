#include "providers/mail/hosted_mail_provider.h"

#include "services/mail/hosted_mail_service.h"
#include "utils/async/completer.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// Answers the configuration when the test says so, and tells when it is gone.
class SlowHostedMail final : public HostedMailService
{
public:
    explicit SlowHostedMail(bool* gone) : _gone(gone) {}
    ~SlowHostedMail() override { *_gone = true; }

    QCoro::Task<HostedMailConfig> config() override
    {
        Completer<HostedMailConfig> answer = configAnswer;
        co_return co_await answer.task();
    }

    Completer<HostedMailConfig> configAnswer;

private:
    bool* _gone;
};

// A form that closes mid-call drops its calls; the client stays until the answer came.
TEST(HostedMailCalls, ACallInFlightKeepsItsClientUntilTheAnswer)
{
    bool gone = false;
    auto service = std::make_shared<SlowHostedMail>(&gone);
    Completer<HostedMailConfig> answer = service->configAnswer;
    auto calls = std::make_unique<HostedMailCalls>(hostedMailCallsOf(service));
    QCoro::Task<HostedMailConfig> asking = calls->config();
    calls.reset();
    service.reset();
    EXPECT_FALSE(gone);
    answer.complete(HostedMailConfig{true, {QStringLiteral("x.io")}});
    const HostedMailConfig config = test::waitForTask(std::move(asking));
    EXPECT_EQ(config.domains, QStringList{QStringLiteral("x.io")});
    EXPECT_TRUE(gone);
}

} // namespace
} // namespace tolvik
