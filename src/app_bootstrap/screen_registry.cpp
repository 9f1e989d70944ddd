#include "app_bootstrap/screen_registry.h"

#include "app_bootstrap/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/shell/intent_loading_overlay.h"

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
    registry.add(QStringLiteral("shell.init_error"), [] {
        auto view = std::make_unique<InitializationErrorApp>(QStringLiteral("boom"));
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
}

} // namespace tolvik
