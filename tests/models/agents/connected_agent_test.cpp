#include "models/agents/connected_agent.h"
#include "models/common/record_json.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(ConnectedAgentRecord, ReadsTheServerFormAndWritesItBack)
{
    test::FakeClock clock;
    const Json json = Json::parse(R"({"actor_id": "a1", "name": "Coder", "credentials": [
        {"id": "c1", "kind": "api_key", "name": "ci", "prefix": "tk_9", "scopes": ["tolvik:read", 3, "brisko:write"],
         "client_id": "cli", "device": "mbp", "last_used_at": 42, "expires_at": "2025-01-02T03:04:05Z"},
        "not an object",
        {"id": "c2", "created_at": "2024-03-01T00:00:00Z", "last_used_at": "yesterday"}]})");
    const ConnectedAgent agent = ConnectedAgent::fromJson(json);
    ASSERT_EQ(agent.credentials.size(), 2);
    const AgentCredential& first = agent.credentials[0];
    EXPECT_EQ(first.scopes, (QStringList{QStringLiteral("tolvik:read"), QStringLiteral("brisko:write")}));
    EXPECT_EQ(first.device, QStringLiteral("mbp"));
    EXPECT_EQ(first.lastUsedAt, std::nullopt); // 42 is not a text
    EXPECT_EQ(first.expiresAt, parseIsoStrict(u"2025-01-02T03:04:05Z"));
    EXPECT_EQ(first.createdAt, clock.now()); // absent: the moment of reading
    EXPECT_EQ(agent.credentials[1].lastUsedAt, std::nullopt);
    EXPECT_EQ(agent.credentials[1].name, QString());

    // The cache form reads back as the same record.
    EXPECT_EQ(ConnectedAgent::fromJson(agent.toJson()), agent);
    const Json written = first.toJson();
    EXPECT_TRUE(written["last_used_at"].is_null());
    EXPECT_EQ(written["expires_at"], "2025-01-02T03:04:05.000Z");
}

TEST(ConnectedAgentRecord, RefusesRecordsWithoutIdsOrWithMistypedValues)
{
    const char* bad[] = {
        R"({"name": "no id"})",
        R"({"actor_id": 7})",
        R"({"actor_id": "a", "name": 3})",
        R"({"actor_id": "a", "credentials": {}})",
        R"({"actor_id": "a", "credentials": [{"prefix": "tk"}]})",
        R"({"actor_id": "a", "credentials": [{"id": "c", "scopes": "brisko:read"}]})",
    };
    for (const char* text : bad)
        EXPECT_THROW(ConnectedAgent::fromJson(Json::parse(text)), RecordFormatError) << text;
}

TEST(ConnectedAgentRecord, AnIssuedKeyNeedsAllThreeTexts)
{
    const IssuedAgentKey key =
        IssuedAgentKey::fromJson(Json::parse(R"({"actor_id": "a", "credential_id": "c", "secret": "tk_secret"})"));
    EXPECT_EQ(key.secret, QStringLiteral("tk_secret"));
    EXPECT_THROW(IssuedAgentKey::fromJson(Json::parse(R"({"actor_id": "a", "credential_id": "c"})")), RecordFormatError);
    EXPECT_THROW(IssuedAgentKey::fromJson(Json::parse(R"({"actor_id": "a", "credential_id": 1, "secret": "s"})")),
                 RecordFormatError);
}

TEST(ConnectedAgentScopes, OlderNamesMapToCurrentOnesWithoutRepeats)
{
    const struct
    {
        QStringList in;
        QStringList out;
    } cases[] = {
        {{"tolvik:read", "brisko:read", "brisko:write"}, {"brisko:read", "brisko:write"}},
        {{"tolvik:write", "brisko:write"}, {"brisko:write"}},
        {{"brisko:message", "tolvik:message", "custom:x", "tolvik:read"}, {"brisko:message", "custom:x", "brisko:read"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseAgentScopes(c.in), c.out) << c.in.join(',').toStdString();
}

} // namespace
} // namespace tolvik
