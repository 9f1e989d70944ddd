#include "providers/theme/backend_theme_pack_remote.h"

#include "core/config/app_constants.h"
#include "core/theme/theme_pack_registry.h"
#include "providers/theme/theme_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/tracking_transport.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

namespace tolvik {

class BackendThemePackRemoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry.registerBuiltIns();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({AppConstants::backendUrl()});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
    }

    int profileWrites() { return int(backend->requestsTo(QStringLiteral("/api/v1/users/me"), "PUT").size()); }

    test::DevBackendFixture backend;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ThemePackRegistry registry;
    test::TrackingTransport transport;
};

TEST_F(BackendThemePackRemoteTest, SwitchingThePackWritesItToTheProfileOnce)
{
    const auto account = backend.createAccount(QStringLiteral("theme@tolvik.local"));
    ThemeNotifier theme(
        prefs, std::make_shared<BackendThemePackRemote>([token = account.accessToken] { return std::optional<QString>(token); }),
        &registry);

    theme.setThemePack(QStringLiteral("game_of_life"));
    ASSERT_TRUE(test::tryUntil([&] { return bool((profileWrites()) == (1)); }, 5000));
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(transport.started(), 1);
    EXPECT_EQ(profileWrites(), 1);
    EXPECT_EQ(backend->store().profile(account.userId).value("theme_pack", ""), "game_of_life");
}

TEST_F(BackendThemePackRemoteTest, SignedOutSendsNothing)
{
    auto remote = std::make_shared<BackendThemePackRemote>([] { return std::optional<QString>(); });
    EXPECT_FALSE(remote->hasSession());
    ThemeNotifier theme(prefs, remote, &registry);
    theme.setThemePack(QStringLiteral("degen"));
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(transport.started(), 0);
    EXPECT_EQ(profileWrites(), 0);
    EXPECT_EQ(theme.state().themePackId, QStringLiteral("degen"));
}

} // namespace tolvik
