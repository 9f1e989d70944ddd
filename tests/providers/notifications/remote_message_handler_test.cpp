#include "providers/notifications/remote_message_handler.h"

#include "models/notifications/alert_frame.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_ring_support.h"
#include "services/calls/call_trace.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

class RecordingCallKit final : public CallKitService
{
public:
    struct Shown
    {
        QString callerName;
        QString title;
        bool video = false;
        QString callKey;
        std::optional<QString> label;
    };
    QCoro::Task<void> initialize() override
    {
        ++initialized;
        co_return;
    }
    QCoro::Task<void> showIncomingCall(QString, QString callTitle, QString callerName, Json, bool video,
                                       QString callKey, std::optional<QString> label) override
    {
        shown.push_back({callerName, callTitle, video, callKey, label});
        co_return;
    }
    int initialized = 0;
    std::vector<Shown> shown;
};

class RecordingCallManager final : public SystemCallManager
{
public:
    QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType, QString carrier) override
    {
        standDowns.push_back(sessionId + u'|' + eventType + u'|' + carrier);
        co_return;
    }
    QStringList standDowns;
};

class RemoteMessageHandlerTest : public ::testing::Test
{
public:
    RemoteMessageHandlerTest()
    {
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });
        CallTrace::instance().clear();
        clock.setWallClock(kNow);

        RemoteMessagePorts p;
        p.handledTapIds = &tapIds;
        p.trace = trace.get();
        p.signedInUserId = [this] { return userId; };
        p.applyDismiss = [this](Json data) -> QCoro::Task<bool> {
            ++dismissChecks;
            co_return data.value("type", std::string()) == "notif_dismiss";
        };
        p.openTarget = [this](NotificationTarget target, NotificationOpenOptions options) -> QCoro::Task<bool> {
            opened.push_back({target, options});
            co_return openResult;
        };
        p.showAlert = [this](AlertFrame frame, bool sound) -> QCoro::Task<void> {
            banners.push_back({frame, sound});
            co_return;
        };
        p.openChatTap = [this](Json data, EntryAttemptPtr attempt) -> QCoro::Task<bool> {
            chatTaps.push_back({data, attempt});
            co_return true;
        };
        p.syncRoom = [this](QString roomId) { synced.append(roomId); };
        p.viewingRoomId = [this] { return viewing; };
        p.isPushAlreadyRead = [this](QString roomId, Json) { return readRooms.contains(roomId); };
        p.claimAlert = [this](QString, QString messageId) -> QCoro::Task<bool> {
            co_return !claimedElsewhere.contains(messageId);
        };
        p.isCallInvitationProcessed = [this](QString key) { return processed.contains(key); };
        p.markCallInvitationAsProcessed = [this](QString key) { processed.insert(key); };
        p.lookupCall = [this](QString sessionId) -> QCoro::Task<std::optional<Json>> {
            lookedUp.append(sessionId);
            if (lookupGate)
                co_return co_await lookupGate->task();
            if (lookupFails)
                throw std::runtime_error("backend down");
            co_return callSession;
        };
        p.resolveRoomType = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return roomType; };
        p.markShown = [this](QString key) { CallShownRegistry::markShown(prefs, key, clock.now().millis()); };
        p.prepareMedia = [this](const CallMediaCredentials& media) { preparedMedia.append(media.room); };
        p.callKit = callKit;
        p.systemCalls = calls;
        p.appState = [] { return QStringLiteral("resumed"); };
        handler = std::make_unique<RemoteMessageHandler>(std::move(p));
    }

    void handle(Json data, bool tap = false, std::optional<EntryPoint> point = std::nullopt,
                std::optional<QString> messageId = std::nullopt)
    {
        RemoteMessage message;
        message.data = std::move(data);
        message.messageId = std::move(messageId);
        test::waitForTask(handler->handleMessage(std::move(message), tap, point));
    }
    void handle(RemoteMessage message, bool tap = false, std::optional<EntryPoint> point = std::nullopt)
    {
        test::waitForTask(handler->handleMessage(std::move(message), tap, point));
    }
    QList<Json> events() { return trace->queue().events(); }
    Json lastEvent()
    {
        const QList<Json> all = events();
        return all.isEmpty() ? Json() : all.last();
    }
    QStringList ringTraces()
    {
        QStringList lines;
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.channel == u"ring")
                lines << entry.message;
        }
        return lines;
    }
    static Json ring(const char* session = "s1")
    {
        return Json{{"type", "call"}, {"session_id", session}, {"caller_name", "Ada"}, {"call_type", "video"}};
    }
    static Json chatPush()
    {
        return Json{{"type", "message"},      {"room_id", "r1"},   {"message_id", "m1"},
                    {"sender_id", "u2"},      {"sender_name", "Bo"}, {"content", "hello"},
                    {"server_seq_id", "12"}};
    }

    static constexpr Instant kNow = Instant::fromMillis(1'780'000'000'000);
    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<EntryTrace> trace;
    QSet<QString> tapIds;
    std::optional<QString> userId = QStringLiteral("u1");
    int dismissChecks = 0;
    bool openResult = true;
    std::vector<std::pair<NotificationTarget, NotificationOpenOptions>> opened;
    std::vector<std::pair<AlertFrame, bool>> banners;
    std::vector<std::pair<Json, EntryAttemptPtr>> chatTaps;
    QStringList synced;
    std::optional<QString> viewing;
    QSet<QString> readRooms;
    QSet<QString> claimedElsewhere;
    QSet<QString> processed;
    QStringList lookedUp;
    std::optional<Completer<std::optional<Json>>> lookupGate;
    bool lookupFails = false;
    std::optional<Json> callSession;
    std::optional<QString> roomType;
    QStringList preparedMedia;
    std::shared_ptr<RecordingCallKit> callKit = std::make_shared<RecordingCallKit>();
    std::shared_ptr<RecordingCallManager> calls = std::make_shared<RecordingCallManager>();
    std::unique_ptr<RemoteMessageHandler> handler;
};

