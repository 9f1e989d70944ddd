#include "core/calls/call_video_source.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {
namespace {

using Kind = MediaRoomEvent::Kind;

QImage solid(QColor color, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

MediaRemoteParticipant withVideo(const QString& identity, bool screen = false)
{
    MediaRemoteParticipant participant;
    participant.identity = identity;
    participant.cameraEnabled = true;
    participant.tracks = {MediaRemoteTrack{identity + QStringLiteral("-v"), MediaTrackSource::camera, true}};
    if (screen) {
        participant.screenShareEnabled = true;
        participant.tracks.append(MediaRemoteTrack{identity + QStringLiteral("-s"), MediaTrackSource::screenShare, true});
    }
    return participant;
}

MediaRoomEvent trackEvent(Kind kind, const QString& identity, MediaTrackSource source)
{
    MediaRoomEvent event;
    event.kind = kind;
    event.identity = identity;
    event.source = source;
    return event;
}

class CallMediaVideoTest : public ::testing::Test
{
protected:
    void join(bool camera = false)
    {
        CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
        engine = std::make_unique<CallMediaEngine>(
            QStringLiteral("c1"),
            CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), QStringLiteral("t1"),
                                 QStringLiteral("me")},
            CallMediaRefresh{}, std::move(deps));
        auto joined = test::followTask(engine->join(camera, true));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        ASSERT_FALSE(joined->error);
        room = client.room();
        ASSERT_NE(room, nullptr);
    }

    test::FakeClock clock;
    ScriptedMediaClient client;
    std::unique_ptr<CallMediaEngine> engine;
    ScriptedMediaRoom* room = nullptr;
};

TEST_F(CallMediaVideoTest, FramesReachTheViewOfTheirIdentityAndFeedOnly)
{
    client.participantsOnConnect = {withVideo(QStringLiteral("ann"), true), withVideo(QStringLiteral("bob"))};
    join();
    CallVideoSource* annCamera = engine->videoView(QStringLiteral("ann"), false);
    CallVideoSource* annScreen = engine->videoView(QStringLiteral("ann"), true);
    CallVideoSource* bobCamera = engine->videoView(QStringLiteral("bob"), false);
    // One view per identity and feed.
    EXPECT_EQ(engine->videoView(QStringLiteral("ann"), false), annCamera);
    EXPECT_EQ(annScreen->key(), QStringLiteral("video_ann_screen"));

    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::screenShare, solid(Qt::blue, QSize(160, 90)));

    ASSERT_TRUE(annCamera->hasFrame());
    EXPECT_EQ(annCamera->frame().pixelColor(1, 1), QColor(Qt::red));
    ASSERT_TRUE(annScreen->hasFrame());
    EXPECT_EQ(annScreen->frame().size(), QSize(160, 90));
    EXPECT_FALSE(bobCamera->hasFrame());

    // The newest frame wins.
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::green));
    EXPECT_EQ(annCamera->frame().pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(annCamera->frames(), 2u);
}

TEST_F(CallMediaVideoTest, AViewAskedBeforeTheTrackShowsNothingUntilItsFramesCome)
{
    join();
    CallVideoSource* cy = engine->videoView(QStringLiteral("cy"), false);
    // Frames of someone the room does not know are no one's.
    room->pushFrame(QStringLiteral("cy"), MediaTrackSource::camera, solid(Qt::red));
    EXPECT_FALSE(cy->hasFrame());

    room->participants = {withVideo(QStringLiteral("cy"))};
    room->play(trackEvent(Kind::participantConnected, QStringLiteral("cy"), MediaTrackSource::camera));
    room->pushFrame(QStringLiteral("cy"), MediaTrackSource::camera, solid(Qt::red));
    EXPECT_TRUE(cy->hasFrame());
}

