#include "providers/preferences/synced_preferences_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// The synced preferences hear other devices' changes through the inbox router of the window's
// account, over a real gateway connection to the stand-in. The store is made before anyone signs
// in (it lives as long as the window) and picks the account's stream up once its session begins.
TEST(PrefsInboxRouter, OtherDevicesChangesArriveThroughTheAccountsRouterForThisUserOnly)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("prefs-router@example.com")));
    const QString adaId = ada.account().userId;
    test::TestWindow window(process);

    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    SyncedPreferencesNotifier::Options options;
    options.mirror = &mirror;
    options.tokens = [&] { return std::optional<QString>(ada.account().accessToken); };
    options.flushOnQuit = false;
    options.listenInbox = SyncedPreferencesNotifier::followedAccountInbox(window.host());
    auto store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    store->load(adaId);

    AccountSession& session = window.signIn(ada);
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().synced && session.gateway().isConnected(); }));
    EXPECT_EQ(session.inboxRouter().userId(), adaId);

    // Routed for someone else: not this store's business.
    session.inboxRouter().route(QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                Json{{"preferences", {{"theme", "dark"}}}}, QStringLiteral("someone-else"));
    process.backend()->publishInbox(adaId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                    Json{{"preferences", {{"layout.width", 320}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().values.contains("layout.width"); }));
    EXPECT_EQ(store->state().values, (Json{{"layout.width", 320}}));

    store.reset();
}

} // namespace
} // namespace tolvik
