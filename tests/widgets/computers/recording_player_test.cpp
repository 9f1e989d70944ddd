#include "widgets/computers/recording_player.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "widgets/computers/run_timeline.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct PlayerRefusal : std::runtime_error
{
    PlayerRefusal(int status, const char* message) : std::runtime_error(message), status(status) {}
    int status;
};

TerminalPaneSource playerSource(std::function<QCoro::Task<Recording>()> load)
{
    TerminalPaneSource source;
    source.recording = [load = std::move(load)](QString) { return load(); };
    source.backendFailure = [](const std::exception_ptr& failure) -> std::optional<TerminalPaneFailure> {
        if (const auto* refusal = failureAs<PlayerRefusal>(failure))
            return TerminalPaneFailure{QString::fromUtf8(refusal->what()), refusal->status == 410};
        return std::nullopt;
    };
    return source;
}

ExecutionSetupSource playerEvents(QList<ExecutionEvent> events)
{
    ExecutionSetupSource source;
    source.events = [events](QString, qint64) -> QCoro::Task<QList<ExecutionEvent>> { co_return events; };
    return source;
}

ExecutionEvent playerEvent(qint64 sequence, const char* type, std::optional<qint64> createdMs = std::nullopt)
{
    ExecutionEvent event;
    event.sequence = sequence;
    event.eventType = QString::fromLatin1(type);
    if (createdMs)
        event.createdAt = Instant::fromMillis(*createdMs);
    return event;
}

// "line 00000 ...\r\n": `width` bytes a line.
QByteArray playerLines(int count, int width = 12)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const QByteArray line = QStringLiteral("line %1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        bytes += line + QByteArray(width - 2 - line.size(), '.') + "\r\n";
    }
    return bytes;
}

QString playerScreen(const term::Terminal& terminal)
{
    QStringList lines;
    const term::Buffer& buffer = terminal.buffer();
    for (int y = 0; y < buffer.height(); ++y)
        lines.append(buffer.lines()[y].getText().trimmed());
    return lines.join(QLatin1Char('\n'));
}

class RecordingPlayerTest : public ::testing::Test
{
protected:
    std::unique_ptr<RecordingPlayer> open(Recording recording, QList<ExecutionEvent> events = {})
    {
        auto player = std::make_unique<RecordingPlayer>(
            QStringLiteral("e1"), playerSource([recording]() -> QCoro::Task<Recording> { co_return recording; }),
            playerEvents(std::move(events)), term::TerminalTheme{}, term::TerminalStyle{}, clock, clock);
        player->resize(640, 400);
        player->show();
        EXPECT_TRUE(test::pumpUntil([&] { return player->loaded() || player->errorText(); }));
        return player;
    }

    test::FakeClock clock;
};

