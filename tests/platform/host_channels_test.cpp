#include "platform/host_channels.h"
#include "platform/linux/linux_host.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QTimer>

namespace tolvik {

namespace {

struct CaughtHostChannelError
{
    QString code;
    QString message;
    Json details;
    bool notImplemented = false;
};

CaughtHostChannelError invokeExpectingError(HostChannels& channels, const QString& channel, const QString& method)
{
    try {
        test::waitForTask(channels.invoke(channel, method, Json::object()));
    } catch (const HostChannelError& error) {
        const bool notImplemented = dynamic_cast<const HostChannelNotImplementedError*>(&error) != nullptr;
        return {error.code(), error.message(), error.details(), notImplemented};
    }
    ADD_FAILURE() << "no error for " << channel.toStdString() << "." << method.toStdString();
    return {};
}

} // namespace

TEST(HostChannels, RoutesToTheChannelHandlerWithMethodAndArguments)
{
    HostChannels channels;
    QString seenMethod;
    Json seenArgs;
    channels.setHandler(QStringLiteral("tolvik/echo"), [&](QString method, Json args) -> QCoro::Task<Json> {
        seenMethod = method;
        seenArgs = args;
        // Answer after a real event-loop turn, as a host would.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1);
        co_await timer;
        co_return Json{{"echo", args["text"]}};
    });
    const Json answer = test::waitForTask(channels.invoke(QStringLiteral("tolvik/echo"), QStringLiteral("say"),
                                                       Json{{"text", "hi"}, {"n", 2}}));
    EXPECT_EQ(seenMethod, QStringLiteral("say"));
    EXPECT_EQ(seenArgs, (Json{{"text", "hi"}, {"n", 2}}));
    EXPECT_EQ(answer, (Json{{"echo", "hi"}}));
}

TEST(HostChannels, HandlerErrorsReachTheCallerWithCodeAndDetails)
{
    HostChannels channels;
    channels.setHandler(QStringLiteral("tolvik/photos"), [](QString, Json) -> QCoro::Task<Json> {
        throw HostChannelError(QStringLiteral("permission_denied"), QStringLiteral("No access"),
                               Json{{"status", "denied"}});
        co_return Json();
    });
    const auto error = invokeExpectingError(channels, QStringLiteral("tolvik/photos"),
                                                              QStringLiteral("list"));
    EXPECT_EQ(error.code, QStringLiteral("permission_denied"));
    EXPECT_EQ(error.message, QStringLiteral("No access"));
    EXPECT_EQ(error.details, (Json{{"status", "denied"}}));
    EXPECT_FALSE(error.notImplemented);
}

TEST(HostChannels, UnansweredChannelIsNotImplementedAndRemovalTakesEffect)
{
    HostChannels channels;
    auto error = invokeExpectingError(channels, QStringLiteral("tolvik/callkit"),
                                                                      QStringLiteral("report"));
    EXPECT_TRUE(error.notImplemented);
    EXPECT_TRUE(error.message.contains(QStringLiteral("tolvik/callkit")));
    EXPECT_EQ(error.code, QStringLiteral("not_implemented"));

    channels.setHandler(QStringLiteral("tolvik/callkit"), [](QString, Json) -> QCoro::Task<Json> { co_return Json(true); });
    EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/callkit"), QStringLiteral("report"), {})), Json(true));
    channels.removeHandler(QStringLiteral("tolvik/callkit"));
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/callkit"), QStringLiteral("report")).notImplemented);
}

// The app's side of a channel is apart from the host's: each direction has its own handler.
TEST(HostChannels, TheAppSideAnswersTheHostsCallsOnItsOwn)
{
    HostChannels channels;
    EXPECT_EQ(test::waitForTask(channels.callApp(QStringLiteral("tolvik/mic_monitor"), QStringLiteral("captureStarted"), Json())),
              Json())
        << "nothing in the app handles it yet";

    QStringList heard;
    channels.setAppHandler(QStringLiteral("tolvik/mic_monitor"), [&heard](QString method, Json args) -> QCoro::Task<Json> {
        heard.append(method + QLatin1Char(' ') + QString::fromStdString(args.dump()));
        co_return Json("ok");
    });
    EXPECT_TRUE(channels.hasAppHandler(QStringLiteral("tolvik/mic_monitor")));
    EXPECT_FALSE(channels.hasHandler(QStringLiteral("tolvik/mic_monitor"))) << "the host's side is untouched";
    EXPECT_EQ(invokeExpectingError(channels, QStringLiteral("tolvik/mic_monitor"), QStringLiteral("stopSession")).notImplemented,
              true);
    EXPECT_EQ(test::waitForTask(channels.callApp(QStringLiteral("tolvik/mic_monitor"), QStringLiteral("captureEnded"),
                                                 Json{{"recordingId", "r1"}})),
              Json("ok"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("captureEnded {\"recordingId\":\"r1\"}")});

    // An empty handler takes it away, as removal does.
    channels.setAppHandler(QStringLiteral("tolvik/mic_monitor"), {});
    EXPECT_FALSE(channels.hasAppHandler(QStringLiteral("tolvik/mic_monitor")));
    channels.setAppHandler(QStringLiteral("tolvik/notifications"), [](QString, Json) -> QCoro::Task<Json> { co_return Json(1); });
    channels.removeAppHandler(QStringLiteral("tolvik/notifications"));
    EXPECT_EQ(test::waitForTask(channels.callApp(QStringLiteral("tolvik/notifications"), QStringLiteral("x"), Json())), Json());
}

TEST(LinuxHost, AnswersQuitAndUpdatesHonestly)
{
    HostChannels channels;
    LinuxHost::install(channels);
    EXPECT_EQ(channels.channels(),
              (QStringList{QStringLiteral("tolvik/apns_environment"), QStringLiteral("tolvik/callkit_hold"),
                           QStringLiteral("tolvik/capture_engine"), QStringLiteral("tolvik/cli_setup"),
                           QStringLiteral("tolvik/composer_keyboard"), QStringLiteral("tolvik/notification_ledger"),
                           QStringLiteral("tolvik/notifications"), QStringLiteral("tolvik/quit_control"), QStringLiteral("tolvik/silent_mode"),
                           QStringLiteral("tolvik/tracker_signals"), QStringLiteral("tolvik/updates")}));

    // A held call is acknowledged; the desktop has no system call interface to show it.
    const Json held = test::waitForTask(channels.invoke(QStringLiteral("tolvik/callkit_hold"), QStringLiteral("setCallHeld"),
                                                        Json{{"session_id", "s1"}, {"held", true}}));
    EXPECT_TRUE(held.is_null());
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/callkit_hold"), QStringLiteral("other")).notImplemented);

    const Json quit = test::waitForTask(channels.invoke(QStringLiteral("tolvik/quit_control"), QStringLiteral("confirmQuit"), {}));
    EXPECT_EQ(quit, (Json{{"allowed", true}}));
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/quit_control"), QStringLiteral("somethingElse")).notImplemented);

    const Json updates = test::waitForTask(channels.invoke(QStringLiteral("tolvik/updates"), QStringLiteral("checkForUpdates"), {}));
    EXPECT_EQ(updates["supported"], false);
    EXPECT_EQ(updates["updateAvailable"], false);

    // The app tells the desktop host it is up; the host answers it rather than refusing it.
    EXPECT_TRUE(test::waitForTask(channels.invoke(QStringLiteral("tolvik/notifications"), QStringLiteral("appReady"),
                                                  Json::object()))
                    .is_null());

    // No push service here: the environment a token would be for is still the production one.
    EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/apns_environment"), QStringLiteral("get"), {})),
              Json("production"));

