// Voice notes and videos over the machine's real media backend: whatever its
// devices and codecs, an item that cannot play says so and nothing crashes, and
// the process's first video starts the backend without stopping the main thread.
#include "services/chat/account_voice_notes.h"
#include "services/chat/chat_video_source.h"
#include "services/media/audio_recording_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat/media/video_player_cache.h"
#include "widgets/chat/media/video_preview.h"
#include "widgets/chat_media/audio_player.h"
#include "widgets/chat_media/media_playback.h"
#include "widgets/chat_media/qt_audio_recorder.h"
#include "widgets/media_viewer/video_page.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

// Sets an environment variable for one scope.
class MediaCannotPlayEnv
{
public:
    MediaCannotPlayEnv(const char* name, const QByteArray& value) : _name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            _before = qgetenv(name);
        qputenv(name, value);
    }
    ~MediaCannotPlayEnv()
    {
        if (_before)
            qputenv(_name, *_before);
        else
            qunsetenv(_name);
    }

private:
    const char* _name;
    std::optional<QByteArray> _before;
};

// A named pipe whose writer this side holds open and never writes to: a reader
// waits on it for good. Closing the writer ends the reader's wait, so the pipe
// is closed before a player reading it goes, however the test ends.
class MediaCannotPlayPipe
{
public:
    explicit MediaCannotPlayPipe(QString path) : _path(std::move(path))
    {
        const QByteArray name = QFile::encodeName(_path);
        if (::mkfifo(name.constData(), 0600) == 0)
            _writer = ::open(name.constData(), O_RDWR | O_CLOEXEC); // read-write: opening does not wait for a reader
    }
    ~MediaCannotPlayPipe() { close(); }
    MediaCannotPlayPipe(const MediaCannotPlayPipe&) = delete;
    MediaCannotPlayPipe& operator=(const MediaCannotPlayPipe&) = delete;

    bool isOpen() const { return _writer >= 0; }
    const QString& path() const { return _path; }
    void close()
    {
        if (_writer >= 0)
            ::close(std::exchange(_writer, -1));
    }

private:
    QString _path;
    int _writer = -1;
};

