#include "services/notifications/background_push_handler.h"

#include "../chat/chat_service_backend_fixture.h"

#include "database/cache/user_key_value_cache.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/calls/call_ring_support.h"
#include "services/calls/call_system.h"
#include "platform/linux/notification_ledger_file.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

class PushTestCalls final : public CallSystem
{
public:
    QStringList shown;
    QStringList dismissed;
    QStringList answeredHere;
    bool refuseDismissal = false;

    QCoro::Task<void> showIncomingCall(QString, QString, QString, Json, bool, QString callId) override
    {
        shown << callId;
        co_return;
    }
    QCoro::Task<bool> isAnsweredOnThisDevice(QString callId) override { co_return answeredHere.contains(callId); }
    QCoro::Task<void> dismissLocally(QString callId) override
    {
        if (refuseDismissal)
            throw std::runtime_error("refused");
        dismissed << callId;
        co_return;
    }
};

class PushTestBanners final : public PushBanners
{
public:
    QList<QPair<PushAlert, bool>> posted;
    QList<Json> dismissals;
    void initialize() override {}
    void showAlert(const PushAlert& alert, bool playSound) override { posted.append({alert, playSound}); }
    void applyDismiss(const Json& data) override { dismissals << data; }
};

class BackgroundPushTest : public test::ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatServiceBackendTest::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        prefs->setString(QStringLiteral("brisko_last_auth_user_id"), alice.userId);
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Push"), QString(), alice.userId,
                                     {alice.userId});
        BackgroundPushPorts ports;
        ports.calls = calls;
        ports.banners = banners;
        ports.isPushAlreadyRead = [this](QString room, QString seq) {
            return room == readRoom && seq.toLongLong() <= readThrough;
        };
        const QString token = alice.accessToken;
        ports.accessToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        ports.signedInUserId = [this]() -> std::optional<QString> {
            return signedIn ? std::optional<QString>(alice.userId) : std::nullopt;
        };
        ports.prefs = prefs.get();
        ports.ledgerFolder = dir.filePath(QStringLiteral("ledgers"));
        handler = std::make_shared<BackgroundPushHandler>(std::move(ports));
    }
    void deliver(Json data) { test::waitForTask(PushIntake(handler).deliver(std::move(data))); }
    Json chatPush(const QString& messageId)
    {
        return Json{{"type", "chat_message"}, {"message_id", messageId.toStdString()},
                    {"room_id", roomId.toStdString()}, {"server_seq_id", "7"},
                    {"title", "Bob"},           {"body", "hello"}};
    }
    int acks() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + "/delivered", "POST").size()); }

    std::shared_ptr<PushTestCalls> calls = std::make_shared<PushTestCalls>();
    std::shared_ptr<PushTestBanners> banners = std::make_shared<PushTestBanners>();
    std::unique_ptr<Preferences> prefs;
    std::shared_ptr<BackgroundPushHandler> handler;
    QString roomId;
    QString readRoom;
    qint64 readThrough = 0;
    bool signedIn = true;
};

TEST_F(BackgroundPushTest, RingsUnderSessionIdElseUuidElseUnknownAndClaimsTheRing)
{
    deliver(Json{{"type", "call"}, {"uuid", "u9"}});
    deliver(Json{{"type", "voip_call"}, {"session_id", "s1"}, {"uuid", "ignored"}});
    deliver(Json{{"type", "active_call"}});

    EXPECT_EQ(calls->shown, QStringList({"u9", "s1", "unknown"}));
    EXPECT_TRUE(prefs->getInt(QStringLiteral("callShown_u9")).has_value());
    std::optional<NotificationLedgerFile> ledger =
        NotificationLedgerFile::forUser(dir.filePath(QStringLiteral("ledgers")), alice.userId);
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->wasClaimed(ringClaimKey(QStringLiteral("u9")), Clock::instance().now().millis()));
    EXPECT_FALSE(ledger->claim(ringClaimKey(QStringLiteral("u9")), Clock::instance().now().millis()));
}

