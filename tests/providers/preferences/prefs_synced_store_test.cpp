#include "prefs_scripted_service.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "core/features/synced_preference_keys.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

using test::ScriptedPreferencesService;

// A store over a scripted service, a private mirror file and hand-driven
// inbox events and reconnects.
class SyncedStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mirror = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        store = makeStore();
    }
    // The store's removers reach into the hooks below: it goes first.
    void TearDown() override { store.reset(); }

    std::unique_ptr<SyncedPreferencesNotifier> makeStore()
    {
        SyncedPreferencesNotifier::Options options;
        options.service = &service;
        options.mirror = mirror.get();
        options.flushOnQuit = false;
        options.listenInbox = [this](const QString& userId, std::function<void(const Json&)> handler) {
            inboxUser = userId;
            inbox = std::move(handler);
            return std::function<void()>([this] { inbox = nullptr; });
        };
        options.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = nullptr; });
        };
        return std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    }

    // Loads "u1" and lets the server answer the first read with `server`.
    void loadSynced(Json server = Json::object())
    {
        service.server = std::move(server);
        service.answer = [this](ScriptedPreferencesService::Call& call) { service.accept(call); };
        store->load(QStringLiteral("u1"));
        ASSERT_TRUE(store->state().synced);
    }

    std::vector<qint64> patchTimes()
    {
        std::vector<qint64> times;
        for (auto* call : service.patches())
            times.push_back(call->atMs);
        return times;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> mirror;
    ScriptedPreferencesService service;
    std::unique_ptr<SyncedPreferencesNotifier> store;
    QString inboxUser;
    std::function<void(const Json&)> inbox;
    std::function<void()> reconnect;
};

TEST_F(SyncedStoreTest, WritesWithin600MsShareOnePatchAndALaterWriteMakesAnother)
{
    loadSynced();
    store->set(QStringLiteral("a.one"), 1);
    clock.advanceMs(300);
    store->set(QStringLiteral("b.two"), "x");
    clock.advanceMs(599);
    EXPECT_TRUE(service.patches().empty()) << "every write restarts the 600 ms timer";
    clock.advanceMs(1);
    ASSERT_EQ(service.patches().size(), 1u);
    EXPECT_EQ(service.patches()[0]->changes, (Json{{"a.one", 1}, {"b.two", "x"}}));

    clock.advanceMs(100); // 700 ms after the last write
    store->set(QStringLiteral("c.three"), true);
    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 2u);
    EXPECT_EQ(service.patches()[1]->changes, (Json{{"c.three", true}}));
    EXPECT_EQ(service.server, (Json{{"a.one", 1}, {"b.two", "x"}, {"c.three", true}}));
}

TEST_F(SyncedStoreTest, NullWriteRemovesTheKeyAndSendsItAsNull)
{
    loadSynced(Json{{"a.one", 5}, {"keep", 1}});
    store->set(QStringLiteral("a.one"), Json());
    EXPECT_FALSE(store->state().values.contains("a.one"));
    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 1u);
    EXPECT_EQ(service.patches()[0]->changes, (Json{{"a.one", nullptr}}));
    EXPECT_EQ(service.server, (Json{{"keep", 1}}));
    EXPECT_EQ(store->state().values, (Json{{"keep", 1}}));
}

TEST_F(SyncedStoreTest, LocalObjectIsMergedOverTheServersOneLevelDeep)
{
    // The first read is still on the wire while the user edits.
    store->load(QStringLiteral("u1"));
    ASSERT_EQ(service.calls.size(), 1u);
    store->set(QStringLiteral("calendar.view"), Json{{"a", 1}});
    store->set(QStringLiteral("library.lens"), "docs");
    clock.advanceMs(5000);
    EXPECT_TRUE(service.patches().empty()) << "nothing is sent before the first read";

    service.answer = [this](ScriptedPreferencesService::Call& call) { service.accept(call); };
    service.calls[0].reply.complete(Json{{"calendar.view", {{"a", 0}, {"b", 2}}}, {"library.lens", "wiki"}, {"other", 3}});
    EXPECT_TRUE(store->state().synced);
    EXPECT_EQ(store->state().values,
              (Json{{"calendar.view", {{"a", 1}, {"b", 2}}}, {"library.lens", "docs"}, {"other", 3}}));

    clock.advanceMs(599);
    EXPECT_TRUE(service.patches().empty());
    clock.advanceMs(1);
    ASSERT_EQ(service.patches().size(), 1u);
    EXPECT_EQ(service.patches()[0]->changes, (Json{{"calendar.view", {{"a", 1}, {"b", 2}}}, {"library.lens", "docs"}}));
}

