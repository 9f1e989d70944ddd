#include "screens/settings/notifications_section.h"

#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/state_container.h"
#include "services/http/http_transport.h"
#include "services/notifications/notification_settings_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/settings/settings_row.h"
#include "models/notifications/notification_settings.h"
#include "widgets/panels/panel_route.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "support/ui/snack_window.h"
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
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("notifications-content")), nullptr);

    QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        return section.findChild<QWidget*>(QStringLiteral("notifications-content")) != nullptr;
    }));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/notifications/settings"), "GET").size(), 2);
    test::settleRequests();
    HttpTransport::setTrustedHosts({});
}


// A signed-in account over the stand-in, its settings holder, and the section in a window.
struct NotificationsSectionRig
{
    explicit NotificationsSectionRig(Json stored = Json::object())
    {
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        const test::DevBackendAccount alice = backend.createAccount(QStringLiteral("alice@example.com"));
        NotificationSettingsServiceOptions options;
        options.prefs = &prefs;
        const QString base = backend.baseUrl().toString();
        options.backendUrl = [base] { return base; };
        options.userId = [id = alice.userId] { return std::optional<QString>(id); };
        options.accessToken = [token = alice.accessToken] { return std::optional<QString>(token); };
        service = std::make_unique<NotificationSettingsService>(options);
        if (!stored.empty())
            test::waitForTask(service->update(stored));
        backend->clearRequestLog();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{notificationSettingsProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<NotificationSettingsNotifier>(*service);
            })});
        NotificationsSection::Options sectionOptions;
        sectionOptions.localZone = [this] { return zone; };
        sectionOptions.pickTime = [this](QWidget*, QTime preset) -> QCoro::Task<std::optional<QTime>> {
            presets.append(preset);
            co_return picked;
        };
        sectionOptions.callPermission.resolve = []() -> QCoro::Task<FullScreenCallPermission> {
            co_return FullScreenCallPermission::granted;
        };
        section = new NotificationsSection(*state, sectionOptions, &window.window);
        section->resize(700, 560);
        section->show();
        EXPECT_TRUE(test::pumpUntil([&] { return check("notifications-push") != nullptr; }));
        test::settleRequests();
        backend->clearRequestLog();
    }
    ~NotificationsSectionRig()
    {
        delete section;
        test::settleRequests();
        HttpTransport::setTrustedHosts({});
    }

    NotificationCheckRow* check(const char* name) const
    {
        return section->findChild<NotificationCheckRow*>(QString::fromLatin1(name));
    }
    template<typename T>
    T* find(const char* name) const
    {
        return section->findChild<T*>(QString::fromLatin1(name));
    }
    // The bodies of the PUTs sent so far, once `count` of them were answered.
    QList<Json> patches(int count)
    {
        EXPECT_TRUE(test::pumpUntil([&] {
            return backend->requestsTo(QStringLiteral("/api/v1/notifications/settings"), "PUT").size() >= count;
        }));
        test::settleRequests();
        QList<Json> bodies;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/notifications/settings"), "PUT"))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }
    static void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
    }
    const NotificationSettings& settings() { return state->read(notificationSettingsProvider).state().settings; }

    test::ThemeGuard theme;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::DevBackendFixture backend;
    std::unique_ptr<NotificationSettingsService> service;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    test::SnackWindow window;
    NotificationsSection* section = nullptr;
    std::optional<QString> zone = QStringLiteral("Europe/Oslo");
    std::optional<QTime> picked;
    QList<QTime> presets;
};

