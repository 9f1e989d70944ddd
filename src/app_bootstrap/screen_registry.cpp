#include "app_bootstrap/screen_registry.h"

#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/window/root_call_handoffs.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/shell/assistant_bar_actions.h"
#include "widgets/shell/intent_loading_overlay.h"

#include <QLabel>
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
    // A call held on another device, offered at the foot of the window.
    registry.add(QStringLiteral("shell.join_offer"), [] {
        auto window = std::make_unique<MainWindow>();
        QWidget* root = window.get();
        RootCallHandoffs::Env env;
        env.navigatorContext = [root]() -> QWidget* { return root; };
        auto* calls = new RootCallHandoffs(std::move(env), root);
        spawn(calls->offerCallJoin(QStringLiteral("s1"), QStringLiteral("Join here"), std::nullopt,
                                   QStringLiteral("You are in a call on another device.")),
              "join offer preview");
        return std::unique_ptr<QWidget>(std::move(window));
    });
    // The recording options beside the assistant bar's record button.
    registry.add(QStringLiteral("shell.recording_options"), [] {
        auto window = std::make_unique<MainWindow>();
        window->resize(900, 600);
        auto* control = new QLabel(QStringLiteral("Record"), window.get());
        control->setObjectName(QStringLiteral("recordingOptionsAnchor"));
        control->setGeometry(40, 420, 80, 32);
        auto* previewState = new StateContainer(window.get());
        AssistantBarActions::Env env;
        auto* actions = new AssistantBarActions(*previewState, std::move(env), window.get());
        window->show();
        control->show();
        actions->showRecordingOptions(control);
        return std::unique_ptr<QWidget>(std::move(window));
    });
}

} // namespace tolvik
