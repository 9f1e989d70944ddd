#include "screens/chat/views/room/live_meeting_frame.h"
#include "screens/chat/room_area_frames.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/json/json.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace tolvik {
namespace {

ChatMessage liveMeetingRecording(const char* id, Instant started, bool live = true)
{
    ChatMessage row;
    row.id = QString::fromLatin1(id);
    row.roomId = QStringLiteral("r1");
    row.senderId = QStringLiteral("me");
    row.messageType = MessageType::call;
    row.createdAt = started;
    row.placedAt = started;
    row.metadata = Json{{"call_source", "device"},
                        {"kind", "meeting"},
                        {"meeting_status", live ? "started" : "ended"},
                        {"notes_document_id", "doc-1"}};
    return row;
}

ChatMessage liveMeetingMessage(const char* id, const char* sender, bool deleted = false)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.roomId = QStringLiteral("r1");
    message.senderId = QString::fromLatin1(sender);
    message.isDeleted = deleted;
    return message;
}

bool liveMeetingInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

TEST(LiveMeetingClockTest, MinutesUnderAnHourAndHoursFromAnHourOn)
{
    const struct
    {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
                 {-5, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(liveMeetingClock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(LiveMeetingFrameTest, CountsOnlyOthersMessagesThatArrivedAwayFromTheChat)
{
    const QList<ChatMessage> messages{liveMeetingMessage("a", "bob"), liveMeetingMessage("b", "me"),
                                      liveMeetingMessage("c", "bob", true), liveMeetingMessage("d", "ann")};
    EXPECT_EQ(liveChatUnread(messages, {QStringLiteral("a")}, QStringLiteral("me")), 1) << "only d";
    EXPECT_EQ(liveChatUnread(messages, {}, std::nullopt), 3) << "signed out, every live message counts";
}

TEST(LiveMeetingFrameTest, TheNotepadFirstThenBackToTheChatWithWhatArrivedMeanwhile)
{
    test::FakeClock clock;
    QList<qint64> unreadHanded;
    int notepadsBuilt = 0;
    LiveMeetingFrame frame(
        liveMeetingRecording("rec", clock.now().plusMillis(-65000)),
        [&notepadsBuilt](const ChatMessage& row, QWidget* parent) -> QWidget* {
            ++notepadsBuilt;
            auto* notes = new QLabel(QStringLiteral("Notes of ") + row.id, parent);
            notes->setObjectName(QStringLiteral("test_notepad"));
            return notes;
        },
        [&unreadHanded](qint64 count) { unreadHanded.append(count); });
    auto* chat = new QLabel(QStringLiteral("the chat"));
    frame.setChat(chat);
    EXPECT_EQ(frame.objectName(), QStringLiteral("live_meeting_rec"));
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::notepad) << "a new frame opens on the notes";
    EXPECT_EQ(notepadsBuilt, 1);
    EXPECT_EQ(frame.recordingText(), QStringLiteral("Recording, 1:05"));
    auto* clockLabel = frame.findChild<QLabel*>(QStringLiteral("live_meeting_recording"));
    ASSERT_TRUE(clockLabel);
    EXPECT_EQ(clockLabel->text(), QStringLiteral("1:05"));
    frame.show(); // the clock ticks while the frame is seen
    clock.advanceMs(60'000);
    EXPECT_EQ(clockLabel->text(), QStringLiteral("2:05")) << "the dock's clock runs every second";
    EXPECT_EQ(clockLabel->accessibleName(), QStringLiteral("Recording, 2:05"));

    // In the chat, then away to the notes: what is there now is seen.
    frame.setMessages({liveMeetingMessage("a", "bob")}, QStringLiteral("me"));
    frame.showChat();
    EXPECT_TRUE(unreadHanded.isEmpty()) << "nothing arrived while the notes showed";
    frame.showNotepad();
    EXPECT_EQ(notepadsBuilt, 1) << "the notepad is built once";
    frame.setMessages({liveMeetingMessage("a", "bob"), liveMeetingMessage("b", "ann"), liveMeetingMessage("c", "me")},
                      QStringLiteral("me"));
    EXPECT_EQ(frame.chatBadge(), 1);
    auto* badge = frame.findChild<QLabel*>(QStringLiteral("live_meeting_chat_badge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    frame.showChat();
    EXPECT_EQ(unreadHanded, QList<qint64>{1});
    EXPECT_EQ(frame.chatBadge(), 0);
    frame.showChat();
    EXPECT_EQ(unreadHanded, QList<qint64>{1}) << "showing the chat again hands nothing";

    // The chat goes back whole.
    EXPECT_EQ(frame.takeChat(), chat);
    EXPECT_EQ(chat->parentWidget(), nullptr);
    delete chat;

    frame.setRow(liveMeetingRecording("rec", clock.now(), false));
    EXPECT_TRUE(frame.recordingText().isEmpty()) << "a stopped recording shows no clock";
}

TEST(LiveMeetingFrameTest, StopForEveryoneSendsOnceWhileARequestRunsAndIsOfferedOnlyWhileLive)
{
    test::FakeClock clock;
    test::SnackWindow snacks;
    ChatMessage recording = liveMeetingRecording("rec", clock.now());
    (*recording.metadata)["session_pk"] = "s-1";
    auto* frame = new LiveMeetingFrame(recording, {}, {}, &snacks.window);
    frame->resize(400, 600);
    frame->show();
    EXPECT_FALSE(frame->offersStop()) << "no stop without an action";

    QStringList sent;
    std::optional<Completer<bool>> answer;
    frame->setStopAction([&](QString session) -> QCoro::Task<bool> {
        sent << session;
        answer.emplace();
        Completer<bool> waiting = *answer;
        co_return co_await waiting.task();
    });
    auto* stop = frame->findChild<AppButton*>(QStringLiteral("live_meeting_stop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(frame->offersStop());
    EXPECT_EQ(stop->label(), QStringLiteral("Stop recording for everyone"));
    stop->activate();
    stop->activate();
    frame->stopForEveryone();
    EXPECT_EQ(sent, QStringList{QStringLiteral("s-1")});
    EXPECT_TRUE(frame->isStopping());
    EXPECT_FALSE(stop->interactionEnabled());

    // Refused: the user hears of it and may press again.
    answer->complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->isStopping(); }, 3000));
    EXPECT_TRUE(stop->interactionEnabled());
    EXPECT_TRUE(test::pumpUntil(
        [&] { return snacks.snacks->currentText() == QLatin1String(LiveMeetingFrame::kStopFailed); }, 3000));
    stop->activate();
    EXPECT_EQ(sent.size(), 2);
    answer->complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->isStopping(); }, 3000));

    ChatMessage ended = liveMeetingRecording("rec", clock.now(), false);
    (*ended.metadata)["session_pk"] = "s-1";
    frame->setRow(ended);
    EXPECT_FALSE(frame->offersStop());
    EXPECT_TRUE(stop->isHidden());
}

// At a phone's width "Stop recording for everyone" takes a line of its own below the views,
// whole and inside the frame; where the line has room it stays at its end.
TEST(LiveMeetingFrameTest, TheStopButtonIsWholeOnANarrowDock)
{
    test::FakeClock clock;
    test::SnackWindow snacks;
    ChatMessage recording = liveMeetingRecording("rec", clock.now());
    (*recording.metadata)["session_pk"] = "s-1";
    auto* frame = new LiveMeetingFrame(recording, [](const ChatMessage&, QWidget* parent) { return new QWidget(parent); },
                                       {}, &snacks.window);
    frame->setStopAction([](QString) -> QCoro::Task<bool> { co_return true; });
    auto* stop = frame->findChild<AppButton*>(QStringLiteral("live_meeting_stop"));
    auto* chat = frame->findChild<AppButton*>(QStringLiteral("live_meeting_chat"));
    ASSERT_NE(stop, nullptr);
    for (const int width : {360, 400, 700}) {
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        frame->show();
        test::pumpUntil([&] { return stop->isVisible() && stop->width() > 0; }, 500);
        QApplication::processEvents();
        const QRect box(stop->mapTo(frame, QPoint()), stop->QWidget::size());
        EXPECT_GE(stop->width(), stop->sizeHint().width()) << "the label is whole";
        EXPECT_TRUE(frame->rect().contains(box));
        const QRect chatBox(chat->mapTo(frame, QPoint()), chat->QWidget::size());
        EXPECT_FALSE(box.intersects(chatBox));
        if (width >= 700)
            EXPECT_EQ(box.center().y(), chatBox.center().y()) << "one line where it fits";
        else
            EXPECT_GT(box.top(), chatBox.bottom()) << "a line of its own";
    }
}

TEST(LiveMeetingFrameTest, TheDockHidesWhileAKeyboardInsetShows)
{
    test::FakeClock clock;
    LiveMeetingFrame frame(liveMeetingRecording("rec", clock.now()), {}, {});
    frame.show();
    EXPECT_TRUE(frame.dockShown());
    frame.setKeyboardInset(280);
    EXPECT_FALSE(frame.dockShown());
    EXPECT_TRUE(frame.findChild<QWidget*>(QStringLiteral("live_meeting_dock"))->isHidden());
    frame.setKeyboardInset(0);
    EXPECT_TRUE(frame.dockShown());
}

TEST(LiveMeetingFrameTest, WithoutANotepadOnlyTheChatIsOffered)
{
    test::FakeClock clock;
    LiveMeetingFrame frame(liveMeetingRecording("rec", clock.now()), {}, {});
    EXPECT_FALSE(frame.offersNotepad());
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::chat);
    EXPECT_EQ(frame.findChild<QWidget*>(QStringLiteral("live_meeting_notepad")), nullptr);
    frame.showNotepad();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::chat);
}

