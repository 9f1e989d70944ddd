#include "providers/calls/call_live.h"

#include "services/gateway/chat_gateway.h"
#include "utils/async/completer.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// The gateway and the transcript read as the notifier sees them: who listens, and reads that
// answer when the test says.
struct CaptionsWire
{
    int listens = 0;
    int cancels = 0;
    QString topic;
    CallCaptionsTransport::TopicHandler handler;
    std::function<void(GatewayRefusal)> refused;
    std::function<void()> reconnected;
    QList<int> readTails;
    std::deque<Completer<std::optional<QList<CallCaption>>>> reads;

    std::shared_ptr<const CallCaptionsTransport> transport()
    {
        auto made = std::make_shared<CallCaptionsTransport>();
        made->listen = [this](const QString& t, CallCaptionsTransport::TopicHandler h) {
            ++listens;
            topic = t;
            handler = std::move(h);
            return CallCaptionsTransport::Cancel([this] {
                ++cancels;
                handler = {};
            });
        };
        made->onDenied = [this](const QString&, std::function<void(GatewayRefusal)> h) {
            refused = std::move(h);
            return CallCaptionsTransport::Cancel([this] { refused = {}; });
        };
        made->onReconnect = [this](std::function<void()> h) {
            reconnected = std::move(h);
            return CallCaptionsTransport::Cancel([this] { reconnected = {}; });
        };
        made->readCaptions = [this](QString, int tail) -> QCoro::Task<std::optional<QList<CallCaption>>> {
            readTails.append(tail);
            reads.emplace_back();
            Completer<std::optional<QList<CallCaption>>> read = reads.back();
            co_return co_await read.task();
        };
        return made;
    }

    // Answers the oldest read still waiting.
    void answer(std::optional<QList<CallCaption>> rows)
    {
        ASSERT_FALSE(reads.empty());
        Completer<std::optional<QList<CallCaption>>> read = reads.front();
        reads.pop_front();
        read.complete(std::move(rows));
        QCoreApplication::processEvents();
    }

    void send(const Json& segments, const char* session = "abc")
    {
        ASSERT_TRUE(handler);
        handler(QStringLiteral("calls.captions"), QStringLiteral("call"), Json{{"session_id", session}, {"segments", segments}});
    }
};

CallCaption transcriptRow(qint64 seq, const char* text)
{
    return *CallCaption::fromTranscriptLine(Json{{"seq", seq}, {"said", text}, {"start_ms", seq * 100}});
}

const Json kListening = Json{{"source", "livekit"}, {"live", Json::object()}};

struct LiveRig
{
    test::FakeClock clock;
    CaptionsWire wire;
    std::function<QCoro::Task<LiveListeningState>(bool, QString)> send;
    std::unique_ptr<CallLiveNotifier> live;

    explicit LiveRig(bool captionsShown = true)
    {
        CallLiveNotifier::Deps deps;
        deps.transport = wire.transport();
        deps.send = [this](bool on, QString id) { return send(on, std::move(id)); };
        deps.currentUser = [] { return std::optional<QString>(QStringLiteral("me")); };
        deps.captionsShown = captionsShown;
        deps.traceReadFailure = [](const QString&, const QString&) {};
        live = std::make_unique<CallLiveNotifier>(QStringLiteral("abc"), clock, clock, std::move(deps));
    }

    // Present, on screen, listening: following, with the first read answered.
    void followWith(QList<CallCaption> rows)
    {
        live->applySnapshot(kListening);
        live->setPresence(true, true);
        ASSERT_TRUE(live->following());
        wire.answer(std::move(rows));
    }
};

TEST(CallLiveNotifier, OnlyALivekitSnapshotWithALiveEntryListensAndTheRestIsOff)
{
    LiveRig rig;
    EXPECT_TRUE(rig.live->state().listening.off) << "off until a live snapshot";
    struct Case
    {
        const char* name;
        Json snapshot;
        bool off;
        bool paused;
    };
    const Case cases[] = {
        {"live and listening", kListening, false, false},
        {"live and paused", Json{{"source", "livekit"}, {"live", {{"state", "paused"}, {"paused_by", "u2"}}}}, false, true},
        {"another source", Json{{"source", "daily"}, {"live", Json::object()}}, true, false},
        {"no live entry", Json{{"source", "livekit"}}, true, false},
    };
    for (const Case& c : cases) {
        rig.live->applySnapshot(c.snapshot);
        EXPECT_EQ(rig.live->state().listening.off, c.off) << c.name;
        EXPECT_EQ(rig.live->state().listening.paused, c.paused) << c.name;
    }
}