QByteArray mediaCannotPlayWord(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray mediaCannotPlayBox(const char* type, const QByteArray& body)
{
    return mediaCannotPlayWord(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A well-formed MP4 that holds no stream at all, like the demo room's video.
QByteArray mediaCannotPlayEmptyMp4()
{
    QByteArray mvhd = mediaCannotPlayWord(0) + mediaCannotPlayWord(0) + mediaCannotPlayWord(0)
        + mediaCannotPlayWord(1000) + mediaCannotPlayWord(95000) + mediaCannotPlayWord(0x00010000);
    mvhd.append("\x01\x00", 2);
    mvhd.append(QByteArray(10, '\0'));
    for (const quint32 cell : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        mvhd += mediaCannotPlayWord(cell);
    mvhd.append(QByteArray(24, '\0'));
    mvhd += mediaCannotPlayWord(1);
    const QByteArray ftyp = QByteArray("isom", 4) + mediaCannotPlayWord(0x200) + QByteArray("isomiso2mp41", 12);
    return mediaCannotPlayBox("ftyp", ftyp) + mediaCannotPlayBox("moov", mediaCannotPlayBox("mvhd", mvhd));
}

// Two seconds of 8 kHz mono silence.
QByteArray mediaCannotPlayWav()
{
    const QByteArray samples(2 * 8000 * 2, '\0');
    const auto le = [](quint32 value, int size) {
        QByteArray out(size, '\0');
        for (int i = 0; i < size; ++i)
            out[i] = char((value >> (8 * i)) & 0xff);
        return out;
    };
    return QByteArray("RIFF") + le(36 + samples.size(), 4) + QByteArray("WAVEfmt ") + le(16, 4) + le(1, 2) + le(1, 2)
        + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + QByteArray("data") + le(samples.size(), 4) + samples;
}

QString mediaCannotPlayFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Lets the backend go on delivering whatever it still has for a dropped player.
void mediaCannotPlayDrain(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Moves the fake clock from an event-loop turn, where the app's own timers fire,
// so what its callbacks hand to deleteLater goes when the loop comes round.
void mediaCannotPlayAdvance(test::FakeClock& clock, qint64 ms)
{
    bool moved = false;
    QTimer::singleShot(0, [&] {
        clock.advanceMs(ms);
        moved = true;
    });
    EXPECT_TRUE(test::pumpUntil([&] { return moved; }, 10000));
}

// Runs the event loop until `done` holds. The backend mostly answers at once,
// but under load it can lose the error of a file it cannot play: then the
// playback's load limit, on the fake clock, is what answers.
bool mediaCannotPlayAwait(test::FakeClock& clock, const std::function<bool()>& done)
{
    if (test::pumpUntil(done, 10000))
        return true;
    mediaCannotPlayAdvance(clock, MediaPlayback::kLoadLimitMs);
    return test::pumpUntil(done, 10000);
}

TEST(MediaCannotPlay, AVoiceNoteThatCannotPlaySaysSoOnTheItem)
{
    QTemporaryDir dir;
    const struct
    {
        const char* label;
        QByteArray audioOutput;
        QString path;
    } cases[] = {
        // No sound device: the player is refused before the backend is asked.
        {"no audio device", "0", mediaCannotPlayFile(dir, QStringLiteral("memo.wav"), mediaCannotPlayWav())},
        // A device the machine may lack, and a file no decoder reads: the backend's own failure.
        {"unreadable file", "1", mediaCannotPlayFile(dir, QStringLiteral("broken.m4a"), QByteArray(4096, '\x5a'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MediaCannotPlayEnv output("TOLVIK_AUDIO_OUTPUT", c.audioOutput);
        test::FakeClock clock;
        ChatAudioSession session{ChatAudioSession::Options{[] { return false; }}};
        StableKeyCacheManager audioCache{dir.filePath(QStringLiteral("audioCache")), 3600, 10};
        QStringList snacks;
        AudioMessageDeps deps; // the platform's own player
        deps.session = &session;
        deps.audio = accountVoiceNotes(nullptr, &audioCache, nullptr);
        deps.showSnackBar = [&snacks](const SnackBarRequest& request) { snacks.append(request.text); };
        AudioMessageInputs in;
        in.audioUrl = QUrl::fromLocalFile(c.path).toString();
        in.isMe = true;
        auto widget = std::make_unique<AudioMessageWidget>(in, deps);
        widget->resize(widget->sizeHint());
        widget->show();

        bool toggled = false;
        const auto toggle = [](AudioMessageWidget* item, bool* done) -> QCoro::Task<void> {
            co_await item->togglePlayPause();
            *done = true;
        };
        const QCoro::Task<void> toggling = toggle(widget.get(), &toggled);
        ASSERT_TRUE(mediaCannotPlayAwait(clock, [&] { return toggled; }));
        const auto* left = widget->findChild<QLabel*>(QStringLiteral("audio_time_left"));
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->text(), QStringLiteral("Can't play this audio"));
        EXPECT_FALSE(widget->isPlaying());
        EXPECT_FALSE(widget->isPreparing());
        EXPECT_EQ(widget->centreButton(), AudioMessageWidget::CentreButton::play);
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't play this audio. Try again in a moment.")});

        // Dropped while the backend may still report on it.
        widget.reset();
        mediaCannotPlayDrain(300);
    }
}

TEST(MediaCannotPlay, AVideoThatCannotPlayOffersRetryAndItsPlayerGoesSafely)
{
    QTemporaryDir dir;
    const QString empty = mediaCannotPlayFile(dir, QStringLiteral("walkthrough.mp4"), mediaCannotPlayEmptyMp4());
    const QString garbage = mediaCannotPlayFile(dir, QStringLiteral("broken.mp4"), QByteArray(4096, '\x5a'));
    for (const QString& path : {empty, garbage}) {
        SCOPED_TRACE(path.toStdString());
        test::FakeClock clock;
        VideoControllerCache cache; // the platform's own players
        StableKeyCacheManager files{dir.filePath(QStringLiteral("files")), 3600, 10};
        VideoPreviewDeps deps;
        deps.cache = &cache;
        deps.source = accountVideoSources({&files, nullptr, {}});
        const QString url = QUrl::fromLocalFile(path).toString();
        VideoPreview preview(VideoPreviewInputs{url, QStringLiteral("m-video"), true, true, false}, deps);
        ASSERT_TRUE(mediaCannotPlayAwait(clock, [&] { return preview.look() != VideoPreview::Look::loading; }));
        EXPECT_EQ(preview.look(), VideoPreview::Look::error);
        EXPECT_EQ(cache.size(), 0);
        // The failed player was dropped from its own report; the backend may still deliver.
        mediaCannotPlayDrain(500);
        EXPECT_EQ(preview.look(), VideoPreview::Look::error);
    }
}

TEST(MediaCannotPlay, AnOwnerMayDropAPlaybackFromItsOwnReport)
{
    QTemporaryDir dir;
    const QString paths[] = {
        mediaCannotPlayFile(dir, QStringLiteral("walkthrough.mp4"), mediaCannotPlayEmptyMp4()),
        mediaCannotPlayFile(dir, QStringLiteral("memo.wav"), mediaCannotPlayWav()),
        dir.filePath(QStringLiteral("missing.mp4")),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        test::FakeClock clock;
        MediaPlaybackPtr playback = MediaPlayback::create(MediaPlaybackKind::video);
        QPointer<MediaPlayback> watched(playback.get());
        bool reported = false;
        const auto drop = [&] {
            reported = true;
            playback.reset();
        };
        QObject::connect(playback.get(), &MediaPlayback::loaded, drop);
        QObject::connect(playback.get(), &MediaPlayback::failed, drop);
        bool reportedInside = false;
        playback->setSource(QUrl::fromLocalFile(path));
        reportedInside = reported;
        EXPECT_FALSE(reportedInside); // never from inside the call that asked
        ASSERT_TRUE(mediaCannotPlayAwait(clock, [&] { return reported; }));
        mediaCannotPlayDrain(300);
        EXPECT_TRUE(watched.isNull()); // gone once the event loop came round
    }
}

// Why a stalled pipe cannot stand for a load that never ends here, if it cannot.
QString mediaCannotPlayNoStall()
{
    if (!mediaDecodingAvailable())
        return QStringLiteral("this system decodes no media");
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND"); // chosen by mediaDecodingAvailable()
    if (!backend.isEmpty() && backend != "gstreamer")
        return QStringLiteral("only the GStreamer backend reads a source off this thread");
    return {};
}

// A pipe whose writer stays open and silent: the backend waits on it for good.
TEST(MediaCannotPlay, ALoadThatNeverEndsFailsAtItsLimit)
{
    if (const QString why = mediaCannotPlayNoStall(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    MediaCannotPlayPipe pipe(dir.filePath(QStringLiteral("stalled.mp4")));
    ASSERT_TRUE(pipe.isOpen());
    test::FakeClock clock;
    MediaPlaybackPtr playback = MediaPlayback::create(MediaPlaybackKind::video);
    QPointer<MediaPlayback> watched(playback.get());
    QStringList failures;
    bool loaded = false;
    QObject::connect(playback.get(), &MediaPlayback::loaded, [&] { loaded = true; });
    QObject::connect(playback.get(), &MediaPlayback::failed, [&](const QString& reason) {
        failures.append(reason);
        pipe.close(); // first, so the player dropped next does not wait on its read
        playback.reset();
    });
    playback->setSource(QUrl::fromLocalFile(pipe.path()));
    mediaCannotPlayDrain(300);
    mediaCannotPlayAdvance(clock, MediaPlayback::kLoadLimitMs - 1);
    mediaCannotPlayDrain(100);
    EXPECT_TRUE(failures.isEmpty());

    mediaCannotPlayAdvance(clock, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("the media did not load in time")});
    EXPECT_FALSE(loaded);
    // Its owner dropped it from that report: gone once the event loop came round.
    EXPECT_TRUE(test::pumpUntil([&] { return watched.isNull(); }, 10000));
    mediaCannotPlayDrain(300);
}

// Answers every video with one address, as it is.
class MediaCannotPlayVideos final : public VideoSourceResolver
{
public:
    explicit MediaCannotPlayVideos(QUrl address) : _address(std::move(address)) {}
    QCoro::Task<std::optional<QUrl>> resolve(VideoPageSource) override { co_return _address; }
    QCoro::Task<std::optional<QUrl>> onDisk(QUrl resolved, VideoPageSource) override { co_return resolved; }
    std::optional<QString> cachedFile(const QString&) override { return std::nullopt; }

private:
    QUrl _address;
};

// The viewer's page has no time limit of its own: its playback's ends its ring.
TEST(MediaCannotPlay, AViewerVideoThatNeverLoadsFailsAtItsPlaybacksLimit)
{
    if (const QString why = mediaCannotPlayNoStall(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    MediaCannotPlayPipe pipe(dir.filePath(QStringLiteral("stalled.mp4")));
    ASSERT_TRUE(pipe.isOpen());
    test::FakeClock clock;
    const QUrl address = QUrl::fromLocalFile(pipe.path());
    auto page = std::make_unique<VideoPage>(VideoPageSource{}, std::make_shared<MediaCannotPlayVideos>(address));
    ASSERT_TRUE(test::pumpUntil([&] { return page->playing().has_value(); }, 10000)); // handed to its player
    mediaCannotPlayAdvance(clock, MediaPlayback::kLoadLimitMs - 1);
    mediaCannotPlayDrain(100);
    EXPECT_EQ(page->state(), VideoPage::State::loading);

    mediaCannotPlayAdvance(clock, 1);
    EXPECT_TRUE(test::pumpUntil([&] { return page->state() == VideoPage::State::failed; }, 5000));
    pipe.close(); // before the page's player goes
    page.reset();
    mediaCannotPlayDrain(300);
}

// Without a sound server a recording does not start, and Qt's device list,
// which complains on stderr the first time a process asks it, is never asked.
// In a process of its own, so no earlier test has asked it already.
TEST(MediaCannotPlay, ARecordingWithoutASoundServerFailsWithoutAskingForDevices)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MediaCannotPlayEnv input("TOLVIK_AUDIO_INPUT", "0");
            QTemporaryDir dir;
            AudioRecordingService service(makeQtAudioRecorder(), dir.path());
            const bool started = test::waitForTask(service.startRecording(RecordingStorage::temporary));
            const bool idle = service.state() == RecordingState::idle && !service.path();
            std::fflush(stderr);
            std::_Exit(!started && idle ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("PulseAudio")));
}

QByteArray videoFirstStartLe(quint32 value, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray videoFirstStartChunk(const char* id, const QByteArray& body)
{
    QByteArray out = QByteArray(id, 4) + videoFirstStartLe(quint32(body.size()), 4) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray videoFirstStartList(const char* type, const QByteArray& body)
{
    return videoFirstStartChunk("LIST", QByteArray(type, 4) + body);
}

// One second of 320 x 180 Motion JPEG in AVI at 10 frames a second: a real video any GStreamer
// with its good plug-ins plays, made here so the test carries no media file.
QByteArray videoFirstStartAvi()
{
    constexpr int width = 320;
    constexpr int height = 180;
    constexpr int frames = 10;
    constexpr int rate = 10;
    QByteArray movi;
    QByteArray index;
    quint32 offset = 4; // from the "movi" type
    for (int f = 0; f < frames; ++f) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(f * 30, 200, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 60);
        const QByteArray chunk = videoFirstStartChunk("00dc", jpeg);
        index += QByteArray("00dc") + videoFirstStartLe(0x10, 4) + videoFirstStartLe(offset, 4)
            + videoFirstStartLe(quint32(jpeg.size()), 4);
        movi += chunk;
        offset += quint32(chunk.size());
    }
    const auto le = videoFirstStartLe;
    const QByteArray avih = le(1000000 / rate, 4) + le(0, 4) + le(0, 4) + le(0x10, 4) + le(frames, 4) + le(0, 4)
        + le(1, 4) + le(0, 4) + le(width, 4) + le(height, 4) + QByteArray(16, '\0');
    const QByteArray strh = QByteArray("vidsMJPG") + le(0, 4) + le(0, 2) + le(0, 2) + le(0, 4) + le(1, 4)
        + le(rate, 4) + le(0, 4) + le(frames, 4) + le(0, 4) + le(0xffffffff, 4) + le(0, 4) + le(0, 2) + le(0, 2)
        + le(width, 2) + le(height, 2);
    const QByteArray strf = le(40, 4) + le(width, 4) + le(height, 4) + le(1, 2) + le(24, 2) + QByteArray("MJPG")
        + le(width * height * 3, 4) + QByteArray(16, '\0');
    const QByteArray hdrl = videoFirstStartList(
        "hdrl", videoFirstStartChunk("avih", avih)
                    + videoFirstStartList("strl", videoFirstStartChunk("strh", strh) + videoFirstStartChunk("strf", strf)));
    const QByteArray body = QByteArray("AVI ") + hdrl + videoFirstStartList("movi", movi)
        + videoFirstStartChunk("idx1", index);
    return QByteArray("RIFF") + le(quint32(body.size()), 4) + body;
}

// What the child saw, written where the parent reads it.
struct VideoFirstStartSeen
{
    int look = -1;
    qint64 readyMs = 0;
    qint64 longestGapMs = 0;
    double ratio = 0;
    bool framed = false;
};

// The first start is heaviest where GStreamer's registry must be made (a new install, a plug-in
// added): the child gets an empty one, so the start takes a few hundred milliseconds. Made on
// the main thread, that is how long the window stops; the preview's first frame and shape still
// come.
TEST(VideoFirstStart, TheFirstPreviewStartsTheBackendWhileTheMainThreadTurnsAndShowsTheFirstFrame)
{
    // The child runs this body again from the start: it finds the parent's folder in its environment.
    constexpr const char* kFolderVariable = "TOLVIK_VIDEO_FIRST_START_DIR";
    std::optional<QTemporaryDir> made;
    if (!qEnvironmentVariableIsSet(kFolderVariable)) {
        made.emplace();
        qputenv(kFolderVariable, QFile::encodeName(made->path()));
    }
    const QDir dir(qEnvironmentVariable(kFolderVariable));
    const QString video = dir.filePath(QStringLiteral("clip.avi"));
    if (made) {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(videoFirstStartAvi());
    }
    const QString seenPath = dir.filePath(QStringLiteral("seen"));
    std::optional<MediaCannotPlayEnv> registry;
    registry.emplace("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VideoControllerCache cache; // the platform's own players
            VideoPreviewDeps deps;
            deps.cache = &cache;
            deps.source = std::make_shared<MediaCannotPlayVideos>(QUrl::fromLocalFile(video));
            VideoFirstStartSeen seen;
            QElapsedTimer clock;
            clock.start();
            {
                const test::MainThreadGaps gaps;
                VideoPreview preview(VideoPreviewInputs{video, QStringLiteral("m-video"), true, true, false}, deps);
                const bool settled = test::pumpUntil(
                    [&] {
                        return preview.look() == VideoPreview::Look::error
                            || (preview.look() == VideoPreview::Look::ready
                                && !preview.controller()->currentFrame().isNull());
                    },
                    30000);
                seen.readyMs = clock.elapsed();
                seen.longestGapMs = gaps.longestMs();
                seen.look = settled ? int(preview.look()) : -1;
                if (preview.look() == VideoPreview::Look::ready) {
                    seen.ratio = preview.controller()->aspectRatio();
                    seen.framed = preview.controller()->currentFrame().size() == QSize(320, 180);
                }
            }
            cache.clear();
            test::pumpUntil([] { return false; }, 300); // the players go on a later turn
            QFile out(seenPath);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray::number(seen.look) + ' ' + QByteArray::number(seen.readyMs) + ' '
                      + QByteArray::number(seen.longestGapMs) + ' ' + QByteArray::number(seen.ratio) + ' '
                      + QByteArray::number(int(seen.framed)));
            out.close();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    registry.reset();
    qunsetenv(kFolderVariable);

    QFile in(seenPath);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = in.readAll().split(' ');
    ASSERT_EQ(fields.size(), 5);
    const int look = fields[0].toInt();
    const qint64 readyMs = fields[1].toLongLong();
    const qint64 longestGapMs = fields[2].toLongLong();
    std::printf("[ first video preview ] ready after %lld ms, longest main-thread gap %lld ms\n", readyMs,
                longestGapMs);
    ASSERT_NE(look, -1) << "the preview neither showed nor failed in 30 s";
    if (look == int(VideoPreview::Look::error))
        GTEST_SKIP() << "this system cannot play Motion JPEG in AVI";
    EXPECT_EQ(look, int(VideoPreview::Look::ready));
    EXPECT_NEAR(fields[3].toDouble(), 320.0 / 180.0, 0.01);
    EXPECT_EQ(fields[4].toInt(), 1) << "the first frame is not the video's 320 x 180";
    // A start on the main thread stops it for nearly all of the wait.
    EXPECT_LT(longestGapMs, readyMs / 2);
}

// Half a second of 8 kHz mono 16-bit silence as a WAV file.
QByteArray firstStartWav()
{
    const auto le = videoFirstStartLe;
    const QByteArray pcm(8000, '\0');
    const QByteArray fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    const QByteArray body = QByteArray("WAVE") + videoFirstStartChunk("fmt ", fmt) + videoFirstStartChunk("data", pcm);
    return QByteArray("RIFF") + le(quint32(body.size()), 4) + body;
}

// The first player of the process, made by `open` in a child with an empty GStreamer registry
// (the heaviest start): `settled` says when it has loaded, shown or failed. Returns how long that
// took and the main thread's longest stop meanwhile, or nothing when the child did not settle.
std::optional<std::pair<qint64, qint64>> firstPlayerStart(const char* name, const std::function<void(const QDir&)>& files,
                                                          const std::function<std::function<bool()>(const QDir&)>& open)
{
    const QByteArray folderVariable = QByteArray("TOLVIK_FIRST_START_DIR_") + name;
    std::optional<QTemporaryDir> made;
    if (!qEnvironmentVariableIsSet(folderVariable.constData())) {
        made.emplace();
        qputenv(folderVariable.constData(), QFile::encodeName(made->path()));
        files(QDir(made->path()));
    }
    const QDir dir(qEnvironmentVariable(folderVariable.constData()));
    const QString seenPath = dir.filePath(QStringLiteral("seen"));
    std::optional<MediaCannotPlayEnv> registry;
    registry.emplace("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QElapsedTimer clock;
            clock.start();
            qint64 readyMs = -1;
            qint64 longestGapMs = 0;
            {
                const test::MainThreadGaps gaps;
                const std::function<bool()> settled = open(dir);
                if (test::pumpUntil(settled, 30000))
                    readyMs = clock.elapsed();
                longestGapMs = gaps.longestMs();
            }
            test::pumpUntil([] { return false; }, 300); // the players go on a later turn
            QFile out(seenPath);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray::number(readyMs) + ' ' + QByteArray::number(longestGapMs));
            out.close();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    registry.reset();
    qunsetenv(folderVariable.constData());
    QFile in(seenPath);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = in.readAll().split(' ');
    if (fields.size() != 2 || fields[0].toLongLong() < 0)
        return std::nullopt;
    return std::pair(fields[0].toLongLong(), fields[1].toLongLong());
}

// Each first start runs in a child of its own: a death test's child runs its whole test again.
void expectFirstStartKeepsTheMainThreadTurning(const char* name, const std::function<void(const QDir&)>& files,
                                               const std::function<std::function<bool()>(const QDir&)>& open)
{
    const std::optional<std::pair<qint64, qint64>> seen = firstPlayerStart(name, files, open);
    ASSERT_TRUE(seen) << "the first player neither loaded nor failed in 30 s";
    const auto [readyMs, longestGapMs] = *seen;
    std::printf("[ first %s ] settled after %lld ms, longest main-thread gap %lld ms\n", name, readyMs, longestGapMs);
    // Made on the main thread, the start stops it for nearly all of the wait.
    EXPECT_LT(longestGapMs, std::max<qint64>(readyMs / 2, 50));
}

// A voice note's first load starts the backend on the pool, as the first preview does; a machine
// without sound fails the load once the backend is up, and either way it ends.
TEST(MediaFirstStart, TheFirstVoiceNoteKeepsTheMainThreadTurning)
{
    expectFirstStartKeepsTheMainThreadTurning(
        "voice_note",
        [](const QDir& dir) {
            QFile file(dir.filePath(QStringLiteral("note.wav")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(firstStartWav());
        },
        [](const QDir& dir) -> std::function<bool()> {
            auto player = std::shared_ptr<AudioPlayer>(makePlatformAudioPlayer());
            auto done = std::make_shared<bool>(false);
            spawn([](std::shared_ptr<AudioPlayer> player, QUrl source, std::shared_ptr<bool> done) -> QCoro::Task<void> {
                try {
                    co_await player->load(source);
                } catch (const std::exception&) {
                }
                *done = true;
            }(player, QUrl::fromLocalFile(dir.filePath(QStringLiteral("note.wav"))), done), "first voice note");
            return [player, done] { return *done; };
        });
}

TEST(MediaFirstStart, TheFirstVideoInTheViewerKeepsTheMainThreadTurning)
{
    expectFirstStartKeepsTheMainThreadTurning(
        "viewer_video",
        [](const QDir& dir) {
            QFile file(dir.filePath(QStringLiteral("clip.avi")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(videoFirstStartAvi());
        },
        [](const QDir& dir) -> std::function<bool()> {
            auto page = std::make_shared<VideoPage>(
                VideoPageSource{},
                std::make_shared<MediaCannotPlayVideos>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("clip.avi")))));
            return [page] { return page->state() != VideoPage::State::loading; };
        });
}

} // namespace
} // namespace tolvik
