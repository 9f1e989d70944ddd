#include "galleries/settings/settings_fixture.h"

#include "core/layout/pane_width.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_secondary_sidebar.h"
#include "services/preferences/data_sharing_service.h"
#include "services/preferences/user_preferences_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "widgets/layout/column_surface.h"

#include <QHBoxLayout>
#include <QPointer>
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
    screen.sharing = dataSharingSummariesOver(*_parts->sharing);
    screen.registry.featureAllowed = [](const QString& feature) { return feature != QLatin1String("calendar"); };
    const SettingsRegistryInputs registry = screen.registry;
    // Wide: the section sidebar stands beside the screen, as the main layout
    // places it; choosing there moves the screen.
    screen.onNavigation = [this](const QString&, const QString& subFeature) { showSidebar(subFeature); };
    _registry = std::make_unique<SettingsRegistryInputs>(registry);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!narrow) {
        _sidebarSlot = new QWidget(this);
        _sidebarSlot->setFixedWidth(int(PaneWidth::sidebar().defaultFor(1100)));
        new QVBoxLayout(_sidebarSlot);
        _sidebarSlot->layout()->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_sidebarSlot);
    }
    _screen = new SettingsScreen(std::move(screen), this);
    layout->addWidget(_screen, 1);
    showSidebar(_screen->activeSubFeature());
    resize(narrow ? 420 : 1100, 780);
}

void SettingsFixture::showSidebar(const QString& subFeature)
{
    if (!_sidebarSlot)
        return;
    if (_sidebar) {
        // Choosing runs inside the old sidebar's button.
        _sidebar->hide();
        _sidebar->deleteLater();
    }
    SettingsSecondarySidebar::Options options;
    options.subFeature = subFeature;
    options.registry = *_registry;
    QPointer<SettingsFixture> guard(this);
    options.onChoose = [guard](SettingsSection section) {
        if (guard && guard->_screen)
            guard->_screen->chooseSection(section);
    };
    _sidebar = new ColumnSurface(new SettingsSecondarySidebar(std::move(options)), ColumnEdge::right, _sidebarSlot);
    _sidebarSlot->layout()->addWidget(_sidebar);
    _sidebar->show();
}

SettingsFixture::~SettingsFixture()
{
    delete _screen;
    _screen = nullptr;
}

} // namespace tolvik
