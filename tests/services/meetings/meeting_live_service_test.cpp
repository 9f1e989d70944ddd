#include "services/meetings/meeting_live_service.h"

#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/live_transcript_uplink.h"
#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_capture_host.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <memory>
#include <vector>

namespace tolvik {

namespace {

// The gateway as an uplink sees it: subscriptions, refusal handlers and streamed frames.
class LiveNotesGateway
{
public:
    struct Listener
    {
        QString topic;
        std::function<void(const GatewayMessage&)> onMessage;
        std::function<void(GatewayRefusal)> onRefusal;
        bool removed = false;
    };

    std::vector<std::shared_ptr<Listener>> listeners;
    QList<QPair<QString, Json>> streamed;
    bool open = true;

    LiveGateway gateway()
    {
        LiveGateway live;
        live.listen = [this](const QString& topic, std::function<void(const GatewayMessage&)> handler,
                             std::function<Json()> params) {
            EXPECT_EQ(params ? params() : Json(), Json::object());
            auto listener = std::make_shared<Listener>(Listener{topic, std::move(handler), {}, false});
            listeners.push_back(listener);
            return LiveGateway::Remover([listener] { listener->removed = true; });
        };
        live.onDenied = [this](const QString& topic, std::function<void(GatewayRefusal)> handler) {
            auto listener = std::make_shared<Listener>(Listener{topic, {}, std::move(handler), false});
            listeners.push_back(listener);
            return LiveGateway::Remover([listener] { listener->removed = true; });
        };
        live.stream = [this](const QString& topic, const Json& data) {
            if (!open)
                return false;
            streamed.append({topic, data});
            return true;
        };
        return live;
    }

    int subscribed(const QString& topic) const
    {
        int count = 0;
        for (const auto& listener : listeners)
            count += listener->topic == topic && listener->onMessage && !listener->removed ? 1 : 0;
        return count;
    }
    int subscriptionsMade(const QString& topic) const
    {
        int count = 0;
        for (const auto& listener : listeners)
            count += listener->topic == topic && listener->onMessage ? 1 : 0;
        return count;
    }
    void push(const QString& topic, const Json& data)
    {
        const auto copy = listeners;
        for (const auto& listener : copy) {
            if (listener->topic == topic && listener->onMessage && !listener->removed)
                listener->onMessage(GatewayMessage{topic, data, false});
        }
    }
    void refuse(const QString& topic, GatewayRefusal refusal)
    {
        const auto copy = listeners;
        for (const auto& listener : copy) {
            if (listener->topic == topic && listener->onRefusal && !listener->removed)
                listener->onRefusal(refusal);
        }
    }
};

const QString kLiveTopic = QStringLiteral("capture:s1:audio");

Json liveNotesChunk(const QString& recordingId, const QString& track, std::vector<std::uint8_t> bytes)
{
    return Json{{"recordingId", recordingId}, {"track", track}, {"pcm", Json::binary(std::move(bytes))}};
}

} // namespace

class MeetingLiveServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.answers.insert(QStringLiteral("setLiveAudio"), Json(true));
        LiveCapture capture;
        capture.recordingId = QStringLiteral("r1");
        capture.roomId = QStringLiteral("room1");
        capture.sessionId = QStringLiteral("s1");
        captures.setLiveCapture(capture);
        make();
    }

    void make()
    {
        MeetingLiveService::Parts parts;
        parts.capture = &captures;
        parts.inbox = &inbox;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.invokeNative = host.caller();
        parts.makeUplink = [this](QString sessionId, LiveTranscriptUplink::Ended onEnded) {
            return std::make_unique<LiveTranscriptUplink>(std::move(sessionId), gateway.gateway(), std::move(onEnded));
        };
        parts.backoff = [this](int attempt) {
            delays.append(MeetingLiveService::backoffMs(attempt));
            return MeetingLiveService::backoffMs(attempt);
        };
        parts.silenceRecording = [this](QString recordingId, bool silenced) -> QCoro::Task<bool> {
            silences.append({recordingId, silenced});
            co_return silenceTaken;
        };
        live = std::make_unique<MeetingLiveService>(std::move(parts));
        live->onNotice = [this](const QString& text) { notices.append(text); };
    }

    void start(const QString& recording = QStringLiteral("r1"), const QString& session = QStringLiteral("s1"))
    {
        test::waitForTask(live->start(recording, QStringLiteral("room1"), session));
    }

    // The server ends the uplink at once, with `reason`.
    void end(const QString& reason) { gateway.push(kLiveTopic, Json{{"type", "ended"}, {"reason", reason.toStdString()}}); }

    void roomEvent(const Json& context, const QString& room = QStringLiteral("room1"))
    {
        inbox.route(QStringLiteral("chat.message.updated"), QStringLiteral("chat:") + room,
                    Json{{"message", {{"id", "m1"}, {"room_id", room.toStdString()}, {"ai_context", context}}}},
                    QStringLiteral("u1"));
    }

    int liveAudioCalls(bool enabled) const
    {
        int count = 0;
        for (const auto& call : host.callsTo(QStringLiteral("setLiveAudio")))
            count += call.arguments.value("enabled", !enabled) == enabled ? 1 : 0;
        return count;
    }

    bool listening() const { return captures.liveCapture() && captures.liveCapture()->listening; }

    test::FakeClock clock;
    MeetingCaptureService captures;
    ChatInboxRouter inbox;
    LiveNotesGateway gateway;
    test::RecordingCaptureHost host;
    QList<qint64> delays;
    QList<QPair<QString, bool>> silences;
    bool silenceTaken = true;
    QStringList notices;
    std::unique_ptr<MeetingLiveService> live;
};