TEST(LiveMeetingFrameTest, TheChosenViewsButtonStandsOutOfTheDockInBothBrightnesses)
{
    struct BrightnessBack
    {
        ~BrightnessBack() { ThemeController::instance().setBrightness(Brightness::Light); }
    } back;
    test::FakeClock clock;
    LiveMeetingFrame frame(liveMeetingRecording("rec", clock.now()), {}, {});
    frame.resize(420, 700);
    frame.show();
    test::drainEvents();
    auto* dock = frame.findChild<QWidget*>(QStringLiteral("live_meeting_dock"));
    auto* chat = frame.findChild<QWidget*>(QStringLiteral("live_meeting_chat"));
    ASSERT_TRUE(dock && chat);
    ASSERT_EQ(frame.view(), LiveMeetingFrame::View::chat);
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        test::drainEvents();
        const QImage shot = dock->grab().toImage();
        const auto at = [&shot](QPoint point) { return shot.pixelColor(point * shot.devicePixelRatio()).rgb(); };
        // Inside the button's fill, left of its label, and the dock beside it.
        const QRect button = chat->geometry();
        const QPoint inButton(button.left() + 4, button.center().y());
        const QPoint besideButton(button.right() + 4, button.center().y());
        EXPECT_NE(at(inButton), at(besideButton)) << int(brightness);
        // The dock still stands apart from the transcript above it.
        EXPECT_NE(QColor(at(besideButton)).rgb(), AppleColors::getSurfaceDetail(brightness).rgb()) << int(brightness);
    }
}

