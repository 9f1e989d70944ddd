#include "services/notifications/entry_trace.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "utils/prefs/preferences.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace tolvik {
namespace {

const QString kEntryTracePath = QStringLiteral("/api/v1/client/entry-trace");

Json entryQueueBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

Json entryQueueEvent(int n)
{
    return Json{{"entry_id", "e" + std::to_string(n)}, {"fields", Json::object()}};
}

// The entry-trace queue over the stand-in, on a fake clock.
class EntryTraceQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("entries@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
    }
    void TearDown() override
    {
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    DurableTraceQueueOptions options()
    {
        DurableTraceQueueOptions o;
        o.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return online ? std::optional<QString>(account.accessToken) : std::nullopt;
        };
        o.rootFolder = dir.path();
        return o;
    }
    std::unique_ptr<EntryTrace> makeTrace()
    {
        return std::make_unique<EntryTrace>(options(), &prefs, [] { return true; });
    }

    QList<devbackend::HttpRequest> posts() { return backend->requestsTo(kEntryTracePath); }
    bool waitForPosts(qsizetype count) { return test::pumpUntil([&] { return posts().size() >= count; }); }
    bool settled(DurableTraceQueue& queue) { return test::pumpUntil([&] { return !queue.isPosting(); }); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    bool online = true;
};

TEST_F(EntryTraceQueueTest, TheFiftiethEventPostsAtOnceAndFewerWaitTheDelay)
{
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    for (int i = 0; i < 49; ++i)
        queue.add(entryQueueEvent(i));
    test::drainEvents();
    EXPECT_TRUE(posts().isEmpty());
    queue.add(entryQueueEvent(49));
    ASSERT_TRUE(waitForPosts(1));
    const Json body = entryQueueBody(posts()[0]);
    EXPECT_EQ(body["events"].size(), 50u);
    EXPECT_EQ(body["source"], DurableTraceQueue::kClientKind);
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_EQ(QString::fromUtf8(posts()[0].bearerToken()), account.accessToken);
    ASSERT_TRUE(settled(queue));

    // Fewer than fifty wait 800 ms after the first.
    queue.add(entryQueueEvent(50));
    clock.advanceMs(500);
    queue.add(entryQueueEvent(51));
    clock.advanceMs(299);
    test::drainEvents();
    EXPECT_EQ(posts().size(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(entryQueueBody(posts()[1])["events"].size(), 2u);
    EXPECT_TRUE(settled(queue));
}

TEST_F(EntryTraceQueueTest, OfflineEventsKeepTheNewestThreeHundredAndReportTheDroppedOnce)
{
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    online = false;
    for (int i = 0; i < 320; ++i)
        queue.add(entryQueueEvent(i));
    ASSERT_TRUE(settled(queue));
    EXPECT_EQ(queue.pendingCount(), 300);
    EXPECT_EQ(queue.droppedCount(), 20);
    EXPECT_TRUE(posts().isEmpty());

    online = true;
    queue.flush(true);
    ASSERT_TRUE(waitForPosts(1));
    const Json events = entryQueueBody(posts()[0])["events"];
    ASSERT_EQ(events.size(), 50u);
    EXPECT_EQ(events[0]["entry_id"], "e20");
    EXPECT_EQ(events[0]["fields"]["trace_events_dropped"], 20);
    EXPECT_FALSE(events[1]["fields"].contains("trace_events_dropped"));
    ASSERT_TRUE(test::pumpUntil([&] { return queue.droppedCount() == 0 && !queue.isPosting(); }));

    // The count went out once: the next batch carries none.
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_FALSE(entryQueueBody(posts()[1])["events"][0]["fields"].contains("trace_events_dropped"));
    EXPECT_TRUE(settled(queue));
}

TEST_F(EntryTraceQueueTest, FailuresBackOffDoublingToSixtySecondsAndAnImmediateFlushStartsOver)
{
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json::object());
    failing.times = 0;
    backend->overrideRoute("POST", kEntryTracePath, failing);
    queue.add(entryQueueEvent(1));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(settled(queue));

    const qint64 waits[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    qsizetype seen = 1;
    for (const qint64 wait : waits) {
        clock.advanceMs(wait - 1);
        test::drainEvents();
        EXPECT_EQ(posts().size(), seen) << "posted before " << wait << " ms";
        clock.advanceMs(1);
        ASSERT_TRUE(waitForPosts(++seen)) << "no post after " << wait << " ms";
        ASSERT_TRUE(settled(queue));
    }
    EXPECT_EQ(queue.pendingCount(), 1);

    // Resuming flushes at once and the next failure waits 2 s again.
    queue.flush(true);
    ASSERT_TRUE(waitForPosts(++seen));
    ASSERT_TRUE(settled(queue));
    clock.advanceMs(1999);
    test::drainEvents();
    EXPECT_EQ(posts().size(), seen);
    clock.advanceMs(1);
    ASSERT_TRUE(waitForPosts(seen + 1));
    EXPECT_TRUE(settled(queue));
}

// Posting while the backend is out of reach is the queue's ordinary weather: the batch waits for
// the next try, and the log says so below the warning level (a warning would read as a fault).
QStringList gEntryTraceQueueWarnings;

TEST_F(EntryTraceQueueTest, AnUnreachableBackendKeepsTheBatchWithoutAWarning)
{
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    backend.stop();
    gEntryTraceQueueWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& where, const QString& text) {
        if ((type == QtWarningMsg || type == QtCriticalMsg) && where.category
            && QByteArrayView(where.category) == "tolvik.trace_queue")
            gEntryTraceQueueWarnings << text;
    });
    queue.add(entryQueueEvent(1));
    clock.advanceMs(800);
    const bool tried = test::pumpUntil([&] { return queue.isPosting(); }) && settled(queue);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(tried);
    EXPECT_TRUE(gEntryTraceQueueWarnings.isEmpty()) << gEntryTraceQueueWarnings.join(u'\n').toStdString();
    EXPECT_EQ(queue.pendingCount(), 1) << "kept for the next try";

    backend.startAgain();
    queue.flush(true);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_TRUE(settled(queue));
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(EntryTraceQueueTest, RefusedBatchesAreNotRetriedAndCountAsDropped)
{
    for (const int status : {400, 413, 422}) {
        auto trace = makeTrace();
        DurableTraceQueue& queue = trace->queue();
        backend->clearRequestLog();
        backend->overrideRoute("POST", kEntryTracePath, devbackend::ScriptedAnswer::json(status, Json::object()));
        for (int i = 0; i < 3; ++i)
            queue.add(entryQueueEvent(i));
        clock.advanceMs(800);
        ASSERT_TRUE(waitForPosts(1));
        ASSERT_TRUE(settled(queue));
        EXPECT_EQ(queue.pendingCount(), 0) << status;
        EXPECT_EQ(queue.droppedCount(), 3) << status;
        clock.advanceMs(60000);
        test::drainEvents();
        EXPECT_EQ(posts().size(), 1) << status << " was retried";
    }
}

TEST_F(EntryTraceQueueTest, TheSwitchTurnsTheQueueOffOnlyForItsOffWords)
{
    struct Case
    {
        std::optional<QString> value;
        bool on;
    };
    const Case cases[] = {{std::nullopt, true},         {QStringLiteral("1"), true},       {QStringLiteral("yes"), true},
                          {QStringLiteral(" Off "), false}, {QStringLiteral("0"), false},  {QStringLiteral("FALSE"), false},
                          {QStringLiteral("No"), false},    {QStringLiteral("true"), true}};
    for (const Case& c : cases) {
        QHash<QString, QString> env;
        if (c.value)
            env.insert(QStringLiteral("CLIENT_ENTRY_TRACES_ENABLED"), *c.value);
        AppConstants::loadEnvironment(env);
        auto trace = makeTrace();
        trace->queue().add(entryQueueEvent(1));
        EXPECT_EQ(trace->queue().enabled(), c.on) << c.value.value_or("absent").toStdString();
        EXPECT_EQ(trace->queue().pendingCount(), c.on ? 1 : 0) << c.value.value_or("absent").toStdString();
    }
    // Without a loaded environment file the queue is on.
    AppConstants::unloadEnvironmentForTesting();
    EXPECT_TRUE(makeTrace()->queue().enabled());
}

TEST_F(EntryTraceQueueTest, BindingKeepsUnboundEventsAndAnotherUsersEventsStayInTheirFile)
{
    online = false;
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    queue.add(entryQueueEvent(1));
    trace->bindUser(account.userId);
    EXPECT_EQ(queue.pendingCount(), 1) << "an event added before sign-in is the new user's";
    queue.add(entryQueueEvent(2));
    test::waitForTask(queue.settled());
    const QString adaFile = dir.path() + QStringLiteral("/entry_trace_queue/trace_") + account.userId + ".json";
    EXPECT_EQ(queue.filePath(), adaFile);

    trace->bindUser(account.userId);
    EXPECT_EQ(queue.pendingCount(), 2) << "binding the same user again changes nothing";

    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"));
    trace->bindUser(bob.userId);
    EXPECT_EQ(queue.pendingCount(), 0);
    test::waitForTask(queue.settled());
    QFile file(adaFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(file.readAll().toStdString())["events"].size(), 2u);
}

// A rewrite in place would change what a reader that opened the old file sees, and a
// crash mid-write would leave a torn file; the queue replaces the file whole instead.
TEST_F(EntryTraceQueueTest, TheQueueFileIsReplacedWholeAndADamagedOneIsSetAside)
{
    online = false;
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    trace->bindUser(account.userId);
    queue.add(entryQueueEvent(1));
    test::waitForTask(queue.settled());
    const QString path = *queue.filePath();
    // A hard link keeps the old file's bytes only when the new ones went to a new file.
    ASSERT_EQ(::link(path.toLocal8Bit().constData(), dir.filePath(QStringLiteral("inode.json")).toLocal8Bit().constData()), 0);
    queue.add(entryQueueEvent(2));
    test::waitForTask(queue.settled());
    QFile now(path);
    QFile old(dir.filePath(QStringLiteral("inode.json")));
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(now.readAll().toStdString())["events"].size(), 2u);
    EXPECT_EQ(Json::parse(old.readAll().toStdString())["events"].size(), 1u);
    EXPECT_TRUE(QDir(QFileInfo(path).path()).entryList(QDir::Files).size() == 1) << "no temporary file left";

    // A torn file restores nothing and does not stop the queue.
    trace.reset();
    {
        QFile torn(path);
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
        torn.write("{\"dropped\": 3, \"events\": [{\"entry_id\"");
    }
    auto again = makeTrace();
    again->bindUser(account.userId);
    EXPECT_EQ(again->queue().pendingCount(), 0);
    EXPECT_EQ(again->queue().droppedCount(), 0);
    online = true;
    again->queue().add(entryQueueEvent(3));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_TRUE(settled(again->queue()));
    test::waitForTask(again->queue().settled());
}

TEST_F(EntryTraceQueueTest, TheQueueFileHoldsExactlyOneDumpOfTheDroppedCountAndTheEvents)
{
    online = false;
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    trace->bindUser(account.userId);
    for (int i = 0; i < DurableTraceQueue::kMaxPending + 2; ++i) {
        Json event = entryQueueEvent(i);
        event["fields"] = Json{{"text", "caf\u00e9 \"quoted\" \\ \u2603"}, {"n", i}, {"ok", i % 2 == 0}, {"list", {1, 2.5, nullptr}}};
        queue.add(std::move(event));
    }
    test::waitForTask(queue.settled());
    ASSERT_GT(queue.droppedCount(), 0);
    const auto expectFileIsOneDump = [](DurableTraceQueue& q) {
        Json events = Json::array();
        for (const Json& event : q.events())
            events.push_back(event);
        QFile file(*q.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), toJsonBytes(Json{{"dropped", q.droppedCount()}, {"events", events}}));
    };
    expectFileIsOneDump(queue);