TEST_F(RecordingPlayerTest, MarksComeFromCommandsAndKeyboardHandOvers)
{
    Recording recording;
    recording.bytes = QByteArray("\x1b]133;C;cmdline_url=make%20test\x07") + "boom\r\n" + "\x1b]133;D;2\x07"
        + QByteArray(100, 'x') + "\x1b]133;C\x07" + "ok" + "\x1b]133;D;0\x07" + "\x1b]133;C;cmdline_url=sleep\x07";
    const qint64 length = recording.bytes.size();
    recording.timing = {{0, 10'000}, {50, 11'000}, {length, 12'000}};
    const auto player = open(recording, {playerEvent(1, "control_granted", 10'500), playerEvent(2, "control_released"),
                                         playerEvent(3, "control_released", 11'200), playerEvent(4, "output", 10'100)});
    ASSERT_TRUE(player->loaded());
    const QList<RecordingMark> expected{{1000, QStringLiteral("make test"), RecordingMark::Kind::failed},
                                        {2000, QStringLiteral("Command"), RecordingMark::Kind::command},
                                        {2000, QStringLiteral("sleep"), RecordingMark::Kind::command},
                                        {500, QStringLiteral("Keyboard taken"), RecordingMark::Kind::keyboard},
                                        {1200, QStringLiteral("Keyboard handed back"), RecordingMark::Kind::keyboard}};
    EXPECT_EQ(player->marks(), expected);

    const QList<QWidget*> bars = player->marksStrip()->bars();
    ASSERT_EQ(bars.size(), 5);
    EXPECT_EQ(bars[0]->toolTip(), QStringLiteral("make test"));
    EXPECT_EQ(bars[0]->accessibleName(), QStringLiteral("Go to make test"));
    // Exit code 2 is danger, hand-overs primary, the rest the quiet ink.
    const auto barColour = [&](int index) { return bars[index]->grab().toImage().pixelColor(1, 5); };
    EXPECT_EQ(barColour(0), currentTokens().colors.destructive);
    EXPECT_EQ(barColour(3), currentTokens().colors.mePrimary);
    EXPECT_NE(barColour(1), currentTokens().colors.destructive);
    EXPECT_EQ(barColour(1), barColour(2));
    QTest::mouseClick(bars[3], Qt::LeftButton);
    EXPECT_EQ(player->position(), 500);

    // A mark at the end sits 2 points left of the right edge; with no duration, at the left edge.
    EXPECT_DOUBLE_EQ(RecordingMarksStrip::barLeft(2000, 2000, 300), 298);
    EXPECT_DOUBLE_EQ(RecordingMarksStrip::barLeft(1000, 2000, 300), 148);
    EXPECT_DOUBLE_EQ(RecordingMarksStrip::barLeft(700, 0, 300), 0);
}

TEST_F(RecordingPlayerTest, NotesForUntimedOutputAndLostStretches)
{
    struct Case
    {
        bool timed;
        qint64 gaps;
        bool untimedNote;
        bool gapsNote;
    };
    for (const Case& c : {Case{true, 0, false, false}, Case{false, 0, true, false}, Case{true, 3, false, true},
                          Case{false, 1, true, true}}) {
        Recording recording;
        recording.bytes = "hello";
        if (c.timed)
            recording.timing = {{0, 1000}, {5, 2000}};
        recording.gaps = c.gaps;
        const auto player = open(recording);
        EXPECT_EQ(player->untimedNote()->isVisible(), c.untimedNote) << c.timed << c.gaps;
        EXPECT_EQ(player->gapsNote()->isVisible(), c.gapsNote) << c.timed << c.gaps;
        if (c.untimedNote && c.gapsNote)
            EXPECT_LT(player->untimedNote()->y(), player->gapsNote()->y());
    }
}

TEST_F(RecordingPlayerTest, BackwardSeeksReplayFromTheStartAndForwardSeeksWriteTheRest)
{
    Recording recording;
    recording.bytes = playerLines(1800, 100); // 180,000 bytes, 45 s untimed
    const auto player = open(recording);
    ASSERT_TRUE(player->loaded());
    EXPECT_EQ(player->clock()->duration(), 45'000);
    EXPECT_EQ(player->timeText(), QStringLiteral("0:00 / 0:45"));

    player->seek(30'000);
    EXPECT_EQ(player->written(), 120'000);
    EXPECT_TRUE(playerScreen(player->terminal()).contains(QStringLiteral("line 01199")));

    player->seek(10'000);
    EXPECT_EQ(player->written(), 40'000);
    EXPECT_EQ(player->position(), 10'000);
    const QString back = playerScreen(player->terminal());
    EXPECT_TRUE(back.contains(QStringLiteral("line 00399")));
    EXPECT_FALSE(back.contains(QStringLiteral("line 00400"))) << "the screen was cleared before replaying";
    EXPECT_FALSE(back.contains(QStringLiteral("line 01199")));

    // A mark written between seeks survives a forward seek: only the rest is written.
    player->terminal().write(QStringLiteral("MARKER\r\n"));
    player->seek(30'000);
    EXPECT_EQ(player->written(), 120'000);
    EXPECT_TRUE(playerScreen(player->terminal()).contains(QStringLiteral("MARKER")));

    player->seek(-50);
    EXPECT_EQ(player->position(), 0);
    EXPECT_EQ(player->written(), 0);
    player->seek(99'000);
    EXPECT_EQ(player->position(), 45'000);
    EXPECT_EQ(player->written(), 180'000);
}

TEST_F(RecordingPlayerTest, ACharacterSplitByATimingPointShowsWhole)
{
    Recording recording;
    recording.bytes = "a\xC3\xA9 b"; // "aé b"
    recording.timing = {{0, 0}, {2, 1000}, {5, 2000}};
    const auto player = open(recording);
    player->seek(1000);
    EXPECT_EQ(player->written(), 1) << "the first byte of é waits for the rest";
    player->seek(2000);
    EXPECT_EQ(player->written(), 5);
    const QString screen = playerScreen(player->terminal());
    EXPECT_TRUE(screen.startsWith(QString::fromUtf8("a\xC3\xA9 b"))) << screen.toStdString();
    EXPECT_FALSE(screen.contains(QChar(0xFFFD)));
}

TEST_F(RecordingPlayerTest, PlaysAtItsSpeedAndStopsAtTheEnd)
{
    Recording recording;
    recording.bytes = playerLines(4000); // 48,000 bytes, 12 s untimed
    const auto player = open(recording);
    ASSERT_TRUE(player->loaded());

    QStringList labels;
    for (int press = 0; press < 5; ++press) {
        labels.append(player->speedButton()->label());
        if (press < 4)
            player->speedButton()->activate();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("1×"), QStringLiteral("2×"), QStringLiteral("4×"), QStringLiteral("8×"),
                                   QStringLiteral("1×")}));
    EXPECT_EQ(player->speed(), 1) << "four presses from 1× come back to 1×";
    player->nextSpeed();
    player->nextSpeed();
    ASSERT_EQ(player->speed(), 4);

    player->playButton()->activate();
    ASSERT_TRUE(player->playing());
    clock.advanceMs(1000);
    EXPECT_GE(player->position(), 4000 - 4 * RecordingPlayer::kFrameMs);
    EXPECT_LE(player->position(), 4000);
    EXPECT_EQ(player->written(), player->clock()->offsetAt(player->position()));

    player->playButton()->activate();
    EXPECT_FALSE(player->playing());
    const qint64 paused = player->position();
    clock.advanceMs(500);
    EXPECT_EQ(player->position(), paused);

    // Playing on reaches the end and stops there; play again starts from 0.
    player->toggle();
    clock.advanceMs(5000);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->position(), 12'000);
    player->toggle();
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->position(), 0);
    EXPECT_EQ(player->written(), 0);
    EXPECT_EQ(playerScreen(player->terminal()).trimmed(), QString());
}

TEST_F(RecordingPlayerTest, FailuresShowOneQuietOrErrorText)
{
    struct Case
    {
        std::exception_ptr recordingFailure;
        bool eventsFail;
        QString text;
        bool quiet;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(PlayerRefusal(410, "This recording has expired.")), false,
         QStringLiteral("This recording has expired."), true},
        {std::make_exception_ptr(PlayerRefusal(404, "Part of the recording could not be downloaded.")), false,
         QStringLiteral("Part of the recording could not be downloaded."), false},
        {std::make_exception_ptr(std::runtime_error("connection reset")), false,
         QStringLiteral("Couldn't load this session's recording."), false},
        {nullptr, true, QStringLiteral("Couldn't load this session's recording."), false}};
    for (const Case& c : cases) {
        ExecutionSetupSource events;
        const bool eventsFail = c.eventsFail;
        events.events = [eventsFail](QString, qint64) -> QCoro::Task<QList<ExecutionEvent>> {
            if (eventsFail)
                throw std::runtime_error("timeline down");
            co_return QList<ExecutionEvent>{};
        };
        const std::exception_ptr failure = c.recordingFailure;
        RecordingPlayer player(QStringLiteral("e1"), playerSource([failure]() -> QCoro::Task<Recording> {
                                   if (failure)
                                       std::rethrow_exception(failure);
                                   co_return Recording{};
                               }),
                               events, term::TerminalTheme{}, term::TerminalStyle{}, clock, clock);
        player.show();
        ASSERT_TRUE(test::pumpUntil([&] { return player.errorText().has_value(); })) << c.text.toStdString();
        EXPECT_EQ(*player.errorText(), c.text);
        EXPECT_EQ(player.expired(), c.quiet);
        EXPECT_FALSE(player.loaded());
        auto* label = dynamic_cast<ThemedLabel*>(player.errorLabel());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(label->textColor(), c.quiet ? currentTokens().ink(50) : currentTokens().colors.destructive);
        // Nothing to play.
        player.toggle();
        EXPECT_FALSE(player.playing());
    }
}

class RunTimelineTest : public ::testing::Test
{
protected:
    std::unique_ptr<RunTimeline> make()
    {
        ExecutionSetupSource source;
        source.events = [this](QString, qint64 after) -> QCoro::Task<QList<ExecutionEvent>> {
            reads.append(after);
            Completer<QList<ExecutionEvent>> gate;
            gates.append(gate);
            return gate.task();
        };
        source.subscribe = [this](std::function<void(const QString&, const Json&)> sink) {
            this->sink = std::move(sink);
            return std::function<void()>([this] { this->sink = nullptr; });
        };
        return std::make_unique<RunTimeline>(QStringLiteral("e1"), std::move(source));
    }
    static QList<ExecutionEvent> events(qint64 from, qint64 to)
    {
        QList<ExecutionEvent> list;
        for (qint64 i = from; i <= to; ++i)
            list.append(playerEvent(i, "log"));
        return list;
    }
    QStringList shownSequences(const RunTimeline& timeline) const
    {
        QStringList shown;
        for (QWidget* row : timeline.rows()->findChildren<QWidget*>(QStringLiteral("runTimeline.row"), Qt::FindDirectChildrenOnly))
            shown.append(row->findChildren<QLabel*>().first()->text());
        return shown;
    }

    QList<qint64> reads;
    QList<Completer<QList<ExecutionEvent>>> gates;
    std::function<void(const QString&, const Json&)> sink;
};

TEST_F(RunTimelineTest, ShowsTheLastFortyOrNothingYet)
{
    const auto timeline = make();
    ASSERT_EQ(reads, QList<qint64>{0});
    EXPECT_NE(timeline->rows()->findChild<QLabel*>(QStringLiteral("runTimeline.empty")), nullptr);
    gates.last().complete(events(1, 100));
    ASSERT_TRUE(test::pumpUntil([&] { return timeline->seen() == 100; }));
    const QStringList shown = shownSequences(*timeline);
    ASSERT_EQ(shown.size(), 40);
    EXPECT_EQ(shown.first(), QStringLiteral("61"));
    EXPECT_EQ(shown.last(), QStringLiteral("100"));
    EXPECT_EQ(timeline->rows()->findChild<QLabel*>(QStringLiteral("runTimeline.empty")), nullptr);
}

TEST_F(RunTimelineTest, ReadsAfterTheLastSequenceOnlyWhenTheTimelineGrew)
{
    const auto timeline = make();
    gates.last().complete(events(1, 5));
    ASSERT_TRUE(test::pumpUntil([&] { return timeline->seen() == 5; }));

    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 5}});
    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e2"}, {"last_sequence", 9}});
    sink(QStringLiteral("execution.attention"), Json{{"execution_id", "e1"}, {"last_sequence", 9}});
    EXPECT_EQ(reads.size(), 1);

    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 7}});
    ASSERT_EQ(reads, (QList<qint64>{0, 5}));
    // Two more during that read: one further read, not two.
    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 8}});
    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 9}});
    EXPECT_EQ(reads.size(), 2);
    gates.last().complete(events(6, 7));
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 3; }));
    EXPECT_EQ(reads.last(), 7);
    gates.last().fail(std::runtime_error("down"));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(reads.size(), 3);
    EXPECT_EQ(shownSequences(*timeline).size(), 7);
}

} // namespace
} // namespace tolvik
