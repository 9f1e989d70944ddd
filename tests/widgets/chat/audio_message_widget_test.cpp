#include "widgets/chat/media/audio_message_widget.h"

#include "core/theme/theme_controller.h"
#include "models/voice/audio_transcript.h"
#include "services/chat/account_voice_notes.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/fakes/fake_audio_player.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/chat/media/audio_message_content.h"
#include "widgets/chat/media/audio_message_playback.h"
#include "widgets/chat/media/media_analysis_status.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat_media/audio_waveform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

TEST(AudioWaveformTest, BarCountPitchAndPlayheadFollowTheWidth)
{
    const struct
    {
        double width;
        int count;
        double lastCentre;
    } cases[] = {
        {120, 30, 118.75},
        {100, 25, 98.75},
        {240, 60, 238.75},
        {7.9, 1, 1.25},
        {2, 1, 1.25},
        {0, 1, 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const audio_waveform::Layout layout = audio_waveform::Layout::forWidth(c.width);
        EXPECT_EQ(layout.count, c.count);
        EXPECT_DOUBLE_EQ(layout.centreX(0), 1.25);
        EXPECT_DOUBLE_EQ(layout.centreX(layout.count - 1), c.lastCentre);
    }
    EXPECT_DOUBLE_EQ(audio_waveform::playheadX(100, 0), 5);
    EXPECT_DOUBLE_EQ(audio_waveform::playheadX(100, 1), 95);
    EXPECT_DOUBLE_EQ(audio_waveform::playheadX(100, 0.4), 40);
    EXPECT_DOUBLE_EQ(audio_waveform::playheadX(6, 1), 5); // never left of 5
}

TEST(AudioWaveformTest, BarsComeFromTheAddressAndRepeatAcrossAWideRow)
{
    const QString address = QStringLiteral("https://s.example/storage/v1/object/public/documents/r/a.m4a");
    const QList<double> bars = audio_waveform::barsForAddress(address);
    ASSERT_EQ(bars.size(), 30);
    for (const double bar : bars) {
        EXPECT_GE(bar, 0.15);
        EXPECT_LE(bar, 1.0);
    }
    EXPECT_EQ(audio_waveform::barsForAddress(address), bars);
    EXPECT_NE(audio_waveform::barsForAddress(address + QStringLiteral("x")), bars);

    // 60 bars on 240 points: bar 30 is drawn as tall as bar 0; the played part
    // (up to 40 %) in the played colour, the rest in the other.
    QImage image(240, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        audio_waveform::paint(painter, QRectF(0, 0, 240, 32), bars, 0.4, Qt::red, Qt::blue);
    }
    const auto columnHeight = [&image](int x) {
        int height = 0;
        for (int y = 0; y < image.height(); ++y)
            height += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
        return height;
    };
    const audio_waveform::Layout layout = audio_waveform::Layout::forWidth(240);
    const int bar0 = int(layout.centreX(0));
    const int bar30 = int(layout.centreX(30));
    EXPECT_NEAR(columnHeight(bar0), columnHeight(bar30), 1);
    EXPECT_EQ(QColor(image.pixel(int(layout.centreX(20)), 16)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(int(layout.centreX(50)), 16)), QColor(Qt::blue));
}

TEST(AudioMessageClockTest, PositionsAndClockTexts)
{
    EXPECT_EQ(audioPositionForRatio(60000, 0.4), 24000);
    EXPECT_EQ(audioPositionForRatio(60000, -1), 0);
    EXPECT_EQ(audioPositionForRatio(60000, 2), 60000);
    EXPECT_EQ(audioPositionForRatio(1001, 0.5), 501);
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "00:00"}, {24000, "00:24"}, {59999, "00:59"}, {61000, "01:01"}, {3600000 + 62000, "01:02"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatAudioClock(c.ms), QString::fromLatin1(c.text)) << c.ms;
    }
}