TEST(NotificationsSectionTest, StoredValuesOutsideTheOptionsShowTheFirstOption)
{
    NotificationsSectionRig rig(Json{{"message_level", "loud"}, {"preview_mode", "blurred"}});
    EXPECT_EQ(rig.find<NotificationPicker>("notifications-message-level")->shownLabel(), QStringLiteral("Everything"));
    EXPECT_EQ(rig.find<NotificationPicker>("notifications-preview")->shownLabel(), QStringLiteral("Show sender and message"));
    EXPECT_TRUE(rig.check("notifications-push")->value());
    EXPECT_FALSE(rig.check("notifications-dnd")->value());
    EXPECT_FALSE(rig.find<QWidget>("notifications-quiet-times")->isVisibleTo(rig.section));
}

TEST(NotificationsSectionTest, EachCheckSendsOnlyItsKeyInItsWireForm)
{
    NotificationsSectionRig rig;
    const struct
    {
        const char* row;
        Json patch;
    } cases[] = {
        {"notifications-sound", Json{{"sound", "none"}}},
        {"notifications-sound", Json{{"sound", "default"}}},
        {"notifications-away", Json{{"mobile_push_when_desktop_active", "away"}}},
        {"notifications-digest", Json{{"email_digest", "hourly"}}},
        {"notifications-dnd", Json{{"dnd_enabled", true}}},
        {"notifications-thread-replies", Json{{"thread_replies", false}}},
        {"notifications-enabled", Json{{"notifications_enabled", false}}},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        NotificationsSectionRig::tap(rig.check(c.row));
        const QList<Json> bodies = rig.patches(++sent);
        ASSERT_EQ(bodies.size(), sent);
        EXPECT_EQ(bodies.back(), c.patch);
    }
    EXPECT_EQ(rig.settings().sound, QStringLiteral("default"));
    EXPECT_TRUE(rig.check("notifications-sound")->value());
    EXPECT_EQ(rig.settings().mobilePushWhenDesktopActive, QStringLiteral("away"));
    EXPECT_TRUE(rig.check("notifications-away")->value());
}

TEST(NotificationsSectionTest, QuietHoursTakeTheLocalZoneOnlyTheFirstTime)
{
    NotificationsSectionRig rig;
    NotificationCheckRow* quiet = rig.check("notifications-quiet-hours");
    EXPECT_EQ(quiet->subtitle(), QStringLiteral("Silence notifications at the same time every day"));

    NotificationsSectionRig::tap(quiet);
    QList<Json> bodies = rig.patches(1);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"quiet_hours_enabled", true}, {"quiet_hours_tz", "Europe/Oslo"}}));
    EXPECT_EQ(quiet->subtitle(), QStringLiteral("Silenced every day in Europe/Oslo"));
    EXPECT_TRUE(rig.find<QWidget>("notifications-quiet-times")->isVisibleTo(rig.section));

    NotificationsSectionRig::tap(quiet);
    rig.patches(2);
    EXPECT_FALSE(rig.find<QWidget>("notifications-quiet-times")->isVisibleTo(rig.section));
    rig.zone = QStringLiteral("America/Chicago");
    NotificationsSectionRig::tap(quiet);
    bodies = rig.patches(3);
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[1], (Json{{"quiet_hours_enabled", false}}));
    EXPECT_EQ(bodies[2], (Json{{"quiet_hours_enabled", true}}));
    EXPECT_EQ(rig.settings().quietHoursTz, QStringLiteral("Europe/Oslo"));
}

TEST(NotificationsSectionTest, FirstQuietHoursWithoutALocalZoneSendOnlyTheSwitch)
{
    NotificationsSectionRig rig;
    rig.zone = QString();
    NotificationsSectionRig::tap(rig.check("notifications-quiet-hours"));
    const QList<Json> bodies = rig.patches(1);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"quiet_hours_enabled", true}}));
}