TEST_F(MeetingLiveServiceTest, StartsOnceAndRevivesAfterGivingUp)
{
    start();
    start();
    EXPECT_EQ(gateway.subscriptionsMade(kLiveTopic), 1);
    EXPECT_EQ(liveAudioCalls(true), 1);
    EXPECT_TRUE(listening());

    // Seven quick ends in a row: the backoff, then the give-up.
    for (int end = 0; end < 7; ++end) {
        this->end(QStringLiteral("ended"));
        if (end < 6) {
            ASSERT_TRUE(live->session()->retryPending) << end;
            clock.advanceMs(delays.last());
            ASSERT_TRUE(live->session()->hasUplink) << end;
        }
    }
    EXPECT_EQ(delays, (QList<qint64>{1000, 2000, 5000, 10000, 30000, 30000}));
    EXPECT_EQ(notices, QStringList{MeetingLiveService::kGaveUpNotice});
    EXPECT_TRUE(live->session()->off);
    EXPECT_FALSE(live->session()->hasUplink);
    EXPECT_FALSE(live->session()->audioOn);
    EXPECT_FALSE(listening());
    EXPECT_EQ(gateway.subscribed(kLiveTopic), 0);

    start();
    EXPECT_FALSE(live->session()->off);
    EXPECT_EQ(live->session()->attempts, 0);
    EXPECT_TRUE(live->session()->hasUplink);
    EXPECT_TRUE(listening());
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(MeetingLiveServiceTest, AnUplinkOpenLongEnoughStartsTheBackoffOver)
{
    start();
    end(QStringLiteral("ended"));
    clock.advanceMs(1000);
    end(QStringLiteral("ended"));
    clock.advanceMs(2000);
    EXPECT_EQ(live->session()->attempts, 2);
    clock.advanceMs(45'000);
    end(QStringLiteral("server_restart"));
    EXPECT_EQ(live->session()->attempts, 1);
    EXPECT_EQ(delays.last(), 1000);
    EXPECT_TRUE(live->session()->audioOn); // the audio stays on while it waits
}

TEST_F(MeetingLiveServiceTest, StartingAnotherRecordingStopsTheFirst)
{
    start();
    test::waitForTask(live->start(QStringLiteral("r2"), QStringLiteral("room2"), QStringLiteral("s2")));
    EXPECT_FALSE(listening()); // r1's live value was let go
    EXPECT_EQ(gateway.subscribed(kLiveTopic), 0);
    EXPECT_EQ(gateway.subscribed(QStringLiteral("capture:s2:audio")), 1);
    EXPECT_EQ(live->session()->recordingId, u"r2");
    EXPECT_EQ(liveAudioCalls(false), 1);
}

TEST_F(MeetingLiveServiceTest, PausedSilencesOnceAndListeningAgainReopens)
{
    start();
    end(QStringLiteral("paused"));
    EXPECT_TRUE(live->session()->paused);
    EXPECT_FALSE(live->session()->hasUplink);
    EXPECT_TRUE(captures.liveCapture()->paused);
    EXPECT_TRUE(listening());
    // The room's listening state says paused too: nothing more is silenced.
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "paused"}}}});
    EXPECT_EQ(silences, (QList<QPair<QString, bool>>{{QStringLiteral("r1"), true}}));
    EXPECT_EQ(live->silencedRecordingId(), std::optional<QString>(QStringLiteral("r1")));

    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "on"}}}});
    EXPECT_EQ(silences.size(), 2);
    EXPECT_EQ(silences.last(), qMakePair(QStringLiteral("r1"), false));
    EXPECT_FALSE(live->session()->paused);
    EXPECT_EQ(live->session()->attempts, 0);
    EXPECT_TRUE(live->session()->hasUplink);
    EXPECT_FALSE(captures.liveCapture()->paused);
    EXPECT_EQ(gateway.subscriptionsMade(kLiveTopic), 2);
}

