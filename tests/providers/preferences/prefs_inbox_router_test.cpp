#include "core/config/app_constants.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// The synced preferences hear other devices' changes through the process's
// inbox router, over a real gateway connection to the stand-in.
TEST(PrefsInboxRouter, OtherDevicesChangesArriveThroughTheRoutersStreamForThisUserOnly)
{
    test::DevBackendFixture backend;
    const auto account = backend.createAccount(QStringLiteral("prefs-router@example.com"));
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    BackendJsonClient::setAccessTokenSource([&] { return std::optional<QString>(account.accessToken); });
    ChatGateway& gateway = ChatGateway::instance();
    gateway.setConnectionFactory([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = account.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(account.userId); });

    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    SyncedPreferencesNotifier::Options options;
    options.mirror = &mirror;
    options.flushOnQuit = false;
    options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    auto store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    store->load(account.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().synced && gateway.isConnected(); }));
    EXPECT_EQ(ChatInboxRouter::instance().userId(), account.userId);

    // Routed for someone else: not this store's business.
    ChatInboxRouter::instance().route(QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                      Json{{"preferences", {{"theme", "dark"}}}}, QStringLiteral("someone-else"));
    backend->publishInbox(account.userId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                          Json{{"preferences", {{"layout.width", 320}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().values.contains("layout.width"); }));
    EXPECT_EQ(store->state().values, (Json{{"layout.width", 320}}));

    store.reset();
    ChatInboxRouter::instance().stop();
    test::waitForTask(gateway.reset());
    gateway.setConnectionFactory({});
    gateway.setUserIdSource({});
    BackendJsonClient::setAccessTokenSource({});
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
