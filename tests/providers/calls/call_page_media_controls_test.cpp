#include "providers/calls/call_page/call_page_media_controls.h"

#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_media_ports.h"
#include "providers/calls/call_page/call_page_ports.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

const QString kSession = QStringLiteral("call_1");

CallMediaCredentials mediaOf()
{
    return CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), QStringLiteral("token"),
                                QStringLiteral("me")};
}

ScreenShareSource screenOne()
{
    return ScreenShareSource{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), true, std::nullopt};
}

// One joined call page over a scripted media client, with every port of the media controls
// recorded and, where a test needs it, held open.
struct ControlsPage
{
    test::FakeClock clock;
    ScriptedMediaClient client;
    CallSessionRegistry registry{clock};

    CallCapturePermission permission = CallCapturePermission::granted;
    std::optional<Completer<CallCapturePermission>> heldPermission;
    int permissionAsks = 0;
    QList<QPair<QString, bool>> muteRecords;

    CallDevicePrefs prefs;
    std::optional<Completer<void>> heldPrefsWrite;
    QHash<QString, bool> synced;
    bool noiseSupported = false;
    bool blurSupported = false;

    bool shareAllowed = true;
    bool sourcesFail = false;
    QList<ScreenShareSource> sources{screenOne()};
    std::optional<Completer<std::optional<ScreenShareSource>>> heldPicker;
    std::optional<ScreenShareSource> pickerAnswer = screenOne();
    int shareAsks = 0;
    int pickersShown = 0;
    bool startAnswer = true;
    bool startCancelled = false; // the desktop's own dialog is called off
    std::optional<Completer<bool>> heldStart;
    QList<ScreenShareSource> started;
    int stops = 0;

    bool snackHost = true;
    QList<CallMediaSnack> snacks;
    QList<CallSettingsPane> settingsOpened;
    QList<CallToast> toasts;

    std::unique_ptr<CallPageState> page;

    ControlsPage()
    {
        client.attachedDevices = {
            {QStringLiteral("mic-a"), QStringLiteral("Built-in Microphone"), MediaDeviceKind::audioInput},
            {QStringLiteral("spk-a"), QStringLiteral("Speakers"), MediaDeviceKind::audioOutput},
            {QStringLiteral("cam-a"), QStringLiteral("Webcam"), MediaDeviceKind::videoInput},
        };
    }

    CallPageMediaDeps mediaDeps()
    {
        CallPageMediaDeps m;
        m.capturePermission = [this]() -> QCoro::Task<CallCapturePermission> {
            ++permissionAsks;
            if (heldPermission)
                co_return co_await heldPermission->task();
            co_return CallCapturePermission(permission);
        };
        m.recordMute = [this](QString id, bool muted) -> QCoro::Task<void> {
            muteRecords.append({id, muted});
            co_return;
        };
        // Copies: a member named in co_return is moved from.
        m.loadDevicePrefs = [this]() -> QCoro::Task<CallDevicePrefs> { co_return CallDevicePrefs(prefs); };
        m.updateDevicePrefs = [this](std::function<CallDevicePrefs(CallDevicePrefs)> change) -> QCoro::Task<void> {
            if (heldPrefsWrite)
                co_await heldPrefsWrite->task();
            prefs = change(prefs);
        };
        m.readPreference = [this](const QString& key) -> std::optional<bool> {
            if (!synced.contains(key))
                return std::nullopt;
            return synced.value(key);
        };
        m.writePreference = [this](const QString& key, bool value) { synced.insert(key, value); };
        m.noiseCancellationSupported = [this](const CallMediaEngine&) { return noiseSupported; };
        m.backgroundBlurSupported = [this](const CallMediaEngine&) { return blurSupported; };
        m.requestScreenCapturePermission = [this](CallMediaEngine&) -> QCoro::Task<bool> {
            ++shareAsks;
            co_return shareAllowed;
        };
        m.screenShareSources = [this](CallMediaEngine&) -> QCoro::Task<QList<ScreenShareSource>> {
            if (sourcesFail)
                throw std::runtime_error("no capture");
            co_return QList<ScreenShareSource>(sources);
        };
        m.showScreenSharePicker = [this](QList<ScreenShareSource>) -> QCoro::Task<std::optional<ScreenShareSource>> {
            ++pickersShown;
            if (heldPicker)
                co_return co_await heldPicker->task();
            co_return std::optional<ScreenShareSource>(pickerAnswer);
        };
        m.startScreenShare = [this](CallMediaEngine&, ScreenShareSource source) -> QCoro::Task<bool> {
            started.append(source);
            if (startCancelled)
                throw MediaScreenShareCancelled();
            if (heldStart)
                co_return co_await heldStart->task();
            co_return startAnswer;
        };
        m.stopScreenShare = [this](CallMediaEngine&) -> QCoro::Task<void> {
            ++stops;
            co_return;
        };
        m.showSnack = [this](const CallMediaSnack& snack) {
            if (!snackHost)
                return false;
            snacks.append(snack);
            return true;
        };
        m.openSettings = [this](CallSettingsPane pane) { settingsOpened.append(pane); };
        return m;
    }