TEST_F(RemoteMessageHandlerTest, ATappedMessageIsLetThroughOnceAndACallTapHasNoAttempt)
{
    const Json alert{{"type", "task_assigned"}, {"alert_id", "a1"}, {"target_type", "task"}, {"target_id", "t1"}};
    handle(alert, true, EntryPoint::fcmInitial, QStringLiteral("gcm-1"));
    handle(alert, true, EntryPoint::fcmOpened, QStringLiteral("gcm-1"));

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second.point, EntryPoint::fcmInitial);
    ASSERT_EQ(events().size(), 2);
    EXPECT_EQ(events()[0]["outcome"], "opened");
    EXPECT_EQ(events()[0]["fields"]["push_type"], "task_assigned");
    EXPECT_EQ(events()[1]["outcome"], "duplicate");
    EXPECT_EQ(events()[1]["reason"], "stale_replay");

    // The same call push twice: never an attempt, never de-duplicated here.
    handle(ring("s9"), true, EntryPoint::fcmInitial);
    EXPECT_EQ(events().size(), 2);
    EXPECT_EQ(trace->openAttemptCount(), 0);
    ASSERT_EQ(callKit->shown.size(), 1u);
    EXPECT_EQ(callKit->shown[0].callKey, QStringLiteral("s9"));
}

TEST_F(RemoteMessageHandlerTest, NothingHappensWhileSignedOutAndATapIsDroppedWithoutItsIdKept)
{
    userId.reset();
    handle(chatPush());
    handle(ring());
    RemoteMessage tapped;
    tapped.data = chatPush();
    tapped.data.erase("message_id");
    tapped.sentTime = Instant::fromMillis(42);
    handle(tapped, true, EntryPoint::fcmOpened);

    EXPECT_EQ(dismissChecks, 0);
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(chatTaps.empty());
    EXPECT_TRUE(callKit->shown.empty());
    EXPECT_TRUE(synced.isEmpty());
    EXPECT_TRUE(tapIds.isEmpty());
    EXPECT_EQ(lastEvent()["outcome"], "dropped");
    EXPECT_EQ(lastEvent()["reason"], "not_signed_in");

    // Signed in again, the same tap goes through; its sent time is its id.
    userId = QStringLiteral("u1");
    handle(tapped, true, EntryPoint::fcmOpened);
    EXPECT_EQ(chatTaps.size(), 1u);
    EXPECT_TRUE(tapIds.contains(QStringLiteral("42")));
}

