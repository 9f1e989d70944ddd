#include "widgets/chat/composer/recording_bar.h"

#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/composer/message_input_state.h"
#include "services/media/audio_recording_service.h"
#include "support/fakes/fake_audio_recorder.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_speech.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/common/tabular_figures.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>
#include <numbers>

namespace tolvik::test {
namespace {

class RecordingBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<FakeAudioRecorder>();
        mic = recorder.get();
        recording = std::make_unique<AudioRecordingService>(std::move(recorder), dir.path());
    }

    MessageInput& composer(bool live = false, std::function<void(ComposerVoice::Deps&)> tweak = {})
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType, RoomSendOptions) { sent.append(content); };
        state = std::make_unique<MessageInputState>(callbacks, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("u-a"));
        input = std::make_unique<MessageInput>(*state, ChatMediaServices{});
        ComposerVoice::Deps deps;
        deps.recording = recording.get();
        deps.scheduler = &clock;
        if (live) {
            deps.liveDictationAvailable = [] { return true; };
            deps.speechEngine = [this] { return engine; };
        }
        if (tweak)
            tweak(deps);
        input->enableVoice(deps);
        input->resize(900, 120);
        input->show();
        return *input;
    }

    void TearDown() override
    {
        input.reset();
        state.reset();
    }

    ComposerKey* dictateKey() const { return input->findChild<ComposerKey*>(QStringLiteral("composerDictate")); }

    FakeClock clock;
    QTemporaryDir dir;
    FakeAudioRecorder* mic = nullptr;
    std::shared_ptr<PhraseSpeechEngine> engine = std::make_shared<PhraseSpeechEngine>(QStringLiteral("see you"));
    std::unique_ptr<AudioRecordingService> recording;
    QStringList sent;
    std::unique_ptr<MessageInputState> state;
    std::unique_ptr<MessageInput> input;
};

TEST(RecordingWaveTest, BarsFollowTheLevelAndStayInsideTheirLimits)
{
    EXPECT_TRUE(recordingWaveBarLengths(0, 24, 0, 0.5).isEmpty());
    const QList<double> quiet = recordingWaveBarLengths(300, 24, 0, 0);
    const QList<double> loud = recordingWaveBarLengths(300, 24, 0, 1);
    ASSERT_EQ(quiet.size(), 60);
    ASSERT_EQ(loud.size(), 60);
    double quietSum = 0;
    double loudSum = 0;
    for (int i = 0; i < 60; ++i) {
        EXPECT_GE(quiet[i], 2.0);
        EXPECT_LE(loud[i], 24.0);
        quietSum += quiet[i];
        loudSum += loud[i];
    }
    EXPECT_GT(loudSum, quietSum);
    // Bar 0 at phase 0: v = 0.3 + 0.3 (sin 0 = 0), 0.6 × 24.
    EXPECT_DOUBLE_EQ(loud[0], 14.4);
    // Loud at the wave's trough: v = 0.6 - 0.55 is raised to 0.08 of the height, and never under 2 points.
    EXPECT_DOUBLE_EQ(recordingWaveBarLengths(300, 100, -std::numbers::pi / 2, 1)[0], 8.0);
    EXPECT_DOUBLE_EQ(recordingWaveBarLengths(300, 4, -std::numbers::pi / 2, 0)[0], 2.0);
}

TEST_F(RecordingBarTest, TheBarReplacesTheInputRowAndPausingFreezesItsParts)
{
    MessageInput& in = composer();
    in.field()->setPlainText(QStringLiteral("kept"));
    in.field()->setFocus();
    ASSERT_NE(in.recordingBar(), nullptr);
    EXPECT_FALSE(in.recordingBar()->isVisible());
    EXPECT_TRUE(in.field()->isVisible());

    waitForTask(in.voice()->startAudioRecording(false));
    RecordingBar* bar = in.recordingBar();
    // Nothing of the input row stays beside the bar, whichever key had the focus.
    for (const char* key : {"composerSend", "composerAttach", "composerDictate", "composerEmoji"})
        EXPECT_FALSE(in.findChild<QWidget*>(QString::fromLatin1(key))->isVisible()) << key;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(in.field()->isVisible());
    EXPECT_FALSE(dictateKey()->isVisible());
    clock.advanceMs(7000);
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("0:07"));
    EXPECT_TRUE(bar->dot()->isActive());
    EXPECT_FALSE(bar->waveform()->isPaused());
    EXPECT_EQ(bar->pauseKey()->label(), QStringLiteral("Pause recording"));
    EXPECT_EQ(bar->sendKey()->label(), QStringLiteral("Send voice message"));
    EXPECT_EQ(bar->discardKey()->label(), QStringLiteral("Discard recording"));
    EXPECT_GT(bar->waveform()->smoothedLevel(), 0.0);

    bar->pauseKey()->click();
    clock.advanceMs(3000);
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("0:07"));
    EXPECT_FALSE(bar->dot()->isActive());
    EXPECT_DOUBLE_EQ(bar->dot()->opacity(), 1.0);
    EXPECT_TRUE(bar->waveform()->isPaused());
    EXPECT_EQ(bar->pauseKey()->label(), QStringLiteral("Resume recording"));
    bar->pauseKey()->click();
    clock.advanceMs(1000);
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("0:08"));

    bar->discardKey()->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(in.field()->isVisible());
    EXPECT_EQ(in.field()->toPlainText(), QStringLiteral("kept"));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RecordingBarTest, TheVoiceMessageEntryRecordsANoteAndARecordingStartedElsewhereShowsTheBar)
{
    MessageInput& in = composer();
    const DesktopAttachmentMenuActions rows = in.attachmentActions()->menuActions();
    ASSERT_TRUE(static_cast<bool>(rows.voice));
    rows.voice();
    ASSERT_TRUE(pumpUntil([&in] { return in.voice()->isRecordingAudio(); }));
    EXPECT_FALSE(in.voice()->recordingDictates());
    EXPECT_TRUE(in.recordingBar()->isVisible());
    in.recordingBar()->discardKey()->click();
    EXPECT_FALSE(in.recordingBar()->isVisible());

    EXPECT_TRUE(waitForTask(recording->startRecording()));
    EXPECT_TRUE(in.recordingBar()->isVisible());
    recording->cancelRecording();
    EXPECT_FALSE(in.recordingBar()->isVisible());
}

