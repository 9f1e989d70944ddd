// A screen recording from General's composer: a stand-in recorder host answers the recorder the way
// the desktop's does and asks which of two screens through the app's own chooser, the pill shows
// while it records, Stop saves a file into the recordings folder and the file lands in General's
// composer without any navigation. Then the composer's camera dialog opens (on a computer without a
// camera, whatever this one has) and is cancelled.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "platform/host_channels.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/media/screen_recording_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/composer/message_input.h"
#include "screens/shell/screen_recording_overlay.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/capture/display_picker.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/chat/composer/camera_capture.h"
#include "widgets/chat/composer/composer_attachment_dialogs.h"
#include "widgets/routing/router_view.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// What the desktop's recorder would do: one display, a start reported after its answer, and on
// stop a small MP4 in the folder the app gave.
struct JourneyRecorderHost
{
    QString folder;
    QString roomId;
    int displayIndex = -1;
    int files = 0;
};

void journeyRecorderReport(tolvik::Json event)
{
    QTimer::singleShot(0, [event] {
        tolvik::spawn(
            [](tolvik::Json sent) -> QCoro::Task<void> {
                co_await tolvik::HostChannels::instance().callApp(QStringLiteral("tolvik/screen_recorder"),
                                                                  QStringLiteral("onEvent"), std::move(sent));
            }(event),
            "journey recorder event");
    });
}

void journeyInstallRecorderHost(std::shared_ptr<JourneyRecorderHost> host)
{
    tolvik::HostChannels& channels = tolvik::HostChannels::instance();
    // Two screens, as an X11 desktop with a second monitor has: the app's chooser asks.
    channels.setHandler(QStringLiteral("tolvik/screenshare"), [](QString, tolvik::Json) -> QCoro::Task<tolvik::Json> {
        QImage wide(240, 135, QImage::Format_RGB32);
        wide.fill(QColor(58, 96, 148));
        QImage tall(76, 135, QImage::Format_RGB32);
        tall.fill(QColor(96, 64, 128));
        QList<tolvik::RecordableDisplay> displays{{QStringLiteral("HDMI-1"), QRect(0, 0, 2560, 1440), wide},
                                                  {QStringLiteral("DP-2"), QRect(2560, 0, 1080, 1920), tall}};
        const std::optional<int> chosen = co_await tolvik::showDisplayPicker(std::move(displays));
        co_return chosen ? tolvik::Json(*chosen) : tolvik::Json();
    });
    channels.setHandler(QStringLiteral("tolvik/screen_recorder"),
                        [host](QString method, tolvik::Json args) -> QCoro::Task<tolvik::Json> {
                            if (method == QLatin1String("start")) {
                                host->folder = QString::fromStdString(args.value("directory", std::string()));
                                host->roomId = QString::fromStdString(args.value("roomId", std::string()));
                                host->displayIndex = args.value("displayIndex", -1);
                                journeyRecorderReport(tolvik::Json{{"type", "started"}, {"mic", true}});
                            } else if (method == QLatin1String("stop")) {
                                QDir().mkpath(host->folder);
                                const QString path = QDir(host->folder).filePath(
                                    QStringLiteral("screen_recording_%1.mp4").arg(1700000000000 + ++host->files));
                                QFile file(path);
                                if (file.open(QIODevice::WriteOnly))
                                    file.write(QByteArray(2048, '\0'));
                                file.close();
                                journeyRecorderReport(tolvik::Json{
                                    {"type", "finished"}, {"path", path.toStdString()}, {"roomId", host->roomId.toStdString()}});
                            } else if (method == QLatin1String("takePendingRecordings")) {
                                co_return tolvik::Json::array();
                            }
                            co_return tolvik::Json();
                        });
}

} // namespace