TEST(NotificationsSectionTest, TimeRowsShowHoursAndMinutesAndSendWhatWasPicked)
{
    NotificationsSectionRig rig(Json{{"quiet_hours_enabled", true}});
    auto* from = rig.find<NotificationTimeRow>("notifications-quiet-from");
    auto* until = rig.find<NotificationTimeRow>("notifications-quiet-until");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->timeText(), QStringLiteral("--:--"));
    EXPECT_EQ(until->timeText(), QStringLiteral("--:--"));

    // Dismissed: nothing is sent.
    NotificationsSectionRig::tap(until);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.presets.size() == 1; }));
    rig.picked = QTime(7, 5);
    NotificationsSectionRig::tap(from);
    const QList<Json> bodies = rig.patches(1);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"quiet_hours_start", "07:05"}}));
    EXPECT_EQ(rig.presets, (QList<QTime>{QTime(22, 0), QTime(22, 0)}));
    EXPECT_EQ(from->timeText(), QStringLiteral("07:05"));

    ASSERT_NO_THROW(test::waitForTask(rig.service->update(Json{{"quiet_hours_end", "22:30:00"}})));
    test::waitForTask(rig.state->read(notificationSettingsProvider).reload());
    EXPECT_EQ(until->timeText(), QStringLiteral("22:30"));
    NotificationsSectionRig::tap(until);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.presets.size() == 3; }));
    EXPECT_EQ(rig.presets.back(), QTime(22, 30));
}

TEST(NotificationsSectionTest, StoredTimesReadAsTheyStand)
{
    const struct
    {
        std::optional<QString> stored;
        QString text;
        QTime preset;
    } cases[] = {
        {std::nullopt, QStringLiteral("--:--"), QTime(22, 0)},
        {QStringLiteral("22:30:00"), QStringLiteral("22:30"), QTime(22, 30)},
        {QStringLiteral("7:5"), QStringLiteral("--:--"), QTime(7, 5)},
        {QStringLiteral("x:15"), QStringLiteral("--:--"), QTime(22, 15)},
        {QStringLiteral("08"), QStringLiteral("--:--"), QTime(8, 0)},
        {QStringLiteral("09:zz"), QStringLiteral("09:zz"), QTime(9, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(notificationTimeText(c.stored), c.text);
        EXPECT_EQ(notificationTimePreset(c.stored), c.preset);
    }
}

TEST(NotificationsSectionTest, APickerSendsTheChosenOptionEvenWhenItIsTheCurrentOne)
{
    NotificationsSectionRig rig;
    auto* level = rig.find<NotificationPicker>("notifications-message-level");
    for (const char* value : {"mentions", "mentions"}) {
        NotificationsSectionRig::tap(level);
        SettingsOptionRow* row = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            const QList<PanelRoute*> routes = PanelRoute::openRoutes(&rig.window.window);
            row = routes.isEmpty() ? nullptr
                                   : routes.back()->findChild<SettingsOptionRow*>(QStringLiteral("notification-option-") +
                                                                                  QString::fromLatin1(value));
            return row != nullptr;
        }));
        EXPECT_EQ(row->isSelected(), level->value() == QLatin1String(value));
        row->activate();
        ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&rig.window.window).isEmpty(); }));
    }
    const QList<Json> bodies = rig.patches(2);
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0], (Json{{"message_level", "mentions"}}));
    EXPECT_EQ(bodies[1], (Json{{"message_level", "mentions"}}));
    EXPECT_EQ(level->shownLabel(), QStringLiteral("Mentions only"));
}

TEST(NotificationsSectionTest, ARefusedChangeFlipsBackWithoutAMessage)
{
    NotificationsSectionRig rig;
    rig.backend->overrideRoute("PUT", QStringLiteral("/api/v1/notifications/settings"),
                               devbackend::ScriptedAnswer::json(500, Json::object()));
    NotificationCheckRow* dnd = rig.check("notifications-dnd");
    NotificationsSectionRig::tap(dnd);
    EXPECT_TRUE(dnd->value());
    rig.patches(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !dnd->value(); }));
    EXPECT_FALSE(rig.settings().dndEnabled);
    EXPECT_FALSE(rig.window.snacks->isShowing());
}

} // namespace
} // namespace tolvik
