#include "providers/notifications/notification_handler_service.h"

#include "core/config/app_constants.h"
#include "platform/host_channels.h"
#include "providers/notifications/notification_target_opener.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_notification_window.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

Json tapArguments(Json data, const std::optional<QString>& action = std::nullopt)
{
    Json args{{"notification_data", std::move(data)}};
    if (action)
        args["action"] = action->toStdString();
    return args;
}

class NotificationHandlerTest : public ::testing::Test
{
protected:
    NotificationHandlerTest()
    {
        AppConstants::loadEnvironment({});
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });
        NotificationHandlerOptions options;
        options.trace = trace.get();
        options.channels = &channels;
        options.isLocalReady = [this] { return localReady; };
        options.localReady = [this] { return readyGate.task(); };
        options.openTray = [this] { ++trayOpenings; };
        options.localPayloadTap = [this](QString payload, std::optional<QString> action) -> QCoro::Task<void> {
            localTaps.append({payload, action});
            co_return;
        };
        service = std::make_unique<NotificationHandlerService>(options);
        service->setWindow(&window);
    }
    ~NotificationHandlerTest() override { AppConstants::unloadEnvironmentForTesting(); }

    // The finished attempts, oldest first.
    QList<Json> events() { return trace->queue().events(); }
    Json lastEvent()
    {
        const QList<Json> all = events();
        return all.isEmpty() ? Json() : all.last();
    }
    bool tap(Json data) { return test::waitForTask(service->handleNotificationTap(tapArguments(std::move(data)))); }
    bool open(NotificationTarget target, NotificationOpenOptions options = {})
    {
        return test::waitForTask(NotificationTargetOpener::open(*service, std::move(target), std::move(options)));
    }
    static NotificationTarget target(const char* type, std::optional<QString> id = std::nullopt,
                                     std::optional<QString> workspace = std::nullopt)
    {
        return NotificationTarget{QString::fromLatin1(type), std::move(id), std::move(workspace)};
    }
    static Json chatTap(const char* room, std::optional<QString> message = std::nullopt)
    {
        Json data{{"type", "message"}, {"room_id", room}};
        if (message)
            data["message_id"] = message->toStdString();
        return data;
    }
    // Lets the open check of a navigation run out.
    void passOpenCheck() { clock.advanceMs(NotificationHandlerService::kOpenCheckMs); }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    HostChannels channels;
    std::unique_ptr<EntryTrace> trace;
    test::FakeNotificationWindow window;
    std::unique_ptr<NotificationHandlerService> service;
    bool localReady = true;
    Completer<void> readyGate;
    int trayOpenings = 0;
    QList<std::pair<QString, std::optional<QString>>> localTaps;
};

TEST_F(NotificationHandlerTest, AChatTapOpensItsRoomAndTheOpenCheckVerifiesIt)
{
    window.listed(QStringLiteral("r1"));
    window.messagesOnOpen = 3;
    EXPECT_TRUE(tap(Json{{"type", "chat_message"}, {"room_id", "r1"}, {"message_id", "m1"}, {"team_id", "t9"}}));
    EXPECT_EQ(window.prepared, QStringList{"r1"});
    EXPECT_EQ(window.preparedHints, (QList<std::optional<QString>>{QStringLiteral("t9")}));
    EXPECT_EQ(window.routes, QStringList{"/chats"});
    EXPECT_EQ(window.features.first().first, QStringLiteral("chats"));
    EXPECT_TRUE(events().isEmpty()) << "open until the check";
    EXPECT_EQ(trace->openAttemptCount(), 1);

    passOpenCheck();
    const Json event = lastEvent();
    EXPECT_EQ(event["outcome"], "opened");
    EXPECT_EQ(event["entry_point"], "macos_native_tap");
    EXPECT_EQ(event["target"], "chat");
    EXPECT_EQ(event["room_id"], "r1");
    EXPECT_EQ(event["message_id"], "m1");
    const Json& fields = event["fields"];
    EXPECT_EQ(fields["room_cached"], true);
    EXPECT_EQ(fields["thread"], false);
    EXPECT_EQ(fields["app_ready"], true);
    EXPECT_EQ(fields["workspace_switched"], false);
    EXPECT_EQ(fields["messages_at_open"], 3);
    EXPECT_EQ(fields["messages_after_open"], 3);
    EXPECT_FALSE(fields.contains("verified"));
    for (const char* stage : {"wait_navigator_ms", "wait_ready_ms", "hydrate_ms", "navigate_ms"})
        EXPECT_TRUE(fields.contains(stage)) << stage;
    EXPECT_EQ(window.watcherCount(), 0) << "the subscription is closed";

    // A numeric room id opens the room of its decimal text.
    EXPECT_TRUE(tap(Json{{"type", "chat"}, {"room_id", 42}}));
    EXPECT_EQ(window.prepared.last(), QStringLiteral("42"));
}

