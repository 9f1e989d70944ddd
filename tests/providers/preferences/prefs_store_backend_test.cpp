#include "core/config/app_constants.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/preferences/synced_preferences_value_store.h"
#include "providers/state/state_container.h"
#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// The store against the in-process stand-in over real loopback HTTP.
class PrefsStoreBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("store@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mirror = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        SyncedPreferencesNotifier::Options options;
        options.mirror = mirror.get();
        options.tokens = [this] { return std::optional<QString>(account.accessToken); };
        options.flushOnQuit = false;
        options.listenInbox = [](const QString&, std::function<void(const Json&)>) { return std::function<void()>([] {}); };
        options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    }
    void TearDown() override
    {
        store.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    template<typename F>
    bool pumpUntil(F done, int capMs = 5000)
    {
        QDeadlineTimer deadline(capMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> mirror;
    std::unique_ptr<SyncedPreferencesNotifier> store;
};

TEST_F(PrefsStoreBackendTest, DebouncedWritesReachTheServerInOnePatch)
{
    store->load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    store->set(QStringLiteral("a.one"), 1);
    clock.advanceMs(400);
    store->set(QStringLiteral("b.two"), Json{{"x", true}});
    clock.advanceMs(600);
    ASSERT_TRUE(pumpUntil([&] { return !store->isFlushing() && store->pendingChanges().empty(); }));
    auto sent = backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences"), "PATCH");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent[0].body)), (Json{{"preferences", {{"a.one", 1}, {"b.two", {{"x", true}}}}}}));

    clock.advanceMs(700);
    store->set(QStringLiteral("a.one"), Json());
    clock.advanceMs(600);
    ASSERT_TRUE(pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences"), "PATCH").size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return !store->isFlushing(); }));
    sent = backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences"), "PATCH");
    EXPECT_EQ(parseJson(QByteArrayView(sent[1].body)), (Json{{"preferences", {{"a.one", nullptr}}}}));
    EXPECT_EQ(store->state().values, (Json{{"b.two", {{"x", true}}}}));
}

TEST_F(PrefsStoreBackendTest, PaneWidthsReachTheServerOnceAndFollowAnotherDevice)
{
    const auto patches = [this] { return backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences"), "PATCH"); };
    auto optionsOver = [this](Preferences& deviceMirror, std::function<void()>* reconnect) {
        SyncedPreferencesNotifier::Options options;
        options.mirror = &deviceMirror;
        options.tokens = [this] { return std::optional<QString>(account.accessToken); };
        options.flushOnQuit = false;
        options.listenInbox = [](const QString&, std::function<void(const Json&)>) { return std::function<void()>([] {}); };
        options.onReconnect = [reconnect](std::function<void()> hook) {
            if (reconnect)
                *reconnect = std::move(hook);
            return std::function<void()>([reconnect] {
                if (reconnect)
                    *reconnect = nullptr;
            });
        };
        return options;
    };
    std::function<void()> reconnect;
    StateContainer root;
    StateContainer window(root, {syncedPreferencesProvider.overrideWith([&](StateContainer&) {
                              return std::make_unique<SyncedPreferencesNotifier>(optionsOver(*mirror, &reconnect));
                          })});
    SyncedPreferencesNotifier& preferences = window.read(syncedPreferencesProvider);
    preferences.load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return preferences.state().synced; }));
    installSyncedPreferencesValueStore();
    PaneWidthNotifier widths(syncedValueStoreFor(window, account.userId));
    installSyncedValueStore(nullptr);
    const PaneWidth& sidebar = PaneWidth::sidebar();

    // A drag to 333.5 on a window 1600 wide: one PATCH, 600 ms after the drop.
    widths.setDragWidth(sidebar, 333.5, 1600);
    widths.save(sidebar, 333.5, 1600);
    EXPECT_EQ(widths.widthFor(sidebar, 1600), 334);
    clock.advanceMs(599);
    QCoreApplication::processEvents();
    EXPECT_TRUE(patches().isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(pumpUntil([&] { return patches().size() == 1 && !preferences.isFlushing(); }));
    EXPECT_EQ(parseJson(QByteArrayView(patches()[0].body)),
              (Json{{"preferences", {{"layout.primary-sidebar-width", {{"desktop", 334}}}}}}));

    // Another device of the same user sets 400; this one catches up when its
    // connection comes back, and the sidebar follows.
    QTemporaryDir otherDir;
    Preferences otherMirror(otherDir.filePath(QStringLiteral("prefs.json")));
    SyncedPreferencesNotifier other(optionsOver(otherMirror, nullptr));
    other.load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return other.state().synced; }));
    other.set(QStringLiteral("layout.primary-sidebar-width"), Json{{"desktop", 400}});
    clock.advanceMs(600);
    ASSERT_TRUE(pumpUntil([&] { return patches().size() == 2 && !other.isFlushing(); }));
    ASSERT_TRUE(reconnect);
    reconnect();
    EXPECT_TRUE(pumpUntil([&] { return widths.widthFor(sidebar, 1600) == 400; }));
    EXPECT_EQ(patches().size(), 2);
}

