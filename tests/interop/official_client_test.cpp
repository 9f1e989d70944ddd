#include "official_client.h"

#include "calls/media_service_token.h"
#include "media/media_forwarder.h"

#include "services/calls/media/call_media_client.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "utils/async/async_errors.h"

#include <support/fakes/fake_clock.h>
#include <support/fixtures/task_outcome.h>
#include <support/pump_until.h>
#include <support/wait_for_task.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tolvik {
namespace {

const devbackend::MediaServiceKey kKey{QStringLiteral("interop-key"), QByteArrayLiteral("interop-secret-of-32-characters!")};
const QString kRoom = QStringLiteral("call-1");

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Lets in the service's own tokens for the one room of these tests.
std::optional<devbackend::MediaForwarder::Grant> admitServiceToken(const QString& token)
{
    const std::optional<devbackend::MediaServiceGrant> grant = devbackend::admitMediaServiceToken(token, kKey, nowSeconds());
    if (!grant || grant->room != kRoom)
        return std::nullopt;
    return devbackend::MediaForwarder::Grant{grant->room, grant->identity};
}

QString tokenFor(const QString& identity, const devbackend::MediaServiceKey& key = kKey, const QString& room = kRoom,
                 qint64 expiresAt = nowSeconds() + 600)
{
    return QString::fromUtf8(
        devbackend::makeMediaServiceToken(key, devbackend::MediaServiceGrant{room, identity, true, true, true}, expiresAt));
}

// A forwarder that pings fast, so a short call covers many keep-alive periods.
devbackend::MediaForwarder::Options fastPings()
{
    return devbackend::MediaForwarder::Options{1, 3};
}

test::OfficialClientSettings clientAs(const devbackend::MediaForwarder& forwarder, const QString& identity)
{
    test::OfficialClientSettings settings;
    settings.url = forwarder.url();
    settings.key = kKey.key;
    settings.secret = QString::fromUtf8(kKey.secret);
    settings.room = kRoom;
    settings.identity = identity;
    return settings;
}

// The engine's client, sending a 660 Hz tone and test pattern, and playing what it hears into a
// file of 48 kHz mono samples the test reads back.
GstLiveKitClient::Options engineSources(const QString& heardFile)
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.4");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    options.audioSink = QStringLiteral("audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                       "filesink buffer-mode=unbuffered location=")
        + heardFile;
    options.voiceProcessing = false;
    options.responseTimeoutMs = 10000;
    return options;
}

struct Tone
{
    double hz = 0;
    double rms = 0;
};

// The main frequency (by zero crossings) and energy of the last half second played.
Tone lastHalfSecond(const QString& file)
{
    QFile heard(file);
    if (!heard.open(QIODevice::ReadOnly) || heard.size() < 48000)
        return {};
    heard.seek((heard.size() - 48000) & ~qint64(1));
    const QByteArray bytes = heard.read(48000);
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    int crossings = 0;
    double energy = 0;
    for (qsizetype i = 1; i < count; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
        energy += double(samples[i]) * samples[i];
    }
    return Tone{crossings / 2.0 / (double(count) / 48000), std::sqrt(energy / double(count)) / 32768};
}

bool isTone(const Tone& tone, double hz)
{
    return std::abs(tone.hz - hz) <= 20 && tone.rms > 0.01;
}

// The client heard `identity`'s audio at `hz` in its last report.
bool clientHears(const test::OfficialClient& client, const QString& identity, double hz)
{
    const QJsonObject* last = nullptr;
    for (const QJsonObject& event : client.events()) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("audio")
            && event.value(QStringLiteral("identity")).toString() == identity)
            last = &event;
    }
    return last && isTone(Tone{last->value(QStringLiteral("hz")).toDouble(), last->value(QStringLiteral("rms")).toDouble()}, hz);
}

