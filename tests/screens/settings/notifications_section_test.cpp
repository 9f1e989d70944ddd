#include "screens/settings/notifications_section.h"

#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/state_container.h"
#include "services/http/http_transport.h"
#include "services/notifications/notification_settings_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/app_button.h"

#include "support/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

TEST(NotificationsSectionTest, SettingsThatCouldNotLoadOfferRetryInsteadOfDefaults)
{
    test::ThemeGuard theme;
    HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    test::DevBackendFixture backend;
    const test::DevBackendAccount alice = backend.createAccount(QStringLiteral("alice@example.com"));
    NotificationSettingsServiceOptions options;
    options.prefs = &prefs;
    const QString base = backend.baseUrl().toString();
    options.backendUrl = [base] { return base; };
    options.userId = [id = alice.userId] { return std::optional<QString>(id); };
    options.accessToken = [token = alice.accessToken] { return std::optional<QString>(token); };
    NotificationSettingsService service(options);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/notifications/settings"),
                           devbackend::ScriptedAnswer::json(503, Json::object()));

    StateContainer root;
    StateContainer state(root, {notificationSettingsProvider.overrideWith([&service](StateContainer&) {
                             return std::make_unique<NotificationSettingsNotifier>(service);
                         })});
    NotificationsSection section(state);
    section.resize(600, 400);
    section.show();
    ASSERT_TRUE(test::pumpUntil([&] {
        return section.findChild<SettingsLoadFailure*>(QStringLiteral("notifications-load-failure")) != nullptr;
    }));
    auto* failure = section.findChild<SettingsLoadFailure*>(QStringLiteral("notifications-load-failure"));
    EXPECT_EQ(failure->note()->text(), QStringLiteral("Could not load notification settings"));
    ASSERT_NE(failure->retryButton(), nullptr);
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("notifications-loaded")), nullptr);

    QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        return section.findChild<QWidget*>(QStringLiteral("notifications-loaded")) != nullptr;
    }));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/notifications/settings"), "GET").size(), 2);
    test::settleRequests();
    HttpTransport::setTrustedHosts({});
}

} // namespace
} // namespace tolvik