TEST_F(NotificationHandlerTest, TheSameBannerWithinTenSecondsOpensOnce)
{
    window.messagesOnOpen = 1;
    EXPECT_TRUE(tap(chatTap("r1", QStringLiteral("m1"))));
    clock.advanceMs(9000);
    // From another way in, too.
    EXPECT_TRUE(test::waitForTask(service->handleChatNotificationTap(chatTap("r1", QStringLiteral("m1")))));
    EXPECT_EQ(window.prepared.size(), 1);
    EXPECT_EQ(lastEvent()["outcome"], "duplicate");
    EXPECT_EQ(lastEvent()["entry_point"], "in_app");
    EXPECT_FALSE(lastEvent().contains("reason"));
    clock.advanceMs(1000);
    EXPECT_TRUE(tap(chatTap("r1", QStringLiteral("m1"))));
    EXPECT_EQ(window.prepared.size(), 1) << "exactly 10 s is still inside the window";
    clock.advanceMs(1);
    EXPECT_TRUE(tap(chatTap("r1", QStringLiteral("m1"))));
    EXPECT_EQ(window.prepared.size(), 2);

    // Without message ids the room alone is the key; another message is another banner.
    EXPECT_TRUE(tap(chatTap("r2")));
    EXPECT_TRUE(tap(chatTap("r2")));
    EXPECT_EQ(window.prepared.count(QStringLiteral("r2")), 1);
    EXPECT_TRUE(tap(chatTap("r2", QStringLiteral("m7"))));
    EXPECT_EQ(window.prepared.count(QStringLiteral("r2")), 2);
}

TEST_F(NotificationHandlerTest, ARoomStillEmptyAndLoadingFourSecondsLaterIsStuck)
{
    window.messagesOnOpen = 0;
    window.loadOnOpen = ChatLoadState::loading;
    EXPECT_TRUE(tap(chatTap("unknown-room", QStringLiteral("m1"))));
    ASSERT_TRUE(window.listedRoom(QStringLiteral("unknown-room")).has_value()) << "its placeholder is listed";
    clock.advanceMs(3999);
    EXPECT_TRUE(events().isEmpty());
    clock.advanceMs(1);
    const Json event = lastEvent();
    EXPECT_EQ(event["outcome"], "timeout");
    EXPECT_EQ(event["reason"], "stuck_loading");
    EXPECT_EQ(event["fields"]["room_cached"], false);
    EXPECT_EQ(event["fields"]["messages_after_open"], 0);
    EXPECT_FALSE(event["fields"].contains("verified"));
}

TEST_F(NotificationHandlerTest, ANarrowWindowPushesTheChatPage)
{
    for (const int width : {768, 767}) {
        window.width = width;
        window.chatDetailsOpened.clear();
        window.chatDetailsShowing = {QStringLiteral("r1")};
        EXPECT_TRUE(tap(chatTap("r1", QString::number(width))));
        passOpenCheck();
        if (width >= 768) {
            EXPECT_TRUE(window.chatDetailsOpened.isEmpty());
            EXPECT_FALSE(lastEvent()["fields"].contains("already_open"));
        } else {
            EXPECT_EQ(window.chatDetailsOpened, QStringList{"r1"});
            EXPECT_EQ(lastEvent()["fields"]["already_open"], true);
        }
    }
}

