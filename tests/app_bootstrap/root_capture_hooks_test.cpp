#include "app_bootstrap/window/root_capture_hooks.h"
#include "services/meetings/meeting_capture_service.h"

#include "models/chat/rooms/chat_room.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/fakes/fake_clock.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

// Meeting capture as a recorder of what the window tells it.
class CaptureRecorder final : public MeetingCapturePort
{
public:
    void setHooks(MeetingCaptureHooks h) override { hooks = std::move(h); }
    void setAvailable(bool) override {}
    void setNeverRecord(const QSet<QString>&) override {}
    void meetingEnded(const QString& sessionId) override { ended.append(sessionId); }
    void teammateStartedRecording() override { ++teammateStarts; }
    void attachNotices(NoticeLookups l) override { lookups = std::move(l); }
    void refreshNotices() override {}
    bool holdsOffer() const override { return false; }
    std::optional<CaptureRecordingPlace> currentRecording() const override { return recording; }
    bool liveNotesHome() const override { return liveHome; }
    bool showsHome(const QString& roomId, const std::optional<QString>& threadId) const override
    {
        return liveHome && liveHomeRoom == threadId.value_or(roomId);
    }
    void setHomeShown(bool shown) override { homeShown.append(shown); }
    void setStartCardAvailable(bool) override {}
    void setRemindBefore(bool) override {}
    void rearmReminder() override { ++rearms; }
    void setChangeListener(std::function<void()> l) override { listener = std::move(l); }
    QCoro::Task<bool> hasPendingCapture(QString recordingId) override { co_return pending.contains(recordingId); }
    QCoro::Task<void> showWorkspacePicker(QString recordingId, QWidget* context) override
    {
        flows.append(QStringLiteral("picker ") + recordingId + (context ? QString() : QStringLiteral(" nowhere")));
        co_return;
    }
    void recordMeetingInPerson(QWidget* context, std::optional<QString>, std::optional<QString>) override { flows.append(context ? "in person" : "in person nowhere"); }
    void pickOfferRoom(QWidget* context) override { flows.append(context ? "offer room" : "offer room nowhere"); }
    bool isCapturing() const override { return capturing; }
    void stopCurrentSession() override {}
    QCoro::Task<void> pickRecordingToUpload() override { co_return; }

    MeetingCaptureHooks hooks;
    NoticeLookups lookups;
    std::function<void()> listener;
    std::optional<CaptureRecordingPlace> recording;
    bool liveHome = false;
    bool capturing = false;
    QString liveHomeRoom;
    QList<bool> homeShown;
    QStringList ended;
    QStringList pending;
    QStringList flows;
    int teammateStarts = 0;
    int rearms = 0;
};

Team captureTeam(const QString& id, const QString& name)
{
    Team team;
    team.id = id;
    team.name = name;
    return team;
}

ChatRoom captureRoom(const QString& id, const QString& name, const QString& teamId)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = ChatRoomType::group;
    room.teamId = teamId;
    room.visibility = RoomVisibility::workspace;
    return room;
}

class RootCaptureHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RootCaptureHooks::Env env;
        env.teams = [this] { return teams; };
        env.rooms = [this] { return rooms; };
        env.signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
        env.navigatorContext = [this]() -> QWidget* { return onScreen ? &window : nullptr; };
        env.activeFeature = [this] { return feature; };
        env.selectedChatId = [this] { return selected; };
        env.secondaryChatId = [this] { return secondary; };
        env.readNeverRecord = [this] { return neverRecord; };
        env.writeNeverRecord = [this](const Json& value) { neverRecord = value; };
        env.openRoom = [this](const QString& roomId, bool asPage) {
            opened.append(roomId + (asPage ? QStringLiteral(" page") : QString()));
        };
        env.goToChats = [this] { opened.append(QStringLiteral("/chats")); };
        env.selectChat = [this](const QString& roomId) { opened.append(QStringLiteral("select ") + roomId); };
        env.sharedContentIntake = [this]() -> QCoro::Task<void> {
            if (injectDuringIntake)
                RootCaptureHooks::lastSharedRoomId() = injectDuringIntake;
            co_return;
        };
        env.port = &capture;
        env.inbox = &inbox;
        hooks = std::make_unique<RootCaptureHooks>(std::move(env));
        hooks->install();
    }
    void TearDown() override
    {
        hooks.reset();
        snacks.reset();
        RootCaptureHooks::lastSharedRoomId().reset();
    }

    test::FakeClock clock;
    test::SnackWindow ui;
    QWidget& window = ui.window;
    std::unique_ptr<SnackBarHost>& snacks = ui.snacks;
    ChatInboxRouter inbox{nullptr};
    CaptureRecorder capture;
    std::unique_ptr<RootCaptureHooks> hooks;
    QList<Team> teams;
    QList<ChatRoom> rooms;
    QString feature = QStringLiteral("chats");
    bool onScreen = true;
    std::optional<QString> selected, secondary, injectDuringIntake;
    Json neverRecord = Json::object();
    QStringList opened;
};

TEST_F(RootCaptureHooksTest, TheNoticeLookupsAnswerFromTheTeamsAndRooms)
{
    using Choices = QList<QPair<QString, QString>>;
    teams = {captureTeam(QStringLiteral("t1"), QStringLiteral("One"))};
    EXPECT_EQ(capture.lookups.workspaces({}), Choices{});
    EXPECT_EQ(capture.lookups.workspaceName(QStringLiteral("t1")), std::optional<QString>(QStringLiteral("One")));
    EXPECT_EQ(capture.lookups.workspaceName(QStringLiteral("t9")), std::nullopt);

    teams.append(captureTeam(QStringLiteral("t2"), QStringLiteral("Two")));
    teams.append(captureTeam(QStringLiteral("t3"), QStringLiteral("Three")));
    EXPECT_EQ(capture.lookups.workspaces({QStringLiteral("t3")}),
              (Choices{{QStringLiteral("t3"), QStringLiteral("Three")},
                       {QStringLiteral("t1"), QStringLiteral("One")},
                       {QStringLiteral("t2"), QStringLiteral("Two")}}));

    ChatRoom archived = captureRoom(QStringLiteral("r3"), QStringLiteral("Old"), QStringLiteral("t1"));
    archived.isArchived = true;
    ChatRoom secret = captureRoom(QStringLiteral("r4"), QStringLiteral("Board"), QStringLiteral("t1"));
    secret.visibility = RoomVisibility::private_;
    rooms = {captureRoom(QStringLiteral("r1"), QStringLiteral("Design"), QStringLiteral("t1")),
             captureRoom(QStringLiteral("r2"), QStringLiteral("Sales"), QStringLiteral("t2")), archived, secret};
    EXPECT_EQ(capture.lookups.rooms(QStringLiteral("t1")), (Choices{{QStringLiteral("r1"), QStringLiteral("Design")}}));
    EXPECT_EQ(capture.lookups.roomName(QStringLiteral("r2")), std::optional<QString>(QStringLiteral("Sales")));
    EXPECT_EQ(capture.lookups.roomName(QStringLiteral("nope")), std::nullopt);
}

TEST_F(RootCaptureHooksTest, NeverRecordingAnAppWritesTheSortedListAndKeepsOtherKeys)
{
    neverRecord = Json{{"bundleIds", {"com.zoom"}}, {"since", "2024"}};
    ASSERT_TRUE(capture.hooks.onNeverRecord);
    capture.hooks.onNeverRecord(QStringLiteral("com.chime"));
    EXPECT_EQ(neverRecord, (Json{{"bundleIds", {"com.chime", "com.zoom"}}, {"since", "2024"}}));
    capture.hooks.onNeverRecord(QStringLiteral("com.zoom"));
    EXPECT_EQ(neverRecord, (Json{{"bundleIds", {"com.chime", "com.zoom"}}, {"since", "2024"}}));
}

