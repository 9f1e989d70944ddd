#include "media/media_forwarder.h"
#include "forwarder_engines.h"

#include "core/calls/call_video_source.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"

#include <support/fakes/fake_clock.h>
#include <support/pump_until.h>
#include <support/fixtures/task_outcome.h>

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {
namespace {

GstLiveKitClient::Options camera(const char* pattern)
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=silence");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=%1").arg(QLatin1String(pattern));
    options.audioSink = QStringLiteral("fakesink");
    options.voiceProcessing = false;
    options.responseTimeoutMs = 5000;
    return options;
}

// The middle of the newest frame is mostly this colour.
bool centreIs(const CallVideoSource* source, QColor colour)
{
    if (!source->hasFrame())
        return false;
    const QImage& frame = source->frame();
    const QColor seen = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return std::abs(seen.red() - colour.red()) < 60 && std::abs(seen.green() - colour.green()) < 60
        && std::abs(seen.blue() - colour.blue()) < 60;
}

// Ana's red camera and Cat's blue one reach Ben's views of Ana and of Cat, each its own, through
// the forwarding stand-in; Ana's own view is her camera's preview.
TEST(CallVideoFrames, EachRemoteCameraReachesTheViewOfItsOwnIdentity)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    test::FakeClock clock;
    GstLiveKitClient anaClient(camera("red"));
    GstLiveKitClient benClient(camera("black"));
    GstLiveKitClient catClient(camera("blue"));
    auto ana = test::forwarderEngine(anaClient, clock, forwarder.url(), QStringLiteral("ana"));
    auto ben = test::forwarderEngine(benClient, clock, forwarder.url(), QStringLiteral("ben"));
    auto cat = test::forwarderEngine(catClient, clock, forwarder.url(), QStringLiteral("cat"));

    // Ben asks before anyone is there: nothing until the frames come.
    CallVideoSource* anaAtBen = ben->videoView(QStringLiteral("ana"), false);
    CallVideoSource* catAtBen = ben->videoView(QStringLiteral("cat"), false);
    CallVideoSource* anaScreenAtBen = ben->videoView(QStringLiteral("ana"), true);
    CallVideoSource* anaOwn = ana->videoView(QStringLiteral("ana"), false);
    CallVideoSource* benOwn = ben->videoView(QStringLiteral("ben"), false);

    auto benJoined = test::followTask(ben->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return benJoined->done; }, 10000));
    auto anaJoined = test::followTask(ana->join(true, true));
    ASSERT_TRUE(test::pumpUntil([&] { return anaJoined->done; }, 10000));
    auto catJoined = test::followTask(cat->join(true, true));
    ASSERT_TRUE(test::pumpUntil([&] { return catJoined->done; }, 10000));
    ASSERT_TRUE(ana->isConnected() && ben->isConnected() && cat->isConnected());

    EXPECT_TRUE(test::pumpUntil([&] { return centreIs(anaAtBen, Qt::red) && centreIs(catAtBen, Qt::blue); }, 30000))
        << anaAtBen->frames() << " " << catAtBen->frames();
    EXPECT_TRUE(centreIs(anaOwn, Qt::red));
    // Nobody shares a screen, and Ben's camera is off.
    EXPECT_FALSE(anaScreenAtBen->hasFrame());
    EXPECT_FALSE(benOwn->hasFrame());

    // Ana turns her camera off: her view at Ben empties, Cat's goes on.
    auto off = test::followTask(ana->setCameraOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return off->done; }, 10000));
    EXPECT_FALSE(anaOwn->hasFrame());
    EXPECT_TRUE(test::pumpUntil([&] { return !anaAtBen->hasFrame(); }, 10000));
    const quint64 catFrames = catAtBen->frames();
    EXPECT_TRUE(test::pumpUntil([&] { return catAtBen->frames() > catFrames + 5; }, 10000));
    test::pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(anaAtBen->hasFrame());

    for (CallMediaEngine* engine : {ana.get(), ben.get(), cat.get()}) {
        auto left = test::followTask(engine->leave());
        ASSERT_TRUE(test::pumpUntil([&] { return left->done; }, 10000));
    }
}

} // namespace
} // namespace tolvik
