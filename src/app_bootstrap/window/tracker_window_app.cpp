#include "app_bootstrap/window/tracker_window_app.h"

#include "core/theme/app_tokens.h"
#include "core/theme/focus_mode.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "floating_window/floating_window_layer.h"
#include "models/time_tracking/tracker_actions.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "screens/time_tracking/tracker_screen.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>

namespace tolvik {

namespace {

QString trackerBoundsNumber(double value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) // "nan" and "inf" are never written: bounds are finite
        text += ".0";
    return QString::fromStdString(text);
}

bool trackerWindowPlacesItself()
{
    // Wayland lets no client place its window: only the size comes back.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

std::optional<QRectF> trackerSavedBounds(const Preferences& preferences)
{
    const std::optional<QString> text = preferences.getString(TrackerWindowApp::kBoundsKey);
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i]))
            return std::nullopt;
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString trackerBoundsText(const QRectF& bounds)
{
    return QStringList{trackerBoundsNumber(bounds.left()), trackerBoundsNumber(bounds.top()),
                       trackerBoundsNumber(bounds.right() - bounds.left()), trackerBoundsNumber(bounds.bottom() - bounds.top())}
        .join(QLatin1Char(','));
}

// ---- look

TrackerThemedApp::TrackerThemedApp(QWidget* home, const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tracker-themed-app"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    home->setParent(this);
    layout->addWidget(home);
    rebuild();
}

void TrackerThemedApp::setTheme(const TrackerTheme& theme)
{
    if (theme == _theme)
        return;
    _theme = theme;
    rebuild();
}

FocusMode TrackerThemedApp::focusMode() const
{
    for (FocusMode mode : {FocusMode::Me, FocusMode::Work, FocusMode::Community})
        if (focusModeKey(mode) == _theme.focusMode)
            return mode;
    return FocusMode::Work;
}

Brightness TrackerThemedApp::brightness() const
{
    if (_theme.brightness == u"light")
        return Brightness::Light;
    if (_theme.brightness == u"dark")
        return Brightness::Dark;
    return ThemeController::instance().brightness();
}

void TrackerThemedApp::rebuild()
{
    ThemePackRegistry& packs = ThemePackRegistry::instance();
    if (packs.count() < 2)
        packs.registerBuiltIns();
    // A pack this process does not know keeps the current one.
    if (_theme.packId && packs.find(*_theme.packId) && ThemeController::instance().themePackId() != *_theme.packId)
        ThemeController::instance().setThemePack(*_theme.packId);
    if (ThemeController::instance().fontScale() != _theme.textScale)
        ThemeController::instance().setFontScale(_theme.textScale);
    const AppTokens tokens = AppTokens::forCurrentPack(brightness());
    setPalette(ThemeController::paletteFor(tokens));
    setAutoFillBackground(true);
    setProperty("focusMode", focusModeKey(focusMode()));
    ++_looks;
    update();
}

// ---- the app

TrackerWindowApp::TrackerWindowApp(SubWindowContext& context, Preferences& preferences, Scheduler& scheduler, const Clock& clock)
    : QObject(&context.window), _windowId(context.windowId), _window(&context.window), _channel(context.channel),
      _preferences(preferences), _scheduler(scheduler), _clock(clock)
{
    setObjectName(QStringLiteral("tracker-window-app"));
    QPointer<TrackerWindowApp> self(this);
    TrackerScreenInputs inputs;
    // The screen's actions go to the main window as action messages; its client reads the answers.
    inputs.actions = std::make_shared<TrackerActionsClient>([self](Json message) -> QCoro::Task<Json> {
        if (!self)
            throw HostChannelError(QStringLiteral("CHANNEL_UNREGISTERED"), QStringLiteral("The tracker window is gone."));
        co_return co_await self->sendAction(std::move(message));
    });
    inputs.clock = &_clock;
    inputs.scheduler = &_scheduler;
    inputs.onToggleOnTop = [self] {
        if (self)
            self->togglePin();
    };
    inputs.onMinimise = [self] {
        // Hidden without a notice: the main window goes on treating it as shown.
        if (self && self->_window)
            self->_window->hide();
    };
    _screen = new TrackerScreen(std::move(inputs));
    _themed = new TrackerThemedApp(_screen, QStringLiteral("Tracker"), _window);
    auto* layout = new QVBoxLayout(_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_themed);
    // The window's own snack bars: the screen's failures and undo offers show here.
    auto* overlays = new OverlayHost(_window);
    _snacks = new SnackBarHost(overlays);
    _channel.setWindowHandler(_windowId, [self](QString method, Json args) -> QCoro::Task<Json> {
        if (!self)
            co_return Json();
        co_return co_await self->handle(std::move(method), std::move(args));
    });
    _window->installEventFilter(this);
}

