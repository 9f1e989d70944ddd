#include "providers/call_log/call_history_notifier.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/call_backend_client.h"
#include "services/http/http_transport.h"
#include "utils/time/iso_time.h"

#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's and Bob's call history as the stand-in keeps it, read by the history store with its
// requests going over loopback.
class CallHistoryOverStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        direct = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
        group = backend->createRoom(QStringLiteral("group"), QStringLiteral("Design"), QString(), ada.userId,
                                    {ada.userId, bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    static std::function<std::optional<QString>()> tokensOf(const test::DevBackendAccount& account)
    {
        return [token = account.accessToken] { return std::optional<QString>(token); };
    }

    // A call Ada placed to Bob, ended when `end`.
    void call(const QString& id, bool end)
    {
        const BackendJsonClient client(tokensOf(ada));
        test::waitForTask(client.put(QStringLiteral("/calls/") + id,
                                     Json{{"chat_id", direct.toStdString()},
                                          {"callee_ids", {bob.userId.toStdString()}},
                                          {"media", "video"}}));
        if (end)
            test::waitForTask(client.post(QStringLiteral("/calls/") + id + QStringLiteral("/end")));
    }

    CallHistoryPorts portsOf(const test::DevBackendAccount& account)
    {
        CallHistoryPorts ports;
        const auto tokens = tokensOf(account);
        ports.read = [tokens](CallLensKind kind, std::optional<CallHistoryCursor> after) -> QCoro::Task<CallHistoryPage> {
            co_return co_await CallBackendClient(tokens).history(kind, std::move(after));
        };
        ports.removeForMe = [tokens](QString key) -> QCoro::Task<bool> {
            co_return co_await CallBackendClient(tokens).removeMeetingForMe(std::move(key));
        };
        ports.restoreForMe = [tokens](QString key) -> QCoro::Task<void> {
            co_await CallBackendClient(tokens).restoreMeetingForMe(std::move(key));
        };
        ports.deleteForEveryone = [tokens](QString key) -> QCoro::Task<bool> {
            co_return co_await CallBackendClient(tokens).deleteMeetingForEveryone(std::move(key));
        };
        return ports;
    }

    static QStringList sessionsOf(const QList<CallHistory>& entries)
    {
        QStringList ids;
        for (const CallHistory& entry : entries)
            ids.append(entry.sessionId.value_or(entry.id));
        return ids;
    }

    static void settle(CallHistoryNotifier& history)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !history.state().loading; }, 10000));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada, bob;
    QString direct, group;
};

TEST_F(CallHistoryOverStandIn, TheLensesListTheAccountsCallsAndMeetings)
{
    call(QStringLiteral("c-ended"), true);
    call(QStringLiteral("c-live"), false);
    const QString past = formatWireTime(Instant::fromSeconds(QDateTime::currentSecsSinceEpoch() - 3600));
    test::waitForTask(BackendJsonClient(tokensOf(bob)).post(
        QStringLiteral("/scheduled-calls/"),
        Json{{"chat_room_id", group.toStdString()}, {"title", "Retro"}, {"scheduled_start_at", past.toStdString()}}));

    CallHistoryNotifier history(portsOf(bob), Scheduler::instance());
    settle(history);
    ASSERT_TRUE(history.state().fetched);
    ASSERT_EQ(history.state().calls.size(), 2);
    const CallHistory& meeting = history.state().calls[0].meeting ? history.state().calls[0] : history.state().calls[1];
    const CallHistory& ended = history.state().calls[0].meeting ? history.state().calls[1] : history.state().calls[0];
    EXPECT_EQ(ended.sessionId, "c-ended");
    EXPECT_EQ(ended.callerId, ada.userId);
    EXPECT_EQ(ended.callType, "video");
    EXPECT_EQ(ended.chatRoomType, "direct");
    EXPECT_FALSE(ended.canDeleteForEveryone) << "Bob did not place it";
    ASSERT_TRUE(meeting.meeting);
    EXPECT_EQ(meeting.meeting->title, "Retro");
    EXPECT_EQ(meeting.meeting->meetingStatus, "missed");
    EXPECT_TRUE(meeting.canDeleteForEveryone);
    EXPECT_EQ(sessionsOf(history.state().ongoing), QStringList{"c-live"});
    EXPECT_TRUE(history.showsOngoing(QStringLiteral("c-live"), std::nullopt));

    history.setKind(CallLensKind::calls);
    settle(history);
    EXPECT_EQ(sessionsOf(history.state().calls), QStringList{"c-ended"});
    history.setKind(CallLensKind::meetings);
    settle(history);
    ASSERT_EQ(history.state().calls.size(), 1);
    EXPECT_TRUE(history.state().calls[0].meeting);
    EXPECT_TRUE(history.state().ongoing.isEmpty());
}

