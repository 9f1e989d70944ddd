#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/navigation/synced_value_store.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth/session_manager.h"
#include "services/session/session_host.h"
#include "support/fakes/fake_clock.h"
#include "support/test_session.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// A saved "active_feature" in memory, with a switch to make reads fail.
struct NavigationSavedFeature
{
    std::optional<QString> value;
    QStringList saves;
    bool failReads = false;

    ActiveFeatureStore store()
    {
        return {[this]() -> std::optional<QString> {
                    if (failReads)
                        throw std::runtime_error("unreadable");
                    return value;
                },
                [this](const QString& f) {
                    saves << f;
                    value = f;
                }};
    }
};

TEST(NavigationState, FreshStartIsDashboardExploreWithTheSidebar)
{
    test::FakeClock clock;
    NavigationSavedFeature saved;
    NavigationNotifier nav(saved.store());
    clock.advanceMs(0);
    EXPECT_EQ(nav.state(), (NavigationState{"dashboard", QString("explore"), true}));
}

TEST(NavigationState, AWindowRemembersItsSectionInItsSignInMachinerysStore)
{
    test::TestProcessContext process;
    QTemporaryDir dir;
    Preferences windowPrefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions(&windowPrefs);
    sessions.saveActiveFeature(QStringLiteral("tasks"));
    SessionHost host(process.context());
    SignInServices signIn;
    signIn.sessions = &sessions;
    host.setSignIn(std::move(signIn));
    StateContainer window(WindowOwners{&process.context(), &host});

    NavigationNotifier& nav = window.read(navigationProvider);
    process.clock().advanceMs(0);
    EXPECT_EQ(nav.state().activeFeature, QStringLiteral("tasks"));
    nav.setActiveFeature(QStringLiteral("ai_assistant"));
    EXPECT_EQ(sessions.getActiveFeature(), QStringLiteral("ai_assistant"));
    // The process's preferences are not the window's store.
    EXPECT_EQ(SessionManager().getActiveFeature(), std::nullopt);
}

TEST(NavigationState, RestoresOnlyOneOfTheTwelveKeys)
{
    struct Case { std::optional<QString> saved; QString expected; };
    const Case cases[] = {
        {QString("tasks"), "tasks"}, {QString("ai_assistant"), "ai_assistant"},
        {QString("people"), "dashboard"}, {QString("timeTracker"), "dashboard"},
        {QString(""), "dashboard"}, {std::nullopt, "dashboard"},
    };
    for (const Case& c : cases) {
        test::FakeClock clock;
        NavigationSavedFeature saved{c.saved};
        NavigationNotifier nav(saved.store());
        clock.advanceMs(0);
        EXPECT_EQ(nav.state().activeFeature, c.expected) << c.saved.value_or("<none>").toStdString();
        EXPECT_EQ(nav.state().activeSubFeature, QString("explore")); // the sub-feature is not restored
    }

    test::FakeClock clock;
    NavigationSavedFeature broken{QString("tasks")};
    broken.failReads = true;
    NavigationNotifier nav(broken.store());
    clock.advanceMs(0);
    EXPECT_EQ(nav.state().activeFeature, "dashboard");
}

TEST(NavigationState, AUserChoiceBeforeTheRestoreWins)
{
    test::FakeClock clock;
    NavigationSavedFeature saved{QString("tasks")};
    NavigationNotifier nav(saved.store());
    nav.setActiveFeature("chats");
    clock.advanceMs(0);
    EXPECT_EQ(nav.state().activeFeature, "chats");
    EXPECT_EQ(saved.saves, QStringList{"chats"});
}

TEST(NavigationState, SwitchesKeepTheSubFeatureAndSaveOnlyTheFeature)
{
    test::FakeClock clock;
    NavigationSavedFeature saved;
    NavigationNotifier nav(saved.store());
    nav.setActiveFeature("dashboard", NavigationNotifier::getDefaultSubFeature("dashboard"));
    nav.setActiveFeature("settings");
    EXPECT_EQ(nav.state(), (NavigationState{"settings", QString("explore"), true}));

    nav.setActiveSubFeature("notifications");
    nav.toggleSecondarySidebar();
    EXPECT_EQ(nav.state(), (NavigationState{"settings", QString("notifications"), false}));
    EXPECT_EQ(saved.saves, (QStringList{"dashboard", "settings"}));

    // After a restart only the feature comes back.
    NavigationNotifier again(saved.store());
    clock.advanceMs(0);
    EXPECT_EQ(again.state(), (NavigationState{"settings", QString("explore"), true}));

    EXPECT_EQ(NavigationNotifier::getDefaultSubFeature("dashboard"), QString("explore"));
    for (const char* key : {"goals", "tasks", "chats", "settings", "anything"})
        EXPECT_EQ(NavigationNotifier::getDefaultSubFeature(key), std::nullopt) << key;
}

