#include "app_bootstrap/screen_registry.h"

#include "screens/auth/auth_previews.h"
#include "screens/chats/shell_main_fixture.h"
#include "screens/update/update_required_screen.h"

#include "app_bootstrap/main_window.h"
#include "screens/settings/settings_fixture.h"
#include "app_bootstrap/tolvik_app.h"
#include "widgets/shell/intent_loading_overlay.h"
#include "widgets/shell/splash_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/feature_layout/three_panel_fixture.h"
#include "widgets/panels/panels_gallery.h"
#include "widgets/menus/menus_gallery.h"
#include "widgets/people/people_gallery.h"
#include "widgets/phone/phone_fixture.h"
#include "widgets/theme/token_sheet.h"
#include "widgets/ui/chips_gallery.h"
#include "widgets/ui/controls_gallery.h"
#include "widgets/ui/motion_gallery.h"
#include "widgets/ui/tabs_gallery.h"

#include <QWidget>

namespace tolvik {

ScreenRegistry& ScreenRegistry::instance()
{
    static ScreenRegistry registry = [] {
        ScreenRegistry r;
        registerBuiltInScreens(r);
        return r;
    }();
    return registry;
}

void ScreenRegistry::add(const QString& name, Factory factory)
{
    _factories[name] = std::move(factory);
}

bool ScreenRegistry::contains(const QString& name) const
{
    return _factories.count(name) > 0;
}

QStringList ScreenRegistry::names() const
{
    QStringList out;
    for (const auto& [name, factory] : _factories)
        out.append(name);
    return out;
}

std::unique_ptr<QWidget> ScreenRegistry::create(const QString& name) const
{
    const auto it = _factories.find(name);
    if (it == _factories.end())
        return nullptr;
    return it->second();
}

void registerBuiltInScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("main_window"), [] { return std::make_unique<MainWindow>(); });
    registry.add(QStringLiteral("main_window.snack_bar"), [] {
        auto window = std::make_unique<MainWindow>();
        window->snackBars()->show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), nullptr, 0});
        return window;
    });
    for (const int width : {1440, 1100, 700})
        registry.add(QStringLiteral("shell.main.") + QString::number(width), [width] { return createShellMainFixture(width); });
    registry.add(QStringLiteral("shell.splash"), [] { return std::make_unique<QuorvanSplashScreen>(); });
    registry.add(QStringLiteral("shell.init_error"), [] {
        auto view = std::make_unique<InitializationErrorApp>(QStringLiteral("boom"), [] {});
        view->resize(900, 600);
        return view;
    });
    registry.add(QStringLiteral("shell.intent_overlay"), [] {
        auto window = std::make_unique<MainWindow>();
        IntentLoadingOverlay::resetForTesting();
        IntentLoadingOverlay::instance().setRootWindow(window.get());
        IntentLoadingOverlay::instance().show(QStringLiteral("Opening chat..."));
        return std::unique_ptr<QWidget>(std::move(window));
    });
    registry.add(QStringLiteral("gallery.people"), [] { return std::make_unique<PeopleGallery>(); });
    registry.add(QStringLiteral("gallery.controls"), [] { return std::make_unique<ControlsGallery>(); });
    registry.add(QStringLiteral("gallery.motion"), [] { return std::make_unique<MotionGallery>(); });
    registry.add(QStringLiteral("gallery.tabs"), [] { return std::make_unique<TabsGallery>(); });
    registry.add(QStringLiteral("gallery.chips"), [] { return std::make_unique<ChipsGallery>(); });
    registry.add(QStringLiteral("gallery.panels"), [] { return std::make_unique<PanelsGallery>(); });
    registry.add(QStringLiteral("gallery.menus"), [] { return std::make_unique<MenusGallery>(); });
    registry.add(QStringLiteral("shell.three_panel"), [] { return std::make_unique<ThreePanelFixture>(); });
    registry.add(QStringLiteral("shell.phone"), [] { return std::make_unique<PhoneFixture>(); });
    registry.add(QStringLiteral("update.required"), [] {
        return std::make_unique<UpdateRequiredScreen>(
            [](std::optional<QString>) -> QCoro::Task<bool> { co_return false; },
            []() -> QCoro::Task<void> { co_return; });
    });
    registry.add(QStringLiteral("settings.wide"), [] { return std::make_unique<SettingsFixture>(false); });
    registry.add(QStringLiteral("settings.narrow"), [] { return std::make_unique<SettingsFixture>(true); });
    registry.add(QStringLiteral("auth.sign_in"), [] { return makeAuthScreenPreview(QStringLiteral("sign_in")); });
    registry.add(QStringLiteral("auth.sign_in.sign_up"), [] { return makeAuthScreenPreview(QStringLiteral("sign_up")); });
    registry.add(QStringLiteral("auth.sign_in.errors"), [] { return makeAuthScreenPreview(QStringLiteral("errors")); });
    registry.add(QStringLiteral("auth.post_login_sync"), [] { return makePostLoginSyncPreview(QStringLiteral("syncing")); });
    registry.add(QStringLiteral("auth.post_login_sync.failed"),
                 [] { return makePostLoginSyncPreview(QStringLiteral("failed")); });
    // One sheet per theme pack, at the brightness the screenshot asks for.
    for (const char* pack : {"modern", "game_of_life", "degen"}) {
        const QString id = QString::fromLatin1(pack);
        registry.add(QStringLiteral("theme.token_sheet.") + id, [id] { return std::make_unique<TokenSheet>(id); });
    }
}

} // namespace tolvik