    void join(CallType type = CallType::voice)
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QStringLiteral("user-me");
        d.joinMedia = [this, type](QString id) {
            CallMediaJoinSteps steps;
            steps.given = mediaOf();
            steps.publishCamera = type == CallType::video;
            steps.client = [this]() -> CallMediaClient* { return &client; };
            steps.scheduler = &clock;
            steps.clock = &clock;
            return joinCallMedia(std::move(steps), std::move(id));
        };
        d.media = mediaDeps();
        CallPageArgs args;
        args.callId = kSession;
        args.chatRoom.id = QStringLiteral("room-1");
        args.media = mediaOf();
        args.callType = type;
        page = std::make_unique<CallPageState>(std::move(args), std::move(d));
        QObject::connect(page.get(), &CallPageState::toastShown, [this](const CallToast& t) { toasts.append(t); });
        page->start();
        clock.advanceMs(0); // after the first frame
        ASSERT_TRUE(test::pumpUntil([&] { return page->record().joined; }));
        settle();
    }

    // Lets the page tell its changes (a zero-delay timer) and the controls' work run.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            clock.advanceMs(0);
            test::drainEvents();
        }
    }

    CallPageMediaControls& controls() { return page->mediaControls(); }
    ScriptedMediaRoom& room() { return *client.room(); }
};

TEST(CallPageMediaControls, MuteTappedAgainWhileTheUnmuteQuestionRunsAsksOnce)
{
    ControlsPage t;
    t.join();
    ASSERT_TRUE(t.room().microphoneEnabled);

    t.controls().toggleMute();
    EXPECT_TRUE(t.page->record().muted);
    EXPECT_TRUE(t.registry.getMuteState(kSession));
    ASSERT_TRUE(test::pumpUntil([&] { return !t.room().microphoneEnabled; }));
    EXPECT_EQ(t.muteRecords, (QList<QPair<QString, bool>>{{QStringLiteral("1"), true}}));
    EXPECT_EQ(t.permissionAsks, 0); // muting asks nothing

    t.heldPermission.emplace();
    t.controls().toggleMute();
    t.controls().toggleMute();
    t.settle();
    EXPECT_EQ(t.permissionAsks, 1);
    EXPECT_TRUE(t.controls().record().askingPermission);
    EXPECT_TRUE(t.page->record().muted);

    t.heldPermission->complete(CallCapturePermission::granted);
    ASSERT_TRUE(test::pumpUntil([&] { return t.room().microphoneEnabled; }));
    EXPECT_FALSE(t.page->record().muted);
    EXPECT_FALSE(t.controls().record().askingPermission);
    EXPECT_FALSE(t.registry.getMuteState(kSession));
    EXPECT_EQ(t.muteRecords.size(), 2);
    EXPECT_EQ(t.permissionAsks, 1);
}