TEST_F(RemoteMessageHandlerTest, EarlyTypesAndForegroundAlertsShowNothing)
{
    struct Case
    {
        Json data;
        int dismissChecks;
    };
    const std::vector<Case> cases = {
        {Json{{"type", "chat_sync"}, {"room_id", "r1"}}, 0},
        {Json{{"type", "notif_dismiss"}, {"room_id", "r1"}}, 1},
        {Json{{"type", "reaction"}, {"room_id", "r1"}, {"message_id", "m1"}, {"sender_id", "u2"}}, 1},
        {Json{{"type", "message"}, {"alert_id", "a1"}, {"room_id", "r1"}, {"message_id", "m1"}, {"sender_id", "u2"}},
         1},
        {Json{{"type", "call"}, {"alert_id", "a2"}, {"session_id", "s1"}}, 1},
    };
    for (const Case& c : cases) {
        dismissChecks = 0;
        RemoteMessage message;
        message.data = c.data;
        message.title = QStringLiteral("Title");
        handle(message);
        EXPECT_EQ(dismissChecks, c.dismissChecks) << c.data.dump();
    }
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(synced.isEmpty());
    EXPECT_TRUE(callKit->shown.empty());
}

TEST_F(RemoteMessageHandlerTest, ATappedAlertOpensItsTargetAndAFailedOpeningIsRecorded)
{
    openResult = false;
    handle(Json{{"type", "approval"}, {"alert_id", "a1"}, {"room_id", "r1"}, {"message_id", ""}}, true);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second.roomId, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_EQ(opened[0].second.messageId, std::nullopt);
    EXPECT_EQ(opened[0].second.point, EntryPoint::fcmOpened);
    EXPECT_EQ(opened[0].second.chatData["alert_id"], "a1");
    EXPECT_EQ(lastEvent()["outcome"], "failed");
    EXPECT_EQ(lastEvent()["target"], "route");
}

TEST_F(RemoteMessageHandlerTest, ChatTapsOpenTheRoomThroughTheTapRouter)
{
    // Full: sender context, defaults for the missing name and content.
    Json full = chatPush();
    full.erase("sender_name");
    full.erase("content");
    full["is_personal_team"] = "true";
    handle(full, true, EntryPoint::fcmOpened);
    ASSERT_EQ(chatTaps.size(), 1u);
    EXPECT_EQ(chatTaps[0].first, (Json{{"room_id", "r1"},
                                       {"type", "chat_message"},
                                       {"team_id", ""},
                                       {"message_id", "m1"},
                                       {"sender_id", "u2"},
                                       {"sender_name", "New Message"},
                                       {"content", "You have a new message"}}));
    ASSERT_TRUE(chatTaps[0].second);
    EXPECT_FALSE(chatTaps[0].second->isFinished()); // the router finishes it
    EXPECT_TRUE(synced.isEmpty());

    // No sender: the room opens without sender context; a thread is synced first.
    handle(Json{{"type", "chat"}, {"room_id", "t1"}, {"parent_room_id", "r1"}, {"message_id", "m2"}}, true);
    ASSERT_EQ(chatTaps.size(), 2u);
    EXPECT_EQ(chatTaps[1].first,
              (Json{{"room_id", "t1"}, {"type", "chat_message"}, {"parent_room_id", "r1"}, {"message_id", "m2"}}));
    EXPECT_EQ(synced, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(events().size(), 0);

    // No room: nothing opens.
    handle(Json{{"type", "message"}, {"message_id", "m3"}, {"sender_id", "u2"}}, true);
    EXPECT_EQ(chatTaps.size(), 2u);
    EXPECT_EQ(lastEvent()["outcome"], "dropped");
    EXPECT_EQ(lastEvent()["reason"], "bad_payload");

    // A field of the wrong type fails the handling.
    handle(Json{{"type", "message"}, {"room_id", "r1"}, {"message_id", "m4"}, {"sender_id", 7}}, true);
    EXPECT_EQ(lastEvent()["outcome"], "failed");
    EXPECT_EQ(lastEvent()["reason"], "exception");
    EXPECT_FALSE(lastEvent()["fields"].value("detail", std::string()).empty());
}

TEST_F(RemoteMessageHandlerTest, ForegroundChatPushesSyncAndBannerUnlessSeenOrClaimed)
{
    struct Case
    {
        const char* name;
        std::function<void(RemoteMessageHandlerTest&)> arrange;
        Json extra;
        bool banner;
        bool sound;
    };
    const std::vector<Case> cases = {
        {"plain", [](RemoteMessageHandlerTest&) {}, Json::object(), true, true},
        {"no sound", [](RemoteMessageHandlerTest&) {}, Json{{"sound", "none"}}, true, false},
        {"room open", [](RemoteMessageHandlerTest& t) { t.viewing = QStringLiteral("r1"); }, Json::object(), false,
         false},
        {"read", [](RemoteMessageHandlerTest& t) { t.readRooms.insert(QStringLiteral("r1")); }, Json::object(), false,
         false},
        {"claimed", [](RemoteMessageHandlerTest& t) { t.claimedElsewhere.insert(QStringLiteral("m1")); },
         Json::object(), false, false},
    };
    for (const Case& c : cases) {
        banners.clear();
        synced.clear();
        viewing.reset();
        readRooms.clear();
        claimedElsewhere.clear();
        c.arrange(*this);
        Json data = chatPush();
        data.update(c.extra);
        handle(data);
        EXPECT_EQ(synced, QStringList{QStringLiteral("r1")}) << c.name;
        ASSERT_EQ(banners.size(), c.banner ? 1u : 0u) << c.name;
        if (c.banner) {
            EXPECT_EQ(banners[0].first.title, QStringLiteral("Bo")) << c.name;
            EXPECT_EQ(banners[0].second, c.sound) << c.name;
        }
    }
    EXPECT_EQ(events().size(), 0);
}

TEST_F(RemoteMessageHandlerTest, OtherPushesWithANotificationPartPostAPlainBanner)
{
    RemoteMessage message;
    message.data = Json{{"type", "weekly_digest"}};
    message.messageId = QStringLiteral("gcm-7");
    message.body = QStringLiteral("Your week");
    handle(message);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].first.alertId, QStringLiteral("gcm-7"));
    EXPECT_EQ(banners[0].first.kind, QStringLiteral("weekly_digest"));
    EXPECT_EQ(banners[0].first.groupKey, QStringLiteral("kind:weekly_digest"));
    EXPECT_EQ(banners[0].first.title, QStringLiteral("Notification"));
    EXPECT_EQ(banners[0].first.body, QStringLiteral("Your week"));
    EXPECT_TRUE(banners[0].second);

    // Without a notification part nothing shows; a tap of it is an unknown type.
    message.title.reset();
    message.body.reset();
    message.messageId = QStringLiteral("gcm-8");
    handle(message, true);
    EXPECT_EQ(banners.size(), 1u);
    EXPECT_EQ(lastEvent()["outcome"], "dropped");
    EXPECT_EQ(lastEvent()["reason"], "unknown_type");
}