TEST_F(PrefsStoreBackendTest, AWidthKeptOnlyOnThisDeviceShowsUntilASyncedOneArrives)
{
    LocalSyncedValueStore(account.userId, mirror.get())
        .setValue(QStringLiteral("layout.primary-sidebar-width"), Json{{"desktop", 300}});
    store->load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    PaneWidthNotifier widths(std::make_shared<SyncedPreferencesValueStore>(*store));
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1600), 300);
    store->applyRemote(Json{{"layout.primary-sidebar-width", {{"desktop", 410}}}});
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1600), 410);
    // Signed out: the defaults.
    store->reset();
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1600), PaneWidth::sidebar().defaultFor(1600));
}

TEST_F(PrefsStoreBackendTest, QuittingSendsPendingEditsWithinTheBound)
{
    store->load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    store->set(QStringLiteral("layout.secondary-pane-width"), Json{{"chat", 320}});
    // The process quits before the 600 ms timer fires.
    EXPECT_TRUE(store->flushBeforeQuit(2000));
    EXPECT_TRUE(store->pendingChanges().empty());

    // The next start reads the edit back from the server.
    SyncedPreferencesNotifier::clearMirrorFor(account.userId, mirror.get());
    store->reset();
    store->load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    EXPECT_EQ(store->state().values, (Json{{"layout.secondary-pane-width", {{"chat", 320}}}}));
}

TEST_F(PrefsStoreBackendTest, QuittingGivesUpOnASilentServer)
{
    store->load(account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/users/me/preferences"), silent);
    store->set(QStringLiteral("a.one"), 1);
    EXPECT_FALSE(store->flushBeforeQuit(150));
}

TEST_F(PrefsStoreBackendTest, FollowsTheSignInAndClearsThePreviousAccountsMirror)
{
    const auto other = backend.createAccount(QStringLiteral("other@example.com"));
    HostedAuthClient client(HostedAuthClient::Options{backend.baseUrl(), backend.anonKey(), nullptr, nullptr, true});
    bindSyncedPreferencesToSignIn(*store, client);
    EXPECT_FALSE(store->loadedUserId()) << "nobody signed in yet";

    test::waitForTask(client.signInWithPassword(account.email, account.password));
    EXPECT_EQ(store->loadedUserId(), account.userId);
    ASSERT_TRUE(pumpUntil([&] { return store->state().synced; }));
    store->set(QStringLiteral("a.one"), 1);
    const QString firstMirror = SyncedPreferencesNotifier::mirrorKey(account.userId);
    EXPECT_TRUE(mirror->contains(firstMirror));

    test::waitForTask(client.signOut());
    EXPECT_FALSE(store->loadedUserId());
    EXPECT_TRUE(mirror->contains(firstMirror)) << "the mirror stays on sign-out";

    test::waitForTask(client.signInWithPassword(other.email, other.password));
    EXPECT_EQ(store->loadedUserId(), other.userId);
    EXPECT_FALSE(mirror->contains(firstMirror)) << "another account signed in here";
}

} // namespace
} // namespace tolvik
