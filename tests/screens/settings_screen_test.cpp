#include "providers/preferences/prefs_scripted_service.h"
#include "providers/preferences/prefs_unhooked_store.h"
#include "services/preferences/data_sharing_service.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/settings/privacy_section.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_section.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/settings/settings_nav.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

std::vector<QString> settingsTestNames(const std::vector<SettingsSection>& sections)
{
    std::vector<QString> names;
    for (SettingsSection s : sections)
        names.push_back(settingsSectionName(s));
    return names;
}

TEST(SettingsRegistryTest, NamesLabelsAndScopes)
{
    EXPECT_EQ(settingsSectionNamed(QStringLiteral("connectedAccounts")), SettingsSection::connectors);
    EXPECT_EQ(settingsSectionNamed(QStringLiteral("privacy")), SettingsSection::privacy);
    EXPECT_FALSE(settingsSectionNamed(QString()));
    EXPECT_FALSE(settingsSectionNamed(QStringLiteral("Privacy")));
    EXPECT_EQ(settingsSectionLabel(SettingsSection::dangerZone), QStringLiteral("Danger Zone"));
    EXPECT_EQ(settingsSectionLabel(SettingsSection::workspaceDanger), QStringLiteral("Danger zone"));
    EXPECT_EQ(settingsSectionIcon(SettingsSection::server), settingsSectionIcon(SettingsSection::workspaceServer));
    std::vector<QString> personal;
    for (SettingsSection s : allSettingsSections()) {
        if (settingsSectionIsPersonal(s))
            personal.push_back(settingsSectionName(s));
        EXPECT_EQ(settingsSectionNamed(settingsSectionName(s)), s);
    }
    EXPECT_EQ(personal, (std::vector<QString>{"account", "notifications", "connectors", "computers", "scheduling",
                                              "phoneNumbers", "chatStorage", "privacy"}));
    EXPECT_EQ(settingsSectionScope(SettingsSection::server), SettingsSectionScope::server);
    EXPECT_EQ(settingsSectionScope(SettingsSection::workspaceGeneral), SettingsSectionScope::workspace);
    SettingsRegistryInputs inputs;
    std::vector<QString> alpha;
    for (SettingsSection s : allSettingsSections())
        if (settingsSectionIsAlpha(inputs, s))
            alpha.push_back(settingsSectionName(s));
    EXPECT_EQ(alpha, (std::vector<QString>{"transcriptWords", "agents", "embeds"}));
}

TEST(SettingsRegistryTest, VisibilityAndGroups)
{
    SettingsRegistryInputs plain;
    plain.featureAllowed = [](const QString& feature) { return feature != QLatin1String("calendar"); };
    const auto groups = settingsSectionGroups(plain);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0].label.isEmpty());
    EXPECT_EQ(settingsTestNames(groups[0].sections),
              (std::vector<QString>{"customize", "workspaceModules", "transcriptWords", "account", "notifications",
                                    "connectors", "agents", "computers", "timeTracker", "scheduling", "phoneNumbers",
                                    "memory", "aiModels", "chatStorage", "privacy", "dangerZone"}));

    SettingsRegistryInputs admin;
    admin.serverAdmin = true;
    admin.runsActiveWorkspace = true;
    admin.embedsVisible = true;
    admin.featureAllowed = [](const QString& feature) { return feature == QLatin1String("calendar"); };
    const auto two = settingsSectionGroups(admin);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].label, QStringLiteral("You"));
    EXPECT_EQ(settingsTestNames(two[0].sections),
              (std::vector<QString>{"customize", "account", "notifications", "connectors", "embeds", "computers",
                                    "phoneNumbers", "memory", "aiModels", "chatStorage", "privacy", "dangerZone", "server",
                                    "wendoMonitor"}));
    EXPECT_EQ(two[1].label, QStringLiteral("Workspace"));
    EXPECT_EQ(settingsTestNames(two[1].sections),
              (std::vector<QString>{"workspaceGeneral", "workspaceModules", "workspaceServer", "workspaceDanger"}));
}

TEST(SettingsRegistryTest, PhonePages)
{
    SettingsPhonePages pages;
    EXPECT_FALSE(pages.current());
    EXPECT_FALSE(pages.back().current());
    pages = pages.openFromList(SettingsSection::server).open();
    EXPECT_EQ(pages.current(), SettingsSection::wendoMonitor);
    EXPECT_EQ(pages.back().current(), SettingsSection::server);
    EXPECT_EQ(pages.openFromList(SettingsSection::privacy).stack().size(), 1u);
}

class SettingsScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        store = test::unhookedSyncedPreferences(service, *prefs);
        service.answer = [this](test::ScriptedPreferencesService::Call& call) { service.accept(call); };
        store->load(QStringLiteral("u1"));
        sharing = std::make_unique<DataSharingService>(prefs.get(), [] { return std::optional<QString>(); });
    }

    std::unique_ptr<SettingsScreen> makeScreen(int width, SettingsScreen::Options options = {})
    {
        options.store = store.get();
        options.sharing = dataSharingSummariesOver(*sharing);
        options.onNavigation = [this](const QString& feature, const QString& sub) { navigation.append(feature + "/" + sub); };
        options.currentLocation = [this] { return location; };
        options.go = [this](const QString& to) { location = to; };
        auto screen = std::make_unique<SettingsScreen>(std::move(options));
        screen->resize(width, 700);
        screen->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen;
    }

    template<typename T = QWidget>
    T* find(SettingsScreen& screen, const QString& name)
    {
        for (T* w : screen.findChildren<T*>(name))
            if (w->isVisibleTo(&screen))
                return w;
        return nullptr;
    }

    test::ThemeGuard theme;
    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    test::ScriptedPreferencesService service;
    std::unique_ptr<SyncedPreferencesNotifier> store;
    std::unique_ptr<DataSharingService> sharing; // signed out: the summary stays cached or none
    QStringList navigation;
    QString location = QStringLiteral("/settings/workspace");
};

TEST_F(SettingsScreenTest, WideShowsTheSectionUnderTheTitleAndUnknownSubFeatureShowsAccount)
{
    SettingsScreen::Options options;
    options.activeFeature = QStringLiteral("settings");
    options.activeSubFeature = QStringLiteral("nonsense");
    auto screen = makeScreen(1000, std::move(options));
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(navigation.isEmpty()) << "already in the settings: the sub-feature stays";
    EXPECT_EQ(screen->desktopSection(), SettingsSection::account);
    EXPECT_NE(find(*screen, QStringLiteral("settings-placeholder-account")), nullptr);
    EXPECT_NE(find(*screen, QStringLiteral("settings-title")), nullptr);
    EXPECT_NE(find(*screen, QStringLiteral("settings-scope-tag")), nullptr) << "Account is personal";
    // The section list is the window's feature sidebar, not part of the screen.
    EXPECT_TRUE(screen->findChildren<SettingsNavButton*>().isEmpty());
    EXPECT_TRUE(screen->findChildren<SidebarButton*>().isEmpty());

    // Choosing a section away from "/settings" goes back to "/settings".
    screen->chooseSection(SettingsSection::privacy);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->activeSubFeature(), QStringLiteral("privacy"));
    EXPECT_EQ(location, QStringLiteral("/settings"));
    EXPECT_EQ(navigation.last(), QStringLiteral("settings/privacy"));
    EXPECT_NE(screen->findChild<PrivacySection*>(), nullptr);

    // A change made elsewhere (the sidebar) moves the screen without echoing it back.
    navigation.clear();
    screen->followNavigation(QStringLiteral("settings"), QStringLiteral("account"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(navigation.isEmpty());
    EXPECT_EQ(screen->desktopSection(), SettingsSection::account);
    EXPECT_EQ(screen->findChild<PrivacySection*>(), nullptr);
    EXPECT_NE(find(*screen, QStringLiteral("settings-placeholder-account")), nullptr);
}

TEST_F(SettingsScreenTest, WidenessFollowsTheWindowNotTheScreen)
{
    // Hosted beside the rail and the feature sidebar the screen is narrower than 768.
    QWidget window;
    window.resize(1000, 700);
    SettingsScreen::Options options;
    options.activeFeature = QStringLiteral("settings");
    options.store = store.get();
    options.sharing = dataSharingSummariesOver(*sharing);
    auto* screen = new SettingsScreen(std::move(options), &window);
    screen->setGeometry(330, 0, 600, 700);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen->isWide());
    EXPECT_NE(find(*screen, QStringLiteral("settings-wide")), nullptr);
    EXPECT_EQ(find(*screen, QStringLiteral("settings-phone-list")), nullptr);
}

TEST_F(SettingsScreenTest, OpeningClaimsTheSectionOrCustomize)
{
    auto plain = makeScreen(1000);
    EXPECT_EQ(navigation, QStringList{QStringLiteral("settings/customize")}) << "coming from another feature";
    navigation.clear();
    SettingsScreen::Options options;
    options.section = settingsSectionNamed(QStringLiteral("connectedAccounts"));
    auto connectors = makeScreen(1000, std::move(options));
    EXPECT_EQ(navigation, QStringList{QStringLiteral("settings/connectors")});
    EXPECT_EQ(connectors->desktopSection(), SettingsSection::connectors);
}