bool clientSees(const test::OfficialClient& client, const QString& identity, int width, int height)
{
    return client.any([&](const QJsonObject& event) {
        return event.value(QStringLiteral("event")).toString() == QLatin1String("video")
            && event.value(QStringLiteral("identity")).toString() == identity
            && event.value(QStringLiteral("width")).toInt() == width && event.value(QStringLiteral("height")).toInt() == height
            && event.value(QStringLiteral("fps")).toDouble() > 10;
    });
}

bool sawSource(const test::OfficialClient& client, const QString& name, const QString& identity, const QString& source)
{
    return client.any([&](const QJsonObject& event) {
        return event.value(QStringLiteral("event")).toString() == name
            && event.value(QStringLiteral("identity")).toString() == identity
            && event.value(QStringLiteral("source")).toString() == source;
    });
}

#define TOLVIK_NEEDS_OFFICIAL_CLIENT()                                                                                  \
    do {                                                                                                               \
        if (!GstWebRtcPeer::available())                                                                               \
            GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";              \
        const QString missing = test::officialClientMissing();                                                         \
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();                                                       \
    } while (false)

// The official client and the engine in one call: each hears the other's tone, the engine's mute
// and camera reach the client, the client's second track renegotiates its one publisher
// connection and both its tracks reach the engine, pings keep both joined, and a leave is seen.
TEST(OfficialClient, HearsSeesAndStaysInACallWithTheEngine)
{
    TOLVIK_NEEDS_OFFICIAL_CLIENT();
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    QTemporaryDir folder;
    const QString heardFile = folder.filePath(QStringLiteral("heard.raw"));
    GstLiveKitClient::Options options = engineSources(heardFile);
    int frames = 0;
    QSize frameSize;
    options.remoteFrame = [&](const QImage& frame) {
        ++frames;
        frameSize = frame.size();
    };
    GstLiveKitClient engine(options);
    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    std::vector<MediaRoomEvent> events;
    room->setListener([&](const MediaRoomEvent& event) { events.push_back(event); });
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));
    QElapsedTimer call;
    call.start();
    test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));

    test::OfficialClient ana(clientAs(forwarder, QStringLiteral("ana")));
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"))) << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 440}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published"))) << ana.transcript().toStdString();
    QElapsedTimer sinceTone;
    sinceTone.start();
    ASSERT_TRUE(test::pumpUntil([&] { return isTone(lastHalfSecond(heardFile), 440); }, 15000))
        << lastHalfSecond(heardFile).hz << " Hz\n" << ana.transcript().toStdString();
    std::printf("the engine heard 440 Hz %lld ms after the client published it\n", qint64(sinceTone.elapsed()));
    ASSERT_TRUE(test::pumpUntil([&] { return clientHears(ana, QStringLiteral("app"), 660); }, 15000))
        << ana.transcript().toStdString();
    ASSERT_TRUE(test::pumpUntil([&] { return room->remoteParticipants().size() == 1; }));
    EXPECT_EQ(room->remoteParticipants()[0].identity, QStringLiteral("ana"));
    EXPECT_TRUE(room->remoteParticipants()[0].microphoneEnabled);

    // The engine's mute and unmute are told to the client.
    test::waitForTask(room->setMicrophoneEnabled(false, MediaAudioCapture{}));
    EXPECT_TRUE(test::pumpUntil([&] { return sawSource(ana, QStringLiteral("trackMuted"), QStringLiteral("app"), QStringLiteral("microphone")); }))
        << ana.transcript().toStdString();
    test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));
    EXPECT_TRUE(test::pumpUntil([&] { return sawSource(ana, QStringLiteral("trackUnmuted"), QStringLiteral("app"), QStringLiteral("microphone")); }))
        << ana.transcript().toStdString();

    // A second track of the client's renegotiates its publisher: the first keeps playing.
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("video")}});
    ASSERT_TRUE(test::pumpUntil([&] { return frames >= 10; }, 15000)) << ana.transcript().toStdString();
    EXPECT_EQ(frameSize, QSize(320, 240));
    EXPECT_TRUE(test::pumpUntil([&] { return isTone(lastHalfSecond(heardFile), 440); }, 5000))
        << lastHalfSecond(heardFile).hz << " Hz";
    EXPECT_TRUE(test::pumpUntil([&] { return room->remoteParticipants()[0].cameraEnabled; }));

    // The engine's camera, turned on some seconds into the call, reaches the client.
    test::pumpUntil([&] { return call.elapsed() >= 4000; }, 5000);
    test::waitForTask(room->setCameraEnabled(true, MediaCameraCapture{}));
    EXPECT_TRUE(test::pumpUntil([&] { return clientSees(ana, QStringLiteral("app"), 640, 480); }, 15000))
        << ana.transcript().toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return clientHears(ana, QStringLiteral("app"), 660); }, 5000))
        << ana.transcript().toStdString();
    // The camera renegotiated the engine's one publisher connection: its microphone is the track
    // the client first subscribed to, not a new one.
    EXPECT_EQ(std::count_if(ana.events().begin(), ana.events().end(),
                            [](const QJsonObject& event) {
                                return event.value(QStringLiteral("event")).toString() == QLatin1String("trackSubscribed")
                                    && event.value(QStringLiteral("identity")).toString() == QLatin1String("app");
                            }),
              2)
        << ana.transcript().toStdString();

    // Five keep-alive timeouts long (or TOLVIK_INTEROP_HOLD_SECONDS), nobody is dropped or rejoins.
    const int holdMs = qEnvironmentVariableIntValue("TOLVIK_INTEROP_HOLD_SECONDS") > 0
        ? qEnvironmentVariableIntValue("TOLVIK_INTEROP_HOLD_SECONDS") * 1000
        : 15000;
    test::pumpUntil([&] { return forwarder.participantCount() != 2; }, holdMs);
    EXPECT_EQ(forwarder.participantCount(), 2);
    EXPECT_FALSE(ana.saw(QStringLiteral("reconnecting")) || ana.saw(QStringLiteral("disconnected")))
        << ana.transcript().toStdString();
    EXPECT_TRUE(room->hasLocalParticipant());
    EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                             [](const MediaRoomEvent& event) { return event.kind == MediaRoomEvent::Kind::disconnected; }));

    // The engine leaves: the client sees it go; then the client leaves, and nothing is left.
    test::waitForTask(room->disconnect());
    EXPECT_TRUE(ana.waitFor(QStringLiteral("participantDisconnected"), QStringLiteral("app"), 5000))
        << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    EXPECT_TRUE(ana.waitFor(QStringLiteral("left")));
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0 && forwarder.elementCount() == 0; }))
        << forwarder.participantCount() << " participants, " << forwarder.elementCount() << " elements";
}