TEST_F(RemoteMessageHandlerTest, RingGuardsStandStaleOverAndAnsweredCallsDown)
{
    struct Case
    {
        const char* name;
        Json session;
        std::optional<QString> roomType;
        bool presented;
        const char* trace;
    };
    const auto createdAgo = [](qint64 seconds) {
        return formatWireTime(kNow.plusMillis(-seconds * 1000)).toStdString();
    };
    const std::vector<Case> cases = {
        {"90 s", Json{{"status", "ringing"}, {"created_at", createdAgo(90)}}, {}, true, nullptr},
        {"91 s", Json{{"status", "ringing"}, {"created_at", createdAgo(91)}}, {}, false,
         "ring stood down: the push is stale"},
        {"ended", Json{{"status", "ringing"}, {"ended_at", createdAgo(5)}}, {}, false,
         "ring stood down: the call is already over"},
        {"no answer", Json{{"status", "no_answer"}}, {}, false, "ring stood down: the call is already over"},
        {"ongoing direct", Json{{"status", "ongoing"}, {"chat_room_id", "r1"}}, QStringLiteral("direct"), false,
         "ring stood down: answered on another device"},
        {"ongoing group", Json{{"status", "ongoing"}, {"chat_room_id", "r1"}}, QStringLiteral("group"), true,
         "ring kept: the session moved but this invitee is still wanted"},
        {"unknown", Json(), {}, true, "ring guards skipped: session lookup found nothing"},
    };
    int session = 0;
    for (const Case& c : cases) {
        callKit->shown.clear();
        CallTrace::instance().clear();
        callSession = c.session.is_null() ? std::nullopt : std::optional<Json>(c.session);
        roomType = c.roomType;
        const std::string id = "s" + std::to_string(++session);
        handle(ring(id.c_str()));
        EXPECT_EQ(callKit->shown.size(), c.presented ? 1u : 0u) << c.name;
        if (c.trace) {
            EXPECT_TRUE(ringTraces().contains(QString::fromLatin1(c.trace))) << c.name;
        }
        // Either way this carrier claimed the call.
        EXPECT_TRUE(processed.contains(ringClaimKey(QString::fromStdString(id)))) << c.name;
    }
}

