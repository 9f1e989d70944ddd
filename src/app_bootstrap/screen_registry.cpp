#include "app_bootstrap/screen_registry.h"

#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/tray/system_tray.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/window/root_call_handoffs.h"
#include "app_bootstrap/window/tracker_pill_view.h"
#include "providers/features/feature_gate_providers.h"
#include "screens/time_tracking/tracker_settings_panel.h"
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

// The floating pill as the tracker sends it: tracking with its clock, needing the user, a long
// label cut with an ellipsis, and the empty pill before its first update.
class TrackerPillPreview final : public QWidget
{
public:
    TrackerPillPreview()
    {
        resize(340, 260);
        const Instant now = Instant::fromSeconds(1714557600);
        const auto add = [this, now](int row, std::optional<TrackerPillState> state) {
            auto* pill = new TrackerPillView(this);
            pill->setPillState(std::move(state));
            pill->setNow(now);
            pill->move(30, 24 + row * 56);
        };
        add(0, TrackerPillState{QStringLiteral("Release notes"), now.plusMicros(-3'909'000'000LL), QStringLiteral("tracking")});
        add(1, TrackerPillState{QStringLiteral("2 drafts to sort"), std::nullopt, QStringLiteral("needsYou")});
        add(2, TrackerPillState{QStringLiteral("Quarterly planning review with the design and platform teams"),
                                now.plusMicros(-65'000'000LL), QStringLiteral("tracking")});
        add(3, std::nullopt);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }
};

// The Time Tracker settings section as a new user sees it: nothing tracking, the pill on.
class TrackerSettingsPreview final : public QWidget
{
public:
    TrackerSettingsPreview()
        : _state(std::make_unique<StateContainer>()),
          _scope(std::make_unique<StateContainer>(
              *_state, std::vector<ProviderOverride>{featurePolicyDecisionProvider.overrideWith(
                           [](StateContainer& c, const AppFeature&) {
                               return ComputedNotifier<FeaturePolicyDecision>::create(
                                   c, [](Watch&) { return FeaturePolicyDecision::open(); });
                           })}))
    {
        resize(720, 1100);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
        setPalette(palette);
        auto* section = new TimeTrackerSection(*_scope, {}, this);
        section->setGeometry(rect());
    }

private:
    std::unique_ptr<StateContainer> _state;
    std::unique_ptr<StateContainer> _scope;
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
    registry.add(QStringLiteral("tracker.pill"), [] { return std::make_unique<TrackerPillPreview>(); });
    registry.add(QStringLiteral("settings.time_tracker"), [] { return std::make_unique<TrackerSettingsPreview>(); });
}

} // namespace tolvik