TEST_F(NotificationHandlerTest, ANewerChatTapSupersedesOneStillWaitingForReadiness)
{
    localReady = false;
    auto first = service->handleChatNotificationTap(chatTap("r1"));
    auto second = service->handleChatNotificationTap(chatTap("r2"));
    localReady = true;
    readyGate.complete();
    EXPECT_FALSE(test::waitForTask(std::move(first)));
    EXPECT_TRUE(test::waitForTask(std::move(second)));
    EXPECT_EQ(window.prepared, QStringList{"r2"});
    const Json dropped = events().first();
    EXPECT_EQ(dropped["room_id"], "r1");
    EXPECT_EQ(dropped["outcome"], "dropped");
    EXPECT_EQ(dropped["reason"], "superseded");
    EXPECT_EQ(dropped["fields"]["app_ready"], true);
}

TEST_F(NotificationHandlerTest, WithoutANavigatorATapWaitsFifteenSecondsThenTimesOut)
{
    window.unmountNavigator();
    auto waiting = service->handleChatNotificationTap(chatTap("r1"));
    clock.advanceMs(1000);
    window.mountNavigator();
    clock.advanceMs(200);
    EXPECT_TRUE(test::waitForTask(std::move(waiting)));

    window.unmountNavigator();
    auto lost = service->openChatRoom(QStringLiteral("r2"));
    clock.advanceMs(NotificationHandlerService::kNavigatorWaitMs);
    EXPECT_FALSE(test::waitForTask(std::move(lost)));
    const Json event = lastEvent();
    EXPECT_EQ(event["outcome"], "timeout");
    EXPECT_EQ(event["reason"], "no_navigator");
    EXPECT_EQ(event["room_id"], "r2");
    EXPECT_TRUE(event["fields"].contains("wait_navigator_ms"));
}