using LiveMeetingRoomTest = ChatDetailScreenTest;

TEST_F(LiveMeetingRoomTest, NarrowWindowsFrameTheRoomAroundItsLiveRecording)
{
    test::FakeClock clock;
    const ChatMessage recording = liveMeetingRecording("rec", clock.now());
    set([&](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages.items = {detailTestMessage(QStringLiteral("r1"), 1)};
    });
    ChatDetailScreen& shown = makeScreen(); // 700 wide: sheets
    EXPECT_EQ(shown.areaFrames().liveMeetingFrame(), nullptr) << "no recording, no frame";

    set([&](DetailTestInputs& in) { in.messages.items.append(recording); });
    LiveMeetingFrame* frame = shown.areaFrames().liveMeetingFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->objectName(), QStringLiteral("live_meeting_rec"));
    EXPECT_TRUE(liveMeetingInside(shown.messageList(), frame)) << "the chat sits inside the frame";
    EXPECT_EQ(frame->view(), LiveMeetingFrame::View::chat) << "no notepad view is installed here";
    // The room's header stands above the frame's views, not inside the chat, so every view keeps it.
    QWidget* header = shown.findChild<QWidget*>(QStringLiteral("room_header_slot"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->parentWidget(), frame);

    // Wide: the room stands on its own again; narrow again: framed again.
    shown.resize(1000, 800);
    test::pumpUntil([&shown] { return shown.areaFrames().liveMeetingFrame() == nullptr; }, 1000);
    EXPECT_EQ(shown.areaFrames().liveMeetingFrame(), nullptr);
    EXPECT_TRUE(shown.messageList()->isVisibleTo(&shown));
    EXPECT_FALSE(liveMeetingInside(shown.messageList(), frame));
    ASSERT_NE(shown.findChild<QWidget*>(QStringLiteral("room_header_slot")), nullptr) << "the header came back";
    EXPECT_FALSE(liveMeetingInside(shown.findChild<QWidget*>(QStringLiteral("room_header_slot")), frame));
    shown.resize(700, 800);
    test::pumpUntil([&shown] { return shown.areaFrames().liveMeetingFrame() != nullptr; }, 1000);
    ASSERT_TRUE(shown.areaFrames().liveMeetingFrame());
    EXPECT_TRUE(liveMeetingInside(shown.messageList(), shown.areaFrames().liveMeetingFrame()));

    // The recording stops: its row stays the room's recording row while it is listed.
    set([&](DetailTestInputs& in) {
        in.messages.items = {detailTestMessage(QStringLiteral("r1"), 1), liveMeetingRecording("rec", clock.now(), false)};
    });
    ASSERT_TRUE(shown.areaFrames().liveMeetingFrame());
    EXPECT_TRUE(shown.areaFrames().liveMeetingFrame()->recordingText().isEmpty());
    set([&](DetailTestInputs& in) { in.messages.items = {detailTestMessage(QStringLiteral("r1"), 1)}; });
    EXPECT_EQ(shown.areaFrames().liveMeetingFrame(), nullptr) << "gone from the list, the frame goes";
    EXPECT_TRUE(shown.messageList()->isVisibleTo(&shown));
    EXPECT_NE(shown.findChild<QWidget*>(QStringLiteral("room_header_slot")), nullptr);
}

} // namespace tolvik