TEST(NavigationState, NotifiesOnlyOnRealChanges)
{
    test::FakeClock clock;
    NavigationSavedFeature saved;
    NavigationNotifier nav(saved.store());
    int changes = 0;
    QObject::connect(&nav, &StateNotifierBase::changed, [&] { ++changes; });
    nav.setSecondarySidebarVisible(true);
    nav.setActiveSubFeature("explore");
    EXPECT_EQ(changes, 0);
    nav.setActiveFeature("tasks");
    EXPECT_EQ(changes, 1);
}

TEST(NavigationState, SettingsAnchorResetsOnFeatureOrSubFeatureChangeOnly)
{
    test::FakeClock clock;
    NavigationSavedFeature saved;
    auto nav = std::make_unique<NavigationNotifier>(saved.store());
    SettingsAnchorNotifier anchor(*nav);

    nav->setActiveFeature("settings", QString("server"));
    anchor.set(SettingsAnchor{"workspaces", "server"});
    nav->toggleSecondarySidebar();
    EXPECT_TRUE(anchor.state().has_value());

    EXPECT_FALSE(anchor.consume("ai-limit"));
    EXPECT_TRUE(anchor.state().has_value());
    EXPECT_TRUE(anchor.consume("workspaces"));
    EXPECT_FALSE(anchor.state().has_value());

    anchor.set(SettingsAnchor{"workspaces", "server"});
    nav->setActiveSubFeature("customize");
    EXPECT_FALSE(anchor.state().has_value());

    anchor.set(SettingsAnchor{"workspaces", "server"});
    nav->setActiveFeature("tasks");
    EXPECT_FALSE(anchor.state().has_value());
}

// Pane widths over a per-user store in a real preferences file.
class PaneWidthProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        store = std::make_shared<LocalSyncedValueStore>(QString("user-1"), prefs.get());
    }
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::shared_ptr<LocalSyncedValueStore> store;
};

TEST_F(PaneWidthProviderTest, DefaultsStoredSlotsAndCaps)
{
    PaneWidthNotifier widths(store);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 1000), 420);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 800), 400);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1279), 280);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1280), 320);

    store->setValue("layout.secondary-pane-width", Json::parse(R"({"desktop": 900})"));
    PaneWidthNotifier stored(store);
    EXPECT_EQ(stored.widthFor(PaneWidth::sidePanel(), 1600), 720);
    EXPECT_EQ(stored.widthFor(PaneWidth::sidePanel(), 1100), 550);                 // capped at half
    EXPECT_EQ(stored.widthFor(PaneWidth::sidePanel(), 1100, /*capped=*/false), 720); // for threadSplit
    EXPECT_EQ(stored.widthFor(PaneWidth::sidePanel(), 1000), 420); // the "mobile" slot is empty
}

TEST_F(PaneWidthProviderTest, ADragIsSharedThenSavedClampedAndRounded)
{
    PaneWidthNotifier widths(store);
    widths.setDragWidth(PaneWidth::sidePanel(), 333.5, 1400);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 1400), 334);
    widths.setDragWidth(PaneWidth::sidePanel(), 2000, 1400); // stops at max
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 1600), 720);

    widths.save(PaneWidth::sidePanel(), 333.5, 1400);
    EXPECT_EQ(widths.state().sidePanelDrag, std::nullopt);
    EXPECT_EQ(store->value("layout.secondary-pane-width").dump(), R"({"desktop":334})");

    // Read back from the file by a fresh window of the same user.
    PaneWidthNotifier again(std::make_shared<LocalSyncedValueStore>(QString("user-1"), prefs.get()));
    EXPECT_EQ(again.widthFor(PaneWidth::sidePanel(), 1400), 334);
    // Another user has their own widths.
    PaneWidthNotifier other(std::make_shared<LocalSyncedValueStore>(QString("user-2"), prefs.get()));
    EXPECT_EQ(other.widthFor(PaneWidth::sidePanel(), 1400), 420);

    // The other slot and keys survive a write.
    widths.save(PaneWidth::sidebar(), 480, 900);
    widths.save(PaneWidth::sidebar(), 300, 1200);
    EXPECT_EQ(store->value("layout.primary-sidebar-width").dump(), R"({"mobile":480,"desktop":300})");
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 400); // 480 stored, capped at 0.4 W
}

TEST_F(PaneWidthProviderTest, SavingTheStoredWidthWritesNothing)
{
    // A store that counts writes.
    struct CountingStore final : SyncedValueStore
    {
        Json stored = Json::parse(R"({"desktop": 400})");
        int writes = 0;
        Json value(const QString&) const override { return stored; }
        void setValue(const QString&, const Json& v) override { stored = v; ++writes; }
    };
    auto counting = std::make_shared<CountingStore>();
    PaneWidthNotifier widths(counting);
    widths.save(PaneWidth::sidePanel(), 400.2, 1200); // rounds to the stored 400
    EXPECT_EQ(counting->writes, 0);
    widths.save(PaneWidth::sidePanel(), 410, 1200);
    EXPECT_EQ(counting->writes, 1);
}

} // namespace
} // namespace tolvik
