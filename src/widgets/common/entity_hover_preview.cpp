#include "widgets/common/entity_hover_preview.h"

#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPointingDevice>
#include <QWidget>

#include <algorithm>

namespace tolvik {

namespace {

// Only a mouse shows cards: a touch or a pen has no resting pointer.
bool hoverPreviewByMouse(const QSinglePointEvent& event)
{
    const QPointingDevice* device = event.pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::Mouse;
}

} // namespace

EntityHoverPreviewController::~EntityHoverPreviewController()
{
    if (_preview)
        _preview->_controller = nullptr;
}

void EntityHoverPreviewController::enter(const QSinglePointEvent& event, Builder builder)
{
    if (_preview)
        _preview->enterSpan(event, std::move(builder));
}

void EntityHoverPreviewController::exit()
{
    if (_preview)
        _preview->exitView();
}

EntityHoverPreview::EntityHoverPreview(QWidget* child, Builder builder, Side side,
                                       EntityHoverPreviewController* controller)
    : QObject(child), _child(child), _builder(std::move(builder)), _side(side)
{
    child->setAttribute(Qt::WA_Hover);
    child->installEventFilter(this);
    setController(controller);
}

EntityHoverPreview::~EntityHoverPreview()
{
    _timer.cancel();
    setController(nullptr);
    if (_surface)
        _surface->deleteLater();
}

void EntityHoverPreview::setController(EntityHoverPreviewController* controller)
{
    if (controller == _controller)
        return;
    // A span's card and place belong to the controller that reported it.
    _spanBuilder = {};
    _spanAt.reset();
    if (_controller && _controller->_preview == this)
        _controller->_preview = nullptr;
    _controller = controller;
    if (_controller) {
        // A controller drives one preview: the one attached last.
        if (_controller->_preview && _controller->_preview != this)
            _controller->_preview->_controller = nullptr;
        _controller->_preview = this;
    }
}

void EntityHoverPreview::setSide(Side side)
{
    if (side == _side)
        return;
    _side = side;
    place();
}

bool EntityHoverPreview::isShown() const
{
    return _surface && _surface->isVisible();
}

bool EntityHoverPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _child)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        if (!_controller && hoverPreviewByMouse(*static_cast<QEnterEvent*>(event)))
            enterView();
        break;
    case QEvent::Leave:
        if (!_controller)
            exitView();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Hide:
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    default:
        break;
    }
    return false;
}

void EntityHoverPreview::enterView()
{
    _timer.cancel();
    _timer = Scheduler::instance().singleShot(kShowDelayMs, [this] { show(); });
}

void EntityHoverPreview::enterSpan(const QSinglePointEvent& event, Builder builder)
{
    if (!_child || !hoverPreviewByMouse(event) || _child->size().isEmpty())
        return;
    _spanBuilder = std::move(builder);
    _spanAt = _child->mapFromGlobal(event.globalPosition()).toPoint();
    if (!isShown()) {
        enterView();
        return;
    }
    // Moving from one span to the next keeps the card up and moves it now.
    _timer.cancel();
    build();
}

void EntityHoverPreview::exitView()
{
    _timer.cancel();
    if (isShown())
        _timer = Scheduler::instance().singleShot(kHideDelayMs, [this] { hide(); });
}

bool EntityHoverPreview::menuOpen() const
{
    if (const LayerController* layers = LayerScope::maybeOf(_child); layers && layers->hasLayers())
        return true;
    const OverlayHost* host = OverlayHost::forWidget(_child);
    if (!host)
        return false;
    // A dialog over the window covers the widget too.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != _child->window())
        return true;
    for (OverlayLayer layer : {OverlayLayer::Menus, OverlayLayer::Panels, OverlayLayer::Sheets, OverlayLayer::Gates}) {
        const QList<QWidget*> open = host->overlays(layer);
        if (std::any_of(open.begin(), open.end(), [](const QWidget* w) { return w->isVisible(); }))
            return true;
    }
    return false;
}

void EntityHoverPreview::show()
{
    if (!_child || !_child->isVisible() || menuOpen())
        return;
    build();
}

void EntityHoverPreview::build()
{
    OverlayHost* host = _child ? OverlayHost::forWidget(_child) : nullptr;
    if (!host)
        return;
    QWidget* card = nullptr;
    if (_spanBuilder)
        card = _spanBuilder(_child);
    if (!card && _builder)
        card = _builder(_child);
    if (!card) {
        hide();
        return;
    }
    if (_surface) {
        _surface->hide();
        _surface->deleteLater();
    }
    // The menus' ground, no inset: the card lays out its own margins. It never takes the pointer.
    card->setFixedWidth(kCardWidth);
    auto* surface = new MenuSurface(card, std::nullopt, QMargins());
    surface->setObjectName(QStringLiteral("entity-hover-preview"));
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->setFixedWidth(kCardWidth);
    surface->adjustSize();
    _surface = surface;
    host->addOverlay(surface, OverlayLayer::Toasts);
    place();
}

void EntityHoverPreview::place()
{
    QWidget* parent = _surface ? _surface->parentWidget() : nullptr;
    if (!parent || !_child)
        return;
    // At the pointer for a span, else beside the whole widget.
    const QRect local = _controller && _spanAt ? QRect(*_spanAt, QSize(0, 0)) : _child->rect();
    const QRect a(parent->mapFrom(_child->window(), _child->mapTo(_child->window(), local.topLeft())), local.size());
    const QSize size = _surface->sizeHint().expandedTo(QSize(kCardWidth, 0));
    const auto at = [&](Side side) {
        switch (side) {
        case Side::Right: return QPoint(a.left() + a.width() + kGap, a.top());
        case Side::Left: return QPoint(a.left() - kGap - size.width(), a.top());
        case Side::Above: return QPoint(a.left(), a.top() - kGap - size.height());
        case Side::Below: break;
        }
        return QPoint(a.left(), a.top() + a.height() + kGap);
    };
    const auto fits = [&](const QPoint& p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() + size.width() <= parent->width()
            && p.y() + size.height() <= parent->height();
    };
    const Side opposite = _side == Side::Right ? Side::Left
                        : _side == Side::Left  ? Side::Right
                        : _side == Side::Above ? Side::Below
                                               : Side::Above;
    // The asked side, else the opposite one when the card fits there; then inside the window.
    QPoint p = at(_side);
    if (!fits(p) && fits(at(opposite)))
        p = at(opposite);
    const int maxX = std::max(0, parent->width() - size.width());
    const int maxY = std::max(0, parent->height() - size.height());
    _surface->setGeometry(QRect(QPoint(std::clamp(p.x(), 0, maxX), std::clamp(p.y(), 0, maxY)), size));
    _surface->raise();
}

void EntityHoverPreview::hide()
{
    _timer.cancel();
    if (_surface) {
        _surface->hide();
        _surface->deleteLater();
        _surface = nullptr;
    }
}

} // namespace tolvik