TEST_F(NotificationHandlerTest, TapsThatCannotOpenAnythingEndWithTheirReason)
{
    struct Case
    {
        Json arguments;
        const char* outcome;
        const char* reason;
        std::optional<const char*> pushType;
    };
    const Case cases[] = {
        {Json("not a map"), "dropped", "bad_payload", std::nullopt},
        {Json{{"notification_data", "text"}}, "dropped", "bad_payload", std::nullopt},
        {tapArguments(Json{{"type", "message"}}), "dropped", "bad_payload", std::nullopt},
        {tapArguments(Json{{"type", "message"}, {"room_id", ""}}), "dropped", "bad_payload", std::nullopt},
        {tapArguments(Json{{"type", "calendar_changed"}}), "dropped", "unknown_type", "calendar_changed"},
        {tapArguments(Json{{"kind", "x"}}), "dropped", "unknown_type", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(test::waitForTask(service->handleNotificationTap(c.arguments))) << c.arguments.dump();
        const Json event = lastEvent();
        EXPECT_EQ(event["outcome"], c.outcome) << c.arguments.dump();
        EXPECT_EQ(event["reason"], c.reason) << c.arguments.dump();
        if (c.pushType) {
            EXPECT_EQ(event["fields"]["push_type"], *c.pushType);
        }
    }
    EXPECT_TRUE(window.prepared.isEmpty());
}

TEST_F(NotificationHandlerTest, AFailureWhileOpeningEndsTheAttemptWithTheFailuresType)
{
    window.prepareFails = true;
    EXPECT_FALSE(tap(chatTap("r1")));
    const Json event = lastEvent();
    EXPECT_EQ(event["outcome"], "failed");
    EXPECT_EQ(event["reason"], "exception");
    EXPECT_EQ(event["fields"]["detail"], "std::logic_error");
    EXPECT_EQ(trace->openAttemptCount(), 0) << "finished exactly once";
}

TEST_F(NotificationHandlerTest, ALocalBannersTapGoesToItsPayloadWithTheAction)
{
    EXPECT_TRUE(test::waitForTask(service->handleNotificationTap(
        tapArguments(Json{{"payload", "chat:r1:m1::u1"}}, QStringLiteral("tap")))));
    EXPECT_TRUE(test::waitForTask(service->handleNotificationTap(tapArguments(Json{{"payload", "tracker:k"}}))));
    ASSERT_EQ(localTaps.size(), 2);
    EXPECT_EQ(localTaps[0], (std::pair<QString, std::optional<QString>>{"chat:r1:m1::u1", QStringLiteral("tap")}));
    EXPECT_EQ(localTaps[1].second, std::nullopt);
}

TEST_F(NotificationHandlerTest, AThreadOutsideTheListShowsAsAPlaceholderUntilTheServersRoomArrives)
{
    ChatRoom server;
    server.id = QStringLiteral("t1");
    server.name = QStringLiteral("Launch plan");
    server.parentRoomId = QStringLiteral("p1");
    server.rootRoomId = QStringLiteral("root1");
    window.serverRooms.insert(server.id, server);
    EXPECT_TRUE(tap(Json{{"type", "message"}, {"room_id", "t1"}, {"parent_room_id", "p1"}, {"root_room_id", "root1"},
                         {"is_personal_team", "true"}, {"team_id", "t9"}}));
    EXPECT_EQ(window.preparedHints.last(), QString()) << "a personal room hints the personal space";
    EXPECT_EQ(window.expandedThreadRoot, QStringLiteral("root1"));
    test::drainEvents();
    const std::optional<ChatRoom> listed = window.listedRoom(QStringLiteral("t1"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, QStringLiteral("Launch plan")) << "the server's room replaced the placeholder";

    // Another account signed in meanwhile: the placeholder stays.
    window.accountStillSignedIn = false;
    server.id = QStringLiteral("t2");
    window.serverRooms.insert(server.id, server);
    EXPECT_TRUE(tap(Json{{"type", "message"}, {"room_id", "t2"}, {"parent_room_id", "p1"}}));
    test::drainEvents();
    const std::optional<ChatRoom> placeholder = window.listedRoom(QStringLiteral("t2"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->name, std::nullopt);
    EXPECT_EQ(placeholder->parentRoomId, QStringLiteral("p1"));
    EXPECT_EQ(placeholder->type, ChatRoomType::group);
    EXPECT_EQ(window.expandedThreadRoot, QStringLiteral("p1")) << "no root: the parent";
    passOpenCheck();
    EXPECT_EQ(lastEvent()["fields"]["thread"], true);
}

TEST(ChatOpenVerdictTest, TheFirstMatchingRowDecides)
{
    using S = ChatLoadState;
    struct Case
    {
        S load;
        int count;
        bool seen;
        std::optional<QString> selected;
        bool superseded;
        ChatOpenVerdict verdict;
    };
    const QString room = QStringLiteral("r1");
    const Case cases[] = {
        {S::loadedNonEmpty, 3, true, room, true, {EntryOutcome::opened, std::nullopt, QStringLiteral("newer_open"), false}},
        {S::loading, 1, true, room, false, {EntryOutcome::opened, std::nullopt, std::nullopt, true}},
        {S::loadedEmpty, 0, true, room, false, {EntryOutcome::opened, std::nullopt, std::nullopt, true}},
        {S::loading, 0, true, room, false, {EntryOutcome::timeout, EntryReason::stuckLoading, std::nullopt, true}},
        {S::unknown, 0, true, room, false, {EntryOutcome::timeout, EntryReason::stuckLoading, std::nullopt, true}},
        {S::loadedNonEmpty, 2, true, QStringLiteral("r2"), false, {EntryOutcome::opened, std::nullopt, QStringLiteral("moved_on"), false}},
        {S::loadedNonEmpty, 2, true, std::nullopt, false, {EntryOutcome::opened, std::nullopt, QStringLiteral("moved_on"), false}},
        {S::loadedNonEmpty, 2, false, std::nullopt, false, {EntryOutcome::failed, EntryReason::wrongTarget, QStringLiteral("nothing_selected"), true}},
        {S::loadedNonEmpty, 2, false, QStringLiteral("r2"), false, {EntryOutcome::failed, EntryReason::wrongTarget, QStringLiteral("other_chat"), true}},
    };
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(NotificationHandlerService::chatOpenVerdict(room, c.load, c.count, c.seen, c.selected, c.superseded), c.verdict)
            << "row " << row;
        ++row;
    }
}

TEST_F(NotificationHandlerTest, RoutesSetTheirFeatureAndGoWhereTheyBelong)
{
    struct Case
    {
        const char* route;
        std::optional<const char*> feature;
        const char* goesTo;
    };
    const Case cases[] = {{"/", "dashboard", "/"},
                          {"/dashboard", "dashboard", "/"},
                          {"/chats", "chats", "/chats"},
                          {"/chats/room-7", "chats", "/chats"},
                          {"/teams/t1/members", "community", "/teams/t1/members"},
                          {"/tasksmith", "tasks", "/tasksmith"},
                          {"/documents/d1", "documents", "/documents/d1"},
                          {"/goals", "goals", "/goals"},
                          {"/settings", std::nullopt, "/settings"}};
    for (const Case& c : cases) {
        window.features.clear();
        window.routes.clear();
        EXPECT_TRUE(test::waitForTask(service->openTargetRoute(QString::fromLatin1(c.route), false, EntryPoint::inApp,
                                                               std::nullopt, std::nullopt)));
        EXPECT_EQ(window.routes, QStringList{QString::fromLatin1(c.goesTo)}) << c.route;
        if (c.feature) {
            ASSERT_EQ(window.features.size(), 1) << c.route;
            EXPECT_EQ(window.features[0].first, QString::fromLatin1(*c.feature)) << c.route;
        } else {
            EXPECT_TRUE(window.features.isEmpty()) << c.route;
        }
    }
    window.unmountNavigator();
    auto lost = service->openTargetRoute(QStringLiteral("/tasks"), false, EntryPoint::inApp, std::nullopt, std::nullopt);
    clock.advanceMs(NotificationHandlerService::kNavigatorWaitMs);
    EXPECT_FALSE(test::waitForTask(std::move(lost)));
}

TEST_F(NotificationHandlerTest, TargetsWithoutARouteOpenTheTrayUntraced)
{
    for (const NotificationTarget& t : {target("room"), target("task"), target("task_terminal", QStringLiteral("nosplit")),
                                        target("mystery", QStringLiteral("x")), NotificationTarget{}}) {
        const qsizetype before = events().size();
        const int trays = trayOpenings;
        EXPECT_TRUE(open(t)) << t.targetType.value_or("none").toStdString();
        EXPECT_EQ(trayOpenings, trays + 1) << t.targetType.value_or("none").toStdString();
        EXPECT_EQ(events().size(), before);
    }
    EXPECT_TRUE(window.routes.isEmpty());
}

TEST_F(NotificationHandlerTest, SettingsTargetsOpenTheirSectionAndAnchor)
{
    EXPECT_TRUE(open(target("workspace_ai_limit", QStringLiteral("t5"), QStringLiteral("team-5"))));
    EXPECT_EQ(window.workspace, QStringLiteral("team-5"));
    EXPECT_EQ(window.workspaceRefreshes, 1);
    EXPECT_EQ(window.features.first(), (std::pair<QString, std::optional<QString>>{"settings", QStringLiteral("customize")}));
    EXPECT_EQ(window.anchors, (QList<std::pair<QString, QString>>{{"ai-limit", "customize"}}));
    EXPECT_EQ(window.routes, QStringList{"/settings"});
    EXPECT_EQ(lastEvent()["target"], "route");
    EXPECT_EQ(lastEvent()["outcome"], "opened");

    window.anchors.clear();
    window.features.clear();
    EXPECT_TRUE(open(target("server_workspaces", QStringLiteral("s1"), QStringLiteral("team-6"))));
    EXPECT_EQ(window.workspace, QStringLiteral("team-5")) << "no workspace switch";
    EXPECT_EQ(window.anchors, (QList<std::pair<QString, QString>>{{"workspaces", "server"}}));

    window.anchors.clear();
    for (const char* type : {"settings_ai", "skill_pack"})
        EXPECT_TRUE(open(target(type, QStringLiteral("x"))));
    EXPECT_TRUE(window.anchors.isEmpty());
    EXPECT_EQ(window.routes.last(), QStringLiteral("/settings"));

    EXPECT_TRUE(open(target("task", QStringLiteral("task-1"), QStringLiteral("team-5"))));
    EXPECT_EQ(lastEvent()["target"], "task");
}

TEST_F(NotificationHandlerTest, RoomsInvitationsMeetingsAndApprovalsOpenTheirOwnWay)
{
    // An approval that also names a room opens the dashboard.
    NotificationOpenOptions withRoom;
    withRoom.roomId = QStringLiteral("r1");
    EXPECT_TRUE(open(target("approval", QStringLiteral("a1")), withRoom));
    EXPECT_EQ(window.routes, QStringList{"/home"});
    EXPECT_EQ(window.features.last().first, QStringLiteral("dashboard"));
    EXPECT_EQ(lastEvent()["target"], "approval");
    EXPECT_TRUE(window.prepared.isEmpty());

    // A meeting alert that names a room opens the room.
    NotificationOpenOptions alert;
    alert.roomId = QStringLiteral("r1");
    alert.messageId = QStringLiteral("");
    alert.chatData = Json{{"sender_name", "Ada"}};
    EXPECT_TRUE(open(target("meeting", QStringLiteral("mt1")), alert));
    EXPECT_EQ(window.prepared, QStringList{"r1"});
    EXPECT_TRUE(window.meetings.isEmpty());

    // A room target without a room id opens its target id.
    EXPECT_TRUE(open(target("room", QStringLiteral("r9"))));
    EXPECT_EQ(window.prepared.last(), QStringLiteral("r9"));

    NotificationOpenOptions invite;
    invite.chatData = Json{{"team_id", "team-3"}};
    EXPECT_TRUE(open(target("invite", QStringLiteral("inv-1")), invite));
    EXPECT_EQ(window.invites, (QList<std::pair<QString, std::optional<QString>>>{{"inv-1", QStringLiteral("team-3")}}));
    EXPECT_EQ(lastEvent()["target"], "team_invite");

    EXPECT_TRUE(open(target("meeting", QStringLiteral("mt2"))));
    EXPECT_EQ(window.meetings, (QList<std::pair<QString, bool>>{{"mt2", true}}));
    EXPECT_EQ(lastEvent()["target"], "meeting");

    // An alert that is a room's chat card opens through the chat tap.
    AlertFrame card;
    card.alertId = QStringLiteral("al1");
    card.roomId = QStringLiteral("r4");
    card.groupKey = QStringLiteral("room:r4");
    EXPECT_TRUE(test::waitForTask(service->openAlert(card)));
    EXPECT_EQ(window.prepared.last(), QStringLiteral("r4"));
}

TEST_F(NotificationHandlerTest, MarkAsReadFromABannerReadsTheRoomAndMarksItHere)
{
    SendPermit permit;
    permit.ownerUserId = QStringLiteral("u1");
    bool refused = false;
    permit.isRefused = [&refused] { return refused; };

    EXPECT_FALSE(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json::object(), permit)));
    EXPECT_FALSE(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json{{"room_id", 5}}, permit)));
    EXPECT_TRUE(window.markedRead.isEmpty());

    EXPECT_TRUE(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json{{"room_id", "r1"}}, permit)));
    EXPECT_EQ(window.markedLocally, (QList<std::pair<QString, QString>>{{"r1", "u1"}}));

    refused = true;
    EXPECT_TRUE(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json{{"room_id", "r2"}}, permit)));
    EXPECT_EQ(window.markedLocally.size(), 1) << "a refused permit marks nothing here";

    window.markReadAnswer = false;
    EXPECT_FALSE(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json{{"room_id", "r3"}}, permit)));

    window.markReadWithholds = true;
    EXPECT_THROW(test::waitForTask(service->handleMarkAsReadFromLocalNotifications(Json{{"room_id", "r4"}}, permit)),
                 SendWithheldException);
}

TEST_F(NotificationHandlerTest, InitializeRegistersTheBannerCategoriesAndIgnoresAFailure)
{
    test::waitForTask(service->initialize());
    QStringList methods;
    channels.setHandler(QStringLiteral("tolvik/notifications"), [&methods](QString method, Json) -> QCoro::Task<Json> {
        methods.append(method);
        co_return Json();
    });
    test::waitForTask(service->initialize());
    EXPECT_EQ(methods, QStringList{"setupNotificationCategories"});
}

} // namespace
} // namespace tolvik