TEST_F(SyncedStoreTest, FailedPatchesBackOffUpTo30SecondsAndASuccessResetsTheDelay)
{
    loadSynced();
    int failures = 7;
    service.answer = [&](ScriptedPreferencesService::Call& call) {
        if (call.method == "PATCH" && failures-- > 0)
            ScriptedPreferencesService::failWithStatus(call, 503);
        else
            service.accept(call);
    };
    const qint64 start = clock.monotonicMicros() / 1000;
    store->set(QStringLiteral("a.one"), 1);
    clock.advanceMs(600 + 1200 + 2400 + 4800 + 9600 + 19200 + 30000 + 30000);
    std::vector<qint64> gaps;
    const auto times = patchTimes();
    ASSERT_EQ(times.size(), 8u);
    gaps.push_back(times[0] - start);
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    EXPECT_EQ(gaps, (std::vector<qint64>{600, 1200, 2400, 4800, 9600, 19200, 30000, 30000}));
    EXPECT_EQ(service.server, (Json{{"a.one", 1}}));

    // After the success, one failure waits 1.2 s again, and a write during
    // that wait goes out 600 ms after the write.
    failures = 1;
    store->set(QStringLiteral("b.two"), 2);
    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 9u);
    clock.advanceMs(200);
    store->set(QStringLiteral("c.three"), 3);
    clock.advanceMs(599);
    EXPECT_EQ(service.patches().size(), 9u);
    clock.advanceMs(1);
    ASSERT_EQ(service.patches().size(), 10u);
    EXPECT_EQ(service.patches()[9]->changes, (Json{{"b.two", 2}, {"c.three", 3}}));
}

TEST_F(SyncedStoreTest, BackOffDelays)
{
    qint64 delay = SyncedPreferencesNotifier::kFlushDelayMs;
    std::vector<qint64> seen;
    for (int i = 0; i < 7; ++i)
        seen.push_back(delay = SyncedPreferencesNotifier::backOff(delay));
    EXPECT_EQ(seen, (std::vector<qint64>{1200, 2400, 4800, 9600, 19200, 30000, 30000}));
    EXPECT_EQ(SyncedPreferencesNotifier::backOff(10), 100);
}

TEST_F(SyncedStoreTest, A403MarksExactlyThatPatchsKeysRefused)
{
    loadSynced();
    service.answer = nullptr; // PATCHes stay on the wire until answered
    store->set(QStringLiteral("calendar.share-busy"), false);
    store->set(QStringLiteral("a.one"), 1);
    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 1u);
    store->set(QStringLiteral("b.two"), 2); // written during the flight
    ScriptedPreferencesService::failWithStatus(*service.patches()[0], 403);

    EXPECT_EQ(store->state().refusedKeys, (std::set<QString>{QStringLiteral("calendar.share-busy"), QStringLiteral("a.one")}));
    EXPECT_EQ(store->state().values, (Json{{"calendar.share-busy", false}, {"a.one", 1}, {"b.two", 2}}))
        << "refused values stay local";
    // The key written during the flight goes out at once, alone; refused keys are not retried.
    clock.advanceMs(0);
    ASSERT_EQ(service.patches().size(), 2u);
    EXPECT_EQ(service.patches()[1]->changes, (Json{{"b.two", 2}}));
    service.accept(*service.patches()[1]);
    clock.advanceMs(60000);
    EXPECT_EQ(service.patches().size(), 2u);

    // Writing a refused key again clears its mark and sends it again.
    store->set(QStringLiteral("a.one"), 4);
    EXPECT_EQ(store->state().refusedKeys, (std::set<QString>{QStringLiteral("calendar.share-busy")}));
    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 3u);
    EXPECT_EQ(service.patches()[2]->changes, (Json{{"a.one", 4}}));
}

