#include "screens/calls/call_overlay_install.h"

#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "screens/calls/call_page.h"
#include "widgets/calls/call_page_view.h"

#include "providers/calls/call_page/call_page_teardown.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/ui/snack_window.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include "providers/calls/account_call_media.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_media_controls.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "services/session/process_context.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/calls/device_picker.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

namespace tolvik {
namespace {

TEST(CallOverlayInstall, ThePageSpeaksForTheSignedInAccountAndGoesWithIt)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    window.signIn(ada);
    int resets = 0;
    QWidget frame;
    CallOverlayWrapper* wrapper = installCallOverlay(new QWidget, window.state(), {}, [&resets] { ++resets; });
    wrapper->setParent(&frame);
    frame.resize(900, 600);
    wrapper->resize(900, 600);
    frame.show();
    CallOverlayController& controller = wrapper->controller();
    EXPECT_EQ(CallSurfaces::installed(), &controller);

    CallStart call;
    call.room.id = QStringLiteral("room-1");
    call.room.name = QStringLiteral("General");
    call.sessionId = QStringLiteral("call_abc");
    controller.show(call);
    QPointer<CallPage> page = wrapper->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().callName(), QStringLiteral("General"));

    // The process has no media maker: the account's media says why and the page waits in pre-join.
    process.clock().advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page->view()->shown().notice.has_value(); }));
    EXPECT_EQ(page->view()->shown().body, CallPageBody::preJoin);
    EXPECT_EQ(page->view()->shown().status, QString::fromLatin1(AccountCallMedia::kMediaUnavailable));

    // Signing out ends the call and drops its page at once, before the account goes.
    window.signOut();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(resets, 1);

    // Signed out, a call cannot be hosted: the surface does not stay up over nothing.
    controller.show(call);
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(wrapper->page(), nullptr);
}

