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

TrackerPillWindow::TrackerPillWindow(WindowChannel& channel, qint64 windowId, Preferences& device, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      _channel(channel), _windowId(windowId), _device(device)
{
    setObjectName(QStringLiteral("tracker-pill-window"));
    setWindowTitle(QStringLiteral("Tracker"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(TrackerPillView::kWidth, TrackerPillView::kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new TrackerPillView(this);
    layout->addWidget(_view);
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
        if (QWindow* handle = windowHandle())
            handle->startSystemMove();
    });
    connect(_view, &TrackerPillView::minimiseRequested, this, [this] {
        _minimised = true;
        showMinimized();
    });
}

TrackerPillWindow::~TrackerPillWindow() = default;

void TrackerPillWindow::handle(const QString& method, const Json& args)
{
    if (method == u"update") {
        if (!args.is_string())
            return;
        const QString text = QString::fromStdString(args.get<std::string>());
        _view->setPillState(TrackerPillState::fromJson(text));
        // An update without a theme keeps the pill's theme.
        if (const std::optional<TrackerTheme> theme = trackerPillThemeOf(text))
            _view->setTheme(*theme);
    } else if (method == u"show") {
        FloatingWindowLayer::lift(*this);
    } else if (method == u"hide") {
        hide();
    }
}

QString TrackerPillWindow::positionKey() const
{
    QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on)
        return trackerPillPositionKey(QStringLiteral("none"), QSize());
    const QSize pixels = (QSizeF(on->geometry().size()) * on->devicePixelRatio()).toSize();
    return trackerPillPositionKey(on->name(), pixels);
}

void TrackerPillWindow::place()
{
    if (_placed)
        return;
    _placed = true;
    // The compositor places windows on Wayland.
    if (trackerPillOnWayland())
        return;
    if (const std::optional<QString> saved = _device.getString(positionKey()))
        if (const std::optional<QPointF> at = trackerPillPositionOf(*saved)) {
            move(at->toPoint());
            return;
        }
    if (QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = on->availableGeometry();
        move(area.right() - width() - 16, area.top() + 16);
    }
}

void TrackerPillWindow::savePosition()
{
    if (!_placed || _minimised || isMinimized() || trackerPillOnWayland())
        return;
    _device.setString(positionKey(), trackerPillPositionText(QPointF(pos())));
}

void TrackerPillWindow::closeEvent(QCloseEvent* event)
{
    // The pill only hides or minimises; the main window decides when it shows.
    event->ignore();
}

void TrackerPillWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    savePosition();
}

void TrackerPillWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        _minimised = true;
    } else if (_minimised) {
        _minimised = false;
        FloatingWindowLayer::lift(*this);
    }
}

void TrackerPillWindow::showEvent(QShowEvent* event)
{
    place();
    QWidget::showEvent(event);
}

TrackerPillWindow* runTrackerPill(WindowChannel& channel, qint64 windowId, Preferences& device)
{
    auto* pill = new TrackerPillWindow(channel, windowId, device);
    QPointer<TrackerPillWindow> guard(pill);
    channel.setWindowHandler(windowId, [guard](QString method, Json args) -> QCoro::Task<Json> {
        if (guard)
            guard->handle(method, args);
        co_return Json();
    });
    return pill;
}

} // namespace tolvik