TEST(CallLiveNotifier, FollowsTheTopicOnlyWhileWantedAndStartsOverEachTime)
{
    LiveRig rig;
    rig.followWith({transcriptRow(1, "hello")});
    EXPECT_EQ(rig.wire.topic, QStringLiteral("calls:abc:captions"));
    EXPECT_EQ(rig.wire.readTails, QList<int>{20});
    ASSERT_EQ(rig.live->state().captions.lines().size(), 1);

    struct Step
    {
        const char* name;
        std::function<void(CallLiveNotifier&)> stop;
        std::function<void(CallLiveNotifier&)> resume;
    };
    const Step steps[] = {
        {"captions hidden", [](CallLiveNotifier& l) { l.setCaptionsShown(false); },
         [](CallLiveNotifier& l) { l.setCaptionsShown(true); }},
        {"minimised", [](CallLiveNotifier& l) { l.setPresence(true, false); },
         [](CallLiveNotifier& l) { l.setPresence(true, true); }},
        {"left", [](CallLiveNotifier& l) { l.setPresence(false, true); },
         [](CallLiveNotifier& l) { l.setPresence(true, true); }},
        {"off", [](CallLiveNotifier& l) { l.applySnapshot(Json{{"source", "daily"}}); },
         [](CallLiveNotifier& l) { l.applySnapshot(kListening); }},
    };
    for (const Step& step : steps) {
        const int cancels = rig.wire.cancels;
        step.stop(*rig.live);
        EXPECT_FALSE(rig.live->following()) << step.name;
        EXPECT_EQ(rig.wire.cancels, cancels + 1) << step.name;
        EXPECT_TRUE(rig.live->state().captions.isEmpty()) << step.name;
        const int listens = rig.wire.listens;
        step.resume(*rig.live);
        EXPECT_TRUE(rig.live->following()) << step.name;
        EXPECT_EQ(rig.wire.listens, listens + 1) << step.name;
        rig.wire.answer(QList<CallCaption>{transcriptRow(1, "hello")});
        EXPECT_EQ(rig.live->state().captions.lines().size(), 1) << step.name << ": read again from the start";
        EXPECT_EQ(rig.wire.readTails.last(), 20);
    }
}

TEST(CallLiveNotifier, ARevokedRefusalHoldsUntilTheUserIsPresentAgainAndBusyChangesNothing)
{
    LiveRig rig;
    rig.followWith({transcriptRow(1, "hello")});
    rig.wire.refused(GatewayRefusal::busy);
    EXPECT_TRUE(rig.live->following());
    EXPECT_FALSE(rig.live->state().captions.isEmpty());

    rig.wire.refused(GatewayRefusal::revoked);
    EXPECT_FALSE(rig.live->following());
    EXPECT_TRUE(rig.live->state().captions.isEmpty());
    rig.live->setPresence(true, false);
    rig.live->setPresence(true, true);
    EXPECT_FALSE(rig.live->following()) << "still present: still revoked";
    rig.live->setPresence(false, true);
    rig.live->setPresence(true, true);
    EXPECT_TRUE(rig.live->following()) << "present anew";
    rig.wire.answer(QList<CallCaption>{});

    // A denied topic stops without holding: the next sync follows again.
    rig.wire.refused(GatewayRefusal::denied);
    EXPECT_FALSE(rig.live->following());
    rig.live->setCaptionsShown(true);
    EXPECT_TRUE(rig.live->following());
}

TEST(CallLiveNotifier, LiveSegmentsOfThisCallMergeAndOthersAreIgnored)
{
    LiveRig rig;
    rig.followWith({transcriptRow(1, "one")});
    const CallCaptions before = rig.live->state().captions;
    rig.wire.send(Json::array({Json{{"id", "s"}, {"text", "x"}}}), "other");
    rig.wire.handler(QStringLiteral("calls.other"), QString(), Json{{"session_id", "abc"}, {"segments", Json::array()}});
    rig.wire.handler(QStringLiteral("calls.captions"), QString(), Json{{"session_id", "abc"}, {"segments", "no"}});
    rig.wire.send(Json::array({Json{{"id", ""}, {"text", "x"}}, 3}));
    EXPECT_EQ(rig.live->state().captions, before) << "nothing usable: the very same captions";

    rig.wire.send(Json::array({Json{{"id", "s"}, {"text", "hel"}, {"start_ms", 500}}}));
    rig.wire.send(Json::array({Json{{"id", "s"}, {"text", "hello"}, {"start_ms", 500}}}));
    ASSERT_EQ(rig.live->state().captions.lines().size(), 2);
    EXPECT_EQ(rig.live->state().captions.lines()[1].text, QStringLiteral("hello"));
}

