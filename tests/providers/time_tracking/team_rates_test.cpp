#include "providers/time_tracking/team_rates.h"

#include "dev_backend.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using TeamRates = test::AcmeWorkspaceTest;

TEST_F(TeamRates, ARateIsSentForTheWorkspaceAndARefusalSaysWhoMaySetIt)
{
    const QString path = QStringLiteral("/api/v1/time-entries/rates/") + bob.userId;
    EXPECT_FALSE(test::waitForTask(saveHourlyRate(*state, acme, bob.userId, 40.25)));
    const auto sent = backend->requestsTo(path, "PUT");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body["team_id"], acme.toStdString());
    EXPECT_EQ(body["hourly_rate"], 40.25);

    devbackend::ScriptedAnswer refused =
        devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "not_workspace_owner"}, {"message", "no"}}}});
    refused.times = 1;
    backend->overrideRoute("PUT", path, refused);
    EXPECT_EQ(test::waitForTask(saveHourlyRate(*state, acme, bob.userId, 12)),
              std::optional<QString>(QStringLiteral("Only a workspace owner can see or set other people's time and rates.")));
}

} // namespace
} // namespace tolvik