TEST(AudioTranscriptTest, StatusComesFromTheInputAudioMap)
{
    const struct
    {
        std::optional<Json> context;
        std::optional<TranscriptionStatus> status;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {Json{{"input_video", Json::object()}}, std::nullopt},
        {Json{{"input_audio", "running"}}, std::nullopt},
        {Json{{"input_audio", Json{{"transcription_status", "running"}}}}, TranscriptionStatus::running},
        {Json{{"input_audio", Json{{"transcription_status", "failed"}}}}, TranscriptionStatus::failed},
        {Json{{"input_audio", Json{{"transcription_status", "complete"}}}}, TranscriptionStatus::complete},
        {Json{{"input_audio", Json{{"transcription_status", "pending"}}}}, TranscriptionStatus::queued},
        {Json{{"input_audio", Json::object()}}, TranscriptionStatus::queued},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context ? c.context->dump() : std::string("none"));
        const std::optional<AudioTranscript> transcript = AudioTranscript::fromAiContext(c.context);
        ASSERT_EQ(transcript.has_value(), c.status.has_value());
        if (transcript) {
            EXPECT_EQ(transcript->status, *c.status);
        }
    }
}

// A widget over a fake player, a session of its own and recorded snack bars.
class AudioMessageWidgetTest : public ::testing::Test
{
protected:
    std::unique_ptr<AudioMessageWidget> make(AudioMessageInputs inputs)
    {
        AudioMessageDeps deps;
        deps.makePlayer = test::FakeAudioPlayer::factory(log);
        deps.session = &session;
        deps.audio = accountVoiceNotes(nullptr, &audioCache, nullptr);
        deps.showSnackBar = [this](const SnackBarRequest& request) { snacks.append(request.text); };
        auto widget = std::make_unique<AudioMessageWidget>(std::move(inputs), deps);
        QCoreApplication::processEvents();
        return widget;
    }

    QString localAudio(const QString& name = QStringLiteral("memo.m4a"))
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("m4a");
        return path;
    }

    AudioMessageInputs own(const QString& path)
    {
        AudioMessageInputs in;
        in.audioUrl = QUrl::fromLocalFile(path).toString();
        in.isMe = true;
        return in;
    }

    QTemporaryDir dir;
    std::shared_ptr<test::FakeAudioPlayerLog> log = std::make_shared<test::FakeAudioPlayerLog>();
    bool inCall = false;
    ChatAudioSession session{ChatAudioSession::Options{[this] { return inCall; }}};
    StableKeyCacheManager audioCache{dir.path() + QStringLiteral("/chatAudioCache"), 2'592'000, 200};
    QStringList snacks;
};

TEST_F(AudioMessageWidgetTest, TappingAPausedMessageMovesTheTimesAndTheNextPlayStartsThere)
{
    auto widget = make(own(localAudio()));
    ASSERT_EQ(log->loads.size(), 1); // the length is learnt before playing
    EXPECT_EQ(widget->duration(), 60000);
    EXPECT_EQ(widget->leftTime(), QStringLiteral("01:00"));
    EXPECT_EQ(widget->rightTime(), QString());

    widget->onWaveformTap(0.4);
    EXPECT_EQ(widget->leftTime(), QStringLiteral("00:24"));
    EXPECT_EQ(widget->rightTime(), QStringLiteral("-00:36"));
    EXPECT_DOUBLE_EQ(widget->progress(), 0.4);
    EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("audio_time_left"))->text(), QStringLiteral("00:24"));
    EXPECT_TRUE(log->plays.isEmpty());

    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_EQ(log->plays[0].startMs, 24000);
    EXPECT_TRUE(widget->isPlaying());
    EXPECT_FALSE(widget->pendingSeekRatio());

    // While playing, a tap seeks the player itself.
    widget->onWaveformTap(0.5);
    EXPECT_EQ(log->seeks, QList<qint64>{30000});
}

TEST_F(AudioMessageWidgetTest, ATapBeforeTheLengthIsKnownJumpsOnceThePlayerKnowsIt)
{
    log->lengthBeforePlay = std::nullopt;
    auto widget = make(own(localAudio()));
    EXPECT_EQ(widget->duration(), 0);
    widget->onWaveformTap(0.25);
    EXPECT_EQ(widget->leftTime(), QStringLiteral("00:00"));
    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_EQ(log->plays[0].startMs, std::nullopt);
    EXPECT_EQ(log->seeks, QList<qint64>{15000});
}

TEST_F(AudioMessageWidgetTest, DraggingShowsTheDraggedPlaceAndSeeksOnlyWhenReleased)
{
    auto widget = make(own(localAudio()));
    widget->dragWaveform(0.5);
    EXPECT_EQ(widget->leftTime(), QStringLiteral("00:30"));
    EXPECT_DOUBLE_EQ(widget->progress(), 0.5);
    widget->endWaveformDrag(false);
    EXPECT_FALSE(widget->pendingSeekRatio());
    EXPECT_EQ(widget->leftTime(), QStringLiteral("01:00"));
    widget->dragWaveform(1.7);
    widget->endWaveformDrag(true);
    EXPECT_EQ(widget->pendingSeekRatio(), 1.0);
}