// The 1.x client asks for "/rtc/v1" (one peer connection) first: the forwarder's 404 there sends
// it to "/rtc", where it joins once (no duplicate identity), and it and the engine hear each other.
TEST(OfficialClient, TheNewestClientFallsBackToRtcAndHearsTheEngine)
{
    TOLVIK_NEEDS_OFFICIAL_CLIENT();
    if (!QFileInfo::exists(test::interopFolder() + QStringLiteral("/node_modules/") + test::kOfficialClient1x
                           + QStringLiteral("/package.json")))
        GTEST_SKIP() << "the 1.x client is not installed in tests/interop: run scripts/setup";
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    QTemporaryDir folder;
    const QString heardFile = folder.filePath(QStringLiteral("heard.raw"));
    GstLiveKitClient engine(engineSources(heardFile));
    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));
    test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));

    test::OfficialClientSettings settings = clientAs(forwarder, QStringLiteral("ana"));
    settings.sdk = test::kOfficialClient1x;
    test::OfficialClient ana(settings);
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"), {}, 30000)) << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 440}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published"))) << ana.transcript().toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return isTone(lastHalfSecond(heardFile), 440); }, 15000))
        << lastHalfSecond(heardFile).hz << " Hz\n" << ana.transcript().toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return clientHears(ana, QStringLiteral("app"), 660); }, 15000))
        << ana.transcript().toStdString();
    EXPECT_EQ(forwarder.participantCount(), 2);
    EXPECT_FALSE(ana.saw(QStringLiteral("disconnected"))) << ana.transcript().toStdString();

    test::waitForTask(room->disconnect());
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    EXPECT_TRUE(ana.waitFor(QStringLiteral("left")));
}