TEST_F(BackgroundPushTest, StandDownsLeaveACallAnsweredHereUntilItEnds)
{
    calls->answeredHere = {QStringLiteral("c1")};
    deliver(Json{{"type", "call_cancelled"}, {"session_id", "c1"}});
    deliver(Json{{"type", "call_answered"}, {"session_id", "c1"}});
    EXPECT_TRUE(calls->dismissed.isEmpty());
    deliver(Json{{"type", "call_ended"}, {"session_id", "c1"}});
    deliver(Json{{"type", "call_handled_elsewhere"}, {"session_id", "c2"}});
    deliver(Json{{"type", "call_ended"}}); // no session: only traced
    EXPECT_EQ(calls->dismissed, QStringList({"c1", "c2"}));

    calls->refuseDismissal = true;
    deliver(Json{{"type", "call_ended"}, {"session_id", "c3"}}); // refused: traced, not thrown
    EXPECT_EQ(calls->dismissed.size(), 2);
}

TEST_F(BackgroundPushTest, AChatPushPostsABannerAndAcknowledgesDeliveryOnce)
{
    deliver(chatPush(QStringLiteral("m1")));

    ASSERT_EQ(banners->posted.size(), 1);
    EXPECT_EQ(banners->posted[0].first.id, QStringLiteral("m1"));
    EXPECT_TRUE(banners->posted[0].second);
    const QList<devbackend::HttpRequest> posts =
        backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + "/delivered", "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(posts[0].body)), Json({{"delivered_via", "push"}}));

    // The same message through a second carrier is already claimed.
    deliver(chatPush(QStringLiteral("m1")));
    EXPECT_EQ(banners->posted.size(), 1);
    EXPECT_EQ(acks(), 1);
}

TEST_F(BackgroundPushTest, ChatPushesThatShowNothingAndPostNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
    };
    const std::vector<Case> cases{
        {"read through a higher sequence elsewhere", [this](Json&) { readRoom = roomId; readThrough = 9; }},
        {"read through the same sequence", [this](Json&) { readRoom = roomId; readThrough = 7; }},
        {"an AI reply", [](Json& data) { data["message_type"] = "aiResponse"; }},
        {"a call message", [](Json& data) { data["message_type"] = "call"; }},
        {"no alert text", [](Json& data) { data.erase("title"); data.erase("body"); }},
        {"no known user", [this](Json&) { prefs->remove(QStringLiteral("brisko_last_auth_user_id")); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        readRoom.clear();
        prefs->setString(QStringLiteral("brisko_last_auth_user_id"), alice.userId);
        Json data = chatPush(QStringLiteral("q%1").arg(++n));
        c.change(data);
        deliver(std::move(data));
        EXPECT_TRUE(banners->posted.isEmpty()) << c.name;
        EXPECT_EQ(acks(), 0) << c.name;
    }
}

TEST_F(BackgroundPushTest, SoundNoneGivesASilentBannerAndDismissalsAreApplied)
{
    Json data = chatPush(QStringLiteral("m2"));
    data["sound"] = "none";
    deliver(data);
    ASSERT_EQ(banners->posted.size(), 1);
    EXPECT_FALSE(banners->posted[0].second);

    deliver(Json{{"type", "notif_dismiss"}, {"ids", "m2"}});
    ASSERT_EQ(banners->dismissals.size(), 1);
    EXPECT_EQ(banners->dismissals[0]["ids"], "m2");
}

TEST_F(BackgroundPushTest, CalendarChangeCachesTheUpcomingRangeOnlyWhenSignedIn)
{
    signedIn = false;
    deliver(Json{{"type", "calendar_changed"}});
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET").isEmpty());

    signedIn = true;
    deliver(Json{{"type", "calendar_changed"}});
    ASSERT_EQ(backend->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET").size(), 1);
    const QString key = CalendarRangeQuery::upcoming(Clock::instance().now()).key();
    UserKeyValueCache cache(CacheBinding(alice.userId), Clock::instance());
    const std::optional<UserKeyValueEntry> cached =
        test::waitForTask(cache.readEntry(CalendarRangeCache::entryKey(key)));
    ASSERT_TRUE(cached);
    const std::optional<Json> body = parseJson(cached->text);
    ASSERT_TRUE(body);
    EXPECT_TRUE((*body)["items"].is_array());
    EXPECT_FALSE(prefs->contains(CalendarRangeCache::retiredPreferenceKey(alice.userId)));
}

} // namespace
} // namespace tolvik
