#include "app_bootstrap/screen_registry.h"

#include "screens/update/update_required_screen.h"

#include "app_bootstrap/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "widgets/shell/intent_loading_overlay.h"
#include "widgets/shell/splash_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panels_gallery.h"
#include "widgets/menus/menus_gallery.h"
#include "widgets/people/people_gallery.h"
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
    registry.add(QStringLiteral("update.required"), [] {
        return std::make_unique<UpdateRequiredScreen>(
            [](std::optional<QString>) -> QCoro::Task<bool> { co_return false; },
            []() -> QCoro::Task<void> { co_return; });
    });
    // One sheet per theme pack, at the brightness the screenshot asks for.
    for (const char* pack : {"modern", "game_of_life", "degen"}) {
        const QString id = QString::fromLatin1(pack);
        registry.add(QStringLiteral("theme.token_sheet.") + id, [id] { return std::make_unique<TokenSheet>(id); });
    }
}

} // namespace tolvik