// Tokens the service would refuse are refused at the upgrade with 401: the official client cannot
// connect, the engine's join fails as refused, and the call engine gives the app its let-in text.
TEST(OfficialClient, TokensTheServiceWouldRefuseGetA401AtTheUpgrade)
{
    TOLVIK_NEEDS_OFFICIAL_CLIENT();
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    const struct
    {
        const char* what;
        QString token;
    } refused[] = {
        {"a wrong signature", tokenFor(QStringLiteral("ana"), {kKey.key, QByteArrayLiteral("another-secret")})},
        {"an expired token", tokenFor(QStringLiteral("ana"), kKey, kRoom, nowSeconds() - 10)},
        {"another room", tokenFor(QStringLiteral("ana"), kKey, QStringLiteral("call-2"))},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.what);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(forwarder.url()).port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("GET /rtc?protocol=16 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer "
                     + each.token.toUtf8() + "\r\n\r\n");
        QByteArray answer;
        ASSERT_TRUE(test::pumpUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n");
        }));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 401")) << answer.toStdString();

        GstLiveKitClient engine(engineSources(QStringLiteral("/dev/null")));
        std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
        try {
            test::waitForTask(room->connect(forwarder.url(), each.token));
            ADD_FAILURE() << "the engine joined";
        } catch (const MediaConnectError& error) {
            EXPECT_EQ(error.status(), 401) << error.what();
            EXPECT_TRUE(error.isRefusal());
        }
    }
    // The call engine gives up on such a token with its let-in message, the text the app shows.
    {
        test::FakeClock clock;
        GstLiveKitClient client(engineSources(QStringLiteral("/dev/null")));
        CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
        CallMediaEngine engine(QStringLiteral("c1"),
                               CallMediaCredentials{forwarder.url(), kRoom, refused[0].token, QStringLiteral("ana")},
                               CallMediaRefresh{}, std::move(deps));
        auto joined = test::followTask(engine.join(false, false));
        for (int i = 0; i < CallMediaEngine::kJoinAttempts && !joined->done; ++i) {
            test::pumpUntil([&] { return joined->done; }, 300);
            clock.advanceMs(5000);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        const auto* refused = failureAs<CallMediaJoinException>(joined->error);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->message(), QStringLiteral("This call would not let you in. Please try joining again."));
    }

    // The official client, with the service's own token-making, is refused the same way.
    test::OfficialClientSettings expired = clientAs(forwarder, QStringLiteral("ana"));
    expired.room = QStringLiteral("call-2");
    test::OfficialClient ana(expired);
    ASSERT_TRUE(ana.waitFor(QStringLiteral("connectFailed"))) << ana.transcript().toStdString();
    EXPECT_FALSE(ana.saw(QStringLiteral("joined")));
    EXPECT_EQ(forwarder.participantCount(), 0);
}