namespace tolvik {
namespace {

TEST(LiveMeetingFrameTest, TheTranscriptTogglesBackToTheViewItCameFromAndIsOfferedOnlyWhenOffered)
{
    test::FakeClock clock;
    bool offered = false;
    bool opensElsewhere = false;
    int built = 0;
    std::function<void()> closeTranscript;
    LiveMeetingFrame frame(
        liveMeetingRecording("rec", clock.now()),
        [](const ChatMessage&, QWidget* parent) -> QWidget* { return new QLabel(QStringLiteral("notes"), parent); },
        [](qint64) {});
    frame.setChat(new QLabel(QStringLiteral("the chat")));
    frame.setTranscript(
        [&](const ChatMessage&, std::function<void()> onClose, QWidget* parent) -> QWidget* {
            if (opensElsewhere)
                return nullptr;
            ++built;
            closeTranscript = std::move(onClose);
            return new QLabel(QStringLiteral("transcript"), parent);
        },
        [&](const ChatMessage&) { return offered; });
    auto* button = frame.findChild<AppButton*>(QStringLiteral("live_meeting_transcript"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisibleTo(&frame)) << "a guest, or no transcript: no Transcript view";
    frame.toggleTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::notepad);

    offered = true;
    frame.setRow(frame.row());
    EXPECT_TRUE(button->isVisibleTo(&frame));
    frame.toggleTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::transcript);
    frame.toggleTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::notepad) << "back to the notepad it came from";

    frame.showChat();
    frame.toggleTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::transcript);
    ASSERT_TRUE(closeTranscript);
    closeTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::chat) << "closing the document goes back too";
    EXPECT_EQ(built, 2);

    // The document opened from the chat instead: the frame stays.
    opensElsewhere = true;
    frame.toggleTranscript();
    EXPECT_EQ(frame.view(), LiveMeetingFrame::View::chat);
}

TEST(LiveRecordingStatusTest, TheClockCrossesTheHour)
{
    test::FakeClock clock;
    LiveRecordingStatus status;
    const Instant start = clock.now().plusMillis(-(59 * 60 + 59) * 1000);
    status.show();
    status.setStart(start);
    EXPECT_EQ(status.text(), QStringLiteral("Recording, 59:59"));
    EXPECT_EQ(status.clockLabel()->text(), QStringLiteral("59:59"));
    // One second on, the shown clock ticks over the hour.
    clock.advanceMs(1000);
    EXPECT_EQ(status.clockLabel()->text(), QStringLiteral("1:00:00"));
    EXPECT_EQ(status.text(), QStringLiteral("Recording, 1:00:00"));
    EXPECT_EQ(status.accessibleName(), QStringLiteral("Recording, 1:00:00"));
    status.setStart(std::nullopt);
    EXPECT_TRUE(status.text().isEmpty());
    EXPECT_TRUE(status.isHidden());
}

} // namespace
} // namespace tolvik