TEST_F(AudioMessageWidgetTest, MissingOrForeignLocalFilesAreNeverRead)
{
    const QString path = localAudio();
    QFile::remove(path);
    auto missing = make(own(path));
    EXPECT_EQ(missing->duration(), 0);
    test::waitForTask(missing->togglePlayPause());

    // Another user's message naming a file of this device: not read even though it exists.
    AudioMessageInputs foreign = own(localAudio(QStringLiteral("other.m4a")));
    foreign.isMe = false;
    auto other = make(foreign);
    test::waitForTask(other->togglePlayPause());

    EXPECT_TRUE(log->loads.isEmpty());
    EXPECT_TRUE(log->plays.isEmpty());
    EXPECT_EQ(snacks, QStringList(2, QStringLiteral("Audio file not found or has been deleted")));
}

TEST_F(AudioMessageWidgetTest, OneChatPlaybackAtATimeAndACallKeepsTheSession)
{
    auto first = make(own(localAudio(QStringLiteral("a.m4a"))));
    auto second = make(own(localAudio(QStringLiteral("b.m4a"))));
    // The play button pulses while its message is seen.
    first->show();
    second->show();
    test::waitForTask(first->togglePlayPause());
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(first->holdsSession());
    EXPECT_EQ(session.holderCount(), 1);

    test::waitForTask(second->togglePlayPause());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    EXPECT_EQ(log->pauses, 1);
    EXPECT_EQ(session.currentPlayback(), second->playback());
    EXPECT_EQ(session.holderCount(), 1);
    EXPECT_FALSE(first->isPulsing());
    EXPECT_DOUBLE_EQ(first->buttonScale(), 1.0);
    EXPECT_TRUE(second->isPulsing());

    // Closing the view while it plays gives everything back.
    second.reset();
    EXPECT_EQ(session.holderCount(), 0);
    EXPECT_EQ(session.currentPlayback(), nullptr);

    // In a call the player still plays but leaves the session alone.
    inCall = true;
    test::waitForTask(first->togglePlayPause());
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(first->holdsSession());
    EXPECT_EQ(session.holderCount(), 0);
}

// A row dropped before its rebuilt self is made still hands its playback on;
// what is let go ends with the turn, or with the set itself (a window
// closing at exit), never inside Qt's own handling of its event queue.
TEST_F(AudioMessageWidgetTest, ALetGoPlaybackLastsTheTurnAndEndsWithItsSet)
{
    AudioMessagePlaybackDeps defaults;
    defaults.makePlayer = test::FakeAudioPlayer::factory(log);
    defaults.session = &session;
    auto playbacks = std::make_unique<AudioMessagePlaybacks>(defaults);
    const AudioMessageSource source{QUrl::fromLocalFile(localAudio()).toString(), QStringLiteral("v1"), {}, true};
    std::shared_ptr<AudioMessagePlayback> first = playbacks->take(source, {});
    const std::weak_ptr<AudioMessagePlayback> watched = first;
    EXPECT_NE(playbacks->take(AudioMessageSource{source.audioUrl, QStringLiteral("v2"), {}, true}, {}), first);
    playbacks->letGo(std::move(first));
    EXPECT_EQ(playbacks->take(source, {}), watched.lock()); // taken again within the turn
    playbacks->letGo(watched.lock());
    QCoreApplication::processEvents();
    EXPECT_TRUE(watched.expired());

    std::shared_ptr<AudioMessagePlayback> second = playbacks->take(source, {});
    const std::weak_ptr<AudioMessagePlayback> left = second;
    playbacks->letGo(std::move(second));
    playbacks.reset();
    EXPECT_TRUE(left.expired());
    QCoreApplication::processEvents(); // the set's post went with it
}

TEST_F(AudioMessageWidgetTest, ARefusedAudioContextStillPlaysUnheld)
{
    log->refuseContext = true;
    auto widget = make(own(localAudio()));
    test::waitForTask(widget->togglePlayPause());
    EXPECT_TRUE(widget->isPlaying());
    EXPECT_FALSE(widget->holdsSession());
    EXPECT_EQ(session.holderCount(), 0);
}

