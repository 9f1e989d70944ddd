#include "app_bootstrap/screen_registry.h"

#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/tray/system_tray.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/window/root_call_handoffs.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/shell/assistant_bar_actions.h"
#include "widgets/shell/intent_loading_overlay.h"

#include <QLabel>
#include <QPainter>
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

namespace {

class TrayIconsPreview final : public QWidget
{
public:
    TrayIconsPreview() { resize(420, 200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(rect(), tokens.color(ColorRole::Background));
        const bool dark = tokens.isDark();
        const std::vector<QImage> icons{trayDotImage(TrackerDot::none, dark), trayDotImage(TrackerDot::tracking, dark),
                                        trayDotImage(TrackerDot::needsYou, dark), trayWavesImage(dark)};
        const QColor label = tokens.color(ColorRole::TextPrimary);
        int x = 40;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            QImage shown = icons[i].scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (i < 3) {
                // A template image takes the label colour, as the tray host tints it.
                shown = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter tint(&shown);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(shown.rect(), label);
            }
            painter.drawImage(QPoint(x, 64), shown);
            x += 92;
        }
    }
};

} // namespace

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
    // Quitting from the tray asks in the main window first.
    registry.add(QStringLiteral("shell.quit_confirm"), [] {
        auto window = std::make_unique<MainWindow>();
        window->resize(900, 600);
        window->show();
        spawn([](QWidget* in) -> QCoro::Task<void> { (void)co_await askToQuitTolvik(in); }(window.get()), "quit preview");
        return std::unique_ptr<QWidget>(std::move(window));
    });
    // The tray's drawn icons: plain, the tracker's two dots and the recording waves, as the
    // template tint (label colour) and the waves' own colour show them, light and dark.
    registry.add(QStringLiteral("shell.tray_icons"), [] { return std::make_unique<TrayIconsPreview>(); });
}

} // namespace tolvik