TrackerWindowApp::~TrackerWindowApp()
{
    _alive.invalidate();
    if (_boundsTimer)
        _boundsTimer->cancel();
}

const TrackerTheme& TrackerWindowApp::theme() const
{
    return _themed->theme();
}

QCoro::Task<void> TrackerWindowApp::start()
{
    QWidget& window = *_window;
    const std::optional<QRectF> saved = trackerSavedBounds(_preferences);
    window.setWindowTitle(QStringLiteral("Tracker"));
    window.setMinimumSize(360, 420);
    if (saved) {
        const QRect rect = saved->toRect();
        if (trackerWindowPlacesItself())
            window.setGeometry(rect);
        else
            window.resize(rect.size());
    } else {
        window.resize(kWidth, kHeight);
        // Placed by its own area, as remembered bounds are, not by its frame.
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && trackerWindowPlacesItself())
            window.setGeometry(QRect(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2), QSize(kWidth, kHeight)));
    }
    _started = true;
    bringForward();
    const AliveGuard alive = _alive.guard();
    try {
        co_await _channel.invoke(TrackerWindowHost::kChannel, QStringLiteral("ready"), Json());
    } catch (...) {
        // Without "ready" the main window sends no views; its next open replaces this window.
        logCaughtFailure(logCategory("time_tracking"), "telling the main window the tracker window is ready", QtDebugMsg);
    }
}

QCoro::Task<Json> TrackerWindowApp::sendAction(Json message)
{
    co_return co_await _channel.invoke(TrackerWindowHost::kChannel, QStringLiteral("action"), std::move(message));
}

QCoro::Task<Json> TrackerWindowApp::handle(QString method, Json args)
{
    if (method == u"view") {
        if (!args.is_string())
            co_return Json();
        const std::optional<Json> json = parseJson(args.get<QString>());
        if (!json)
            throw HostChannelError(QStringLiteral("BAD_VIEW"), QStringLiteral("The view is not JSON."));
        if (!json->is_object())
            co_return Json();
        // An unreadable view throws here: the previous view stays and the main window sends again.
        _view = TrackerView::fromJson(*json, _clock.now());
        _themed->setTheme(_view->theme);
        render();
        Q_EMIT viewChanged();
        co_return Json();
    }
    if (method == u"open")
        bringForward();
    co_return Json();
}

void TrackerWindowApp::render()
{
    _screen->setOnTop(_pinned);
    _screen->setView(_view);
}

void TrackerWindowApp::togglePin()
{
    _pinned = !_pinned;
    render();
    if (!_window)
        return;
    if (_pinned)
        FloatingWindowLayer::lift(*_window);
    else
        FloatingWindowLayer::release(*_window);
}

void TrackerWindowApp::bringForward()
{
    if (!_window)
        return;
    if (_window->isMinimized())
        _window->showNormal();
    _window->show();
    _window->raise();
    _window->activateWindow();
    sayShown(true);
}

void TrackerWindowApp::sayShown(bool shown)
{
    QCoro::Task<Json> call = _channel.invoke(TrackerWindowHost::kChannel, QStringLiteral("shown"), Json(shown));
    spawn([](QCoro::Task<Json> sent) -> QCoro::Task<void> {
        try {
            co_await std::move(sent);
        } catch (...) {
            logCaughtFailure(logCategory("time_tracking"), "telling the main window the tracker window's visibility", QtDebugMsg);
        }
    }(std::move(call)), "tracker window shown");
}

void TrackerWindowApp::rememberBounds()
{
    if (_boundsTimer)
        _boundsTimer->cancel();
    QPointer<TrackerWindowApp> self(this);
    _boundsTimer = _scheduler.singleShot(kBoundsDelayMs, [self] {
        if (!self || !self->_window)
            return;
        self->_boundsTimer.reset();
        self->_preferences.setString(kBoundsKey, trackerBoundsText(QRectF(self->_window->geometry())));
    });
}

bool TrackerWindowApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // The window and its app stay; the hot key or the tray brings it back.
        event->ignore();
        _window->hide();
        sayShown(false);
        return true;
    case QEvent::WindowStateChange: {
        // The widget and the platform window each report a change: only a change of minimised counts.
        const bool minimized = _window->isMinimized();
        if (minimized != _minimized) {
            _minimized = minimized;
            sayShown(!minimized);
        }
        return false;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (_started && _window->isVisible())
            rememberBounds();
        return false;
    default:
        return false;
    }
}

void TrackerWindowApp::registerWith(SubWindowManager& windows, Preferences& preferences, Scheduler& scheduler, const Clock& clock)
{
    windows.registerApp(TrackerWindowHost::kArguments, [&preferences, &scheduler, &clock](SubWindowContext& context) {
        auto* app = new TrackerWindowApp(context, preferences, scheduler, clock);
        spawn(app->start(), "tracker window start");
    });
}

} // namespace tolvik