TEST_F(AudioMessageWidgetTest, UploadControlsTakeTheButtonAndTheWaveformStartsPlayback)
{
    int paused = 0;
    AudioMessageInputs in = own(localAudio());
    in.uploadRunning = true;
    in.pauseUploadOffered = true;
    auto widget = make(in);
    QObject::connect(widget.get(), &AudioMessageWidget::uploadPauseRequested, [&paused] { ++paused; });
    EXPECT_EQ(widget->centreButton(), AudioMessageWidget::CentreButton::pauseUpload);
    widget->onWaveformTap(0.5);
    ASSERT_TRUE(test::pumpUntil([this] { return !log->plays.isEmpty(); }));
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_EQ(log->plays[0].startMs, 30000);
    EXPECT_EQ(paused, 0);
    // The centre button tells its upload action instead of playing.
    auto* centre = widget->findChild<QWidget*>(QStringLiteral("audio_centre_button"));
    ASSERT_TRUE(centre);
    QTest::mouseClick(centre, Qt::LeftButton, {}, centre->rect().center());
    EXPECT_EQ(paused, 1);
    int retried = 0;
    AudioMessageInputs stopped = own(localAudio());
    stopped.retryUploadOffered = true;
    auto waiting = make(stopped);
    QObject::connect(waiting.get(), &AudioMessageWidget::uploadRetryRequested, [&retried] { ++retried; });
    EXPECT_EQ(waiting->centreButton(), AudioMessageWidget::CentreButton::retryUpload);
    auto* retry = waiting->findChild<QWidget*>(QStringLiteral("audio_centre_button"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_EQ(retried, 1);
    EXPECT_EQ(log->plays.size(), 1);

    in.uploadRetrying = true;
    EXPECT_EQ(make(in)->centreButton(), AudioMessageWidget::CentreButton::spinner);
    AudioMessageInputs plain = own(localAudio());
    EXPECT_EQ(make(plain)->centreButton(), AudioMessageWidget::CentreButton::play);
}

// The row a voice note sits in: a press that reaches it starts the row's long press (its menu).
class AudioMessageRowPresses final : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST_F(AudioMessageWidgetTest, AClickOnPlayPlaysAndNeverReachesTheRow)
{
    AudioMessageRowPresses row;
    auto widget = make(own(localAudio()));
    widget->setParent(&row);
    auto* centre = widget->findChild<QWidget*>(QStringLiteral("audio_centre_button"));
    ASSERT_TRUE(centre);
    QTest::mouseClick(centre, Qt::LeftButton, {}, centre->rect().center());
    ASSERT_TRUE(test::pumpUntil([this] { return !log->plays.isEmpty(); }));
    EXPECT_EQ(row.presses, 0) << "the row would open its menu";
    // A right press is still the row's (its menu on purpose).
    QTest::mouseClick(centre, Qt::RightButton, {}, centre->rect().center());
    EXPECT_EQ(row.presses, 1);
}

TEST_F(AudioMessageWidgetTest, TranscriptionStatusShowsOnlyWhileRunningOrFailed)
{
    AudioMessageInputs in = own(localAudio());
    EXPECT_FALSE(make(in)->findChild<MediaAnalysisStatus*>());

    in.isTranscribing = true;
    auto running = make(in);
    auto* status = running->findChild<MediaAnalysisStatus*>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->shown(), MediaAnalysisStatus::Shown::inProgress);

    int retries = 0;
    in.isTranscribing = false;
    in.transcriptionFailed = true;
    in.retryTranscription = [&retries]() -> QCoro::Task<void> {
        ++retries;
        co_return;
    };
    auto failed = make(in);
    status = failed->findChild<MediaAnalysisStatus*>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->failedText(), QStringLiteral("Couldn't transcribe · Retry"));
    status->retry();
    EXPECT_TRUE(test::pumpUntil([&retries] { return retries == 1; }));
}

