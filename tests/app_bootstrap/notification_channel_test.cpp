#include "app_bootstrap/notification_channel.h"

#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class NotificationChannelTest : public ::testing::Test
{
protected:
    NotificationChannelTest()
    {
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });
        host.answer(QStringLiteral("tolvik/notifications"), QStringLiteral("appReady"), Json());

        ports.trace = trace.get();
        ports.channel = &channel;
        ports.pending = &pending;
        ports.router = [] { return static_cast<RouterView*>(nullptr); };
        ports.appReady = [] { return true; };
        ports.quickAction = [this](QString method, Json) -> QCoro::Task<bool> {
            log.append(QStringLiteral("quick ") + method);
            co_return true;
        };
        ports.callTap = [this](Json data) -> QCoro::Task<bool> {
            log.append(QStringLiteral("callTap ") + QString::fromStdString(data.value("session_id", std::string())));
            co_return true;
        };
        ports.notificationTap = [this](Json arguments) -> QCoro::Task<bool> {
            log.append(QStringLiteral("tap ") + QString::fromStdString(arguments.value("n", std::string())));
            co_return true;
        };
        ports.voipToken = [this](QString token) -> QCoro::Task<void> {
            log.append(QStringLiteral("voipToken ") + token);
            co_return;
        };
        ports.callKitActionEarly = [this](Json) -> QCoro::Task<void> {
            log.append(QStringLiteral("callKitEarly"));
            co_return;
        };
        ports.openChats = [this](Json) -> QCoro::Task<void> {
            log.append(QStringLiteral("openChats"));
            co_return;
        };
        ports.underOverlay = [this](std::function<QCoro::Task<void>()> operation, QString loading,
                                    QString) -> QCoro::Task<void> {
            log.append(QStringLiteral("overlay ") + loading);
            co_await operation();
        };
        ports.callKitEvent = [this](QString method, Json) {
            const bool known = method == u"callKitAudioActivated";
            if (known)
                log.append(QStringLiteral("callKitEvent ") + method);
            return known;
        };
    }

    Json deliver(const char* method, Json arguments = Json())
    {
        return test::waitForTask(channel.deliver(QString::fromLatin1(method), std::move(arguments)));
    }
    Json dispatch(const char* method, Json arguments = Json())
    {
        return test::waitForTask(dispatchNotificationChannelCall(ports, QString::fromLatin1(method), std::move(arguments)));
    }

    test::FakeClock clock;
    test::RecordingHostChannels host;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<EntryTrace> trace;
    NotificationChannel channel{&host};
    PendingEntryCalls pending;
    NotificationChannelPorts ports;
    QStringList log;
};

// The channel's handler is the host channels' app-side one, so a host in this process reaches it
// there directly.
TEST_F(NotificationChannelTest, TheHandlerLivesOnTheHostChannelsAppSide)
{
    EXPECT_EQ(deliver("handleCallNotificationTap", Json{{"session_id", "s0"}}), Json()) << "nobody handles it yet";
    registerEarlyNotificationChannelHandler(ports);
    EXPECT_TRUE(channel.hasMethodHandler());
    EXPECT_TRUE(host.hasAppHandler(NotificationChannel::kChannel));
    EXPECT_EQ(test::waitForTask(host.callApp(NotificationChannel::kChannel, QStringLiteral("handleCallNotificationTap"),
                                             Json{{"session_id", "s1"}})),
              Json(true));
    EXPECT_EQ(log, QStringList{QStringLiteral("callTap s1")});
    channel.setMethodHandler(nullptr);
    EXPECT_FALSE(host.hasAppHandler(NotificationChannel::kChannel));
}

