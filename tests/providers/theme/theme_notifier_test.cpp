#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "platform/linux/portal_setting.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/theme_bridge.h"
#include "providers/theme/theme_notifier.h"
#include "providers/theme/theme_pack_remote.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

#include <qcoro/qcorotask.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace tolvik {
namespace {

// Records what would go to the backend; can be signed out or failing.
class RecordingThemePackRemote final : public ThemePackRemote
{
public:
    bool signedIn = true;
    bool fail = false;
    QStringList sent;

    bool hasSession() const override { return signedIn; }
    QCoro::Task<void> sendThemePack(QString id) override
    {
        sent.append(id);
        if (fail)
            throw std::runtime_error("network down");
        co_return;
    }
};

class ThemeNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { registry.registerBuiltIns(); }

    std::unique_ptr<ThemeNotifier> make()
    {
        return std::make_unique<ThemeNotifier>(prefs, remote, &registry);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::shared_ptr<RecordingThemePackRemote> remote = std::make_shared<RecordingThemePackRemote>();
    ThemePackRegistry registry;
};

TEST_F(ThemeNotifierTest, StartsModernFollowingTheSystem)
{
    auto theme = make();
    const ThemeState& s = theme->state();
    EXPECT_EQ(s.themePackId, QStringLiteral("modern"));
    EXPECT_TRUE(s.isSystemBrightness);
    EXPECT_EQ(s.brightness, Brightness::Light);
    EXPECT_EQ(s.focusMode, FocusMode::Me);
    EXPECT_EQ(registry.current().id(), QStringLiteral("modern"));
    EXPECT_EQ(registry.registeredIds().size(), 3);
    EXPECT_FALSE(prefs.contains(ThemeNotifier::prefsKey()));
    EXPECT_TRUE(remote->sent.isEmpty());
}

TEST_F(ThemeNotifierTest, RestoresAStoredPackWithoutSendingIt)
{
    prefs.setString(QStringLiteral("theme_pack_id"), QStringLiteral("degen"));
    auto theme = make();
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("degen"));
    EXPECT_EQ(registry.current().id(), QStringLiteral("degen"));
    EXPECT_TRUE(remote->sent.isEmpty());
}

TEST_F(ThemeNotifierTest, IgnoresAStoredUnknownPackAndKeepsIt)
{
    prefs.setString(QStringLiteral("theme_pack_id"), QStringLiteral("retro"));
    auto theme = make();
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("modern"));
    EXPECT_EQ(registry.current().id(), QStringLiteral("modern"));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_pack_id")), QStringLiteral("retro"));
    EXPECT_TRUE(remote->sent.isEmpty());
}

TEST_F(ThemeNotifierTest, SwitchingPublishesStoresAndSendsOnceWhenSignedIn)
{
    auto theme = make();
    QSignalSpy changed(theme.get(), &StateNotifierBase::changed);
    theme->setThemePack(QStringLiteral("game_of_life"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("game_of_life"));
    EXPECT_EQ(registry.current().id(), QStringLiteral("game_of_life"));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_pack_id")), QStringLiteral("game_of_life"));
    EXPECT_EQ(remote->sent, QStringList{QStringLiteral("game_of_life")});

    // Asked not to sync: stored, not sent.
    theme->setThemePack(QStringLiteral("degen"), false);
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_pack_id")), QStringLiteral("degen"));
    EXPECT_EQ(remote->sent.size(), 1);

    // What the real remote sends.
    EXPECT_EQ(ThemePackRemote::path(), QStringLiteral("/api/v1/users/me"));
    EXPECT_EQ(toJsonString(ThemePackRemote::body(QStringLiteral("game_of_life"))),
              QStringLiteral(R"({"theme_pack":"game_of_life"})"));
}

TEST_F(ThemeNotifierTest, SignedOutOrFailingSendsStillSwitch)
{
    remote->signedIn = false;
    auto theme = make();
    theme->setThemePack(QStringLiteral("game_of_life"));
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("game_of_life"));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_pack_id")), QStringLiteral("game_of_life"));
    EXPECT_TRUE(remote->sent.isEmpty());

    remote->signedIn = true;
    remote->fail = true;
    theme->setThemePack(QStringLiteral("degen"));
    EXPECT_EQ(remote->sent, QStringList{QStringLiteral("degen")});
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("degen"));

    // No remote at all: nothing to send to.
    ThemeNotifier withoutRemote(prefs, nullptr, &registry);
    withoutRemote.setThemePack(QStringLiteral("modern"));
    EXPECT_EQ(withoutRemote.state().themePackId, QStringLiteral("modern"));
}