TEST_F(MeetingLiveServiceTest, RoomEventsOfOtherSessionsOrRoomsChangeNothing)
{
    start();
    roomEvent(Json{{"session_pk", "s9"}, {"notes_document_id", "d9"}, {"live", {{"state", "off"}}}});
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "off"}}}}, QStringLiteral("room2"));
    inbox.route(QStringLiteral("chat.message"), QStringLiteral("chat:room1"),
                Json{{"message", {{"id", "m1"}, {"ai_context", {{"session_pk", "s1"}, {"live", {{"state", "off"}}}}}}}},
                QStringLiteral("u1"));
    ASSERT_TRUE(live->session());
    EXPECT_TRUE(live->session()->hasUplink);
    EXPECT_EQ(captures.liveCapture()->notesDocumentId, std::nullopt);

    // The "record" form and the bare form are read too.
    inbox.route(QStringLiteral("chat.message.updated"), QStringLiteral("chat:room1"),
                Json{{"record", {{"ai_context", {{"session_pk", "s1"}, {"notes_document_id", "d1"}}}}}},
                QStringLiteral("u1"));
    EXPECT_EQ(captures.liveCapture()->notesDocumentId, std::optional<QString>(QStringLiteral("d1")));

    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "off"}}}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(live->session());
    EXPECT_FALSE(listening());
    EXPECT_EQ(gateway.subscribed(kLiveTopic), 0);
}

TEST_F(MeetingLiveServiceTest, APausedSessionTurnedOffStaysSilencedUntilItsNextStart)
{
    start();
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "paused"}}}});
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "off"}}}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(live->session());
    EXPECT_EQ(silences, (QList<QPair<QString, bool>>{{QStringLiteral("r1"), true}}));
    start();
    EXPECT_EQ(silences.last(), qMakePair(QStringLiteral("r1"), false));
    EXPECT_EQ(live->silencedRecordingId(), std::nullopt);
}

TEST_F(MeetingLiveServiceTest, ARefusedTopicWaitsForTheListeningState)
{
    start();
    gateway.refuse(kLiveTopic, GatewayRefusal::busy);
    EXPECT_TRUE(live->session()->refused);
    EXPECT_FALSE(live->session()->hasUplink);
    EXPECT_FALSE(live->session()->retryPending);
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "on"}}}});
    EXPECT_FALSE(live->session()->refused);
    EXPECT_TRUE(live->session()->hasUplink);

    // A replaced uplink is not reopened by a listening state that stays on.
    end(QStringLiteral("replaced"));
    roomEvent(Json{{"session_pk", "s1"}, {"live", {{"state", "on"}}}});
    EXPECT_FALSE(live->session()->hasUplink);
}