    // Read back by the next start, then one more: the restored events are written as they were.
    trace.reset();
    auto again = makeTrace();
    again->bindUser(account.userId);
    ASSERT_EQ(again->queue().pendingCount(), DurableTraceQueue::kMaxPending);
    again->queue().add(entryQueueEvent(1000));
    test::waitForTask(again->queue().settled());
    expectFileIsOneDump(again->queue());
}

TEST_F(EntryTraceQueueTest, AWriteThatFailsIsTriedAgainEvenWhenNothingElseWouldWriteTheFile)
{
    auto trace = makeTrace();
    DurableTraceQueue& queue = trace->queue();
    trace->bindUser(account.userId);
    const QString path = *queue.filePath();
    // A folder in the file's place: no write can land, as on a full disk.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocker")));
    queue.add(entryQueueEvent(1));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(settled(queue));
    test::waitForTask(queue.settled());
    // The batch went out but its removal never reached the disk.
    EXPECT_TRUE(queue.isUnsaved());
    EXPECT_EQ(queue.pendingCount(), 0);

    // Space returns; with nothing left to post, only the rewrite writes the file.
    ASSERT_TRUE(QDir(path).removeRecursively());
    clock.advanceMs(DurableTraceQueue::kRewriteMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !queue.isUnsaved() && QFileInfo(path).isFile(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(file.readAll().toStdString())["events"].size(), 0u);
}

} // namespace
} // namespace tolvik