TEST_F(ThemeNotifierTest, AnUnknownPackChangesNothing)
{
    auto theme = make();
    QSignalSpy changed(theme.get(), &StateNotifierBase::changed);
    theme->setThemePack(QStringLiteral("neon"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(theme->state().themePackId, QStringLiteral("modern"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("theme_pack_id")));
    EXPECT_TRUE(remote->sent.isEmpty());
}

TEST_F(ThemeNotifierTest, BrightnessChoices)
{
    auto theme = make();
    QSignalSpy changed(theme.get(), &StateNotifierBase::changed);

    theme->setBrightness(Brightness::Dark);
    theme->setBrightness(Brightness::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(theme->state().brightness, Brightness::Dark);
    EXPECT_FALSE(theme->state().isSystemBrightness);

    // Following the system again keeps the choice for a later toggle.
    theme->enableSystemBrightness();
    EXPECT_EQ(theme->state().brightness, Brightness::Dark);
    EXPECT_TRUE(theme->state().isSystemBrightness);
    EXPECT_EQ(theme->state().shownBrightness(Brightness::Light), Brightness::Light);

    theme->toggleBrightness();
    EXPECT_EQ(theme->state().brightness, Brightness::Light);
    EXPECT_FALSE(theme->state().isSystemBrightness);
    EXPECT_EQ(theme->state().shownBrightness(Brightness::Dark), Brightness::Light);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(prefs.getString(ThemeNotifier::brightnessPrefsKey()), QStringLiteral("light"));
}

TEST_F(ThemeNotifierTest, TheChosenAppearanceIsTheOneAfterARestart)
{
    const struct
    {
        std::function<void(ThemeNotifier&)> choose;
        const char* stored;
        bool system;
        Brightness brightness;
    } cases[] = {
        {[](ThemeNotifier& t) { t.setBrightness(Brightness::Dark); }, "dark", false, Brightness::Dark},
        {[](ThemeNotifier& t) { t.setBrightness(Brightness::Light); }, "light", false, Brightness::Light},
        {[](ThemeNotifier& t) {
             t.setBrightness(Brightness::Dark);
             t.enableSystemBrightness();
         },
         "system", true, Brightness::Light},
    };
    for (const auto& c : cases) {
        prefs.remove(ThemeNotifier::brightnessPrefsKey());
        c.choose(*make());
        EXPECT_EQ(prefs.getString(ThemeNotifier::brightnessPrefsKey()), QString::fromLatin1(c.stored));
        // Written to the file, as a restart reads it.
        ASSERT_TRUE(prefs.flush());
        Preferences reread(dir.filePath(QStringLiteral("prefs.json")));
        ThemeNotifier again(reread, remote, &registry);
        EXPECT_EQ(again.state().isSystemBrightness, c.system) << c.stored;
        EXPECT_EQ(again.state().brightness, c.brightness) << c.stored;
    }

    // A brightness asked for on the command line is for that start only; an unknown stored name follows the system.
    prefs.setString(ThemeNotifier::brightnessPrefsKey(), QStringLiteral("Dark"));
    auto theme = make();
    EXPECT_TRUE(theme->state().isSystemBrightness);
    theme->setBrightness(Brightness::Dark, false);
    EXPECT_EQ(prefs.getString(ThemeNotifier::brightnessPrefsKey()), QStringLiteral("Dark"));
}

TEST(ThemeState, EqualityCopyAndWindowMessage)
{
    ThemeState a;
    ThemeState b = a;
    b.focusMode = FocusMode::Work; // not part of equality: it is always "me"
    EXPECT_EQ(a, b);
    const ThemeState dark = a.copyWith(Brightness::Dark, false);
    EXPECT_NE(dark, a);
    EXPECT_EQ(b.copyWith().focusMode, FocusMode::Me);
    EXPECT_EQ(dark.themePackId, QStringLiteral("modern"));

    const ThemeWindowMessage following = ThemeWindowMessage::from(a.copyWith(std::nullopt, std::nullopt, QStringLiteral("degen")));
    EXPECT_EQ(following.focusMode, QStringLiteral("me"));
    EXPECT_FALSE(following.brightness.has_value());
    EXPECT_EQ(following.themePackId, QStringLiteral("degen"));
    EXPECT_EQ(ThemeWindowMessage::from(dark).brightness, QStringLiteral("dark"));
}

TEST(FontScaleNotifier, LoadsClampsAndStores)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    {
        FontScaleNotifier scale(prefs);
        EXPECT_DOUBLE_EQ(scale.state(), 1.0);
        EXPECT_FALSE(prefs.contains(QStringLiteral("font_scale"))); // nothing written until changed
        scale.setScale(0.5);
        EXPECT_DOUBLE_EQ(scale.state(), 0.9);
        EXPECT_EQ(prefs.getDouble(QStringLiteral("font_scale")), 0.9);
    }
    const std::pair<double, double> stored[] = {{2.0, 1.4}, {1.2, 1.2}, {0.1, 0.9}};
    for (const auto& [value, expected] : stored) {
        prefs.setDouble(QStringLiteral("font_scale"), value);
        EXPECT_DOUBLE_EQ(FontScaleNotifier(prefs).state(), expected) << value;
    }
    prefs.setInt(QStringLiteral("font_scale"), 1);
    EXPECT_DOUBLE_EQ(FontScaleNotifier(prefs).state(), 1.0);
    prefs.setString(QStringLiteral("font_scale"), QStringLiteral("big"));
    EXPECT_DOUBLE_EQ(FontScaleNotifier(prefs).state(), 1.0);
}

// The providers as a window's container holds them.
TEST(ThemeProviders, FollowThePackId)
{
    Preferences::resetForTesting();
    auto remote = std::make_shared<RecordingThemePackRemote>();
    installThemePackRemote(remote);
    {
        StateContainer container;
        ThemeNotifier& theme = container.read(themeProvider);
        auto& pack = container.read(themePackProvider);
        auto& active = container.read(activeThemePackProvider);
        EXPECT_EQ(pack.state()->id(), QStringLiteral("modern"));
        EXPECT_EQ(container.read(focusModeProvider).state(), FocusMode::Me);

        QStringList captions;
        listen(pack, &container, [&](const ThemePack* p) { captions.append(p->navLabels().tasks.plural); });
        theme.setThemePack(QStringLiteral("game_of_life"));
        EXPECT_EQ(active.state(), QStringLiteral("game_of_life"));
        EXPECT_EQ(pack.state()->id(), QStringLiteral("game_of_life"));
        EXPECT_EQ(captions, QStringList{QStringLiteral("Quests")});
        // Brightness changes do not touch the pack.
        theme.setBrightness(Brightness::Dark);
        EXPECT_EQ(captions.size(), 1);

        EXPECT_EQ(remote->sent, QStringList{QStringLiteral("game_of_life")});
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("theme_pack_id")), QStringLiteral("game_of_life"));
        container.read(fontScaleProvider).setScale(1.2);
        EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("font_scale")), 1.2);
    }
    installThemePackRemote(nullptr);
    Preferences::resetForTesting();
    ThemePackRegistry::instance().setCurrent(QStringLiteral("modern"));
}

