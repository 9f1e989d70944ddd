#include "providers/presence/chat_presence_service.h"

#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct TypingFrame
{
    QString roomId;
    bool isTyping;
    std::optional<QString> audience;
    bool operator==(const TypingFrame&) const = default;
};

class ChatPresenceServiceTest : public ::testing::Test
{
protected:
    std::unique_ptr<ChatPresenceService> makeService(std::optional<QString> sessionUser = QStringLiteral("me"))
    {
        ChatPresenceService::Options options;
        options.send = [this](const QString& room, bool typing, const std::optional<QString>& audience) {
            frames.push_back({room, typing, audience});
        };
        options.typingStarted = [this](const QString& room) { started.push_back(room); };
        options.router = &router;
        options.fallbackUserId = [sessionUser] { return sessionUser; };
        return std::make_unique<ChatPresenceService>(options);
    }

    void heard(const QString& room, const Json& data)
    {
        router.route(QStringLiteral("chat.typing"), QStringLiteral("chat:") + room, data, QStringLiteral("me"));
    }

    test::FakeClock clock;
    ChatGateway gateway;
    ChatInboxRouter router{&gateway};
    std::vector<TypingFrame> frames;
    std::vector<QString> started;
};

TEST_F(ChatPresenceServiceTest, TypingSendsAtOnceAndEvery3sThenOneStopFrame)
{
    auto service = makeService();
    service->setTyping(true, QStringLiteral("r1"), QStringLiteral("internal"));
    EXPECT_EQ(frames, (std::vector<TypingFrame>{{QStringLiteral("r1"), true, QStringLiteral("internal")}}));
    clock.advanceMs(2999);
    EXPECT_EQ(frames.size(), 1u);
    clock.advanceMs(1);
    clock.advanceMs(3000);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames.back(), (TypingFrame{QStringLiteral("r1"), true, QStringLiteral("internal")}));

    // Typing again in the same room restarts the resend, and is one start.
    service->setTyping(true, QStringLiteral("r1"));
    EXPECT_EQ(started, (std::vector<QString>{QStringLiteral("r1")}));
    service->setTyping(false, QStringLiteral("r1"));
    EXPECT_EQ(frames.back(), (TypingFrame{QStringLiteral("r1"), false, std::nullopt}));
    const size_t sent = frames.size();
    clock.advanceMs(30'000);
    EXPECT_EQ(frames.size(), sent);

    service->setTyping(true, QStringLiteral("r1"));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(ChatPresenceServiceTest, SignedOutSendsNothingAndSigningOutStopsTheResends)
{
    auto signedOut = makeService(std::nullopt);
    signedOut->setTyping(true, QStringLiteral("r1"));
    clock.advanceMs(10'000);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(started.empty());

    auto service = makeService(std::nullopt);
    service->setCurrentUserId(QStringLiteral("me"));
    std::vector<QStringList> lists;
    auto release = service->watchTypingUsers(QStringLiteral("r2"), [&](const QStringList& ids) { lists.push_back(ids); });
    heard(QStringLiteral("r2"), Json{{"user_id", "bob"}, {"is_typing", true}});
    ASSERT_EQ(lists.back(), QStringList{QStringLiteral("bob")});
    service->setTyping(true, QStringLiteral("r1"));
    ASSERT_EQ(frames.size(), 1u);

    service->setCurrentUserId(std::nullopt);
    clock.advanceMs(30'000);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_TRUE(lists.back().isEmpty());
    EXPECT_TRUE(service->state().empty());
    // The next account starts clean: its first typing is a fresh start.
    service->setCurrentUserId(QStringLiteral("other"));
    service->setTyping(true, QStringLiteral("r1"));
    EXPECT_EQ(started.size(), 2u);
    release();
}

TEST_F(ChatPresenceServiceTest, OthersTypingIsListedInOrderAndExpiresAfter9s)
{
    auto service = makeService();
    std::vector<QStringList> lists;
    auto release = service->watchTypingUsers(QStringLiteral("r1"), [&](const QStringList& ids) { lists.push_back(ids); });
    ASSERT_EQ(lists.size(), 1u); // the current list at once
    EXPECT_TRUE(lists[0].isEmpty());

    heard(QStringLiteral("r1"), Json{{"user_id", "bob"}, {"is_typing", true}});
    heard(QStringLiteral("r1"), Json{{"user_id", "me"}, {"is_typing", true}}); // never the signed-in user
    heard(QStringLiteral("r1"), Json{{"is_typing", true}});                    // no user: ignored
    clock.advanceMs(1000);
    heard(QStringLiteral("r1"), Json{{"user_id", "ann"}, {"is_typing", true}});
    heard(QStringLiteral("r1"), Json{{"user_id", "bob"}, {"is_typing", true}}); // keeps its place
    EXPECT_EQ(lists.back(), (QStringList{QStringLiteral("bob"), QStringLiteral("ann")}));
    EXPECT_EQ(service->state(), (TypingMap{{QStringLiteral("r1"), {QStringLiteral("ann"), QStringLiteral("bob")}}}));

    heard(QStringLiteral("r1"), Json{{"user_id", "bob"}, {"is_typing", false}});
    EXPECT_EQ(lists.back(), QStringList{QStringLiteral("ann")});
    // No stop event: ann goes at the first tick more than 9 s after she was heard.
    clock.advanceMs(9000);
    EXPECT_EQ(lists.back(), QStringList{QStringLiteral("ann")});
    clock.advanceMs(3000);
    EXPECT_TRUE(lists.back().isEmpty());
    EXPECT_TRUE(service->state().empty());
    release();
}

TEST_F(ChatPresenceServiceTest, FreshnessIsStrictAt9Seconds)
{
    const Instant now = Instant::fromSeconds(1000);
    TypistTable typists{
        {QStringLiteral("r1"),
         {{QStringLiteral("exactly"), now.plusMicros(-9'000'000)}, {QStringLiteral("late"), now.plusMicros(-9'000'001)}}},
        {QStringLiteral("r2"), {{QStringLiteral("old"), now.plusMicros(-20'000'000)}}},
    };
    const TypingMap fresh = ChatPresenceService::freshTypers(typists, now);
    EXPECT_EQ(fresh, (TypingMap{{QStringLiteral("r1"), {QStringLiteral("exactly")}}}));
    // Emptied rooms stay in the table but not in the result.
    EXPECT_TRUE(typists.contains(QStringLiteral("r2")));
    EXPECT_TRUE(typists[QStringLiteral("r2")].empty());
}

TEST_F(ChatPresenceServiceTest, TypingInRoomFollowsTheGlobalMap)
{
    StateContainer root;
    StateContainer scope(root, {chatPresenceServiceProvider.overrideWith([this](StateContainer&) {
                             ChatPresenceService::Options options;
                             options.send = [](const QString&, bool, const std::optional<QString>&) {};
                             options.typingStarted = [](const QString&) {};
                             options.router = &router;
                             options.fallbackUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
                             return std::make_unique<ChatPresenceService>(options);
                         }),
                         globalTypingMapProvider.inScope(), typingInRoomProvider.inScope(),
                         typingUsersProvider.inScope()});
    auto& inRoom = scope.read(typingInRoomProvider(QStringLiteral("r1")));
    EXPECT_TRUE(inRoom.state().isEmpty());
    heard(QStringLiteral("r1"), Json{{"user_id", "bob"}, {"is_typing", true}});
    test::drainEvents();
    EXPECT_EQ(inRoom.state(), QStringList{QStringLiteral("bob")});
    EXPECT_TRUE(scope.read(typingInRoomProvider(QStringLiteral("r9"))).state().isEmpty());
    EXPECT_EQ(scope.read(typingUsersProvider(QStringLiteral("r1"))).state(), QStringList{QStringLiteral("bob")});
}

} // namespace
} // namespace tolvik
