#include "screens/meetings/meeting_capture_picker.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/meetings/meeting_capture_screen_port.h"
#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/common/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

QList<CaptureTeamChoice> threeTeams()
{
    return {{QStringLiteral("home"), QStringLiteral("Me"), true},
            {QStringLiteral("t1"), QStringLiteral("Acme"), false},
            {QStringLiteral("t2"), QStringLiteral("Beta"), false}};
}

PendingCapture heldCapture()
{
    PendingCapture capture;
    capture.recordingId = QStringLiteral("r1");
    capture.appName = QStringLiteral("Zoom");
    capture.kind = QStringLiteral("call");
    capture.stage = CaptureStage::held;
    capture.connectedAt = Instant::fromSeconds(1'000);
    capture.endedAt = Instant::fromSeconds(1'000 + 25 * 60 + 40);
    capture.guess = QStringLiteral("t1");
    return capture;
}

ChatRoom workspaceRoom(const char* id, const char* teamId)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = room.id;
    room.type = ChatRoomType::group;
    room.teamId = QString::fromLatin1(teamId);
    room.visibility = RoomVisibility::workspace;
    return room;
}

const RoomDisplayName kRoomName = [](const ChatRoom& room) { return room.name ? *room.name : room.id; };

TEST(MeetingCapturePickerTest, AHeldCaptureWithoutOptionsListsEveryTeamWithTheGuessMarked)
{
    const MeetingCapturePicker picker = MeetingCapturePicker::held(heldCapture(), threeTeams(), true);
    EXPECT_EQ(picker.title, QStringLiteral("Where should notes for this call go?"));
    EXPECT_EQ(picker.subtitle, QStringLiteral("Zoom · 25 min. The recording stays on this computer until you pick; "
                                              "nothing is sent before."));
    ASSERT_EQ(picker.rows.size(), 3);
    EXPECT_EQ(picker.rows[0].label, QStringLiteral("Me"));
    EXPECT_TRUE(picker.rows[0].personal);
    EXPECT_EQ(picker.rows[1].label, QStringLiteral("Acme (best guess)"));
    EXPECT_EQ(picker.rows[2].label, QStringLiteral("Beta"));
    // Not recording: no never-record row even with a known key.
    EXPECT_FALSE(picker.neverRecordApp);
    EXPECT_EQ(picker.skipLabel, QStringLiteral("Later"));

    PendingCapture withOptions = heldCapture();
    withOptions.options = {QStringLiteral("t2"), QStringLiteral("gone")};
    withOptions.connectedAt = withOptions.endedAt; // under a minute still reads 1
    const MeetingCapturePicker offered = MeetingCapturePicker::held(withOptions, threeTeams(), false);
    ASSERT_EQ(offered.rows.size(), 2);
    EXPECT_EQ(offered.rows[0].label, QStringLiteral("Beta"));
    EXPECT_EQ(offered.rows[1].label, QStringLiteral("Workspace"));
    EXPECT_TRUE(offered.subtitle.startsWith(QStringLiteral("Zoom · 1 min.")));
}

TEST(MeetingCapturePickerTest, ACaptureStillRecordingOffersNeverRecordOnlyWithAKey)
{
    PendingCapture recording = heldCapture();
    recording.stage = CaptureStage::recording;
    recording.kind = QStringLiteral("in_person");
    const MeetingCapturePicker withKey = MeetingCapturePicker::held(recording, threeTeams(), true);
    EXPECT_EQ(withKey.title, QStringLiteral("Where should notes for this meeting go?"));
    EXPECT_EQ(withKey.subtitle, QStringLiteral("Zoom · being recorded"));
    ASSERT_TRUE(withKey.neverRecordApp);
    EXPECT_EQ(*withKey.neverRecordApp, QStringLiteral("Zoom"));
    EXPECT_FALSE(MeetingCapturePicker::held(recording, threeTeams(), false).neverRecordApp);

    MeetingCapturePickerPanel panel(withKey);
    QSignalSpy never(&panel, &MeetingCapturePickerPanel::neverRecordRequested);
    QSignalSpy picked(&panel, &MeetingCapturePickerPanel::picked);
    auto* row = panel.findChild<AppInteraction*>(QStringLiteral("capture-never-record"));
    ASSERT_NE(row, nullptr);
    row->activate();
    EXPECT_EQ(never.count(), 1);
    panel.findChild<AppInteraction*>(QStringLiteral("capture-pick-t2"))->activate();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("t2"));
}

