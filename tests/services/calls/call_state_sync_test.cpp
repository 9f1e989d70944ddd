#include "services/calls/call_state_sync.h"

#include "core/config/app_constants.h"
#include "services/calls/call_trace.h"
#include "services/calls/calls_v2_client.h"
#include "models/calls/call_session_snapshot.h"
#include "services/calls/http_call_signal_api.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/http/http_transport.h"
#include "utils/prefs/preferences.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/wait_for_task.h"

#include "store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A router that hands on what the test routes, and the service's output per stream.
class CallStateSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        sync.start(QStringLiteral("me"), source());
        QObject::connect(&sync, &CallStateSyncService::deltas, [this](const CallStateDelta& d) { states.append(d); });
        QObject::connect(&sync, &CallStateSyncService::phaseDeltas, [this](const CallPhaseDelta& d) { phases.append(d); });
        QObject::connect(&sync, &CallStateSyncService::ringingDeltas,
                         [this](const CallRingingDelta& d) { ringing.append(d); });
        QObject::connect(&sync, &CallStateSyncService::declinedDeltas,
                         [this](const CallDeclinedDelta& d) { declined.append(d); });
        QObject::connect(&sync, &CallStateSyncService::holdDeltas, [this](const CallHoldDelta& d) { holds.append(d); });
        QObject::connect(&sync, &CallStateSyncService::signalEnvelopes, [this](const Json& e) { envelopes.append(e); });
    }
    void TearDown() override { CallTrace::instance().clear(); }
    CallEventSource source()
    {
        return [this](std::function<void(const QString&, const Json&)> sink) {
            return listenToInboxStream(router, &ChatInboxRouter::calls,
                                       [sink](const InboxEvent& event) { sink(event.kind, event.data); });
        };
    }

    void deliver(const char* kind, Json data) { router.route(QLatin1String(kind), QStringLiteral("calls"), data, QStringLiteral("me")); }
    static Json ended(const char* session, std::optional<int> seq)
    {
        Json data = {{"session_id", session}};
        if (seq)
            data["seq"] = *seq;
        return data;
    }
    bool traced(const QString& message) const
    {
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.message == message)
                return true;
        }
        return false;
    }

    ChatInboxRouter router;
    CallStateSyncService sync;
    QList<CallStateDelta> states;
    QList<CallPhaseDelta> phases;
    QList<CallRingingDelta> ringing;
    QList<CallDeclinedDelta> declined;
    QList<CallHoldDelta> holds;
    QList<Json> envelopes;
};

TEST_F(CallStateSyncTest, AnEventDeliveredTwiceIsPublishedOnce)
{
    deliver("calls.ended", ended("s1", 3));
    deliver("calls.ended", ended("s1", 3));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0], (CallStateDelta{QStringLiteral("s1"), CallStateDeltaKind::ended}));
    EXPECT_TRUE(traced(QStringLiteral("state delta received")));

    deliver("calls.handled_elsewhere", ended("s1", 3));
    deliver("calls.ring_stopped", ended("s1", 3));
    ASSERT_EQ(states.size(), 3) << "each kind keeps its own keys";
    EXPECT_EQ(states[1].kind, CallStateDeltaKind::handledElsewhere);
    EXPECT_EQ(states[2].kind, CallStateDeltaKind::cancelled);
}

TEST_F(CallStateSyncTest, AnOlderSeqIsDroppedAndSeqlessEventsShareSeqZero)
{
    deliver("calls.ended", ended("s1", 7));
    deliver("calls.ended", ended("s1", 5)); // older than 7
    deliver("calls.ended", ended("s1", 7)); // a repeat
    deliver("calls.ended", ended("s1", 8));
    ASSERT_EQ(states.size(), 2);

    deliver("calls.ended", ended("s2", std::nullopt));
    deliver("calls.ended", ended("s2", std::nullopt));
    EXPECT_EQ(states.size(), 3) << "the second seq-less one is a duplicate";

    deliver("calls.ended", ended("s1", 5));
    EXPECT_EQ(states.size(), 3);
    sync.stop();
    sync.start(QStringLiteral("me"), source());
    deliver("calls.ended", ended("s1", 6));
    EXPECT_EQ(states.size(), 4) << "stop forgets the seq lines, not the dedup";
    deliver("calls.ended", ended("s1", 8));
    EXPECT_EQ(states.size(), 4);
}