// The engine joins and leaves twenty times beside the official client: the client sees every
// coming and going. Data reaches another official client; the client's own leave is seen by the engine, a second client of the same
// identity replaces the first, and once all are gone the forwarder holds no participant and no
// element.
TEST(OfficialClient, JoinAndLeaveCyclesLeaveNothingBehind)
{
    TOLVIK_NEEDS_OFFICIAL_CLIENT();
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    test::OfficialClient ana(clientAs(forwarder, QStringLiteral("ana")));
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"))) << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 440}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published")));
    const auto count = [&](const QString& name) {
        return std::count_if(ana.events().begin(), ana.events().end(), [&](const QJsonObject& event) {
            return event.value(QStringLiteral("event")).toString() == name;
        });
    };
    GstLiveKitClient engine(engineSources(QStringLiteral("/dev/null")));
    for (int cycle = 1; cycle <= 20; ++cycle) {
        SCOPED_TRACE(cycle);
        std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
        test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));
        ASSERT_TRUE(test::pumpUntil([&] { return count(QStringLiteral("participantConnected")) == cycle; }))
            << ana.transcript().toStdString();
        test::waitForTask(room->disconnect());
        ASSERT_TRUE(test::pumpUntil([&] { return count(QStringLiteral("participantDisconnected")) == cycle; }))
            << ana.transcript().toStdString();
    }
    EXPECT_EQ(forwarder.participantCount(), 1);

    // Data one client publishes reaches the other, named by its sender.
    test::OfficialClient ben(clientAs(forwarder, QStringLiteral("ben")));
    ASSERT_TRUE(ben.waitFor(QStringLiteral("joined"))) << ben.transcript().toStdString();
    ASSERT_TRUE(ben.waitFor(QStringLiteral("trackSubscribed"), QStringLiteral("ana")));
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("data")}, {QStringLiteral("text"), QStringLiteral("hello")}});
    EXPECT_TRUE(test::pumpUntil([&] {
        return ben.any([](const QJsonObject& event) {
            return event.value(QStringLiteral("event")).toString() == QLatin1String("data")
                && event.value(QStringLiteral("identity")).toString() == QLatin1String("ana")
                && event.value(QStringLiteral("text")).toString() == QLatin1String("hello");
        });
    })) << ben.transcript().toStdString();
    ben.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    ASSERT_TRUE(ben.waitFor(QStringLiteral("left")));
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 1; }));

    // The same identity again: the first client is told it was replaced.
    test::OfficialClient again(clientAs(forwarder, QStringLiteral("ana")));
    ASSERT_TRUE(again.waitFor(QStringLiteral("joined"))) << again.transcript().toStdString();
    EXPECT_TRUE(ana.waitFor(QStringLiteral("disconnected"), {}, 5000)) << ana.transcript().toStdString();
    EXPECT_EQ(forwarder.participantCount(), 1);

    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    std::vector<MediaRoomEvent> events;
    room->setListener([&](const MediaRoomEvent& event) { events.push_back(event); });
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));
    ASSERT_EQ(room->remoteParticipants().size(), 1);
    again.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    EXPECT_TRUE(again.waitFor(QStringLiteral("left")));
    EXPECT_TRUE(test::pumpUntil([&] { return room->remoteParticipants().isEmpty(); }));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const MediaRoomEvent& event) {
        return event.kind == MediaRoomEvent::Kind::participantDisconnected && event.identity == QLatin1String("ana");
    }));
    test::waitForTask(room->disconnect());
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0 && forwarder.elementCount() == 0; }))
        << forwarder.participantCount() << " participants, " << forwarder.elementCount() << " elements";
}