TEST_F(RemoteMessageHandlerTest, ARingIsPresentedWhenTheLookupFailsOrHangsAndOnlyOnce)
{
    lookupFails = true;
    Json data = ring("s1");
    data["invitation_id"] = "inv-1";
    data["team_name"] = "Acme";
    data["call_title"] = "Standup";
    data["media"] = R"({"url":"wss://m","room":"call-s1","token":"t","identity":"u1"})";
    handle(data);
    ASSERT_EQ(callKit->shown.size(), 1u);
    EXPECT_EQ(callKit->shown[0].label, std::optional<QString>(QStringLiteral("Acme")));
    EXPECT_EQ(callKit->shown[0].title, QStringLiteral("Standup"));
    EXPECT_TRUE(callKit->shown[0].video);
    EXPECT_EQ(preparedMedia, QStringList{QStringLiteral("call-s1")});
    EXPECT_EQ(prefs.getInt(QStringLiteral("callShown_s1")), std::optional<qint64>(kNow.millis()));
    EXPECT_TRUE(ringTraces().contains(QStringLiteral("ring guards skipped: session lookup failed")));

    // The same invitation again, by its invitation id or its session.
    handle(Json{{"type", "voip_call"}, {"invitation_id", "inv-1"}});
    handle(ring("s1"));
    EXPECT_EQ(callKit->shown.size(), 1u);
    EXPECT_EQ(ringTraces().count(QStringLiteral("ring dropped: already seen")), 2);

    // A look-up without an answer is given up after 3 s.
    lookupFails = false;
    lookupGate.emplace();
    Json personal{{"type", "call"}, {"uuid", "cu-2"}, {"is_personal_team", "true"}};
    auto pending = handler->handleMessage(RemoteMessage{personal, {}, {}, {}, {}}, false, std::nullopt);
    clock.advanceMs(RemoteMessageHandler::kCallLookupTimeoutMs - 1);
    EXPECT_EQ(callKit->shown.size(), 1u);
    clock.advanceMs(1);
    test::waitForTask(std::move(pending));
    ASSERT_EQ(callKit->shown.size(), 2u);
    EXPECT_EQ(callKit->shown[1].callKey, QStringLiteral("cu-2"));
    EXPECT_EQ(callKit->shown[1].label, std::optional<QString>(QStringLiteral("DM")));
    EXPECT_EQ(callKit->shown[1].callerName, QStringLiteral("Incoming Call"));
    EXPECT_EQ(lookedUp.last(), QStringLiteral("cu-2"));
}

TEST_F(RemoteMessageHandlerTest, CallStateChangesStandTheRingDown)
{
    handle(Json{{"type", "call_ended"}, {"session_id", "s1"}});
    handle(Json{{"type", "call_handled_elsewhere"}, {"session_id", "s2"}});
    handle(Json{{"type", "call_cancelled"}});
    EXPECT_EQ(calls->standDowns, (QStringList{QStringLiteral("s1|call_ended|fcm"),
                                              QStringLiteral("s2|call_handled_elsewhere|fcm")}));
    int deltas = 0;
    for (const CallTraceEntry& entry : CallTrace::instance().entries())
        deltas += entry.channel == u"multi_device" && entry.message == u"state delta received";
    EXPECT_EQ(deltas, 3);
}

TEST(CallLivenessTest, EndedAtOrAFinalStatusIsDead)
{
    EXPECT_TRUE(CallLiveness::isConfirmedDead(Json("2026-01-01T00:00:00Z"), QStringLiteral("ongoing")));
    for (const char* status : {"ended", "cancelled", "declined", "missed", "no_answer"})
        EXPECT_TRUE(CallLiveness::isConfirmedDead(Json(), QString::fromLatin1(status))) << status;
    for (const char* status : {"ongoing", "ringing", "initiated"})
        EXPECT_FALSE(CallLiveness::isConfirmedDead(Json(), QString::fromLatin1(status))) << status;
    EXPECT_FALSE(CallLiveness::isConfirmedDead(Json(), std::nullopt));
}

} // namespace
} // namespace tolvik