TEST_F(CallStateSyncTest, EachKindIsTypedAndMalformedOnesPublishNothing)
{
    deliver("calls.state", Json{{"session_id", "s1"}, {"status", "ongoing"}, {"seq", 1}});
    deliver("calls.state", Json{{"session_id", "s1"}, {"status", ""}, {"seq", 2}});
    deliver("calls.state", Json{{"session_id", "s1"}, {"status", 4}, {"seq", 3}});
    ASSERT_EQ(phases.size(), 1);
    EXPECT_EQ(phases[0], (CallPhaseDelta{QStringLiteral("s1"), QStringLiteral("ongoing")}));

    deliver("calls.ringing", Json{{"session_id", "s1"}, {"callee_id", "a"}, {"seq", 4}});
    deliver("calls.ringing", Json{{"session_id", "s1"}, {"callee_id", "b"}, {"seq", 4}});
    deliver("calls.ringing", Json{{"session_id", "s1"}, {"callee_id", "c"}, {"seq", 3}});
    deliver("calls.ringing", Json{{"session_id", "s1"}, {"seq", 5}});
    EXPECT_EQ(ringing.size(), 2) << "callees share one seq line";
    EXPECT_TRUE(traced(QStringLiteral("ringing ack dropped: older than this session has seen")));
    EXPECT_TRUE(traced(QStringLiteral("ringing ack dropped: it named no call or callee")));

    deliver("calls.declined", Json{{"session_id", "s1"}, {"seq", 1}});
    deliver("calls.declined", Json{{"session_id", 5}, {"seq", 2}});
    EXPECT_EQ(declined.size(), 1);

    deliver("calls.hold", Json{{"session_id", "s1"}, {"from_user_id", "u2"}, {"held", "true"}, {"seq", 1}});
    deliver("calls.hold", Json{{"session_id", "  "}, {"from_user_id", "u2"}, {"held", true}});
    ASSERT_EQ(holds.size(), 1);
    EXPECT_FALSE(holds[0].held) << "only a JSON true holds";

    const Json busy = {{"kind", 4}, {"session_id", "s1"}, {"signal_id", "x"}};
    deliver("calls.busy", busy);
    deliver("calls.busy", busy);
    EXPECT_EQ(envelopes.size(), 2) << "busy signals are de-duplicated by their listener's owner";

    deliver("calls.ring", Json{{"session_id", "s9"}});
    deliver("calls.knock", Json{{"session_id", "s9"}});
    EXPECT_EQ(states.size() + phases.size(), 1);
}

TEST_F(CallStateSyncTest, TheSignalListenerDropsEnvelopesThatDoNotParse)
{
    CallSignalListener listener;
    QList<CallSignal> heard;
    QObject::connect(&listener, &CallSignalListener::callSignals, [&](const CallSignal& s) { heard.append(s); });
    listener.start(QStringLiteral("me"), sync);
    deliver("calls.busy", Json{{"kind", 4}, {"session_id", "s1"}, {"session_seq", 2}});
    deliver("calls.busy", Json{{"kind", 42}, {"session_id", "s1"}});
    deliver("calls.busy", Json{{"kind", 4}, {"session_id", 1}});
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].kind, CallSignalKind::busy);
    EXPECT_EQ(heard[0].sessionSeq, 2);
    listener.stop();
    deliver("calls.busy", Json{{"kind", 4}, {"session_id", "s2"}});
    EXPECT_EQ(heard.size(), 1);
}

TEST(SharedPrefsSeqStore, KeysByUserAndClears)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
    SharedPrefsSeqStore store(preferences, QStringLiteral("u1"));
    EXPECT_EQ(store.read(), 0);
    store.write(12);
    EXPECT_EQ(preferences.getInt(QStringLiteral("call_last_seen_seq_u1")), std::optional<qint64>(12));
    EXPECT_EQ(SharedPrefsSeqStore(preferences, QString()).read(), 0);
    EXPECT_EQ(SharedPrefsSeqStore::keyFor(QString()), QStringLiteral("call_last_seen_seq"));
    store.clear();
    EXPECT_EQ(store.read(), 0);
}

class HttpCallSignalApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        CallTrace::instance().clear();
    }
    HttpCallSignalApi apiFor(const QString& token, QString base = {})
    {
        if (base.isEmpty())
            base = backend.baseUrl().toString();
        return HttpCallSignalApi({HttpTransport::instance(),
                                  [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                  [base] { return base; }});
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
};

TEST_F(HttpCallSignalApiTest, PendingInvitationsAndCallStateFollowTheCall)
{
    CallsV2Client intents({HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }});
    ASSERT_TRUE(test::waitForTask(intents.create(ada.accessToken, QStringLiteral("c1"), {bob.userId}, roomId,
                                                 QStringLiteral("voice"))));
    HttpCallSignalApi bobs = apiFor(bob.accessToken);

    const std::vector<Json> invitations = test::waitForTask(bobs.fetchPendingInvitations());
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0]["session_id"], "c1");
    EXPECT_EQ(invitations[0]["caller_id"], ada.userId.toStdString());
    EXPECT_EQ(invitations[0]["caller_name"], "Ada");
    EXPECT_TRUE(test::waitForTask(apiFor(ada.accessToken).fetchPendingInvitations()).empty());

    std::optional<Json> state = test::waitForTask(bobs.fetchCallState(QStringLiteral("c1")));
    ASSERT_TRUE(state);
    EXPECT_FALSE(hasRespondedToRing(*state, bob.userId));
    ASSERT_TRUE(test::waitForTask(intents.decline(bob.accessToken, QStringLiteral("c1"), std::nullopt)));
    state = test::waitForTask(bobs.fetchCallState(QStringLiteral("c1")));
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["status"], "declined");
    EXPECT_TRUE(hasRespondedToRing(*state, bob.userId));
    EXPECT_TRUE(test::waitForTask(bobs.fetchPendingInvitations()).empty());

    // A call card reads the same answer: the declined invitee is out, the row key is read, the
    // answer is ordered, and an unknown session is gone.
    const CallStateAnswer answer = test::waitForTask(bobs.readCallState(QStringLiteral("c1")));
    ASSERT_EQ(answer.kind, CallStateAnswer::Kind::snapshot);
    const CallSessionSnapshot snapshot = CallSessionSnapshot::read(answer.snapshot);
    EXPECT_TRUE(snapshot.sessionKey);
    EXPECT_TRUE(snapshot.serverTime);
    const CallRowLive card = applyCallSnapshot(CallRowLive{}, snapshot, bob.userId, true);
    EXPECT_FALSE(card.viewerIn);
    EXPECT_EQ(card.ended, true);
    EXPECT_EQ(test::waitForTask(bobs.readCallState(QStringLiteral("nope"))).kind, CallStateAnswer::Kind::gone);

    EXPECT_FALSE(test::waitForTask(bobs.fetchCallState(QStringLiteral("nope"))));
    EXPECT_FALSE(test::waitForTask(apiFor(QString()).fetchCallState(QStringLiteral("c1")))) << "no bearer: refused";
}