TEST(MeetingCapturePickerTest, QuestionsFollowTheTeamsAndTheWorkspacesRooms)
{
    const QList<ChatRoom> rooms = {workspaceRoom("room1", "t1")};
    struct Case
    {
        std::optional<QString> workspace;
        int teams;
        bool room, workspaceAsked;
    };
    const Case cases[] = {
        {QStringLiteral("t1"), 1, true, false},
        {QStringLiteral("t2"), 1, false, false},
        {QStringLiteral("t2"), 2, false, true},
        {std::nullopt, 3, false, true},
    };
    for (const Case& item : cases) {
        const RecordingQuestions asked = recordingQuestions(rooms, item.workspace, item.teams, kRoomName);
        EXPECT_EQ(asked.room, item.room) << item.workspace.value_or(QString()).toStdString() << item.teams;
        EXPECT_EQ(asked.workspace, item.workspaceAsked) << item.workspace.value_or(QString()).toStdString();
    }
}

TEST(MeetingCapturePickerTest, OneTeamWithoutRecordableRoomsStartsWithoutAPanel)
{
    MeetingCaptureContext window; // no context: a panel could not even open
    window.teams = {{QStringLiteral("t1"), QStringLiteral("Acme"), false}};
    window.rooms = {workspaceRoom("elsewhere", "t9")};
    window.displayName = kRoomName;
    std::optional<std::optional<RecordingChoice>> answer;
    auto task = [&]() -> QCoro::Task<void> { answer = co_await pickRecordingChoice(window, std::nullopt); }();
    ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (RecordingChoice{std::nullopt, QStringLiteral("t1")}));
}

TEST(MeetingCapturePickerTest, SwitchingTheWorkspaceClearsTheRoomAndTheSameOneKeepsIt)
{
    RecordingChoiceState state(QStringLiteral("t1"), QStringLiteral("room1"));
    state.chooseWorkspace(QStringLiteral("t1"));
    EXPECT_EQ(state.choice(), (RecordingChoice{QStringLiteral("room1"), QStringLiteral("t1")}));
    state.chooseWorkspace(QStringLiteral("t2"));
    EXPECT_EQ(state.choice(), (RecordingChoice{std::nullopt, QStringLiteral("t2")}));

    // The panel asks anew for the chosen workspace and starts with what was chosen.
    RecordingChoicePanel panel(nullptr, threeTeams(), {workspaceRoom("room1", "t1")}, kRoomName, QStringLiteral("t1"),
                               QStringLiteral("room1"));
    EXPECT_TRUE(panel.questions().workspace);
    EXPECT_TRUE(panel.questions().room);
    QSignalSpy started(&panel, &RecordingChoicePanel::started);
    panel.chooseWorkspace(QStringLiteral("t2"));
    EXPECT_FALSE(panel.questions().room);
    panel.findChild<AppInteraction*>(QStringLiteral("record-choice-start"))->activate();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<RecordingChoice>(), (RecordingChoice{std::nullopt, QStringLiteral("t2")}));
}

// A start the recorder refuses (here: nowhere to keep the recording) asks for the microphone for 4 s.
TEST(MeetingCapturePickerTest, ARefusedInPersonStartAsksForTheMicrophoneForFourSeconds)
{
    test::FakeClock clock;
    MeetingCaptureService service;
    MeetingCaptureScreenPort port(&service);
    test::SnackWindow ui;
    QSignalSpy dismissed(ui.snacks.get(), &SnackBarHost::snackBarDismissed);
    MeetingCaptureContext window;
    window.context = &ui.window;
    // A meeting of its own asks no question: the start is tried at once.
    test::waitForTask(recordMeetingInPerson(window, port, QStringLiteral("m1"), QStringLiteral("Standup")));
    ASSERT_TRUE(test::pumpUntil([&] { return ui.snacks->isShowing(); }));
    EXPECT_EQ(ui.snacks->currentText(), kMicrophoneNeededText);
    clock.advanceMs(3999);
    EXPECT_TRUE(ui.snacks->isShowing());
    EXPECT_EQ(dismissed.count(), 0);
    clock.advanceMs(1);
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.at(0).at(1).value<SnackBarHost::DismissReason>(), SnackBarHost::DismissReason::Timeout);
}

} // namespace
} // namespace tolvik