TEST_F(SyncedStoreTest, A429MarksNothingAndIsRetried)
{
    loadSynced();
    bool first = true;
    service.answer = [&](ScriptedPreferencesService::Call& call) {
        if (call.method == "PATCH" && std::exchange(first, false))
            ScriptedPreferencesService::failWithStatus(call, 429);
        else
            service.accept(call);
    };
    store->set(QStringLiteral("a.one"), 1);
    clock.advanceMs(600);
    EXPECT_TRUE(store->state().refusedKeys.empty());
    clock.advanceMs(1200);
    ASSERT_EQ(service.patches().size(), 2u);
    EXPECT_EQ(service.server, (Json{{"a.one", 1}}));
}

TEST_F(SyncedStoreTest, RemoteChangesSkipPendingAndInFlightKeys)
{
    loadSynced(Json{{"x", 1}, {"y", 1}, {"z", 1}});
    ASSERT_EQ(inboxUser, QStringLiteral("u1"));
    service.answer = nullptr;
    store->set(QStringLiteral("x"), 2);
    clock.advanceMs(600); // "x" is in flight
    store->set(QStringLiteral("y"), 2); // "y" is pending
    inbox(Json{{"preferences", {{"x", 9}, {"y", 9}, {"z", 9}}}});
    clock.advanceMs(0);
    EXPECT_EQ(store->state().values, (Json{{"x", 2}, {"y", 2}, {"z", 9}}));
    EXPECT_EQ(store->pendingChanges(), (Json{{"y", 2}}));
}

TEST_F(SyncedStoreTest, RemoteChangeClearsARefusedMarkUnlessItEqualsTheCurrentValue)
{
    loadSynced();
    service.answer = [](ScriptedPreferencesService::Call& call) { ScriptedPreferencesService::failWithStatus(call, 403); };
    store->set(QStringLiteral("a"), 1);
    store->set(QStringLiteral("b"), 1);
    clock.advanceMs(600);
    ASSERT_EQ(store->state().refusedKeys.size(), 2u);

    store->applyRemote(Json{{"a", 1}, {"b", 5}, {"c", nullptr}});
    EXPECT_EQ(store->state().refusedKeys, (std::set<QString>{QStringLiteral("a")}));
    EXPECT_EQ(store->state().values, (Json{{"a", 1}, {"b", 5}}));
    store->applyRemote(Json{{"a", nullptr}});
    EXPECT_TRUE(store->state().refusedKeys.empty());
    EXPECT_EQ(store->state().values, (Json{{"b", 5}}));
    EXPECT_EQ(mirror->getString(SyncedPreferencesNotifier::mirrorKey(QStringLiteral("u1"))), QStringLiteral("{\"b\":5}"));
}

TEST_F(SyncedStoreTest, ReconnectReplacesValuesExceptPendingAndInFlightKeys)
{
    ASSERT_TRUE(reconnect);
    store->load(QStringLiteral("u1"));
    reconnect(); // not synced yet: nothing is fetched
    clock.advanceMs(0);
    EXPECT_EQ(service.calls.size(), 1u);

    service.calls[0].reply.complete(Json{{"p", 1}, {"q", 1}, {"gone", 1}});
    service.answer = nullptr;
    store->set(QStringLiteral("p"), 2);
    clock.advanceMs(600); // "p" in flight
    store->set(QStringLiteral("q"), 2); // "q" pending
    reconnect();
    clock.advanceMs(0);
    ASSERT_EQ(service.calls.size(), 3u);
    ASSERT_EQ(service.calls[2].method, "GET");
    service.calls[2].reply.complete(Json{{"p", 7}, {"q", 7}, {"new", 7}});
    EXPECT_EQ(store->state().values, (Json{{"p", 2}, {"q", 2}, {"new", 7}}));
}