TEST_F(MeetingLiveServiceTest, CaptureEndedStopsAndRefusedAudioStopsWithoutNotice)
{
    start();
    end(QStringLiteral("capture_ended"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(live->session());

    host.answers.insert(QStringLiteral("setLiveAudio"), Json(false));
    start();
    EXPECT_FALSE(live->session());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(liveAudioCalls(false), 2);
}

TEST_F(MeetingLiveServiceTest, OnlyUsableChunksGoOut)
{
    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r1"), QStringLiteral("mic"), {1, 2, 3}));
    EXPECT_TRUE(gateway.streamed.isEmpty()); // no session yet
    start();
    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r1"), QStringLiteral("screen"), {1, 2, 3}));
    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r2"), QStringLiteral("mic"), {1, 2, 3}));
    live->handleNativeAudio(Json{{"recordingId", "r1"}, {"track", "mic"}});
    live->handleNativeAudio(Json{{"recordingId", "r1"}, {"track", "mic"}, {"pcm", "AQID"}});
    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r1"), QStringLiteral("mic"), {}));
    EXPECT_TRUE(gateway.streamed.isEmpty());

    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r1"), QStringLiteral("system"), {0xff, 0x00, 0x10, 0x20}));
    ASSERT_EQ(gateway.streamed.size(), 1);
    EXPECT_EQ(gateway.streamed[0].first, kLiveTopic);
    EXPECT_EQ(gateway.streamed[0].second, (Json{{"track", "system"}, {"pcm", "/wAQIA=="}}));

    // Waiting to reconnect: the chunk is dropped.
    end(QStringLiteral("ended"));
    live->handleNativeAudio(liveNotesChunk(QStringLiteral("r1"), QStringLiteral("room"), {1}));
    EXPECT_EQ(gateway.streamed.size(), 1);
}

TEST_F(MeetingLiveServiceTest, ASilenceTheRecorderRefusesIsOnlyLogged)
{
    QStringList lines;
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (sink)
            sink->append(text);
    });
    QLoggingCategory::setFilterRules(QStringLiteral("tolvik.debug.debug=true"));
    silenceTaken = false;
    start();
    end(QStringLiteral("paused"));
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(lines.contains(QStringLiteral("[MeetingLiveService] the recorder of r1 did not take silenced: true")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(live->session()->paused);
}

TEST_F(MeetingLiveServiceTest, TheSmallWindowStateAnswersShowsHome)
{
    EXPECT_FALSE(live->showsHome(QStringLiteral("room1"), std::nullopt));
    int requests = 0;
    QObject::connect(live.get(), &MeetingLiveService::homeRequestsChanged, [&requests](int count) { requests = count; });
    live->showInSmallWindow(QStringLiteral("room1"), QStringLiteral("t1"));
    EXPECT_TRUE(live->smallWindow());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(live->showsHome(QStringLiteral("room1"), QStringLiteral("t1")));
    EXPECT_FALSE(live->showsHome(QStringLiteral("room1"), std::nullopt));
    EXPECT_FALSE(live->showsHome(QStringLiteral("room2"), QStringLiteral("t1")));
    live->setSmallWindow(false);
    EXPECT_FALSE(live->showsHome(QStringLiteral("room1"), QStringLiteral("t1")));
}

TEST(LiveTranscriptUplinkTest, EndsOnceWithTheServersReason)
{
    LiveNotesGateway gateway;
    const struct
    {
        Json data;
        QString reason;
    } cases[] = {
        {Json{{"type", "ended"}, {"reason", "paused"}}, QStringLiteral("paused")},
        {Json{{"type", "ended"}}, QStringLiteral("ended")},
        {Json{{"type", "ended"}, {"reason", 42}}, QStringLiteral("42")},
    };
    for (const auto& c : cases) {
        QStringList reasons;
        auto uplink = std::make_unique<LiveTranscriptUplink>(QStringLiteral("s1"), gateway.gateway(),
                                                             [&reasons](const QString& reason) { reasons.append(reason); });
        gateway.push(kLiveTopic, Json{{"type", "transcript"}});
        gateway.push(kLiveTopic, c.data);
        gateway.push(kLiveTopic, c.data);
        EXPECT_EQ(reasons, QStringList{c.reason});
        EXPECT_TRUE(uplink->stopped());
        EXPECT_FALSE(uplink->send("abc", QStringLiteral("mic")));
    }
    QStringList reasons;
    LiveTranscriptUplink uplink(QStringLiteral("s1"), gateway.gateway(), [&reasons](const QString& r) { reasons.append(r); });
    gateway.open = false;
    EXPECT_FALSE(uplink.send("abc", QStringLiteral("mic"))); // lost while the gateway is down
    gateway.refuse(kLiveTopic, GatewayRefusal::revoked);
    EXPECT_EQ(reasons, QStringList{QStringLiteral("refused")});
    EXPECT_EQ(gateway.subscribed(kLiveTopic), 0);
    uplink.stop();
}

} // namespace tolvik