TEST(CallLiveNotifier, CatchUpsDuringAReadCauseExactlyOneMoreRead)
{
    LiveRig rig;
    rig.live->applySnapshot(kListening);
    rig.live->setPresence(true, true);
    ASSERT_EQ(rig.wire.reads.size(), 1u);
    rig.wire.reconnected();
    test::waitForTask(rig.live->catchUp());
    EXPECT_EQ(rig.wire.reads.size(), 1u) << "one read at a time";
    rig.wire.answer(QList<CallCaption>{transcriptRow(1, "one")});
    ASSERT_EQ(rig.wire.reads.size(), 1u) << "exactly one more";
    rig.wire.answer(QList<CallCaption>{transcriptRow(1, "one"), transcriptRow(2, "two")});
    EXPECT_TRUE(rig.wire.reads.empty());
    EXPECT_EQ(rig.wire.readTails.size(), 2);
    EXPECT_EQ(rig.live->state().captions.lastSeq(), 2);

    // A failed read keeps the lines and reads nothing more.
    rig.wire.reconnected();
    ASSERT_EQ(rig.wire.reads.size(), 1u);
    Completer<std::optional<QList<CallCaption>>> failing = rig.wire.reads.front();
    rig.wire.reads.pop_front();
    failing.fail(std::make_exception_ptr(std::runtime_error("offline")));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.live->state().captions.lines().size(), 2);
}

TEST(CallLiveNotifier, APauseOfflineShowsItsFailureForFourSecondsWithTheOldStateAndSnapshotsWaitForTheAnswer)
{
    LiveRig rig;
    Completer<LiveListeningState> answer;
    QList<std::pair<bool, QString>> sent;
    bool fail = false;
    rig.send = [&](bool on, QString id) -> QCoro::Task<LiveListeningState> {
        sent.append({on, id});
        if (fail)
            throw std::runtime_error("offline");
        co_return co_await answer.task();
    };
    rig.followWith({});

    auto pausing = test::followTask(rig.live->setListening(false));
    EXPECT_TRUE(rig.live->state().toggling);
    EXPECT_TRUE(rig.live->state().listening.paused);
    EXPECT_EQ(rig.live->state().listening.pausedBy, std::optional<QString>(QStringLiteral("me")));
    rig.live->applySnapshot(Json{{"source", "daily"}});
    EXPECT_TRUE(rig.live->state().listening.paused) << "a snapshot during the request is ignored";
    test::waitForTask(rig.live->setListening(true));
    EXPECT_EQ(sent.size(), 1) << "one request at a time";
    LiveListeningState paused;
    paused.paused = true;
    paused.pausedBy = QStringLiteral("me");
    answer.complete(paused);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pausing->done);
    EXPECT_FALSE(rig.live->state().toggling);
    EXPECT_EQ(rig.live->state().listening, paused);
    EXPECT_FALSE(rig.live->following()) << "paused: captions stop";

    // Resuming then pausing offline: each failure puts the state back and says so for 4 s.
    rig.live->applySnapshot(kListening);
    EXPECT_TRUE(rig.live->following());
    fail = true;
    const LiveListeningState listening = rig.live->state().listening;
    test::waitForTask(rig.live->setListening(false));
    EXPECT_EQ(rig.live->state().listening, listening);
    EXPECT_FALSE(rig.live->state().toggling);
    EXPECT_EQ(rig.live->state().failure, std::optional<QString>(QStringLiteral("Couldn't pause")));
    rig.clock.advanceMs(CallLiveNotifier::kFailureMs - 1);
    EXPECT_TRUE(rig.live->state().failure.has_value());
    rig.clock.advanceMs(1);
    EXPECT_FALSE(rig.live->state().failure.has_value());
    EXPECT_TRUE(rig.live->following());
}

TEST(CallLiveNotifier, CaptionsHiddenAtCreationWaitForTheSetting)
{
    LiveRig rig(false);
    rig.live->applySnapshot(kListening);
    rig.live->setPresence(true, true);
    EXPECT_FALSE(rig.live->following());
    EXPECT_EQ(rig.wire.listens, 0);
    rig.live->setCaptionsShown(true);
    EXPECT_TRUE(rig.live->following());
}

} // namespace
} // namespace tolvik