TEST(CallOverlayInstall, TheHeldCallNoticeTellsHowItsSnackBarWentAway)
{
    struct Case
    {
        const char* what;
        std::function<void(SnackBarHost&)> close;
        CallNoticeClose expected;
    };
    const QList<Case> cases{
        {"the user's close", [](SnackBarHost& bars) { bars.dismissCurrent(); }, CallNoticeClose::dismissed},
        {"another bar clearing it", [](SnackBarHost& bars) { bars.clear(); }, CallNoticeClose::replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SnackWindow window;
        CallNotice notice;
        notice.message = QStringLiteral("Your held call is waiting");
        notice.actionLabel = QStringLiteral("Resume");
        auto closed = test::followTask(showCallNotice(&window.window, notice));
        ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
        EXPECT_EQ(window.snacks->currentText(), notice.message);
        c.close(*window.snacks);
        ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
        ASSERT_TRUE(closed->value.has_value());
        EXPECT_EQ(*closed->value, c.expected);
    }
    // No bar host to show it on: hidden, and the offer comes back later.
    QWidget bare;
    auto closed = test::followTask(showCallNotice(&bare, CallNotice{}));
    ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
    ASSERT_TRUE(closed->value.has_value());
    EXPECT_EQ(*closed->value, CallNoticeClose::hidden);
}

// The effect switches follow what the engine's join learnt of the host, through the window's own
// wiring: this desktop's host has no "tolvik/call_effects", so neither switch shows; a host that
// answers both gets both.
struct EffectsCase
{
    const char* name;
    std::optional<Json> hostAnswer;
    bool switches;
};

void checkEffectSwitches(const EffectsCase& c)
{
    SCOPED_TRACE(c.name);
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    if (c.hostAnswer) {
        const Json answer = *c.hostAnswer;
        process.context().host.setHandler(QStringLiteral("tolvik/call_effects"),
                                          [answer](QString, Json) -> QCoro::Task<Json> { co_return answer; });
    }
    process.context().makeCallMediaClient = [](MediaDevicePicks, QString&) -> std::unique_ptr<CallMediaClient> {
        auto scripted = std::make_unique<ScriptedMediaClient>();
        // Two cameras, so the dock offers a camera picker whatever the blur switch says.
        scripted->attachedDevices = {{QStringLiteral("mic-1"), QStringLiteral("Desk mic"), MediaDeviceKind::audioInput},
                                     {QStringLiteral("cam-1"), QStringLiteral("Built-in"), MediaDeviceKind::videoInput},
                                     {QStringLiteral("cam-2"), QStringLiteral("USB"), MediaDeviceKind::videoInput}};
        return scripted;
    };
    window.signIn(ada);
    QWidget frame;
    CallOverlayWrapper* wrapper = installCallOverlay(new QWidget, window.state(), {}, [] {});
    wrapper->setParent(&frame);
    frame.resize(900, 600);
    wrapper->resize(900, 600);
    frame.show();

    CallStart call;
    call.room.id = QStringLiteral("room-1");
    call.room.name = QStringLiteral("General");
    call.sessionId = QStringLiteral("call_fx");
    call.mediaCredentials = Json{{"url", "ws://127.0.0.1:9/media"},
                                 {"room", "call-fx"},
                                 {"token", "mt_token"},
                                 {"identity", ada.account().userId.toStdString()}};
    wrapper->controller().show(call);
    QPointer<CallPage> page = wrapper->page();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(0);
        return page && page->state().engineBinding().engine() && page->state().record().joined;
    }));
    const std::shared_ptr<CallMediaEngine> engine = page->state().engineBinding().engine();
    EXPECT_EQ(engine->effects().noiseCancellation, c.switches);
    EXPECT_EQ(engine->effects().backgroundBlur, c.switches);

    CallPageMediaControls& media = page->state().mediaControls();
    test::waitForTask(media.loadCallDevices());
    const DevicePickerModel microphone = media.pickerModel(CallDeviceKind::microphone);
    const DevicePickerModel camera = media.pickerModel(CallDeviceKind::camera);
    ASSERT_EQ(camera.options.size(), 2) << "the devices were read";
    const auto labels = [](const DevicePickerModel& model) {
        QStringList names;
        for (const DeviceMenuSwitch& option : model.switches)
            names.append(option.label);
        return names;
    };
    const QStringList noSwitch;
    EXPECT_EQ(labels(microphone), c.switches ? QStringList{QStringLiteral("Noise cancellation")} : noSwitch);
    // The camera row of "More" is made from this same model.
    EXPECT_EQ(labels(camera), c.switches ? QStringList{QStringLiteral("Blur background")} : noSwitch);

    CallDock* dock = page->view()->dock();
    ASSERT_TRUE(test::pumpUntil([&] { return dock->picker(DockControlId::camera) != nullptr; }));
    ASSERT_NE(dock->picker(DockControlId::mic), nullptr);
    EXPECT_EQ(labels(dock->picker(DockControlId::mic)->model()), labels(microphone));
    EXPECT_EQ(labels(dock->picker(DockControlId::camera)->model()), labels(camera));
    window.signOut();
}

TEST(CallOverlayInstall, TheEffectSwitchesShowOnlyWhereTheHostHasTheEffects)
{
    const EffectsCase cases[] = {
        {"this desktop: no effects channel", std::nullopt, false},
        {"a host with both effects", Json{{"blur", true}, {"noiseSuppression", true}}, true},
    };
    for (const EffectsCase& c : cases)
        checkEffectSwitches(c);
}