TEST_F(CallMediaVideoTest, FramesOfATrackThatGoesAwayStop)
{
    client.participantsOnConnect = {withVideo(QStringLiteral("ann"), true), withVideo(QStringLiteral("bob"))};
    join();
    CallVideoSource* annCamera = engine->videoView(QStringLiteral("ann"), false);
    CallVideoSource* annScreen = engine->videoView(QStringLiteral("ann"), true);
    CallVideoSource* bobCamera = engine->videoView(QStringLiteral("bob"), false);
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::screenShare, solid(Qt::blue));
    room->pushFrame(QStringLiteral("bob"), MediaTrackSource::camera, solid(Qt::red));

    // Ann mutes her camera: that view empties and a late frame is not shown; her screen stays.
    room->participants[0].tracks[0].muted = true;
    room->play(trackEvent(Kind::trackMuted, QStringLiteral("ann"), MediaTrackSource::camera));
    EXPECT_FALSE(annCamera->hasFrame());
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    EXPECT_FALSE(annCamera->hasFrame());
    EXPECT_TRUE(annScreen->hasFrame());

    // She stops sharing.
    room->participants[0].tracks.removeLast();
    room->play(trackEvent(Kind::trackUnpublished, QStringLiteral("ann"), MediaTrackSource::screenShare));
    EXPECT_FALSE(annScreen->hasFrame());

    // Bob leaves.
    room->participants.removeLast();
    room->play(trackEvent(Kind::participantDisconnected, QStringLiteral("bob"), MediaTrackSource::microphone));
    EXPECT_FALSE(bobCamera->hasFrame());
}

TEST_F(CallMediaVideoTest, TheOwnPreviewIsTheViewOfTheCredentialsIdentityWhileTheCameraIsOn)
{
    join(true);
    CallVideoSource* me = engine->videoView(QStringLiteral("me"), false);
    room->pushLocalFrame(solid(Qt::yellow));
    ASSERT_TRUE(me->hasFrame());
    EXPECT_EQ(me->frame().pixelColor(0, 0), QColor(Qt::yellow));

    auto off = test::followTask(engine->setCameraOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return off->done; }));
    EXPECT_FALSE(me->hasFrame());
    room->pushLocalFrame(solid(Qt::yellow));
    EXPECT_FALSE(me->hasFrame());
}

TEST_F(CallMediaVideoTest, TheOwnScreenHasAViewOnlyWhereTheClientTellsItsFrames)
{
    client.previewLocalScreen = false;
    join();
    EXPECT_EQ(engine->videoView(QStringLiteral("me"), true), nullptr);
    EXPECT_NE(engine->videoView(QStringLiteral("me"), false), nullptr);
    EXPECT_NE(engine->videoView(QStringLiteral("ann"), true), nullptr);

    client.previewLocalScreen = true;
    CallVideoSource* own = engine->videoView(QStringLiteral("me"), true);
    ASSERT_NE(own, nullptr);
    room->screenShareEnabled = true;
    room->pushLocalFrame(solid(Qt::white), MediaTrackSource::screenShare);
    EXPECT_TRUE(own->hasFrame());
    room->endScreenShareBySystem();
    EXPECT_FALSE(own->hasFrame());
}

TEST_F(CallMediaVideoTest, LeavingEmptiesEveryViewAndLaterFramesAreDropped)
{
    client.participantsOnConnect = {withVideo(QStringLiteral("ann"))};
    join();
    CallVideoSource* ann = engine->videoView(QStringLiteral("ann"), false);
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    ASSERT_TRUE(ann->hasFrame());
    auto left = test::followTask(engine->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return left->done; }));
    EXPECT_FALSE(ann->hasFrame());
    EXPECT_EQ(client.liveRooms(), 0);
}

TEST_F(CallMediaVideoTest, RemoteVideoSwitchedOffEmptiesTheOthersViewsButNotTheOwn)
{
    client.participantsOnConnect = {withVideo(QStringLiteral("ann"))};
    join(true);
    CallVideoSource* ann = engine->videoView(QStringLiteral("ann"), false);
    CallVideoSource* me = engine->videoView(QStringLiteral("me"), false);
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    room->pushLocalFrame(solid(Qt::yellow));
    auto off = test::followTask(engine->setRemoteVideoEnabled(false));
    ASSERT_TRUE(test::pumpUntil([&] { return off->done; }));
    EXPECT_FALSE(ann->hasFrame());
    EXPECT_TRUE(me->hasFrame());
    room->pushFrame(QStringLiteral("ann"), MediaTrackSource::camera, solid(Qt::red));
    EXPECT_FALSE(ann->hasFrame());
}

} // namespace
} // namespace tolvik
