// A real screen recording for General: the GStreamer recorder host of the product, reading a test
// picture (and a test tone for the microphone) instead of an X screen, records into the app's
// recordings folder; the pill's stop control is clicked, the recorder closes an MP4 with real frames
// and the file lands in General's composer, its preview showing the video rather than a ring.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "platform/host_channels.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/media/screen_recording_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/composer/message_input.h"
#include "screens/shell/screen_recording_overlay.h"
#include "services/media/screen_recording_service.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/chat_media/media_playback.h"
#include "widgets/media_viewer/video_page.h"

#ifdef TOLVIK_TOUR_HAS_GST_CAPTURE
#include "services/capture/gst/gst_screen_recorder_host.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// The newest own recording in the folder and its length.
std::pair<QString, qint64> journeyRealRecordingNewest(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("screen_recording_*.mp4")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? std::pair<QString, qint64>{} : std::pair{files.first().filePath(), files.first().size()};
}

} // namespace

QCoro::Task<bool> journeyScreenRecordingReal(TourContext& context)
{
    const QString journey = QStringLiteral("screen-recording-real");
#ifndef TOLVIK_TOUR_HAS_GST_CAPTURE
    co_return tourFail(context, journey, QStringLiteral("screen-recording-real"),
                       QStringLiteral("this build has no GStreamer recorder host"));
#else
    if (!tolvik::GstScreenRecorderHost::canEncode() || !tolvik::GstScreenRecorderHost::hasElement("videotestsrc"))
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real"),
                           QStringLiteral("GStreamer has no H.264 encoder, MP4 muxer or test picture here"));
    QWidget* window = context.application->mainWindow();
    auto* overlay = window ? window->findChild<tolvik::ScreenRecordingOverlay*>() : nullptr;
    tolvik::StateContainer* state = overlay ? &overlay->state() : nullptr;
    if (!window || !state)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real"), QStringLiteral("no main window or state"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("screen-recording-real-room"));
    if (!co_await std::move(opened))
        co_return false;
    auto* input = tourShown<tolvik::MessageInput>(window);
    if (!input)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real-no-composer"), QStringLiteral("General shows no composer"));
    const int attachedBefore = static_cast<int>(input->state().pendingAttachments().size());

    // The product's host over the app's channels, on test sources.
    tolvik::GstScreenRecorderHost::Options options;
    options.videoSource = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
    options.audioSource = tolvik::GstScreenRecorderHost::hasElement("audiotestsrc") ? QStringLiteral("audiotestsrc is-live=true")
                                                                                    : QString();
    tolvik::HostChannels& channels = tolvik::HostChannels::instance();
    auto host = std::make_unique<tolvik::GstScreenRecorderHost>(channels, options);
    tolvik::GstScreenRecorderHost* raw = host.get();
    channels.setHandler(QStringLiteral("tolvik/screen_recorder"),
                        [raw](QString method, tolvik::Json args) { return raw->handleRecorder(std::move(method), std::move(args)); });
    channels.setHandler(QStringLiteral("tolvik/screenshare"),
                        [raw](QString method, tolvik::Json args) { return raw->handlePicker(std::move(method), std::move(args)); });
    const auto uninstall = [&channels] {
        channels.removeHandler(QStringLiteral("tolvik/screen_recorder"));
        channels.removeHandler(QStringLiteral("tolvik/screenshare"));
    };

    auto started = tolvik::startScreenRecording(*state, general->id);
    const std::optional<QString> refusal = co_await std::move(started);
    if (refusal) {
        uninstall();
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real-refused"), *refusal);
    }
    auto recording = tourCaptureWhen(
        context, journey, QStringLiteral("screen-recording-real-pill"),
        [window] {
            auto* pill = tourShown<tolvik::ScreenRecordingPill>(window, QStringLiteral("screen-recording-pill"));
            return pill && pill->view().phase == tolvik::ScreenRecordingPillView::Phase::recording;
        },
        QStringLiteral("the recording pill did not show a running recording"));
    if (!co_await std::move(recording)) {
        uninstall();
        co_return false;
    }
    // Frames reach the file before the stop.
    const QString folder = tolvik::screenRecordingsDirectory();
    auto frames = tourWaitUntil([folder] { return journeyRealRecordingNewest(folder).second > 4096; }, 20000);
    if (!co_await std::move(frames)) {
        uninstall();
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real-frames"),
                           QStringLiteral("no frames reached a recording in ") + folder);
    }
    QWidget* stop = tourShown<QWidget>(window, QStringLiteral("screen-recording-stop"));
    if (!stop) {
        uninstall();
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real-no-stop"), QStringLiteral("the pill has no stop control"));
    }
    QTest::mouseMove(stop, stop->rect().center());
    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
    auto attached = tourCaptureWhen(
        context, journey, QStringLiteral("screen-recording-real-attached"),
        [input, attachedBefore, window, raw] {
            return !raw->isRecording() && input->state().pendingAttachments().size() > attachedBefore
                   && !tourShown<tolvik::ScreenRecordingPill>(window, QStringLiteral("screen-recording-pill"));
        },
        QStringLiteral("the stopped recording did not reach General's composer"));
    if (!co_await std::move(attached)) {
        uninstall();
        co_return false;
    }
    // What reached the composer is an MP4 the muxer closed.
    const tolvik::PendingAttachment video = input->state().pendingAttachments().last();
    QFile mp4(video.localFilePath);
    const bool closed = mp4.open(QIODevice::ReadOnly) && mp4.size() > 4096 && mp4.read(8).mid(4) == QByteArray("ftyp");
    mp4.close();
    if (video.type != tolvik::MessageType::video || !closed) {
        uninstall();
        co_return tourFail(context, journey, QStringLiteral("screen-recording-real-file"),
                           QStringLiteral("the composer holds %1, not a closed MP4 video").arg(video.localFilePath));
    }
    // A preview opened on it shows the video (or says it cannot), never a ring for ever.
    if (auto* page = tourShown<tolvik::VideoPage>(window)) {
        QPointer<tolvik::VideoPage> watched(page);
        auto settled = tourWaitUntil([watched] { return !watched || !watched->look().ring; },
                                     tolvik::MediaPlayback::kLoadLimitMs + 5000);
        if (!co_await std::move(settled)) {
            uninstall();
            co_return tourFail(context, journey, QStringLiteral("screen-recording-real-preview"),
                               QStringLiteral("the recording's preview kept its loading ring"));
        }
        tourCapture(context, QStringLiteral("screen-recording-real-preview"),
                    watched && watched->state() == tolvik::VideoPage::State::ready ? QStringLiteral("the preview plays the recording")
                                                                                   : QStringLiteral("the preview says the video cannot play here"));
    }
    uninstall();
    host.reset();
    tourPrint(QStringLiteral("   recorded a test picture for General, stopped it from the pill, and the MP4 is in its composer"));
    co_return true;
#endif
}