TEST_F(NotificationChannelTest, BeforeSignInTapsAreHeldAndTheNewestEightReplayedInOrderAfterTheInstall)
{
    registerEarlyNotificationChannelHandler(ports);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(deliver("handleNotificationTap", Json{{"n", std::to_string(i)}}), Json(true));
    EXPECT_TRUE(log.isEmpty()) << "nothing opens before sign-in";
    EXPECT_EQ(pending.held().size(), PendingEntryCalls::kCapacity);

    // Answered at once before sign-in: call taps, system call actions, quick actions, the engine's own events.
    EXPECT_EQ(deliver("handleCallNotificationTap", Json{{"session_id", "s1"}}), Json(true));
    EXPECT_EQ(deliver("onCallKitAction", Json{{"uuid", "u"}}), Json(true));
    EXPECT_EQ(deliver("handleInlineReply", Json{{"room_id", "r"}, {"reply_text", "hi"}}), Json(true));
    EXPECT_EQ(deliver("callKitAudioActivated", Json{{"uuid", "u"}}), Json(true));
    // Neither served nor held: no value, and not replayed later.
    EXPECT_EQ(deliver("onVoIPToken", Json("t")), Json());
    EXPECT_EQ(deliver("somethingNew"), Json());
    EXPECT_EQ(log, (QStringList{"callTap s1", "callKitEarly", "quick handleInlineReply",
                                "callKitEvent callKitAudioActivated"}));

    log.clear();
    installNotificationChannelHandlers([]() -> QCoro::Task<void> { co_return; }, ports);
    test::pumpUntil([this] { return log.size() >= 8; }, 2000);
    EXPECT_EQ(log, (QStringList{"tap 2", "tap 3", "tap 4", "tap 5", "tap 6", "tap 7", "tap 8", "tap 9"}));
    EXPECT_TRUE(pending.held().isEmpty());
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("appReady")).size(), 1);

    // From now on the full dispatcher answers.
    log.clear();
    EXPECT_EQ(deliver("handleNotificationTap", Json{{"n", "10"}}), Json(true));
    EXPECT_EQ(log, QStringList{"tap 10"});
}

TEST_F(NotificationChannelTest, TheFullDispatcherAnswersFalseForUnknownMethodsAndWrongArguments)
{
    EXPECT_EQ(dispatch("somethingNew", Json::object()), Json(false));
    EXPECT_EQ(dispatch("onVoIPToken", Json{{"token", "t"}}), Json(false));
    EXPECT_EQ(dispatch("handleCallNotificationTap", Json("s1")), Json(false));
    EXPECT_TRUE(log.isEmpty()) << "nothing stored or handed on";

    EXPECT_EQ(dispatch("onVoIPToken", Json("t")), Json(true));
    EXPECT_EQ(dispatch("callKitAudioActivated", Json{{"uuid", "u"}}), Json(true));
    EXPECT_EQ(dispatch("handleMarkAsRead", Json{{"room_id", "r"}}), Json(true));
    EXPECT_EQ(log, (QStringList{"voipToken t", "callKitEvent callKitAudioActivated", "quick handleMarkAsRead"}));
}

TEST_F(NotificationChannelTest, LinksAndSharesAreRecordedAsEntries)
{
    EXPECT_EQ(dispatch("handleShareDeepLink", Json{{"share_token", ""}}), Json(true));
    QList<Json> events = trace->queue().events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.last()["entry_point"], "app_link");
    EXPECT_EQ(events.last()["outcome"], "dropped");
    EXPECT_EQ(events.last()["reason"], "bad_payload");

    // No router yet: opened, and cold.
    EXPECT_EQ(dispatch("handleInviteDeepLink", Json{{"invite_token", "tok"}}), Json(true));
    events = trace->queue().events();
    EXPECT_EQ(events.last()["outcome"], "opened");
    EXPECT_EQ(events.last()["target"], "team_invite");
    EXPECT_EQ(events.last()["launch"], "cold");

    // A share without "chatIds": no count, the share returns and the attempt is opened.
    EXPECT_EQ(dispatch("handleIntentOpenChats", Json::object()), Json(true));
    EXPECT_EQ(log, (QStringList{"overlay Sharing to chats...", "openChats"}));
    events = trace->queue().events();
    EXPECT_EQ(events.last()["outcome"], "opened");
    EXPECT_EQ(events.last()["entry_point"], "ios_share_extension");
    EXPECT_FALSE(events.last()["fields"].contains("chats_targeted"));

    EXPECT_EQ(dispatch("handleIntentOpenChats", Json{{"chatIds", {"a", "b"}}}), Json(true));
    EXPECT_EQ(trace->queue().events().last()["fields"]["chats_targeted"], 2);
}

} // namespace
} // namespace tolvik
