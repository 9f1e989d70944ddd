#include "screens/settings/settings_fixture.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/settings/settings_screen.h"
#include "services/preferences/data_sharing_service.h"
#include "services/preferences/user_preferences_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace settings_fixture_detail {

class SettingsFixturePreferences final : public UserPreferencesService
{
public:
    QCoro::Task<Json> fetch() override { co_return Json{{"analytics.share", true}, {"calendar.share-busy", true}}; }
    QCoro::Task<Json> patch(Json changes) override { co_return changes; }
};

class SettingsFixtureSharing final : public DataSharingService
{
public:
    using DataSharingService::DataSharingService;
    QCoro::Task<DataSharingSummary> fetch() override
    {
        co_return DataSharingSummary{true, parseIsoStrict(u"2024-03-14T09:30:00Z"), 12345};
    }
};

} // namespace settings_fixture_detail

struct SettingsFixture::Parts
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    settings_fixture_detail::SettingsFixturePreferences service;
    std::unique_ptr<settings_fixture_detail::SettingsFixtureSharing> sharing;
    std::unique_ptr<SyncedPreferencesNotifier> store;
};

SettingsFixture::SettingsFixture(bool narrow, QWidget* parent) : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(narrow ? QStringLiteral("settings-fixture-narrow") : QStringLiteral("settings-fixture-wide"));
    setAutoFillBackground(true);
    _parts->prefs = std::make_unique<Preferences>(_parts->dir.filePath(QStringLiteral("prefs.json")));
    _parts->sharing = std::make_unique<settings_fixture_detail::SettingsFixtureSharing>(_parts->prefs.get());
    SyncedPreferencesNotifier::Options options;
    options.service = &_parts->service;
    options.mirror = _parts->prefs.get();
    options.flushOnQuit = false;
    options.listenInbox = [](const QString&, std::function<void(const Json&)>) { return std::function<void()>([] {}); };
    options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    _parts->store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
    _parts->store->load(QStringLiteral("fixture-user"));

    SettingsScreen::Options screen;
    screen.activeFeature = QStringLiteral("settings");
    // Wide shows Privacy; narrow shows the list of sections.
    screen.activeSubFeature = narrow ? QString() : QStringLiteral("privacy");
    screen.store = _parts->store.get();
    screen.sharing = _parts->sharing.get();
    screen.registry.featureAllowed = [](const QString& feature) { return feature != QLatin1String("calendar"); };
    _screen = new SettingsScreen(std::move(screen), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_screen);
    resize(narrow ? 420 : 1100, 780);
}

SettingsFixture::~SettingsFixture()
{
    delete _screen;
    _screen = nullptr;
}

} // namespace tolvik