TEST_F(RecordingBarTest, TheLiveKeyStopsDictationAndASendWaitsForTheSession)
{
    MessageInput& in = composer(true);
    ASSERT_TRUE(dictateKey()->isVisible());
    EXPECT_EQ(dictateKey()->label(), QStringLiteral("Dictate a message"));
    dictateKey()->click();
    ASSERT_TRUE(in.voice()->liveDictation().isOpen());
    EXPECT_EQ(dictateKey()->label(), QStringLiteral("Stop dictating"));
    EXPECT_EQ(dictateKey()->tone(), ComposerKeyTone::primary);
    EXPECT_EQ(state->text(), QStringLiteral("see you"));
    EXPECT_FALSE(in.recordingBar()->isVisible());

    // Enter during the session: the session finishes first, then the text goes once.
    waitForTask(in.voice()->sendAfterLiveDictation());
    EXPECT_EQ(sent, QStringList{QStringLiteral("see you")});
    EXPECT_EQ(engine->stops, 1);
    EXPECT_FALSE(in.voice()->liveDictation().isOpen());
    EXPECT_EQ(dictateKey()->label(), QStringLiteral("Dictate a message"));
}

TEST(TabularFigures, CountingTimesKeepOneWidth)
{
    QFont font;
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    const qreal cell = tabularFigureCell(metrics);
    EXPECT_GT(cell, 0);
    EXPECT_DOUBLE_EQ(tabularFiguresWidth(metrics, QStringLiteral("1:11")), tabularFiguresWidth(metrics, QStringLiteral("8:08")));
    EXPECT_DOUBLE_EQ(tabularFiguresWidth(metrics, QStringLiteral("00:24")), tabularFiguresWidth(metrics, QStringLiteral("11:11")));
    EXPECT_DOUBLE_EQ(tabularFiguresWidth(metrics, QStringLiteral("1:11")), 3 * cell + metrics.horizontalAdvance(QLatin1Char(':')));
    EXPECT_DOUBLE_EQ(tabularFiguresWidth(metrics, QString()), 0);

    TabularFigureLabel label;
    label.setFont(font);
    label.setText(QStringLiteral("1:11"));
    const QSize narrowDigits = label.sizeHint();
    label.setText(QStringLiteral("8:08"));
    EXPECT_EQ(label.sizeHint(), narrowDigits);

    // The digits land in their cells: "1" drawn alone and in a cell paint the same columns.
    QImage image(QSize(int(cell * 4) + 4, 24), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        drawTabularFigures(painter, QRectF(0, 0, image.width(), image.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("88"));
    }
    int inked = 0;
    for (int x = int(cell) + 1; x < int(cell * 2) - 1; ++x) {
        for (int y = 0; y < image.height(); ++y)
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 0) << "the second digit sits in the second cell";
}

TEST_F(RecordingBarTest, TheTimeIsDrawnInTabularFigures)
{
    composer();
    auto* bar = input->findChild<RecordingBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<TabularFigureLabel*>(bar->timeLabel()), nullptr);
}

TEST_F(RecordingBarTest, TheRecordScreenRowFollowsWhetherScreenRecordingIsOffered)
{
    bool offered = true;
    int starts = 0;
    composer(false, [&offered, &starts](ComposerVoice::Deps& deps) {
        deps.screenRecordingOffered = [&offered] { return offered; };
        deps.startScreenRecording = [&starts](QString) -> QCoro::Task<std::optional<QString>> {
            ++starts;
            co_return std::nullopt;
        };
    });
    ComposerAttachmentActions& actions = *input->attachmentActions();
    EXPECT_TRUE(DesktopAttachmentMenu(actions.menuActions()).entries().contains(QStringLiteral("Record screen")));
    offered = false;
    EXPECT_FALSE(DesktopAttachmentMenu(actions.menuActions()).entries().contains(QStringLiteral("Record screen")));
    // The composer needs an open room to start one.
    ASSERT_TRUE(actions.screenRecordingTaken());
    Q_EMIT actions.screenRecordingRequested();
    drainEvents();
    EXPECT_EQ(starts, 0);
}

TEST_F(RecordingBarTest, NoScreenRecordingRowWithoutARecorder)
{
    composer();
    EXPECT_FALSE(DesktopAttachmentMenu(input->attachmentActions()->menuActions())
                     .entries()
                     .contains(QStringLiteral("Record screen")));
}

} // namespace
} // namespace tolvik::test
