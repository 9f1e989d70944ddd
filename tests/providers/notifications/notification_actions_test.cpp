#include "providers/notifications/notification_actions.h"

#include "services/chat/chat_service_backend_fixture.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvik {
namespace {

// A transport whose calls never answer; it keeps each call's permit.
class HeldActionTransport final : public NotificationActionTransport
{
public:
    QCoro::Task<void> send(QString, SendPermit permit, QString, QString) override { return hold(std::move(permit)); }
    QCoro::Task<void> markRead(QString, SendPermit permit) override { return hold(std::move(permit)); }
    QCoro::Task<void> mute(QString, SendPermit permit) override { return hold(std::move(permit)); }

    std::vector<SendPermit> permits;
    Completer<> never;

private:
    QCoro::Task<void> hold(SendPermit permit)
    {
        permits.push_back(std::move(permit));
        return never.task();
    }
};

// Quick actions over the backend transport against the stand-in.
class NotificationActionsTest : public test::ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatServiceBackendTest::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("action_prefs.json")));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Actions"), QString(), alice.userId,
                                     {alice.userId});
        NotificationActionsEnv env;
        env.prefs = prefs.get();
        env.signedInUserId = [] { return std::optional<QString>(); };
        const QString base = backend.baseUrl().toString();
        const QString token = alice.accessToken;
        env.background = [base, token] {
            BackendActionTransportOptions options;
            options.baseUrl = base;
            options.accessToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
            return std::make_shared<BackendActionTransport>(std::move(options));
        };
        NotificationActions::setEnvForTesting(std::move(env));
    }
    void TearDown() override
    {
        NotificationActions::resetForTesting();
        test::ChatServiceBackendTest::TearDown();
    }

    QString mutePath() const { return QStringLiteral("/api/v1/chat/rooms/") + roomId + "/notification-level"; }
    int mutes() { return int(backend.backend().requestsTo(mutePath(), "PUT").size()); }
    bool mute(bool keep = false)
    {
        return test::waitForTask(NotificationActions::mute(roomId, alice.userId.toUpper(), keep, 10000));
    }
    void queue(const QString& room, const QString& recipient)
    {
        ASSERT_TRUE(test::waitForTask(NotificationActions::retryLater(room, recipient)));
    }

    std::unique_ptr<Preferences> prefs;
    QString roomId;
};

TEST_F(NotificationActionsTest, RepliesSendOnceUnderTheClientIdAndMarkReadPostsTheTime)
{
    ASSERT_TRUE(test::waitForTask(
        NotificationActions::reply(roomId, QStringLiteral("  on my way "), QStringLiteral("c-1"), alice.userId)));
    const auto sends = backend.backend().requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends.first().header("Idempotency-Key"), QByteArray("c-1"));
    const Json body = Json::parse(sends.first().body.toStdString());
    EXPECT_EQ(body["content"], "on my way");
    EXPECT_EQ(body["id"], "c-1");
    EXPECT_EQ(body["message_type"], "text");
    EXPECT_EQ(backend->roomMessages(roomId).size(), 1);

    ASSERT_TRUE(test::waitForTask(NotificationActions::markRead(roomId, alice.userId)));
    const auto reads = backend.backend().requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + "/read", "POST");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_TRUE(Json::parse(reads.first().body.toStdString()).contains("read_at"));
}

// An action whose calls outlast its deadline ends failed, and the calls still out may no longer send:
// the permit closes with the run.
TEST_F(NotificationActionsTest, AnActionPastItsDeadlineClosesThePermitsOfItsCallsStillOut)
{
    auto held = std::make_shared<HeldActionTransport>();
    NotificationActionsEnv env;
    env.prefs = prefs.get();
    env.signedInUserId = [] { return std::optional<QString>(); };
    env.background = [held] { return held; };
    NotificationActions::setEnvForTesting(std::move(env));

    QCoro::Task<bool> reading = NotificationActions::markRead(roomId, alice.userId, 20);
    ASSERT_EQ(held->permits.size(), 1u);
    EXPECT_TRUE(held->permits.front().maySend());
    ASSERT_TRUE(test::pumpUntil([&] { return reading.isReady(); }));
    EXPECT_FALSE(test::waitForTask(std::move(reading)));
    ASSERT_FALSE(held->permits.empty());
    for (const SendPermit& permit : held->permits)
        EXPECT_FALSE(permit.maySend());
}

TEST_F(NotificationActionsTest, ActionsThatMayNotRunSendNothing)
{
    EXPECT_FALSE(test::waitForTask(NotificationActions::reply(roomId, QStringLiteral("   "), {}, alice.userId)));
    EXPECT_FALSE(test::waitForTask(NotificationActions::reply(roomId, QStringLiteral("hi"), {}, std::nullopt)));
    EXPECT_FALSE(test::waitForTask(NotificationActions::reply(roomId, QStringLiteral("hi"), {}, QString())));
    EXPECT_FALSE(test::waitForTask(NotificationActions::markRead(roomId, std::nullopt)));
    for (const QString& room : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QString()}) {
        EXPECT_FALSE(test::waitForTask(NotificationActions::markRead(room, alice.userId))) << room.toStdString();
        EXPECT_FALSE(test::waitForTask(NotificationActions::mute(room, alice.userId, true))) << room.toStdString();
    }
    EXPECT_FALSE(test::waitForTask(NotificationActions::fromDelegate(
        QStringLiteral("handleInlineReply"), Json{{"room_id", roomId.toStdString()}, {"recipient_id", "x"}})));
    EXPECT_FALSE(test::waitForTask(NotificationActions::fromDelegate(
        QStringLiteral("handleSomethingElse"), Json{{"room_id", roomId.toStdString()}})));
    EXPECT_TRUE(backend.backend().requestLog().isEmpty());
    EXPECT_TRUE(NotificationActions::storedRetries().isEmpty());
}