TEST_F(CallHistoryOverStandIn, PagesFollowTheCursorWithoutRepeats)
{
    // 52 ended calls written as the call routes keep them, a minute apart, two on one second.
    Json ids = Json::array();
    for (int i = 0; i < 52; ++i) {
        const std::string id = "seeded-" + std::to_string(i);
        const qint64 at = 1767085200 - (i == 51 ? 50 : i) * 60;
        const Json seeded = {{"caller_id", ada.userId.toStdString()},
                             {"status", "ended"},
                             {"created_at", formatWireTime(Instant::fromSeconds(at)).toStdString()},
                             {"ended_at", formatWireTime(Instant::fromSeconds(at + 61)).toStdString()},
                             {"answer",
                              {{"pk", "pk-" + std::to_string(i)},
                               {"call_id", id},
                               {"call_type", "voice"},
                               {"chat_room_id", direct.toStdString()},
                               {"participants", {ada.userId.toStdString(), bob.userId.toStdString()}}}}};
        backend->store().setMeta(QString::fromStdString("call:" + id), QString::fromStdString(seeded.dump()));
        ids.push_back(id);
    }
    backend->store().setMetaJson(QStringLiteral("call_ids"), ids);

    CallHistoryNotifier history(portsOf(ada), Scheduler::instance());
    settle(history);
    ASSERT_EQ(history.state().calls.size(), 50);
    EXPECT_TRUE(history.state().hasMore);
    EXPECT_EQ(history.state().calls[0].durationSeconds, 61);
    history.loadMore();
    ASSERT_TRUE(test::pumpUntil([&] { return history.state().calls.size() == 52 && !history.state().hasMore; }, 10000));
    QStringList seen = sessionsOf(history.state().calls);
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 52);
}

TEST_F(CallHistoryOverStandIn, RemovalsAreTheUsersOwnAndDeletionIsTheCallersRight)
{
    call(QStringLiteral("c-1"), true);
    CallHistoryNotifier adas(portsOf(ada), Scheduler::instance());
    CallHistoryNotifier bobs(portsOf(bob), Scheduler::instance());
    settle(adas);
    settle(bobs);
    ASSERT_EQ(adas.state().calls.size(), 1);
    const QString key = adas.state().calls[0].id;

    EXPECT_EQ(test::waitForTask(bobs.removeMeetingForMe(MeetingRowTarget{direct, key})), std::nullopt);
    bobs.fetch();
    settle(bobs);
    EXPECT_TRUE(bobs.state().calls.isEmpty());
    adas.fetch();
    settle(adas);
    EXPECT_EQ(adas.state().calls.size(), 1) << "Bob's removal is Bob's alone";

    bobs.forgetRemoval(key);
    EXPECT_EQ(test::waitForTask(bobs.restoreMeetingForMe(MeetingRowTarget{direct, key})), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return bobs.state().calls.size() == 1; }, 10000)) << "read back from the server";

    const std::optional<QString> refused = test::waitForTask(bobs.deleteMeetingForEveryone(MeetingRowTarget{direct, key}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(bobs.state().meetingErrors.value(key), QStringLiteral("Couldn't delete it: ") + *refused);
    EXPECT_EQ(bobs.state().calls.size(), 1);

    EXPECT_EQ(test::waitForTask(adas.deleteMeetingForEveryone(MeetingRowTarget{direct, key})), std::nullopt);
    EXPECT_TRUE(adas.state().calls.isEmpty());
    bobs.fetch();
    settle(bobs);
    EXPECT_TRUE(bobs.state().calls.isEmpty());
}

} // namespace
} // namespace tolvik
