#include "app_bootstrap/window/tracker_pill.h"

#include "app_bootstrap/window/tracker_pill_host.h"
#include "floating_window/floating_window_layer.h"
#include "platform/window_channel.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace tolvik {

namespace {

bool trackerPillOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TrackerPill::TrackerPill(QWidget& window, WindowChannel& channel, Preferences& device)
    : QObject(&window), _window(&window), _channel(channel), _device(device)
{
    window.setObjectName(QStringLiteral("tracker-pill-window"));
    FloatingWindowLayer::make(window, {Qt::Tool, false});
    window.setWindowTitle(QStringLiteral("Tracker"));
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setFixedSize(TrackerPillView::kWidth, TrackerPillView::kHeight);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new TrackerPillView(&window);
    layout->addWidget(_view);
    window.installEventFilter(this);
    WindowChannel* to = &_channel;
    connect(_view, &TrackerPillView::tapped, this, [to] {
        spawn([](WindowChannel* to) -> QCoro::Task<void> {
            try {
                (void)co_await to->invoke(TrackerPillHost::kChannel, QStringLiteral("open"), Json());
            } catch (const std::exception&) {
                // The main window is gone or busy; a later tap tries again.
            }
        }(to),
              "tracker pill: open");
    });
    connect(_view, &TrackerPillView::dragStarted, this, [this] {
        if (QWindow* handle = _window ? _window->windowHandle() : nullptr)
            handle->startSystemMove();
    });
    connect(_view, &TrackerPillView::minimiseRequested, this, [this] {
        _minimised = true;
        if (_window)
            _window->showMinimized();
    });
}

TrackerPill::~TrackerPill() = default;

void TrackerPill::handle(const QString& method, const Json& args)
{
    if (!_window)
        return;
    if (method == u"update") {
        if (!args.is_string())
            return;
        const QString text = QString::fromStdString(args.get<std::string>());
        _view->setPillState(TrackerPillState::fromJson(text));
        // An update without a theme keeps the pill's theme.
        if (const std::optional<TrackerTheme> theme = trackerPillThemeOf(text))
            _view->setTheme(*theme);
    } else if (method == u"show") {
        FloatingWindowLayer::lift(*_window);
    } else if (method == u"hide") {
        _window->hide();
    }
}

QString TrackerPill::positionKey() const
{
    QScreen* on = _window && _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!on)
        return trackerPillPositionKey(QStringLiteral("none"), QSize());
    const QSize pixels = (QSizeF(on->geometry().size()) * on->devicePixelRatio()).toSize();
    return trackerPillPositionKey(on->name(), pixels);
}

void TrackerPill::place()
{
    if (_placed || !_window)
        return;
    _placed = true;
    // The compositor places windows on Wayland.
    if (trackerPillOnWayland())
        return;
    if (const std::optional<QString> saved = _device.getString(positionKey()))
        if (const std::optional<QPointF> at = trackerPillPositionOf(*saved)) {
            _window->move(at->toPoint());
            return;
        }
    if (QScreen* on = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = on->availableGeometry();
        _window->move(area.right() - _window->width() - 16, area.top() + 16);
    }
}

void TrackerPill::savePosition()
{
    if (!_window || !_placed || _minimised || _window->isMinimized() || trackerPillOnWayland())
        return;
    _device.setString(positionKey(), trackerPillPositionText(QPointF(_window->pos())));
}

bool TrackerPill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        // The pill only hides or minimises; the main window decides when it shows.
        event->ignore();
        return true;
    case QEvent::Show:
        place();
        break;
    case QEvent::Move:
        savePosition();
        break;
    case QEvent::WindowStateChange:
        if (_window->isMinimized()) {
            _minimised = true;
        } else if (_minimised) {
            _minimised = false;
            FloatingWindowLayer::lift(*_window);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TrackerPill* runTrackerPill(QWidget& window, qint64 windowId, WindowChannel& channel, Preferences& device)
{
    auto* pill = new TrackerPill(window, channel, device);
    QPointer<TrackerPill> guard(pill);
    channel.setWindowHandler(windowId, [guard](QString method, Json args) -> QCoro::Task<Json> {
        if (guard)
            guard->handle(method, args);
        co_return Json();
    });
    WindowChannel* to = &channel;
    spawn([](WindowChannel* to, qint64 windowId) -> QCoro::Task<void> {
        try {
            (void)co_await to->invoke(TrackerPillHost::kChannel, QStringLiteral("ready"), Json(windowId));
        } catch (const std::exception&) {
            // No main window listens yet: its first show sends everything.
        }
    }(to, windowId),
          "tracker pill: ready");
    return pill;
}

} // namespace tolvik