TEST_F(SettingsScreenTest, NarrowListOpensPagesAndEscapeGoesBack)
{
    SettingsScreen::Options options;
    options.activeFeature = QStringLiteral("chats");
    auto screen = makeScreen(500, std::move(options));
    EXPECT_FALSE(screen->isWide());
    EXPECT_EQ(find(*screen, QStringLiteral("settings-sidebar")), nullptr);
    // "/settings" opens the list even though the claim selected Customize.
    EXPECT_EQ(navigation, QStringList{QStringLiteral("settings/customize")});
    EXPECT_FALSE(screen->phonePages().current());
    EXPECT_NE(find(*screen, QStringLiteral("settings-phone-list")), nullptr);
    EXPECT_EQ(find(*screen, QStringLiteral("settings-back")), nullptr);
    // Tab goes round the rows; the list's scrolling page is no stop (it showed no ring).
    QApplication::setActiveWindow(screen.get());
    auto* first = find<SettingsNavButton>(*screen, QStringLiteral("settings-row-privacy"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(at), nullptr) << "a Tab stopped on the scrolling page";
        QTest::keyClick(at, Qt::Key_Tab);
    }

    auto* danger = find<SettingsNavButton>(*screen, QStringLiteral("settings-row-dangerZone"));
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->labelColor(), currentTokens().colors.destructive);
    EXPECT_EQ(find<SettingsNavButton>(*screen, QStringLiteral("settings-row-privacy"))->labelColor(),
              currentTokens().colors.label);

    QTest::mouseClick(find<SettingsNavButton>(*screen, QStringLiteral("settings-row-privacy")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->phonePages().current(), SettingsSection::privacy);
    EXPECT_NE(find(*screen, QStringLiteral("settings-back")), nullptr);
    EXPECT_NE(screen->findChild<PrivacySection*>(), nullptr);

    QTest::keyClick(screen->findChild<PrivacySection*>(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen->phonePages().current());

    screen->openPage(SettingsSection::memory);
    QTest::keyClick(screen.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(screen->phonePages().current());

    // The monitor opens on top of the Server page and back returns there.
    screen->openPage(SettingsSection::server);
    screen->openMonitor();
    EXPECT_EQ(screen->phonePages().current(), SettingsSection::wendoMonitor);
    screen->back();
    EXPECT_EQ(screen->phonePages().current(), SettingsSection::server);
}

TEST_F(SettingsScreenTest, NarrowOpeningFollowsTheRoute)
{
    struct Case
    {
        const char* feature;
        const char* subFeature;
        std::optional<SettingsSection> route;
        std::optional<SettingsSection> page; // none: the list
    };
    const Case cases[] = {
        {"tasks", "", std::nullopt, std::nullopt},
        {"settings", "privacy", std::nullopt, std::nullopt}, // already in the settings: still the list
        {"tasks", "", SettingsSection::workspaceGeneral, SettingsSection::workspaceGeneral},
        {"settings", "privacy", SettingsSection::connectors, SettingsSection::connectors},
    };
    for (const Case& c : cases) {
        SettingsScreen::Options options;
        options.activeFeature = QString::fromLatin1(c.feature);
        options.activeSubFeature = QString::fromLatin1(c.subFeature);
        options.section = c.route;
        auto screen = makeScreen(720, std::move(options));
        const QString label = QStringLiteral("%1/%2 route %3")
                                  .arg(c.feature, c.subFeature, c.route ? settingsSectionName(*c.route) : QString());
        EXPECT_EQ(screen->phonePages().current(), c.page) << label.toStdString();
        EXPECT_EQ(find(*screen, QStringLiteral("settings-phone-list")) != nullptr, !c.page) << label.toStdString();
        if (!c.page)
            continue;
        // A section route's page goes back to the list, not out of the settings.
        auto* back = find<AppIconButton>(*screen, QStringLiteral("settings-back"));
        ASSERT_NE(back, nullptr) << label.toStdString();
        QTest::mouseClick(back, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(screen->phonePages().current()) << label.toStdString();
        EXPECT_NE(find(*screen, QStringLiteral("settings-phone-list")), nullptr) << label.toStdString();
    }

    // Wide windows keep showing the chosen section (the list is the window's sidebar).
    SettingsScreen::Options wide;
    wide.activeFeature = QStringLiteral("tasks");
    auto screen = makeScreen(1000, std::move(wide));
    EXPECT_NE(find(*screen, QStringLiteral("settings-wide")), nullptr);
    EXPECT_EQ(screen->desktopSection(), SettingsSection::customize);
}

TEST_F(SettingsScreenTest, NoUserFound)
{
    store->reset();
    auto screen = makeScreen(1000);
    EXPECT_NE(find(*screen, QStringLiteral("settings-no-user")), nullptr);
    store->load(QStringLiteral("u1"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(find(*screen, QStringLiteral("settings-wide")), nullptr);
}

} // namespace
} // namespace tolvik