TEST_F(NotificationActionsTest, ARefusalEndsAtOnceAndIsQueuedAServerFailureIsTriedAgainARedirectFails)
{
    backend->overrideRoute("PUT", mutePath(), devbackend::ScriptedAnswer::json(404, Json{{"detail", "gone"}}));
    EXPECT_FALSE(mute(true));
    EXPECT_EQ(mutes(), 1);
    const auto queued = NotificationActions::storedRetries();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().roomId, roomId);
    EXPECT_EQ(queued.first().recipientId, alice.userId.toLower());
    EXPECT_EQ(queued.first().action, QStringLiteral("mute"));

    backend.backend().clearRequestLog();
    backend->overrideRoute("PUT", mutePath(), devbackend::ScriptedAnswer::json(503, Json::object()));
    EXPECT_TRUE(mute());
    EXPECT_EQ(mutes(), 2);

    backend.backend().clearRequestLog();
    devbackend::ScriptedAnswer moved;
    moved.status = 302;
    moved.times = 0;
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
    backend->overrideRoute("PUT", mutePath(), moved);
    EXPECT_FALSE(mute(true));
    EXPECT_EQ(mutes(), 2);
    EXPECT_TRUE(backend.backend().requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    // Queued again for the same room and recipient: still one entry.
    EXPECT_EQ(NotificationActions::storedRetries().size(), 1);
}

TEST_F(NotificationActionsTest, TheRetryStoreKeepsTwentyAndMakesRoomForItsOwnRecipientOnly)
{
    for (int i = 0; i < NotificationActions::kMaxRetries; ++i)
        queue(QStringLiteral("room-%1").arg(i), QStringLiteral("other-%1").arg(i % 3));
    EXPECT_FALSE(test::waitForTask(NotificationActions::retryLater(roomId, alice.userId)));
    EXPECT_EQ(NotificationActions::storedRetries().size(), NotificationActions::kMaxRetries);

    // other-0's earliest entry makes way; the new one goes last.
    queue(QStringLiteral("room-new"), QStringLiteral("OTHER-0"));
    const auto entries = NotificationActions::storedRetries();
    ASSERT_EQ(entries.size(), NotificationActions::kMaxRetries);
    EXPECT_EQ(entries.first().roomId, QStringLiteral("room-1"));
    EXPECT_EQ(entries.last().roomId, QStringLiteral("room-new"));
    EXPECT_EQ(entries.last().recipientId, QStringLiteral("other-0"));

    // The same room and recipient again: one entry, a new id, at the end.
    const QString before = entries.at(1).id;
    queue(QStringLiteral("room-2"), QStringLiteral("other-2"));
    const auto again = NotificationActions::storedRetries();
    EXPECT_EQ(again.size(), NotificationActions::kMaxRetries);
    EXPECT_EQ(again.last().roomId, QStringLiteral("room-2"));
    EXPECT_NE(again.last().id, before);
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const auto& e) { return e.roomId == u"room-2"; }), 1);
}

TEST_F(NotificationActionsTest, DrainingMutesTheRecipientsQueueAndKeepsTheRest)
{
    prefs->setString(NotificationActions::kRetriesKey,
                     QStringLiteral(R"([{"id":"bad","action":"mute","room_id":"..","recipient_id":"x"}, 7])"));
    queue(roomId, alice.userId);
    queue(QStringLiteral("room-b"), QStringLiteral("bob"));
    EXPECT_EQ(test::waitForTask(NotificationActions::drainRetries(QStringLiteral("nobody"))), 0);
    EXPECT_EQ(NotificationActions::storedRetries().size(), 2); // the invalid entry is gone
    EXPECT_EQ(mutes(), 0);

    EXPECT_EQ(test::waitForTask(NotificationActions::drainRetries(alice.userId)), 1);
    EXPECT_EQ(mutes(), 1);
    const auto left = NotificationActions::storedRetries();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recipientId, QStringLiteral("bob"));
}

TEST(NotificationActionsStore, DecodingSkipsWhatIsNotAnEntryAndReadsValuesAsText)
{
    EXPECT_TRUE(NotificationActions::decodeRetries(std::nullopt).isEmpty());
    EXPECT_TRUE(NotificationActions::decodeRetries(QStringLiteral("{nope")).isEmpty());
    EXPECT_TRUE(NotificationActions::decodeRetries(QStringLiteral(R"({"id":"a"})")).isEmpty());
    const auto entries = NotificationActions::decodeRetries(
        QStringLiteral(R"([1, {"id": 5, "action": "mute", "room_id": "r", "recipient_id": "u"}])"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().id, QStringLiteral("5"));
    EXPECT_EQ(NotificationActionRefused(404).what(), std::string("NotificationActionRefused(404)"));
}

} // namespace
} // namespace tolvik
