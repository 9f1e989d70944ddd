#include "core/calls/call_controls_rules.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/call_fullscreen_stage.h"
#include "widgets/calls/device_picker.h"
#include "widgets/calls/dock/call_dock.h"

#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"

#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>

#include <memory>

namespace tolvik {
namespace call_controls_dock_test {

CallDeviceOption device(const char* id)
{
    return CallDeviceOption{QString::fromLatin1(id), QString::fromLatin1(id), QString()};
}

// A pretend call page: what each press, pick and volume did.
struct PretendPage
{
    QStringList told;
    QList<std::pair<int, bool>> outputVolumes;

    CallControlsInputs inputs()
    {
        CallControlsInputs in;
        in.muted = true;
        in.cameraOff = false;
        in.onToggleMute = [this] { told << QStringLiteral("mute"); };
        in.onToggleDeafen = [this] { told << QStringLiteral("deafen"); };
        in.onToggleVideo = [this] { told << QStringLiteral("video"); };
        in.onToggleScreenShare = [this] { told << QStringLiteral("share"); };
        in.onTogglePeople = [this] { told << QStringLiteral("people"); };
        in.onEnd = [this] { told << QStringLiteral("end"); };
        in.onSelectDevice = [this](CallDeviceKind kind, const QString& id) {
            told << callDeviceKindWord(kind) + QStringLiteral(":") + id;
        };
        in.onOpenDevices = [this](CallDeviceKind kind) { told << QStringLiteral("open:") + callDeviceKindWord(kind); };
        in.outputVolume = 80;
        in.onOutputVolume = [this](int volume, bool save) { outputVolumes.append({volume, save}); };
        in.devices.cameras = {device("cam-a")};
        return in;
    }
};

TEST(CallControlsDock, TheCameraMenuNeedsAChoiceWhileSpeakerAndMicrophoneAlwaysHaveOne)
{
    PretendPage page;
    struct Case
    {
        const char* name;
        int cameras;
        bool blur;
        bool cameraMenu;
    };
    for (const Case& c : {Case{"one camera", 1, false, false}, Case{"two cameras", 2, false, true},
                          Case{"one camera with blur", 1, true, true}, Case{"no camera", 0, false, false}}) {
        SCOPED_TRACE(c.name);
        CallControlsInputs in = page.inputs();
        in.devices.cameras.clear();
        for (int i = 0; i < c.cameras; ++i)
            in.devices.cameras.append(device(i == 0 ? "cam-a" : "cam-b"));
        if (c.blur)
            in.blurBackground = DeviceMenuSwitch{QStringLiteral("Blur background"), false, {}};
        CallDock dock;
        dock.resize(900, 96);
        dock.setInputs(callControlsDock(in));
        EXPECT_EQ(dock.picker(DockControlId::camera) != nullptr, c.cameraMenu);
        // No device listed, still a menu: the volume slider at least.
        ASSERT_NE(dock.picker(DockControlId::speaker), nullptr);
        ASSERT_NE(dock.picker(DockControlId::mic), nullptr);
        EXPECT_TRUE(dock.picker(DockControlId::speaker)->model().volume.has_value());
        EXPECT_EQ(dock.picker(DockControlId::mic)->model().volume->label, QStringLiteral("Microphone volume"));
        if (c.blur)
            EXPECT_EQ(dock.picker(DockControlId::camera)->model().switches.size(), 1);
    }
}

TEST(CallControlsDock, OnlyTheMenuOfTheKindBeingSwitchedReportsSwitching)
{
    PretendPage page;
    CallControlsInputs in = page.inputs();
    in.devices.cameras = {device("cam-a"), device("cam-b")};
    in.devices.microphones = {device("mic-a"), device("mic-b")};
    in.devices.selectedMicrophone = QStringLiteral("mic-a");
    in.devices.switching = CallDeviceKind::microphone;
    const CallDockInputs dock = callControlsDock(in);
    EXPECT_TRUE(dock.mic->picker->switching);
    EXPECT_FALSE(dock.speaker->picker->switching);
    EXPECT_FALSE(dock.camera->picker->switching);
    EXPECT_EQ(dock.mic->picker->selectedId, QStringLiteral("mic-a"));
    // Picks and opening carry their kind to the page.
    dock.mic->picker->onSelect(QStringLiteral("mic-b"));
    dock.camera->picker->onOpen();
    EXPECT_EQ(page.told, (QStringList{QStringLiteral("microphone:mic-b"), QStringLiteral("open:camera")}));
}

TEST(CallControlsDock, PressesRunThePagesActionsAndTheEndButtonSaysEndCall)
{
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 300);
    new OverlayHost(window.get());
    auto* dock = new CallDock(window.get());
    PretendPage page;
    CallControlsInputs in = page.inputs();
    in.devices.speakers = {device("spk-a")};
    dock->setInputs(callControlsDock(in));
    dock->setGeometry(0, 100, 1000, 96);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The microphone's on tone is its muted state; the camera is on.
    EXPECT_TRUE(dock->inputs().mic->active);
    EXPECT_TRUE(dock->inputs().camera->active);
    EXPECT_TRUE(dock->inputs().speaker->active);
    for (DockControlId id : {DockControlId::mic, DockControlId::speaker, DockControlId::camera,
                             DockControlId::screenShare, DockControlId::people}) {
        CallControlButton* button = dock->control(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QTest::mouseClick(dock->endButton(), Qt::LeftButton, {}, dock->endButton()->rect().center());
    EXPECT_EQ(page.told, (QStringList{"mute", "deafen", "video", "share", "people", "end"}));
    EXPECT_EQ(dock->endButton()->label(), QStringLiteral("End call"));
    // Without the optional actions there are no swap, minimise or transcript controls.
    EXPECT_EQ(dock->control(DockControlId::swap), nullptr);
    EXPECT_EQ(dock->control(DockControlId::minimize), nullptr);
    EXPECT_EQ(dock->control(DockControlId::transcript), nullptr);

    // The speaker menu's slider moves the mix unsaved while dragged and stores at the end.
    const DeviceVolumeSlider& volume = *dock->picker(DockControlId::speaker)->model().volume;
    EXPECT_EQ(volume.value, 80);
    volume.onChanged(60);
    volume.onChanged(40);
    volume.onChangeEnd(40);
    EXPECT_EQ(page.outputVolumes, (QList<std::pair<int, bool>>{{60, false}, {40, false}, {40, true}}));
}

void sendMove(QWidget* target, const QPointingDevice* device)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(200, 200), target->mapToGlobal(QPointF(200, 200)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier, device);
    QCoreApplication::sendEvent(target, &event);
}

void sendTap(QWidget* target, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

TEST(CallControlsDock, OnTheFullScreenStageAMouseRevealsTheDockATouchMoveDoesNotAndTheBandHoldsIt)
{
    test::FakeClock clock;
    CallDockReveal reveal(clock, nullptr);
    reveal.setEnabled(true);
    CallFullscreenStage stage(&reveal);
    stage.resize(1280, 720);
    auto* cards = new CallCardLayout;
    auto* dock = new CallDock;
    PretendPage page;
    dock->setInputs(callControlsDock(page.inputs()));
    stage.setContent(cards, dock);
    // A panel beside the cards inside the stage, as the side panel stands.
    auto* panel = new QWidget(&stage);
    panel->setGeometry(900, 0, 380, 600);
    panel->setFocusPolicy(Qt::StrongFocus);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    // The window's first focus may land on a dock control, which holds the dock: start elsewhere.
    panel->setFocus();
    clock.advanceMs(CallDockReveal::kHideMs);
    ASSERT_FALSE(reveal.shown());

    const QPointingDevice touch(QStringLiteral("test touch"), 7001, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    sendMove(cards, &touch);
    EXPECT_FALSE(reveal.shown());
    sendMove(cards, QPointingDevice::primaryPointingDevice());
    EXPECT_TRUE(reveal.shown());

    // Hovering the band holds it past the hide time; leaving lets it go.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(stage.strip(), &enter);
    clock.advanceMs(3 * CallDockReveal::kHideMs);
    EXPECT_TRUE(reveal.shown());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(stage.strip(), &leave);
    clock.advanceMs(CallDockReveal::kHideMs);
    EXPECT_FALSE(reveal.shown());

    // A tap inside the panel never toggles it; one on the cards does.
    sendTap(panel, QPointF(100, 100));
    clock.advanceMs(CallDockReveal::kTapMs);
    EXPECT_FALSE(reveal.shown());
    sendTap(cards, QPointF(200, 200));
    clock.advanceMs(CallDockReveal::kTapMs);
    EXPECT_TRUE(reveal.shown());
}

} // namespace call_controls_dock_test
} // namespace tolvik