// A voice note whose audio has not told its length (no device, nothing loaded) reads the
// length the message carries, not "00:00".
TEST_F(AudioMessageWidgetTest, TheLengthComesFromTheMessageUntilTheAudioTellsIt)
{
    ChatMessage message;
    message.id = QStringLiteral("v1");
    message.messageType = MessageType::audio;
    message.fileUrl = QUrl::fromLocalFile(localAudio()).toString();
    message.aiContext = Json{{"audio_duration_seconds", 4}};
    MessageContentInput input(message, currentTokens());
    input.isOwn = true;
    AudioMessageInputs in = audioMessageInputsFor(input, false);
    EXPECT_EQ(in.durationMs, 4000);

    log->lengthBeforePlay = std::nullopt;
    auto widget = make(in);
    EXPECT_EQ(widget->duration(), 4000);
    EXPECT_EQ(widget->leftTime(), QStringLiteral("00:04"));

    message.aiContext = Json{{"audio_duration_seconds", "soon"}};
    EXPECT_EQ(audioMessageInputsFor(MessageContentInput(message, currentTokens()), false).durationMs, 0);
}

// Showing a voice note makes no media player: one is made at the first play, or to learn
// the length of a note whose message does not carry it.
TEST_F(AudioMessageWidgetTest, AShownNoteMakesItsPlayerOnlyWhenPlayedOrItsLengthIsUnknown)
{
    AudioMessageInputs told = own(localAudio());
    told.durationMs = 4000;
    auto widget = make(told);
    QCoreApplication::processEvents();
    EXPECT_EQ(log->made, 0);
    EXPECT_TRUE(log->loads.isEmpty());
    EXPECT_EQ(widget->rightTime(), QString());
    EXPECT_EQ(widget->leftTime(), QStringLiteral("00:04"));
    widget->onWaveformTap(0.5); // a seek before any play is only remembered
    EXPECT_EQ(log->made, 0);

    test::waitForTask(widget->togglePlayPause());
    EXPECT_EQ(log->made, 1);
    ASSERT_EQ(log->plays.size(), 1);
    // The remembered place is a share of the length the audio itself tells.
    EXPECT_EQ(log->seeks, QList<qint64>{30000});
    EXPECT_TRUE(widget->isPlaying());
    test::waitForTask(widget->togglePlayPause());
    EXPECT_FALSE(widget->isPlaying());
    EXPECT_EQ(log->made, 1);

    auto untold = make(own(localAudio(QStringLiteral("other.m4a"))));
    EXPECT_EQ(log->made, 2);
    EXPECT_EQ(log->loads.size(), 1);
    EXPECT_EQ(untold->duration(), 60000);
}

TEST(AudioMessageContentTest, TheRowPassesUploadControlsByConnectionPauseAndRetry)
{
    const struct
    {
        bool online;
        bool paused;
        bool retrying;
        bool running;
        bool retry;
        bool pause;
    } cases[] = {
        {true, false, false, true, false, true},
        {false, false, false, false, true, false},
        {true, true, false, false, true, false},
        {false, true, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.online << c.paused << c.retrying);
        ChatMessage message;
        message.id = QStringLiteral("v1");
        message.messageType = MessageType::audio;
        message.fileUrl = QStringLiteral("file:///tmp/voice.m4a");
        message.aiContext = Json{{"input_audio", Json{{"transcription_status", "failed"}}}};
        MessageContentInput input(message, currentTokens());
        input.isOwn = true;
        input.state.online = c.online;
        input.state.uploadPaused = c.paused;
        input.state.retryingUpload = c.retrying;
        const AudioMessageInputs in = audioMessageInputsFor(input, true);
        EXPECT_EQ(in.uploadRunning, c.running);
        EXPECT_EQ(in.retryUploadOffered, c.retry);
        EXPECT_EQ(in.pauseUploadOffered, c.pause);
        EXPECT_EQ(in.uploadRetrying, c.retrying);
        EXPECT_TRUE(in.transcriptionFailed);
        EXPECT_FALSE(in.isTranscribing);
        // An audio file row shows no upload controls at all.
        const AudioMessageInputs file = audioMessageInputsFor(input, false);
        EXPECT_FALSE(file.uploadRunning || file.retryUploadOffered || file.pauseUploadOffered || file.uploadRetrying);
    }
}