// Passes the signalling connections through a port of its own, so a test can drop them all at
// once as a lost network does (the media keeps its own UDP path to the forwarder).
class SignallingProxy
{
public:
    explicit SignallingProxy(quint16 to) : _to(to)
    {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* near = _server.nextPendingConnection()) {
                auto* far = new QTcpSocket(near);
                QObject::connect(near, &QTcpSocket::readyRead, far, [near, far] { far->write(near->readAll()); });
                QObject::connect(far, &QTcpSocket::readyRead, near, [near, far] { near->write(far->readAll()); });
                QObject::connect(far, &QTcpSocket::connected, near, [near, far] { far->write(near->readAll()); });
                QObject::connect(far, &QTcpSocket::disconnected, near, [near] { near->disconnectFromHost(); });
                QObject::connect(near, &QTcpSocket::disconnected, near, [near, far] {
                    far->disconnectFromHost();
                    near->deleteLater();
                });
                far->connectToHost(QHostAddress::LocalHost, _to);
                _pairs.push_back(near);
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

    // Every connection through it ends at once, without a close frame; new ones pass again.
    int cut()
    {
        int cut = 0;
        for (const QPointer<QTcpSocket>& near : _pairs) {
            if (!near)
                continue;
            for (QTcpSocket* far : near->findChildren<QTcpSocket*>())
                far->abort();
            near->abort();
            ++cut;
        }
        _pairs.clear();
        return cut;
    }

private:
    quint16 _to;
    QTcpServer _server;
    std::vector<QPointer<QTcpSocket>> _pairs;
};

// The cases below run with each client module pinned in tests/interop: the 0.13 client and the
// 1.x one (which tries "/rtc/v1" first).
class EachOfficialClient : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!GstWebRtcPeer::available())
            GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
        const QString missing = test::officialClientMissing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        if (!QFileInfo::exists(test::interopFolder() + QStringLiteral("/node_modules/") + sdk() + QStringLiteral("/package.json")))
            GTEST_SKIP() << sdk().toStdString() << " is not installed in tests/interop: run scripts/setup";
    }

    QString sdk() const { return QString::fromLatin1(GetParam()); }

    test::OfficialClientSettings as(const devbackend::MediaForwarder& forwarder, const QString& identity) const
    {
        test::OfficialClientSettings settings = clientAs(forwarder, identity);
        settings.sdk = sdk();
        return settings;
    }
};

// Three in one call: two official clients with their tones and the engine with its own; each of
// the three hears both others, and each client hears them on their own tracks.
TEST_P(EachOfficialClient, ThreeInACallHearEachOther)
{
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options options = engineSources(QStringLiteral("/dev/null"));
    std::map<QString, double> loudest;
    options.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        loudest[identity] = std::max(loudest.count(identity) ? loudest[identity] : -200.0, peakDb);
    };
    GstLiveKitClient engine(options);
    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));
    test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));

    test::OfficialClient ana(as(forwarder, QStringLiteral("ana")));
    test::OfficialClient ben(as(forwarder, QStringLiteral("ben")));
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"), {}, 30000)) << ana.transcript().toStdString();
    ASSERT_TRUE(ben.waitFor(QStringLiteral("joined"), {}, 30000)) << ben.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 440}});
    ben.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 550}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published"))) << ana.transcript().toStdString();
    ASSERT_TRUE(ben.waitFor(QStringLiteral("published"))) << ben.transcript().toStdString();

    EXPECT_TRUE(test::pumpUntil([&] { return clientHears(ana, QStringLiteral("app"), 660) && clientHears(ana, QStringLiteral("ben"), 550); }, 20000))
        << ana.transcript().toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return clientHears(ben, QStringLiteral("app"), 660) && clientHears(ben, QStringLiteral("ana"), 440); }, 20000))
        << ben.transcript().toStdString();
    // The engine meters each voice apart: both tones are well above silence.
    EXPECT_TRUE(test::pumpUntil([&] { return loudest[QStringLiteral("ana")] > -30 && loudest[QStringLiteral("ben")] > -30; }, 20000))
        << "ana " << loudest[QStringLiteral("ana")] << " dB, ben " << loudest[QStringLiteral("ben")] << " dB";
    EXPECT_EQ(forwarder.participantCount(), 3);
    EXPECT_EQ(room->remoteParticipants().size(), 2);

    test::waitForTask(room->disconnect());
    for (test::OfficialClient* client : {&ana, &ben}) {
        client->tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
        EXPECT_TRUE(client->waitFor(QStringLiteral("left")));
    }
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }));
}