TEST(HttpCallSignalApi, AnyOtherStatusOrShapeReadsAsNothing)
{
    test::HttpTestServer server;
    HttpTransport::setTrustedHosts({server.url(QString()).toString()});
    int status = 404;
    QByteArray body = "{}";
    server.setHandler([&](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::json(status, body); });
    const QString base = server.url(QString()).toString();
    HttpCallSignalApi api({HttpTransport::instance(),
                           []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("tok"); },
                           [base] { return base; }});
    for (int refused : {404, 500}) {
        status = refused;
        EXPECT_FALSE(test::waitForTask(api.fetchCallState(QStringLiteral("a b")))) << refused;
    }
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().last().target, QByteArray("/api/v1/calls/call-state?session=a%20b"));
    EXPECT_EQ(server.requests().last().header("Authorization"), QByteArray("Bearer tok"));

    // The card's read tells a refused session from a failed read.
    body = "{}";
    for (const auto& [answer, kind] : std::vector<std::pair<int, CallStateAnswer::Kind>>{
             {404, CallStateAnswer::Kind::gone},
             {403, CallStateAnswer::Kind::gone},
             {500, CallStateAnswer::Kind::failed},
             {502, CallStateAnswer::Kind::failed},
             {200, CallStateAnswer::Kind::snapshot}}) {
        status = answer;
        EXPECT_EQ(test::waitForTask(api.readCallState(QStringLiteral("s"))).kind, kind) << answer;
    }
    body = "[1]";
    EXPECT_EQ(test::waitForTask(api.readCallState(QStringLiteral("s"))).kind, CallStateAnswer::Kind::failed);

    status = 200;
    body = R"({"invitations": {"id": "x"}})";
    EXPECT_TRUE(test::waitForTask(api.fetchPendingInvitations()).empty());
    body = R"({"invitations": [{"id": "x"}, 3]})";
    EXPECT_EQ(test::waitForTask(api.fetchPendingInvitations()).size(), 1u);
    body = "[1]";
    EXPECT_FALSE(test::waitForTask(api.fetchCallState(QStringLiteral("s"))));

    // A long answer is parsed off the main thread.
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"invitations", Json::array({Json{{"id", "x"}}})}});
    body = big.text;
    const qint64 bound = big.parseOnMainMs / 3;
    const test::WatchedCall<std::size_t> watched = test::watchMainThreadUnder("pending invitations", big, bound, [&api] {
        return [](HttpCallSignalApi& reader) -> QCoro::Task<std::size_t> {
            co_return (co_await reader.fetchPendingInvitations()).size();
        }(api);
    });
    EXPECT_EQ(watched.result, 1u);
    EXPECT_LT(watched.longestGapMs, bound);
    HttpTransport::setTrustedHosts({});
}

// The stand-in's own call events, read from Ada's inbox as her gateway would deliver them, and
// delivered twice as after a reconnect replay.
TEST_F(HttpCallSignalApiTest, TheStandInsCallEventsBecomeOneDeltaEachWithTheirSeqs)
{
    CallsV2Client intents({HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }});
    ASSERT_TRUE(test::waitForTask(intents.create(ada.accessToken, QStringLiteral("c1"), {bob.userId}, roomId,
                                                 QStringLiteral("voice"))));
    ASSERT_TRUE(test::waitForTask(intents.decline(bob.accessToken, QStringLiteral("c1"), QStringLiteral("busy"))));

    ChatInboxRouter router;
    CallStateSyncService sync;
    CallSignalListener listener;
    sync.start(ada.userId, [&router](std::function<void(const QString&, const Json&)> sink) {
        return listenToInboxStream(router, &ChatInboxRouter::calls,
                                   [sink](const InboxEvent& event) { sink(event.kind, event.data); });
    });
    listener.start(ada.userId, sync);
    QList<CallDeclinedDelta> declined;
    QList<CallSignal> signals;
    QStringList sessions;
    QObject::connect(&sync, &CallStateSyncService::declinedDeltas, [&](const CallDeclinedDelta& d) { declined.append(d); });
    QObject::connect(&listener, &CallSignalListener::callSignals, [&](const CallSignal& s) { signals.append(s); });
    QObject::connect(&router, &ChatInboxRouter::calls, [&](const InboxEvent& e) {
        if (e.kind == QLatin1String("calls.session"))
            sessions.append(QString::fromStdString(e.data.value("status", std::string())));
    });

    const QList<QPair<QString, Json>> inbox = backend->store().inboxAfter(ada.userId, 0, 0, 1000);
    for (int delivery = 0; delivery < 2; ++delivery) {
        for (const auto& [id, entry] : inbox)
            router.route(QString::fromStdString(entry.value("type", std::string())), QStringLiteral("calls"),
                         entry.value("data", Json::object()), ada.userId);
    }
    ASSERT_EQ(declined.size(), 1);
    EXPECT_EQ(declined[0].sessionId, QStringLiteral("c1"));
    ASSERT_EQ(signals.size(), 2) << "busy envelopes are de-duplicated by signal id further on";
    EXPECT_EQ(signals[0].kind, CallSignalKind::busy);
    EXPECT_EQ(signals[0].signalId, signals[1].signalId);
    EXPECT_GT(signals[0].sessionSeq, 0);
    EXPECT_TRUE(sessions.contains(QStringLiteral("declined")));
}

} // namespace
} // namespace tolvik