    // No attachment panel on the desktop: every composer keyboard call answers nothing.
    for (const char* method : {"hideAttachmentPanel", "onKeyboardRequested", "anythingElse"})
        EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/composer_keyboard"),
                                                    QString::fromLatin1(method), {})),
                  Json());

    const Json silent = test::waitForTask(channels.invoke(QStringLiteral("tolvik/silent_mode"), QStringLiteral("isSilent"), {}));
    EXPECT_EQ(silent, Json(false));
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/silent_mode"), QStringLiteral("setSilent")).notImplemented);

    // The open chat is kept for the desktop banners; null clears it.
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/notifications"), QStringLiteral("setActiveChatId"),
                                      Json{{"chat_id", "room-1"}}));
    EXPECT_EQ(LinuxHost::activeChatId(), QStringLiteral("room-1"));
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/notifications"), QStringLiteral("setActiveChatId"),
                                      Json{{"chat_id", nullptr}}));
    EXPECT_EQ(LinuxHost::activeChatId(), std::nullopt);
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/notifications"), QStringLiteral("post")).notImplemented);
}

TEST(LinuxHost, ProcessInstanceComesWithTheLinuxHandlers)
{
    EXPECT_TRUE(HostChannels::instance().hasHandler(QStringLiteral("tolvik/quit_control")));
    EXPECT_TRUE(HostChannels::instance().hasHandler(QStringLiteral("tolvik/updates")));
}

TEST(RecordingHostChannels, RecordsCallsAndAnswersTheScript)
{
    test::RecordingHostChannels fake;
    ASSERT_EQ(&HostChannels::instance(), &fake);
    fake.answer(QStringLiteral("tolvik/notifications"), QStringLiteral("authorization"), Json{{"granted", true}});
    fake.fail(QStringLiteral("tolvik/notifications"), QStringLiteral("post"),
              HostChannelError(QStringLiteral("denied"), QStringLiteral("Notifications are off")));
    fake.answer(QStringLiteral("tolvik/badge"), QString(), Json(nullptr));

    HostChannels& channels = HostChannels::instance();
    EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/notifications"), QStringLiteral("authorization"), {})),
              (Json{{"granted", true}}));
    const auto denied = invokeExpectingError(channels, QStringLiteral("tolvik/notifications"), QStringLiteral("post"));
    EXPECT_EQ(denied.code, QStringLiteral("denied"));
    EXPECT_FALSE(denied.notImplemented);
    EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/badge"), QStringLiteral("set"), Json{{"count", 3}})),
              Json(nullptr));
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/unscripted"), QStringLiteral("x")).notImplemented);
    // A scripted "not implemented" keeps its type.
    fake.fail(QStringLiteral("tolvik/speech"), QString(),
              HostChannelNotImplementedError(QStringLiteral("tolvik/speech"), QStringLiteral("start")));
    EXPECT_TRUE(invokeExpectingError(channels, QStringLiteral("tolvik/speech"), QStringLiteral("start")).notImplemented);

    ASSERT_EQ(fake.calls().size(), 5);
    const auto badge = fake.callsTo(QStringLiteral("tolvik/badge"));
    ASSERT_EQ(badge.size(), 1);
    EXPECT_EQ(badge[0].method, QStringLiteral("set"));
    EXPECT_EQ(badge[0].args, (Json{{"count", 3}}));
}

} // namespace tolvik