// The client's signalling connection drops without a word: it comes back by itself (the forwarder
// keeps no session past its socket, so it joins afresh) and the engine hears its tone again.
TEST_P(EachOfficialClient, ADroppedSignallingConnectionRejoinsWithItsAudio)
{
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    SignallingProxy proxy(quint16(QUrl(forwarder.url()).port()));
    QTemporaryDir folder;
    const QString heardFile = folder.filePath(QStringLiteral("heard.raw"));
    GstLiveKitClient engine(engineSources(heardFile));
    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));

    test::OfficialClientSettings settings = as(forwarder, QStringLiteral("ana"));
    settings.url = proxy.url();
    test::OfficialClient ana(settings);
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"), {}, 30000)) << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("audio")}, {QStringLiteral("hz"), 440}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published"))) << ana.transcript().toStdString();
    ASSERT_TRUE(test::pumpUntil([&] { return isTone(lastHalfSecond(heardFile), 440); }, 15000))
        << lastHalfSecond(heardFile).hz << " Hz\n" << ana.transcript().toStdString();

    ASSERT_GE(proxy.cut(), 1);
    // The forwarder takes the participant out with its socket; the engine sees Ana go and come back.
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 1; }, 10000));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 2; }, 30000)) << ana.transcript().toStdString();
    // What was heard before the drop is not heard again: only a fresh tone passes.
    QFile::resize(heardFile, 0);
    EXPECT_TRUE(test::pumpUntil([&] { return isTone(lastHalfSecond(heardFile), 440); }, 20000))
        << lastHalfSecond(heardFile).hz << " Hz\n" << ana.transcript().toStdString();
    std::printf("%s: the tone was heard again %lld ms after the client rejoined\n", GetParam(), qint64(back.elapsed()));
    EXPECT_FALSE(ana.saw(QStringLiteral("disconnected"))) << ana.transcript().toStdString();
    EXPECT_EQ(room->remoteParticipants().size(), 1);

    test::waitForTask(room->disconnect());
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    EXPECT_TRUE(ana.waitFor(QStringLiteral("left")));
}

// A client's screen share reaches the engine as a share, not a camera, with its frames.
TEST_P(EachOfficialClient, AClientsScreenShareReachesTheEngineAsAShare)
{
    devbackend::MediaForwarder forwarder(admitServiceToken, fastPings());
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options options = engineSources(QStringLiteral("/dev/null"));
    int shareFrames = 0;
    options.remoteFrame = [&](const QImage& frame) {
        if (frame.size() == QSize(640, 360))
            ++shareFrames;
    };
    GstLiveKitClient engine(options);
    std::unique_ptr<CallMediaRoom> room = engine.createRoom(MediaRoomOptions{});
    test::waitForTask(room->connect(forwarder.url(), tokenFor(QStringLiteral("app"))));

    test::OfficialClient ana(as(forwarder, QStringLiteral("ana")));
    ASSERT_TRUE(ana.waitFor(QStringLiteral("joined"), {}, 30000)) << ana.transcript().toStdString();
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("screen")}});
    ASSERT_TRUE(ana.waitFor(QStringLiteral("published"))) << ana.transcript().toStdString();
    const auto shares = [&] {
        for (const MediaRemoteParticipant& other : room->remoteParticipants()) {
            for (const MediaRemoteTrack& track : other.tracks) {
                if (other.identity == QLatin1String("ana") && track.source == MediaTrackSource::screenShare)
                    return other.screenShareEnabled && !other.cameraEnabled;
            }
        }
        return false;
    };
    EXPECT_TRUE(test::pumpUntil(shares, 15000)) << "the share was not announced as a share";
    EXPECT_TRUE(test::pumpUntil([&] { return shareFrames >= 10; }, 20000)) << shareFrames << " frames of 640x360";

    test::waitForTask(room->disconnect());
    ana.tell({{QStringLiteral("cmd"), QStringLiteral("leave")}});
    EXPECT_TRUE(ana.waitFor(QStringLiteral("left")));
}

INSTANTIATE_TEST_SUITE_P(Sdk, EachOfficialClient, ::testing::Values("@livekit/rtc-node", "@livekit/rtc-node-1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Pinned0_13" : "Newest1_x");
                         });

#undef TOLVIK_NEEDS_OFFICIAL_CLIENT

} // namespace
} // namespace tolvik