// A remote person's menu acts on what this user hears of them: over the window's own wiring and
// the scripted media room, every volume step reaches the peer's gain, mute for me silences them
// and unmuting brings the volume back; the dock's speaker deafens everyone.
TEST(CallOverlayInstall, APersonsVolumeMuteForMeAndDeafenReachThePeersAudio)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    ScriptedMediaClient* client = nullptr;
    process.context().makeCallMediaClient = [&client](MediaDevicePicks, QString&) -> std::unique_ptr<CallMediaClient> {
        auto scripted = std::make_unique<ScriptedMediaClient>();
        MediaRemoteParticipant bo;
        bo.identity = QStringLiteral("bo");
        bo.name = QStringLiteral("Bo");
        bo.microphoneEnabled = true;
        bo.tracks = {MediaRemoteTrack{QStringLiteral("bo-a"), MediaTrackSource::microphone, true}};
        scripted->participantsOnConnect = {bo};
        client = scripted.get();
        return scripted;
    };
    window.signIn(ada);
    QWidget frame;
    CallOverlayWrapper* wrapper = installCallOverlay(new QWidget, window.state(), {}, [] {});
    wrapper->setParent(&frame);
    frame.resize(900, 600);
    wrapper->resize(900, 600);
    frame.show();

    CallStart call;
    call.room.id = QStringLiteral("room-1");
    call.room.name = QStringLiteral("General");
    call.sessionId = QStringLiteral("call_mix");
    call.mediaCredentials = Json{{"url", "ws://127.0.0.1:9/media"},
                                 {"room", "call-mix"},
                                 {"token", "mt_token"},
                                 {"identity", ada.account().userId.toStdString()}};
    wrapper->controller().show(call);
    QPointer<CallPage> page = wrapper->page();
    ASSERT_NE(page, nullptr);
    const auto boTile = [&]() -> std::optional<CallGridTile> {
        if (!page)
            return std::nullopt;
        const CallCardLayoutInputs& layout = page->view()->shown().layout;
        QList<CallGridTile> tiles = layout.tiles;
        if (layout.stage)
            tiles.append(*layout.stage);
        for (const CallGridTile& tile : tiles) {
            if (tile.card.person.identity == QStringLiteral("bo"))
                return tile;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(0);
        const std::optional<CallGridTile> tile = boTile();
        return tile && tile->controls.peerAudio.has_value();
    })) << "Bo's menu never offered his volume";
    EXPECT_EQ(*boTile()->controls.peerAudio, (PeerAudio{100, false}));
    // This user's own card offers no volume.
    for (const CallGridTile& tile : page->view()->shown().layout.tiles) {
        if (tile.card.person.isLocal)
            EXPECT_FALSE(tile.controls.peerAudio.has_value());
    }
    ASSERT_NE(client, nullptr);
    ScriptedMediaRoom* room = client->room();
    ASSERT_NE(room, nullptr);
    const auto gains = [room] { return room->participantGains.value(QStringLiteral("bo")); };
    // The page tells its views on the next turn of its clock.
    const auto shownVolume = [&](PeerAudio expected) {
        return test::pumpUntil([&] {
            process.clock().advanceMs(0);
            const std::optional<CallGridTile> tile = boTile();
            return tile && tile->controls.peerAudio == expected;
        });
    };

    CallCardLayout* cards = page->view()->cards();
    Q_EMIT cards->personVolumeChanged(QStringLiteral("bo"), 80, false);
    Q_EMIT cards->personVolumeChanged(QStringLiteral("bo"), 60, false);
    Q_EMIT cards->personVolumeChanged(QStringLiteral("bo"), 40, true);
    ASSERT_TRUE(test::pumpUntil([&] { return gains().size() >= 3; }));
    EXPECT_EQ(gains().mid(gains().size() - 3), (QList<double>{0.8, 0.6, 0.4}));
    EXPECT_TRUE(shownVolume(PeerAudio{40, false}));

    Q_EMIT cards->personMutedForMeChanged(QStringLiteral("bo"), true);
    ASSERT_TRUE(test::pumpUntil([&] { return !gains().isEmpty() && gains().last() == 0.0; }));
    EXPECT_TRUE(shownVolume(PeerAudio{40, true}));
    Q_EMIT cards->personMutedForMeChanged(QStringLiteral("bo"), false);
    ASSERT_TRUE(test::pumpUntil([&] { return gains().last() == 0.4; }));
    EXPECT_TRUE(shownVolume(PeerAudio{40, false}));

    // The dock's speaker deafens: everyone silent until it is pressed again.
    CallControlButton* speaker = page->view()->dock()->control(DockControlId::speaker);
    ASSERT_NE(speaker, nullptr);
    QTest::mouseClick(speaker, Qt::LeftButton, {}, speaker->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return gains().last() == 0.0; }));
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(0);
        return page->view()->dock()->control(DockControlId::speaker)->label() == QStringLiteral("Speaker off");
    }));
    speaker = page->view()->dock()->control(DockControlId::speaker);
    QTest::mouseClick(speaker, Qt::LeftButton, {}, speaker->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return gains().last() == 0.4; }));
    window.signOut();
}

} // namespace
} // namespace tolvik