// Remote audio over the stand-in: signed addresses, the audio cache and the MP3 version.
class AudioMessageRemoteTest : public test::ChatMediaBackendTest
{
protected:
    void storeAudio(const QString& id, const QString& name, const QByteArray& mime)
    {
        const QString object = QStringLiteral("chat_uploads/r/") + name;
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/") + object, "audio-bytes", mime).status, 200);
        const Json send{{"id", id}, {"room_id", roomId}, {"content", ""}, {"message_type", "audio"},
                        {"file_url", publicUrl(name)}, {"file_name", name}};
        ASSERT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);
        backend->clearRequestLog();
    }
    QString publicUrl(const QString& name) const
    {
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/r/") + name;
    }
    qsizetype objectReads(const QString& name)
    {
        qsizetype reads = 0;
        for (const auto& request : backend->requestLog())
            reads += request.path.endsWith(QStringLiteral("/chat_uploads/r/") + name) ? 1 : 0;
        return reads;
    }
    qsizetype mp3Requests(const QString& id)
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/media/") + id + QStringLiteral("/audio.mp3")).size();
    }

    std::unique_ptr<AudioMessageWidget> make(const QString& id, const QString& name)
    {
        AudioMessageInputs in;
        in.audioUrl = publicUrl(name);
        in.messageId = id;
        in.fileName = name;
        AudioMessageDeps deps;
        deps.makePlayer = test::FakeAudioPlayer::factory(log);
        deps.session = &session;
        deps.audio = accountVoiceNotes(&signer, &audioCache, &mp3);
        deps.showSnackBar = [this](const SnackBarRequest& request) { snacks.append(request.text); };
        auto widget = std::make_unique<AudioMessageWidget>(std::move(in), deps);
        return widget;
    }

    QTemporaryDir dir;
    std::shared_ptr<test::FakeAudioPlayerLog> log = std::make_shared<test::FakeAudioPlayerLog>();
    ChatAudioSession session{ChatAudioSession::Options{[] { return false; }}};
    StableKeyCacheManager audioCache{dir.path() + QStringLiteral("/chatAudioCache"), 2'592'000, 200};
    SignedMediaUrlService signer{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
    ChatAudioMp3Service mp3{ChatAudioMp3Service::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr, &audioCache}};
    QStringList snacks;
};