// The recording's thread open beside the room counts as shown only in "chats";
// the live-notes home showing it counts anywhere.
TEST_F(RootCaptureHooksTest, TheRecordingsHomeIsShownWhereItsThreadIsOpen)
{
    capture.homeShown.clear();
    capture.recording = CaptureRecordingPlace{QStringLiteral("rec1"), QStringLiteral("r1"), QStringLiteral("th1")};
    secondary = QStringLiteral("th1");
    hooks->syncCaptureHome();
    feature = QStringLiteral("tasks");
    hooks->syncCaptureHome();
    capture.liveHome = true;
    capture.liveHomeRoom = QStringLiteral("th1");
    hooks->syncCaptureHome();
    capture.recording->roomId.reset();
    capture.listener();
    EXPECT_EQ(capture.homeShown, (QList<bool>{true, false, true, false}));

    // With the live-notes home set, a room opens as a page on top.
    capture.hooks.onOpenRoom(QStringLiteral("r1"), QStringLiteral("th1"));
    capture.liveHome = false;
    capture.hooks.onOpenRoom(QStringLiteral("r1"), std::nullopt);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("th1 page"), QStringLiteral("r1")}));
}

TEST_F(RootCaptureHooksTest, CaptureEventsNoticesAndTheReminderReachTheService)
{
    inbox.route(QStringLiteral("meeting.capture.ended"), QStringLiteral("user:u1"), Json{{"session_id", "s2"}}, QStringLiteral("u1"));
    inbox.route(QStringLiteral("meeting.capture.ended"), QStringLiteral("user:u1"), Json::object(), QStringLiteral("u1"));
    inbox.route(QStringLiteral("meeting.capture.started"), QStringLiteral("user:u1"), Json::object(), QStringLiteral("u1"));
    EXPECT_EQ(capture.ended, (QStringList{QStringLiteral("s2"), QString()}));
    EXPECT_EQ(capture.teammateStarts, 1);

    capture.hooks.onNotice(QStringLiteral("Recording saved"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Recording saved"));
    hooks->wakeMeetingReminder();
    EXPECT_EQ(capture.rearms, 1);
}

TEST_F(RootCaptureHooksTest, SharedContentOpensItsRoomTwoSecondsLaterOrNothing)
{
    auto nothing = hooks->checkForSharedContent();
    clock.advanceMs(5000);
    test::waitForTask(std::move(nothing));
    EXPECT_TRUE(opened.isEmpty());

    RootCaptureHooks::lastSharedRoomId() = QStringLiteral("stale");
    injectDuringIntake = QStringLiteral("r5");
    auto shared = hooks->checkForSharedContent();
    clock.advanceMs(1999);
    EXPECT_TRUE(opened.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/chats")});
    clock.advanceMs(200);
    test::waitForTask(std::move(shared));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/chats"), QStringLiteral("select r5")}));
    EXPECT_EQ(RootCaptureHooks::lastSharedRoomId(), std::nullopt);
}

// The capture flows that need the window run on its navigator, and not at
// all while none is on screen; the workspace picker only for a pending capture.
TEST_F(RootCaptureHooksTest, CaptureFlowsRunOnTheNavigatorOnly)
{
    capture.pending = {QStringLiteral("rec1")};
    test::waitForTask(capture.hooks.onPickWorkspace(QStringLiteral("rec9")));
    test::waitForTask(capture.hooks.onPickWorkspace(QStringLiteral("rec1")));
    capture.hooks.onRecordInPerson();
    capture.hooks.onPickOfferRoom();
    onScreen = false;
    test::waitForTask(capture.hooks.onPickWorkspace(QStringLiteral("rec1")));
    capture.hooks.onRecordInPerson();
    capture.hooks.onOpenRoom(QStringLiteral("r1"), std::nullopt);
    EXPECT_EQ(capture.flows, (QStringList{QStringLiteral("picker rec1"), QStringLiteral("in person"),
                                          QStringLiteral("offer room")}));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace tolvik