TEST_F(SyncedStoreTest, ARemoteChangeArrivingDuringAReadOutlivesTheReadsOlderAnswer)
{
    store->load(QStringLiteral("u1"));
    ASSERT_TRUE(inbox);
    ASSERT_EQ(service.calls.size(), 1u);
    // The first read is under way when another device's change arrives.
    inbox(Json{{"preferences", {{"lens", "archive"}, {"gone", nullptr}}}});
    service.calls[0].reply.complete(Json{{"lens", "all"}, {"gone", 1}, {"other", 1}});
    EXPECT_EQ(store->state().values, (Json{{"lens", "archive"}, {"other", 1}}));

    // The same for a reconnect's catch-up; a change before the catch-up began takes its answer.
    inbox(Json{{"preferences", {{"other", 2}}}});
    reconnect();
    clock.advanceMs(0);
    ASSERT_EQ(service.calls.size(), 2u);
    inbox(Json{{"preferences", {{"lens", "trash"}}}});
    service.calls[1].reply.complete(Json{{"lens", "all"}, {"other", 3}});
    EXPECT_EQ(store->state().values, (Json{{"lens", "trash"}, {"other", 3}}));
}

TEST_F(SyncedStoreTest, FailedReadsRetryWithBackOffAndTheMirrorStaysShown)
{
    mirror->setString(SyncedPreferencesNotifier::mirrorKey(QStringLiteral("u1")), QStringLiteral("{\"m\":1}"));
    service.answer = [](ScriptedPreferencesService::Call& call) { ScriptedPreferencesService::failWithStatus(call, 500); };
    store->load(QStringLiteral("u1"));
    EXPECT_TRUE(store->state().hydrated);
    EXPECT_FALSE(store->state().synced);
    EXPECT_EQ(store->state().values, (Json{{"m", 1}}));
    clock.advanceMs(1199);
    EXPECT_EQ(service.calls.size(), 1u);
    clock.advanceMs(1);
    EXPECT_EQ(service.calls.size(), 2u);
    clock.advanceMs(2400);
    EXPECT_EQ(service.calls.size(), 3u);
    service.answer = [this](ScriptedPreferencesService::Call& call) { service.accept(call); };
    service.server = Json{{"s", 2}};
    clock.advanceMs(4800);
    EXPECT_TRUE(store->state().synced);
    EXPECT_EQ(store->state().values, (Json{{"s", 2}}));
}

TEST_F(SyncedStoreTest, ReadsFallBackToTheDefault)
{
    loadSynced(Json{{"analytics.share", "yes"}, {"workspace.active", ""}});
    EXPECT_TRUE(store->read(analyticsSharePreference())) << "wrong type gives the default";
    EXPECT_EQ(store->read(activeWorkspacePreference()), QStringLiteral("personal"));
    const SyncedPreference<int> throwing(QStringLiteral("workspace.active"), 7, [](const Json&) -> std::optional<int> {
        throw std::runtime_error("bad");
    });
    EXPECT_EQ(store->read(throwing), 7);
    EXPECT_EQ(analyticsSharePreference().toString(), QStringLiteral("SyncedPreference(analytics.share)"));
}

TEST_F(SyncedStoreTest, SharesAnalyticsFollowsSignInSyncAndTheStoredValue)
{
    EXPECT_FALSE(sharesAnalytics(store->state())) << "signed out";
    store->set(QStringLiteral("analytics.share"), true);
    EXPECT_FALSE(sharesAnalytics(store->state())) << "still signed out";

    store->load(QStringLiteral("u1")); // read on the wire
    EXPECT_FALSE(sharesAnalytics(store->state())) << "not synced and not known locally";
    store->set(QStringLiteral("analytics.share"), true);
    EXPECT_TRUE(sharesAnalytics(store->state())) << "known from a local write";

    service.calls[0].reply.complete(Json::object());
    store->set(QStringLiteral("analytics.share"), Json());
    EXPECT_TRUE(sharesAnalytics(store->state())) << "synced, default on";
    store->set(QStringLiteral("analytics.share"), false);
    EXPECT_FALSE(sharesAnalytics(store->state()));

    store->reset();
    EXPECT_FALSE(sharesAnalytics(store->state()));
}