QCoro::Task<bool> journeyScreenRecording(TourContext& context)
{
    const QString journey = QStringLiteral("screen-recording");
    QWidget* window = context.application->mainWindow();
    auto* overlay = window ? window->findChild<tolvik::ScreenRecordingOverlay*>() : nullptr;
    tolvik::StateContainer* state = overlay ? &overlay->state() : nullptr;
    if (!window || !state)
        co_return tourFail(context, journey, QStringLiteral("screen-recording"), QStringLiteral("no main window or state"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("screen-recording-room"));
    if (!co_await std::move(opened))
        co_return false;
    auto* input = tourShown<tolvik::MessageInput>(window);
    if (!input)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-no-composer"), QStringLiteral("General shows no composer"));
    const int attachedBefore = static_cast<int>(input->state().pendingAttachments().size());
    auto host = std::make_shared<JourneyRecorderHost>();
    journeyInstallRecorderHost(host);
    auto* router = tolvik::routerViewAbove(input);
    const QString location = router ? router->currentLocation() : QString();

    // The start runs up to the chooser; the journey picks the second screen.
    auto started = tolvik::startScreenRecording(*state, general->id);
    auto picking = tourCaptureWhen(
        context, journey, QStringLiteral("screen-recording-picker"),
        [window] { return tourShown<QWidget>(window, QStringLiteral("display-picker-1")) != nullptr; },
        QStringLiteral("the screen chooser did not show"));
    if (!co_await std::move(picking))
        co_return false;
    QWidget* second = tourShown<QWidget>(window, QStringLiteral("display-picker-1"));
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    const std::optional<QString> refusal = co_await std::move(started);
    if (refusal)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-refused"), *refusal);
    auto recording = tourCaptureWhen(
        context, journey, QStringLiteral("screen-recording-pill"),
        [window] {
            auto* pill = tourShown<tolvik::ScreenRecordingPill>(window, QStringLiteral("screen-recording-pill"));
            return pill && pill->view().phase == tolvik::ScreenRecordingPillView::Phase::recording;
        },
        QStringLiteral("the recording pill did not show a running recording"));
    if (!co_await std::move(recording))
        co_return false;
    QWidget* stop = tourShown<QWidget>(window, QStringLiteral("screen-recording-stop"));
    if (!stop)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-no-stop"), QStringLiteral("the pill has no stop control"));
    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
    auto attached = tourCaptureWhen(
        context, journey, QStringLiteral("screen-recording-attached"),
        [input, attachedBefore, window] {
            return input->state().pendingAttachments().size() > attachedBefore
                   && !tourShown<tolvik::ScreenRecordingPill>(window, QStringLiteral("screen-recording-pill"));
        },
        QStringLiteral("the recording did not reach General's composer"));
    if (!co_await std::move(attached))
        co_return false;
    if (router && router->currentLocation() != location)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-moved"),
                           QStringLiteral("the hand-over navigated to ") + router->currentLocation());
    if (host->displayIndex != 1)
        co_return tourFail(context, journey, QStringLiteral("screen-recording-display"),
                           QStringLiteral("the recorder was asked for screen %1, not the chosen second").arg(host->displayIndex));
    tolvik::HostChannels::instance().removeHandler(QStringLiteral("tolvik/screen_recorder"));
    tolvik::HostChannels::instance().removeHandler(QStringLiteral("tolvik/screenshare"));
    tourPrint(QStringLiteral("   recorded the chosen screen from General, stopped, and the file is in its composer"));

    // The camera dialog, never on this computer's own camera.
    for (QObject* child : window->findChildren<QObject*>())
        if (auto* dialogs = dynamic_cast<tolvik::ComposerAttachmentDialogs*>(child))
            dialogs->setCameraFactory(tolvik::makeMissingStillCamera);
    auto photo = input->state().uploads().handleCameraPhoto();
    auto camera = tourCaptureWhen(
        context, journey, QStringLiteral("camera-dialog"),
        [window] {
            auto* dialog = tourShown<tolvik::CameraCapture>(window, QStringLiteral("cameraCapture"));
            return dialog && dialog->errorMessage().has_value();
        },
        QStringLiteral("the camera dialog did not open"));
    if (!co_await std::move(camera))
        co_return false;
    QWidget* cancel = tourShown<QWidget>(window, QStringLiteral("cameraCaptureCancel"));
    if (!cancel)
        co_return tourFail(context, journey, QStringLiteral("camera-no-cancel"), QStringLiteral("the camera dialog has no Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    co_await std::move(photo);
    if (tourShown<tolvik::CameraCapture>(window, QStringLiteral("cameraCapture")))
        co_return tourFail(context, journey, QStringLiteral("camera-stays"), QStringLiteral("Cancel left the camera dialog open"));
    tourPrint(QStringLiteral("   the camera dialog opened without a camera and Cancel closed it"));
    co_return true;
}