// A room's voice note plays through the account's services its row was given; a row given none
// fails to play and reaches no other account's cache or backend.
TEST_F(AudioMessageRemoteTest, ARowsVoiceNotePlaysThroughTheServicesItWasGiven)
{
    storeAudio(QStringLiteral("o2"), QStringLiteral("voice2.opus"), "audio/ogg");
    AudioMessagePlaybackDeps defaults;
    defaults.makePlayer = test::FakeAudioPlayer::factory(log);
    const auto row = [&](const ChatMediaServices& media) {
        ChatMessage message;
        message.id = QStringLiteral("o2");
        message.roomId = roomId;
        message.messageType = MessageType::audio;
        message.fileUrl = publicUrl(QStringLiteral("voice2.opus"));
        message.fileName = QStringLiteral("voice2.opus");
        MessageContentInput input(message, currentTokens());
        input.audioPlaybacks = std::make_shared<AudioMessagePlaybacks>(defaults);
        input.media = media;
        return buildMessageContent(input);
    };

    std::unique_ptr<MessageContentView> bare = row(ChatMediaServices{});
    auto* unserved = qobject_cast<AudioMessageWidget*>(bare->childWidget());
    ASSERT_NE(unserved, nullptr);
    test::waitForTask(unserved->togglePlayPause());
    EXPECT_TRUE(unserved->cannotPlay());
    EXPECT_TRUE(log->plays.isEmpty());
    EXPECT_EQ(mp3Requests(QStringLiteral("o2")), 0);

    ChatMediaServices media;
    media.voiceNotes = accountVoiceNotes(&signer, &audioCache, &mp3);
    media.audioFocus = &session;
    std::unique_ptr<MessageContentView> given = row(media);
    auto* served = qobject_cast<AudioMessageWidget*>(given->childWidget());
    ASSERT_NE(served, nullptr);
    test::waitForTask(served->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_EQ(session.holderCount(), 1); // the note holds the audio it was handed
    EXPECT_EQ(log->plays[0].source.toLocalFile(), mp3.cachedPath(QStringLiteral("o2")));
    EXPECT_EQ(mp3Requests(QStringLiteral("o2")), 1);
}

TEST_F(AudioMessageRemoteTest, AnOpusMessagePlaysTheMp3VersionAndNeverStreamsTheOpus)
{
    storeAudio(QStringLiteral("o1"), QStringLiteral("voice.opus"), "audio/ogg");
    auto widget = make(QStringLiteral("o1"), QStringLiteral("voice.opus"));
    EXPECT_TRUE(widget->playsMp3First());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->loads.isEmpty()); // nothing to learn the length from before play

    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_TRUE(log->plays[0].source.isLocalFile());
    EXPECT_EQ(log->plays[0].source.toLocalFile(), mp3.cachedPath(QStringLiteral("o1")));
    EXPECT_TRUE(widget->isPlaying());
    EXPECT_FALSE(widget->isPreparing());
    EXPECT_EQ(mp3Requests(QStringLiteral("o1")), 1);
    EXPECT_EQ(objectReads(QStringLiteral("voice.opus")), 0);
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(AudioMessageRemoteTest, ACorruptCachedM4aFallsBackToTheMp3VersionOnce)
{
    storeAudio(QStringLiteral("m1"), QStringLiteral("memo.m4a"), "audio/mp4");
    const QString cached = audioCache.putFile(publicUrl(QStringLiteral("memo.m4a")), "corrupt", QStringLiteral("m4a")).path;
    log->fails = [cached](const QUrl& source) { return source.toLocalFile() == cached; };
    auto widget = make(QStringLiteral("m1"), QStringLiteral("memo.m4a"));
    EXPECT_FALSE(widget->playsMp3First());

    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 2);
    EXPECT_EQ(log->plays[0].source.toLocalFile(), cached);
    EXPECT_EQ(log->plays[1].source.toLocalFile(), mp3.cachedPath(QStringLiteral("m1")));
    EXPECT_TRUE(widget->isPlaying());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(AudioMessageRemoteTest, WhenTheMp3VersionFailsTooTheFailureIsShownAndNothingIsHeld)
{
    storeAudio(QStringLiteral("m2"), QStringLiteral("memo2.m4a"), "audio/mp4");
    audioCache.putFile(publicUrl(QStringLiteral("memo2.m4a")), "corrupt", QStringLiteral("m4a"));
    log->fails = [](const QUrl&) { return true; };
    auto widget = make(QStringLiteral("m2"), QStringLiteral("memo2.m4a"));
    test::waitForTask(widget->togglePlayPause());
    EXPECT_EQ(log->plays.size(), 2);
    EXPECT_TRUE(widget->mp3Tried());
    EXPECT_FALSE(widget->isPreparing());
    EXPECT_FALSE(widget->holdsSession());
    EXPECT_EQ(session.holderCount(), 0);
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't play this audio. Try again in a moment.")});

    // The next tap starts over without a second MP3 attempt.
    test::waitForTask(widget->togglePlayPause());
    EXPECT_EQ(log->plays.size(), 3);
    EXPECT_EQ(snacks.size(), 2);
}

TEST_F(AudioMessageRemoteTest, AnUncachedM4aIsDownloadedThroughItsSignedAddressAndPlayedFromTheCache)
{
    storeAudio(QStringLiteral("m3"), QStringLiteral("memo3.m4a"), "audio/mp4");
    auto widget = make(QStringLiteral("m3"), QStringLiteral("memo3.m4a"));
    // The length is learnt from the signed address before playing.
    ASSERT_TRUE(test::pumpUntil([this] { return !log->loads.isEmpty(); }));
    ASSERT_EQ(log->loads.size(), 1);
    EXPECT_TRUE(log->loads[0].toString().contains(QStringLiteral("/object/sign/")));

    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    const std::optional<CachedMediaFile> file = audioCache.getFileFromCache(publicUrl(QStringLiteral("memo3.m4a")));
    ASSERT_TRUE(file);
    EXPECT_EQ(log->plays[0].source.toLocalFile(), file->path);
    EXPECT_EQ(mp3Requests(QStringLiteral("m3")), 0);
}

TEST_F(AudioMessageRemoteTest, WithoutAnIdTheAddressPlaysUnsignedAndHasNoMp3Fallback)
{
    storeAudio(QStringLiteral("n1"), QStringLiteral("plain.opus"), "audio/ogg");
    log->fails = [](const QUrl&) { return true; };
    auto widget = make(QString(), QStringLiteral("plain.opus"));
    EXPECT_FALSE(widget->playsMp3First());
    EXPECT_FALSE(widget->canFallBackToMp3());
    test::waitForTask(widget->togglePlayPause());
    ASSERT_EQ(log->plays.size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/media/n1/signed-url")).size(), 0);
    EXPECT_EQ(mp3Requests(QStringLiteral("n1")), 0);
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't play this audio. Try again in a moment.")});
}

} // namespace
} // namespace tolvik