TEST_F(SyncedStoreTest, AdoptOnceHandsTheServerValueOverOncePerUser)
{
    loadSynced(Json{{"workspace.active", "team-1"}});
    std::vector<QString> adopted;
    const std::function<void(const QString&)> adopter = [&](const QString& v) { adopted.push_back(v); };
    store->adoptOnce(activeWorkspacePreference(), adopter);
    store->adoptOnce(activeWorkspacePreference(), adopter);
    EXPECT_EQ(adopted, (std::vector<QString>{QStringLiteral("team-1")}));

    // Another user: an unparsable value still counts as adopted.
    service.server = Json{{"workspace.active", 42}};
    store->load(QStringLiteral("u2"));
    store->adoptOnce(activeWorkspacePreference(), adopter);
    store->applyRemote(Json{{"workspace.active", "team-2"}});
    store->adoptOnce(activeWorkspacePreference(), adopter);
    EXPECT_EQ(adopted.size(), 1u);

    // Edited here, or absent: never adopted.
    service.server = Json{{"workspace.active", "team-3"}};
    store->load(QStringLiteral("u3"));
    store->set(QStringLiteral("workspace.active"), "mine");
    store->adoptOnce(activeWorkspacePreference(), adopter);
    service.server = Json::object();
    store->load(QStringLiteral("u4"));
    store->adoptOnce(activeWorkspacePreference(), adopter);
    EXPECT_EQ(adopted.size(), 1u);
}

TEST_F(SyncedStoreTest, MirrorIsPerUserAndSurvivesSignOut)
{
    loadSynced(Json{{"a", 1}});
    store->set(QStringLiteral("b"), 2);
    const QString key = SyncedPreferencesNotifier::mirrorKey(QStringLiteral("u1"));
    EXPECT_EQ(key, QStringLiteral("brisko_synced_prefs_u1"));
    EXPECT_EQ(mirror->getString(key), QStringLiteral("{\"a\":1,\"b\":2}"));

    store->reset();
    EXPECT_EQ(store->state(), SyncedPreferences{});
    EXPECT_TRUE(mirror->contains(key));
    store->set(QStringLiteral("c"), 3); // signed out: memory only
    clock.advanceMs(600);
    EXPECT_EQ(mirror->getString(key), QStringLiteral("{\"a\":1,\"b\":2}"));

    service.answer = nullptr;
    store->load(QStringLiteral("u1"));
    EXPECT_TRUE(store->state().hydrated);
    EXPECT_EQ(store->state().values, (Json{{"a", 1}, {"b", 2}}));

    SyncedPreferencesNotifier::clearMirrorFor(QString(), mirror.get());
    EXPECT_TRUE(mirror->contains(key));
    SyncedPreferencesNotifier::clearMirrorFor(QStringLiteral("u1"), mirror.get());
    EXPECT_FALSE(mirror->contains(key));
}

TEST_F(SyncedStoreTest, PreferenceReadersHearOnlyOfTheirValue)
{
    loadSynced();
    QObject context;
    QList<bool> busy;
    QList<bool> refused;
    listen(selectPreference(*store, calendarShareBusyPreference()), &context, [&](bool v) { busy.append(v); }, true);
    listen(selectPreferenceRefused(*store, calendarShareBusyPreference()), &context, [&](bool v) { refused.append(v); });
    store->set(QStringLiteral("other.key"), 1);
    store->set(QStringLiteral("calendar.share-busy"), "not a bool"); // still reads as the default
    EXPECT_EQ(busy, QList<bool>{true});
    store->set(QStringLiteral("calendar.share-busy"), false);
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    service.answer = [](ScriptedPreferencesService::Call& call) { ScriptedPreferencesService::failWithStatus(call, 422); };
    clock.advanceMs(600);
    EXPECT_EQ(refused, QList<bool>{true});
}

TEST_F(SyncedStoreTest, AFlightForAPreviousUserIsDropped)
{
    loadSynced();
    service.answer = nullptr;
    store->set(QStringLiteral("a"), 1);
    clock.advanceMs(600);
    ASSERT_TRUE(store->isFlushing());
    store->load(QStringLiteral("u2"));
    service.calls[2].reply.complete(Json{{"u2key", 1}}); // u2's read
    service.patches()[0]->reply.complete(Json{{"a", 1}});
    EXPECT_EQ(store->state().userId, QStringLiteral("u2"));
    EXPECT_EQ(store->state().values, (Json{{"u2key", 1}}));
    EXPECT_FALSE(store->isFlushing());
}

} // namespace
} // namespace tolvik
