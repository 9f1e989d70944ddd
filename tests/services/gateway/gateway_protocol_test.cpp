#include "services/gateway/gateway_cursor_store.h"
#include "services/gateway/gateway_protocol.h"
#include "services/gateway/gateway_types.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(GatewayProtocolTest, PlainSocketsOnlyToLoopbackHosts)
{
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8787", true},
        {"http://localhost:9000", true},
        {"http://LocalHost", true},
        {"HTTP://127.0.0.1:1", true},
        {"http://[::1]:8080", true},
        {"http://example.invalid", false},
        {"HTTP://Example.Invalid", false},
        {"http://127.0.0.1.example.com", false},
        {"http://10.0.0.2:8787", false},
        {"https://api.example.com", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowsPlainSocket(QString::fromLatin1(c.url)), c.allowed) << c.url;
}

TEST(GatewayProtocolTest, StreamAddressFollowsTheBackendScheme)
{
    EXPECT_EQ(gatewayStreamUrl(QStringLiteral("http://127.0.0.1:8787")).toString(),
              QStringLiteral("ws://127.0.0.1:8787/ws/v1/stream"));
    EXPECT_EQ(gatewayStreamUrl(QStringLiteral("https://api.example.com/")).toString(),
              QStringLiteral("wss://api.example.com/ws/v1/stream"));
    EXPECT_EQ(bearerProtocols(QStringLiteral("a.b.c")), (QStringList{QStringLiteral("bearer"), QStringLiteral("a.b.c")}));
}

TEST(GatewayProtocolTest, InboxIdsCompareNumericallyPartByPart)
{
    const struct
    {
        const char* id;
        std::optional<const char*> cursor;
        bool after;
    } cases[] = {
        {"1700000000000-10", "1700000000000-9", true},
        {"1700000000000-9", "1700000000000-10", false},
        {"1700000000001-0", "1700000000000-99", true},
        {"1700000000000-9", "1700000000000-9", false},
        {"1-0", std::nullopt, true},
        {"1-0", "garbage", true},
        {"0-0", std::nullopt, true},
        {"17-", std::nullopt, false},
        {"-1-2", std::nullopt, false},
        {"1-2-3", std::nullopt, false},
        {"a-1", "0-0", false},
        {"", "0-0", false},
    };
    for (const auto& c : cases) {
        const std::optional<QString> cursor = c.cursor ? std::optional<QString>(QString::fromLatin1(*c.cursor)) : std::nullopt;
        EXPECT_EQ(isInboxIdAfter(QString::fromLatin1(c.id), cursor), c.after)
            << c.id << " vs " << (c.cursor ? *c.cursor : "none");
    }
}

TEST(GatewayProtocolTest, RecentInboxIdsForgetTheOldestBeyondCapacity)
{
    RecentInboxIds seen(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(seen.add(QStringLiteral("1-%1").arg(i)));
    EXPECT_FALSE(seen.add(QStringLiteral("1-0")));
    EXPECT_TRUE(seen.add(QStringLiteral("1-256"))); // pushes out 1-0
    EXPECT_EQ(seen.size(), 256);
    EXPECT_TRUE(seen.add(QStringLiteral("1-0")));
    EXPECT_FALSE(seen.add(QStringLiteral("1-255")));
    // An empty id is always new and never remembered.
    EXPECT_TRUE(seen.add(QString()));
    EXPECT_TRUE(seen.add(QString()));
}

TEST(GatewayProtocolTest, StateSnapshotReadsCountsOfTheListedRooms)
{
    const Json data = Json::parse(R"({
        "rooms": ["r1", 7, "r2", "r3"],
        "unread": {"r1": 3.9, "r2": "x", "other": 5},
        "mention": [1, 2],
        "watermark": {"r2": 120, "zz": 4, "r3": "no"},
        "truncated": 1
    })");
    const auto snapshot = GatewayStateSnapshot::fromFrame(data);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->rooms, (QStringList{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
    EXPECT_EQ(snapshot->unread,
              (QMap<QString, qint64>{{QStringLiteral("r1"), 3}, {QStringLiteral("r2"), 0}, {QStringLiteral("r3"), 0}}));
    EXPECT_EQ(snapshot->mention,
              (QMap<QString, qint64>{{QStringLiteral("r1"), 0}, {QStringLiteral("r2"), 0}, {QStringLiteral("r3"), 0}}));
    EXPECT_EQ(snapshot->watermark, (QMap<QString, qint64>{{QStringLiteral("r2"), 120}, {QStringLiteral("zz"), 4}}));
    EXPECT_FALSE(snapshot->truncated);

    EXPECT_TRUE(GatewayStateSnapshot::fromFrame(Json::parse(R"({"rooms":["a"],"truncated":true})"))->truncated);
    for (const char* bad : {R"([])", R"({"rooms":"r1"})", R"({"rooms":[1,null]})", R"({"unread":{}})", "null"})
        EXPECT_FALSE(GatewayStateSnapshot::fromFrame(Json::parse(bad))) << bad;
}

TEST(GatewayProtocolTest, SendExceptionPrintsWithItsTypeName)
{
    const GatewaySendException error(QStringLiteral("gateway closed"));
    EXPECT_EQ(error.message(), QStringLiteral("gateway closed"));
    EXPECT_STREQ(error.what(), "GatewaySendException: gateway closed");
}

TEST(GatewayProtocolTest, CursorStoreKeepsOneKeyPerUser)
{
    Preferences::resetForTesting();
    EXPECT_EQ(SharedPrefsGatewayCursorStore::keyFor(QStringLiteral("u1")), QStringLiteral("gateway_inbox_cursor_u1"));
    EXPECT_EQ(SharedPrefsGatewayCursorStore::keyFor(QString()), QStringLiteral("gateway_inbox_cursor"));
    EXPECT_EQ(SharedPrefsGatewayCursorStore::keyFor(std::nullopt), QStringLiteral("gateway_inbox_cursor"));

    SharedPrefsGatewayCursorStore first(QStringLiteral("u1"));
    SharedPrefsGatewayCursorStore second(QStringLiteral("u2"));
    EXPECT_FALSE(first.read());
    first.write(QStringLiteral("1700000000000-10"));
    EXPECT_EQ(first.read(), QStringLiteral("1700000000000-10"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("gateway_inbox_cursor_u1")), QStringLiteral("1700000000000-10"));
    EXPECT_FALSE(second.read());
    first.clear();
    EXPECT_FALSE(first.read());
}

} // namespace
} // namespace tolvik