TEST(CallPageMediaControls, ARefusedPermissionIsToldAndChangesNothing)
{
    struct Case
    {
        const char* name;
        bool camera;
        CallCapturePermission answer;
        const char* text;
        bool settingsAction;
    };
    const Case cases[] = {
        {"microphone refused", false, CallCapturePermission::denied, "Microphone access is needed to be heard.", false},
        {"microphone off", false, CallCapturePermission::permanentlyDenied,
         "Microphone access is off. Turn it on in system settings to be heard.", true},
        {"camera refused", true, CallCapturePermission::denied, "Camera access is needed to be seen.", false},
        {"camera off", true, CallCapturePermission::permanentlyDenied,
         "Camera access is off. Turn it on in system settings to be seen.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsPage t;
        t.join();
        if (!c.camera) {
            t.controls().toggleMute();
            t.settle();
        }
        t.permission = c.answer;
        if (c.camera)
            t.controls().toggleVideo();
        else
            t.controls().toggleMute();
        t.settle();
        ASSERT_EQ(t.snacks.size(), 1);
        const CallMediaSnack& snack = t.snacks.first();
        EXPECT_EQ(snack.message, QString::fromUtf8(c.text));
        EXPECT_EQ(snack.persistent, c.settingsAction);
        EXPECT_EQ(snack.actionLabel, c.settingsAction ? QStringLiteral("Settings") : QString());
        if (c.settingsAction) {
            snack.action();
            EXPECT_EQ(t.settingsOpened, QList<CallSettingsPane>{CallSettingsPane::application});
        }
        if (c.camera) {
            EXPECT_TRUE(t.page->record().videoOff);
            EXPECT_FALSE(t.room().cameraEnabled);
        } else {
            EXPECT_TRUE(t.page->record().muted);
            EXPECT_FALSE(t.room().microphoneEnabled);
        }
        EXPECT_FALSE(t.controls().record().askingPermission);
    }
}

TEST(CallPageMediaControls, ACameraThatFailsToStartShowsOffAgainWithOneToast)
{
    ControlsPage t;
    t.join();
    ASSERT_TRUE(t.page->record().videoOff); // a voice call

    t.client.failCamera = true;
    t.controls().toggleVideo();
    ASSERT_TRUE(test::pumpUntil([&] { return !t.toasts.isEmpty(); }));
    t.settle();
    EXPECT_TRUE(t.page->record().videoOff);
    EXPECT_EQ(t.registry.videoState(kSession), std::optional<bool>(true));
    ASSERT_EQ(t.toasts.size(), 1);
    EXPECT_EQ(t.toasts.first().message, QStringLiteral("Couldn't start the camera. Please try again."));

    t.client.failCamera = false;
    t.controls().toggleVideo();
    ASSERT_TRUE(test::pumpUntil([&] { return t.room().cameraEnabled; }));
    EXPECT_FALSE(t.page->record().videoOff);
    EXPECT_EQ(t.registry.videoState(kSession), std::optional<bool>(false));
    t.controls().toggleVideo();
    EXPECT_TRUE(t.page->record().videoOff);
    ASSERT_TRUE(test::pumpUntil([&] { return !t.room().cameraEnabled; }));
    EXPECT_EQ(t.toasts.size(), 1);
}

// No camera on this computer: the page says so and the camera stays off, nothing sent.
TEST(CallPageMediaControls, ACameraOnAComputerWithoutOneSaysSoAndStaysOff)
{
    ControlsPage t;
    t.join();
    t.client.noCamera = true;
    t.controls().toggleVideo();
    ASSERT_TRUE(test::pumpUntil([&] { return !t.toasts.isEmpty(); }));
    t.settle();
    EXPECT_TRUE(t.page->record().videoOff);
    EXPECT_FALSE(t.room().cameraTrack);
    EXPECT_FALSE(t.room().cameraEnabled);
    ASSERT_EQ(t.toasts.size(), 1);
    EXPECT_EQ(t.toasts.first().message, QStringLiteral("No camera found. Please connect a camera and try again."));
}

// A video call joined where the camera will not start: the page shows the camera off and says
// why, in the same words as the camera button's, instead of a dark tile of its own.
TEST(CallPageMediaControls, AVideoJoinWhoseCameraDoesNotStartShowsItOffAndSaysWhy)
{
    struct Case
    {
        const char* name;
        bool noCamera;
        QString told;
    };
    const Case cases[] = {
        {"no camera here", true, CallPageMediaControls::kNoCameraText},
        {"a camera that fails", false, CallPageMediaControls::kCameraFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsPage t;
        t.client.noCamera = c.noCamera;
        t.client.failCamera = !c.noCamera;
        t.join(CallType::video);
        ASSERT_TRUE(test::pumpUntil([&] { return !t.toasts.isEmpty(); }));
        t.settle();
        EXPECT_TRUE(t.page->record().videoOff);
        EXPECT_EQ(t.registry.videoState(kSession), std::optional<bool>(true));
        ASSERT_EQ(t.toasts.size(), 1);
        EXPECT_EQ(t.toasts.first().message, c.told);

        // The camera button then tries again, and a camera that starts clears the failure.
        t.client.noCamera = false;
        t.client.failCamera = false;
        t.controls().toggleVideo();
        ASSERT_TRUE(test::pumpUntil([&] { return t.room().cameraEnabled; }));
        EXPECT_FALSE(t.page->record().videoOff);
        EXPECT_EQ(t.toasts.size(), 1);
    }
}

TEST(CallPageMediaControls, AShareStartedWhileOneStartsDoesNothingAndACancelledPickerSaysNothing)
{
    ControlsPage t;
    t.join();

    t.heldPicker.emplace();
    t.controls().toggleScreenShare();
    t.settle();
    EXPECT_TRUE(t.controls().record().screenShareBusy);
    t.controls().toggleScreenShare();
    t.settle();
    EXPECT_EQ(t.shareAsks, 1);
    EXPECT_EQ(t.pickersShown, 1);

    t.heldPicker->complete(std::nullopt);
    t.settle();
    EXPECT_FALSE(t.controls().record().screenShareBusy);
    EXPECT_FALSE(t.page->record().screenSharing);
    EXPECT_TRUE(t.started.isEmpty());
    EXPECT_TRUE(t.snacks.isEmpty());
    EXPECT_TRUE(t.toasts.isEmpty());

    // A chosen source starts; the next tap stops it.
    t.heldPicker.reset();
    t.controls().toggleScreenShare();
    t.settle();
    ASSERT_EQ(t.started, QList<ScreenShareSource>{screenOne()});
    EXPECT_TRUE(t.page->record().screenSharing);
    EXPECT_TRUE(t.registry.isScreenSharing(kSession));
    t.controls().toggleScreenShare();
    t.settle();
    EXPECT_FALSE(t.page->record().screenSharing);
    EXPECT_FALSE(t.registry.isScreenSharing(kSession));
    EXPECT_EQ(t.stops, 1);
    EXPECT_EQ(t.started.size(), 1);
}

TEST(CallPageMediaControls, ADialogCalledOffOnTheDesktopSaysNothingAndTheNextTapTriesAgain)
{
    ControlsPage t;
    t.join();
    t.startCancelled = true;
    t.controls().toggleScreenShare();
    t.settle();
    EXPECT_EQ(t.started.size(), 1);
    EXPECT_FALSE(t.controls().record().screenShareBusy);
    EXPECT_FALSE(t.page->record().screenSharing);
    EXPECT_TRUE(t.snacks.isEmpty());
    EXPECT_TRUE(t.toasts.isEmpty());

    t.startCancelled = false;
    t.controls().toggleScreenShare();
    t.settle();
    EXPECT_EQ(t.started.size(), 2);
    EXPECT_TRUE(t.page->record().screenSharing);
}

TEST(CallPageMediaControls, AShareThatCannotStartTellsTheScreenRecordingText)
{
    struct Case
    {
        const char* name;
        bool allowed;
        bool sourcesFail;
        bool startAnswer;
        bool snackHost;
    };
    const Case cases[] = {
        {"refused by the system", false, false, true, true},
        {"sources unavailable", true, true, true, true},
        {"start failed", true, false, false, true},
        {"no snack bar host", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsPage t;
        t.join();
        t.shareAllowed = c.allowed;
        t.sourcesFail = c.sourcesFail;
        t.startAnswer = c.startAnswer;
        t.snackHost = c.snackHost;
        t.controls().toggleScreenShare();
        t.settle();
        EXPECT_FALSE(t.page->record().screenSharing);
        EXPECT_FALSE(t.controls().record().screenShareBusy);
        if (c.snackHost) {
            ASSERT_EQ(t.snacks.size(), 1);
            const CallMediaSnack& snack = t.snacks.first();
            EXPECT_EQ(snack.message, CallPageMediaControls::kScreenShareFailedText);
            EXPECT_EQ(snack.actionLabel, QStringLiteral("Open Settings"));
            EXPECT_EQ(snack.durationMs, 8000);
            EXPECT_TRUE(snack.persistent);
            EXPECT_TRUE(snack.errorTone);
            snack.action();
            EXPECT_EQ(t.settingsOpened, QList<CallSettingsPane>{CallSettingsPane::screenCapture});
            EXPECT_TRUE(t.toasts.isEmpty());
        } else {
            ASSERT_EQ(t.toasts.size(), 1);
            EXPECT_EQ(t.toasts.first().message, CallPageMediaControls::kScreenShareFailedText);
        }
        // A failed start does not stick: the next tap tries again.
        t.shareAllowed = true;
        t.sourcesFail = false;
        t.startAnswer = true;
        t.controls().toggleScreenShare();
        t.settle();
        EXPECT_TRUE(t.page->record().screenSharing);
    }
}

// The page goes (its window closing with it) while a share still starts, and leaving the call
// fails that start: nothing is told of it, since the window may be half destroyed by then.
TEST(CallPageMediaControls, AShareStillStartingWhenThePageGoesTellsNothing)
{
    for (const bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "the start throws" : "the start answers no");
        ControlsPage t;
        t.join();
        t.heldStart.emplace();
        t.controls().toggleScreenShare();
        t.settle();
        ASSERT_EQ(t.started.size(), 1);
        ASSERT_TRUE(t.controls().record().screenShareBusy);
        bool failedOnLeave = false;
        t.room().onDisconnect = [&t, &failedOnLeave, thrown] {
            failedOnLeave = true;
            if (thrown)
                t.heldStart->fail(std::runtime_error("the room was left"));
            else
                t.heldStart->complete(false);
        };
        t.page->dispose();
        EXPECT_TRUE(failedOnLeave) << "the page's dispose did not leave the call";
        t.settle();
        EXPECT_TRUE(t.snacks.isEmpty());
        EXPECT_TRUE(t.toasts.isEmpty());
    }
}

TEST(CallPageMediaControls, TheEnginesShareEventsReachThePage)
{
    ControlsPage t;
    t.join();
    CallMediaEngine* engine = t.page->engineBinding().engine().get();
    ASSERT_NE(engine, nullptr);
    // A share the engine reports started (a rejoin that kept it) shows on the page and the registry.
    Q_EMIT engine->mediaEvent(CallLocalScreenShareStarted{});
    EXPECT_TRUE(t.page->record().screenSharing);
    EXPECT_TRUE(t.registry.isScreenSharing(kSession));
    // The system ended it.
    Q_EMIT engine->mediaEvent(CallLocalScreenShareEnded{});
    EXPECT_FALSE(t.page->record().screenSharing);
    EXPECT_FALSE(t.registry.isScreenSharing(kSession));
    // Dropped on a rejoin: off again, with the binding's one offer to share again.
    Q_EMIT engine->mediaEvent(CallLocalScreenShareStarted{});
    Q_EMIT engine->mediaEvent(CallScreenShareDroppedOnRejoin{});
    EXPECT_FALSE(t.page->record().screenSharing);
    ASSERT_EQ(t.toasts.size(), 1);
    EXPECT_EQ(t.toasts.first().message, QStringLiteral("Screen share stopped."));
    EXPECT_EQ(t.stops, 0); // nothing asked the engine to stop
}

TEST(CallPageMediaControls, AnUnpluggedSavedMicrophoneIsNotSelectedAndIsUsedAgainWhenBack)
{
    ControlsPage t;
    t.prefs.microphoneId = QStringLiteral("mic-b");
    t.join();
    t.room().selected[MediaDeviceKind::audioInput] = QStringLiteral("mic-a");
    test::waitForTask(t.controls().loadCallDevices());
    t.settle();
    EXPECT_EQ(t.controls().record().microphoneId, QStringLiteral("mic-a"));
    EXPECT_EQ(t.controls().record().microphones.size(), 1);
    EXPECT_EQ(t.controls().record().cameraId, QString()); // no camera chosen yet
    EXPECT_EQ(t.prefs.microphoneId, std::optional<QString>(QStringLiteral("mic-b")));

    QList<MediaDeviceInfo> back = t.client.attachedDevices;
    back.append({QStringLiteral("mic-b"), QStringLiteral("USB Headset"), MediaDeviceKind::audioInput});
    t.client.changeDevices(back);
    ASSERT_TRUE(test::pumpUntil([&] {
        t.settle();
        return t.controls().record().microphoneId == QStringLiteral("mic-b");
    }));
    EXPECT_EQ(t.room().selected[MediaDeviceKind::audioInput], QStringLiteral("mic-b"));
    const CallDeviceLists lists = t.controls().deviceLists();
    EXPECT_EQ(lists.selectedMicrophone, QStringLiteral("mic-b"));
    EXPECT_EQ(lists.microphones,
              (QList<CallDeviceOption>{{QStringLiteral("mic-a"), QStringLiteral("Built-in Microphone"), QString()},
                                       {QStringLiteral("mic-b"), QStringLiteral("USB Headset"), QString()}}));
}

TEST(CallPageMediaControls, ADeviceSwitchShowsAsRunningUntilItLandsAndAFailedOneKeepsTheOldDevice)
{
    ControlsPage t;
    t.client.attachedDevices.append({QStringLiteral("mic-b"), QStringLiteral("USB Headset"), MediaDeviceKind::audioInput});
    t.join();
    t.room().selected[MediaDeviceKind::audioInput] = QStringLiteral("mic-a");
    test::waitForTask(t.controls().loadCallDevices());
    t.settle();
    ASSERT_EQ(t.controls().record().microphoneId, QStringLiteral("mic-a"));

    t.heldPrefsWrite.emplace();
    DevicePickerModel model = t.controls().pickerModel(CallDeviceKind::microphone);
    model.onSelect(QStringLiteral("mic-b"));
    t.settle();
    EXPECT_EQ(t.controls().record().switchingDevice, std::optional<CallDeviceKind>(CallDeviceKind::microphone));
    EXPECT_TRUE(t.controls().pickerModel(CallDeviceKind::microphone).switching);
    EXPECT_FALSE(t.controls().pickerModel(CallDeviceKind::speaker).switching);
    EXPECT_EQ(t.controls().record().microphoneId, QStringLiteral("mic-a"));

    t.heldPrefsWrite->complete();
    t.settle();
    EXPECT_EQ(t.controls().record().microphoneId, QStringLiteral("mic-b"));
    EXPECT_FALSE(t.controls().record().switchingDevice);
    EXPECT_EQ(t.prefs.microphoneId, std::optional<QString>(QStringLiteral("mic-b")));

    // A device unplugged before the switch: the engine keeps its own, nothing is saved or told.
    t.heldPrefsWrite.reset();
    t.controls().selectDevice(CallDeviceKind::microphone, QStringLiteral("mic-gone"));
    t.settle();
    EXPECT_EQ(t.controls().record().microphoneId, QStringLiteral("mic-b"));
    EXPECT_FALSE(t.controls().record().switchingDevice);
    EXPECT_EQ(t.prefs.microphoneId, std::optional<QString>(QStringLiteral("mic-b")));
    EXPECT_TRUE(t.snacks.isEmpty());
    EXPECT_TRUE(t.toasts.isEmpty());
}

TEST(CallPageMediaControls, EffectSwitchesShowWhereSupportedAndWriteTheSyncedPreferences)
{
    ControlsPage t;
    t.join();
    EXPECT_TRUE(t.controls().pickerModel(CallDeviceKind::microphone).switches.isEmpty());
    EXPECT_TRUE(t.controls().pickerModel(CallDeviceKind::camera).switches.isEmpty());

    t.noiseSupported = true;
    t.blurSupported = true;
    const DevicePickerModel microphone = t.controls().pickerModel(CallDeviceKind::microphone);
    const DevicePickerModel camera = t.controls().pickerModel(CallDeviceKind::camera);
    ASSERT_EQ(microphone.switches.size(), 1);
    ASSERT_EQ(camera.switches.size(), 1);
    EXPECT_EQ(microphone.switches.first().label, QStringLiteral("Noise cancellation"));
    EXPECT_TRUE(microphone.switches.first().value); // on by default
    EXPECT_EQ(camera.switches.first().label, QStringLiteral("Blur background"));
    EXPECT_FALSE(camera.switches.first().value); // off by default
    EXPECT_TRUE(t.controls().pickerModel(CallDeviceKind::speaker).switches.isEmpty());

    microphone.switches.first().onChanged(false);
    camera.switches.first().onChanged(true);
    EXPECT_EQ(t.synced.value(QStringLiteral("calls.noise-cancellation"), true), false);
    EXPECT_EQ(t.synced.value(QStringLiteral("calls.background-blur"), false), true);
    EXPECT_FALSE(t.controls().pickerModel(CallDeviceKind::microphone).switches.first().value);
    EXPECT_TRUE(t.controls().pickerModel(CallDeviceKind::camera).switches.first().value);
}

TEST(CallPageMediaControls, PinningThePinnedPersonUnpinsAndPinningSomeoneWhoLeftDoesNothing)
{
    ControlsPage t;
    MediaRemoteParticipant bob;
    bob.identity = QStringLiteral("bob");
    bob.name = QStringLiteral("Bob");
    bob.microphoneEnabled = true;
    t.client.participantsOnConnect = {bob};
    t.join();
    ASSERT_TRUE(test::pumpUntil([&] {
        t.settle();
        const auto roster = t.page->roster();
        return std::any_of(roster.cbegin(), roster.cend(), [](const CallPerson& p) { return p.identity == "bob"; });
    }));

    t.controls().pinParticipant(QStringLiteral("bob"));
    EXPECT_EQ(t.controls().record().pinnedId, std::optional<QString>(QStringLiteral("bob")));
    t.controls().pinParticipant(QStringLiteral("@local"));
    EXPECT_EQ(t.controls().record().pinnedId, std::optional<QString>(QStringLiteral("@local")));
    t.controls().pinParticipant(QStringLiteral("@local"));
    EXPECT_FALSE(t.controls().record().pinnedId);

    t.controls().pinParticipant(QStringLiteral("bob"));
    MediaRoomEvent left;
    left.kind = MediaRoomEvent::Kind::participantDisconnected;
    left.identity = QStringLiteral("bob");
    t.room().participants.clear();
    t.room().play(left);
    ASSERT_TRUE(test::pumpUntil([&] {
        t.settle();
        const auto roster = t.page->roster();
        return std::none_of(roster.cbegin(), roster.cend(), [](const CallPerson& p) { return p.identity == "bob"; });
    }));
    t.controls().pinParticipant(QStringLiteral("@local"));
    t.controls().pinParticipant(QStringLiteral("bob"));
    EXPECT_EQ(t.controls().record().pinnedId, std::optional<QString>(QStringLiteral("@local")));
    t.controls().pinParticipant(QStringLiteral("nobody"));
    EXPECT_EQ(t.controls().record().pinnedId, std::optional<QString>(QStringLiteral("@local")));
}

TEST(CallPageMediaControls, EveryControlWaitsForAnEngine)
{
    ControlsPage t;
    CallPageDeps d{t.clock, t.clock, t.registry};
    d.media = t.mediaDeps();
    CallPageArgs args;
    args.callId = kSession;
    CallPageState page(std::move(args), std::move(d));
    page.start();
    page.mediaControls().toggleMute();
    page.mediaControls().toggleVideo();
    page.mediaControls().toggleScreenShare();
    page.mediaControls().selectDevice(CallDeviceKind::microphone, QStringLiteral("mic-a"));
    t.settle();
    EXPECT_FALSE(page.record().muted);
    EXPECT_TRUE(page.record().videoOff);
    EXPECT_FALSE(page.record().screenSharing);
    EXPECT_EQ(t.permissionAsks, 0);
    EXPECT_EQ(t.shareAsks, 0);
    EXPECT_FALSE(page.mediaControls().record().switchingDevice);
    EXPECT_TRUE(t.muteRecords.isEmpty());
}


TEST(CallPageMediaPorts, AnAccountRemembersItsDevicesAndRecordsTheMuteOnTheBackend)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    CallPageMediaDeps deps = accountCallMediaDeps(ada.session());
    ASSERT_TRUE(deps.updateDevicePrefs && deps.loadDevicePrefs && deps.recordMute);
    EXPECT_FALSE(deps.readPreference);

    test::waitForTask(deps.updateDevicePrefs([](CallDevicePrefs prefs) {
        CallDevicePrefs::Changes changes;
        changes.microphoneId = QStringLiteral("mic-b");
        return prefs.copyWith(changes);
    }));
    const CallDevicePrefs loaded = test::waitForTask(deps.loadDevicePrefs());
    EXPECT_EQ(loaded.microphoneId, std::optional<QString>(QStringLiteral("mic-b")));
    // Another account's page reads its own choices.
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    EXPECT_FALSE(test::waitForTask(accountCallMediaDeps(bob.session()).loadDevicePrefs()).microphoneId);

    EXPECT_NO_THROW(test::waitForTask(deps.recordMute(QStringLiteral("1"), true)));
}

} // namespace
} // namespace tolvik