TEST(ThemeBridge, ShowsTheStateOnTheController)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    ThemeNotifier theme(prefs, nullptr);
    FixedSystemBrightness system(Brightness::Dark);
    ThemeController controller;
    {
        ThemeBridge bridge(theme, system, controller);
        // Following the system from the start.
        EXPECT_EQ(controller.brightness(), Brightness::Dark);
        EXPECT_EQ(bridge.shownBrightness(), Brightness::Dark);

        QSignalSpy changed(&controller, &ThemeController::changed);
        system.set(Brightness::Light);
        EXPECT_EQ(controller.brightness(), Brightness::Light);

        theme.setBrightness(Brightness::Dark);
        EXPECT_EQ(controller.brightness(), Brightness::Dark);
        // Not following: the desktop's changes no longer show.
        system.set(Brightness::Light);
        EXPECT_EQ(controller.brightness(), Brightness::Dark);
        theme.enableSystemBrightness();
        EXPECT_EQ(controller.brightness(), Brightness::Light);

        // A pack switch reaches the controller's tokens in one change.
        const int before = changed.count();
        theme.setThemePack(QStringLiteral("degen"));
        EXPECT_EQ(changed.count(), before + 1);
        EXPECT_EQ(controller.tokens().colors.systemBackground.rgba(), 0xFFF8F5FFu);
    }
    theme.setThemePack(QStringLiteral("modern"), false);
}

TEST(SystemBrightness, PortalValuesAndNoBus)
{
    EXPECT_EQ(PortalSystemBrightness::fromColorScheme(0), Brightness::Light);
    EXPECT_EQ(PortalSystemBrightness::fromColorScheme(1), Brightness::Dark);
    EXPECT_EQ(PortalSystemBrightness::fromColorScheme(2), Brightness::Light);
    EXPECT_EQ(PortalSystemBrightness::fromColorScheme(7), Brightness::Light);

    // The test main points the session bus at nothing: light at once.
    PortalSystemBrightness portal;
    EXPECT_FALSE(portal.connected());
    EXPECT_EQ(portal.brightness(), Brightness::Light);

    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        // No address and no bus socket: D-Bus is not even tried (no auto-launch).
        PortalSystemBrightness none;
        EXPECT_FALSE(none.connected());
        EXPECT_EQ(none.brightness(), Brightness::Light);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(PortalSettingTest, ReadValuesLoseTheirWrappingAndNoBusLeavesNoValue)
{
    // Read() answers a variant holding a variant holding the value.
    const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))));
    EXPECT_EQ(PortalSetting::unwrap(twice).typeId(), QMetaType::Bool);
    EXPECT_FALSE(PortalSetting::unwrap(twice).toBool());
    EXPECT_EQ(PortalSetting::unwrap(QVariant(1u)).toUInt(), 1u);

    // Without a bus the setting stays unknown, which callers read as the default.
    PortalSetting animations(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    EXPECT_FALSE(animations.connected());
    EXPECT_FALSE(animations.value().isValid());
}

} // namespace
} // namespace tolvik
