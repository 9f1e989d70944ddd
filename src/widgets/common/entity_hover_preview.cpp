#include "widgets/common/entity_hover_preview.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tolvik {

namespace {

// The rounded popover ground the card sits on.
class HoverPreviewSurface : public QWidget
{
public:
    explicit HoverPreviewSurface(QWidget* card)
    {
        setObjectName(QStringLiteral("entity-hover-preview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(card);
        setFixedWidth(EntityHoverPreview::kCardWidth);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = tokens.spacing.cardBorderRadius;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        painter.fillPath(path, tokens.colors.popover);
        painter.setPen(QPen(tokens.colors.separator, 1));
        painter.drawPath(path);
    }
};

} // namespace

EntityHoverPreview::EntityHoverPreview(QWidget* child, Builder builder, Side side)
    : QObject(child), _child(child), _builder(std::move(builder)), _side(side)
{
    child->setAttribute(Qt::WA_Hover);
    child->installEventFilter(this);
}

EntityHoverPreview::~EntityHoverPreview()
{
    _timer.cancel();
    if (_surface)
        _surface->deleteLater();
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
        _inside = true;
        _timer.cancel();
        if (!isShown())
            _timer = Scheduler::instance().singleShot(kShowDelayMs, [this] { show(); });
        break;
    case QEvent::Leave:
        _inside = false;
        _timer.cancel();
        if (isShown())
            _timer = Scheduler::instance().singleShot(kHideDelayMs, [this] { hide(); });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hide();
        break;
    default:
        break;
    }
    return false;
}

bool EntityHoverPreview::menuOpen() const
{
    const OverlayHost* host = OverlayHost::forWidget(_child);
    if (!host)
        return false;
    const QList<QWidget*> menus = host->overlays(OverlayLayer::Menus);
    return std::any_of(menus.begin(), menus.end(), [](const QWidget* w) { return w->isVisible(); });
}

void EntityHoverPreview::show()
{
    if (!_child || !_child->isVisible() || !_inside || menuOpen() || !_builder)
        return;
    OverlayHost* host = OverlayHost::forWidget(_child);
    if (!host)
        return;
    QWidget* card = _builder(_child);
    if (!card)
        return;
    hide();
    auto* surface = new HoverPreviewSurface(card);
    _surface = surface;
    host->addOverlay(surface, OverlayLayer::Toasts);
    place();
}

void EntityHoverPreview::place()
{
    QWidget* parent = _surface ? _surface->parentWidget() : nullptr;
    if (!parent || !_child)
        return;
    const QRect anchor(_child->mapTo(_child->window(), QPoint(0, 0)), _child->size());
    const QPoint origin = parent->mapFrom(_child->window(), anchor.topLeft());
    const QRect a(origin, anchor.size());
    const QSize size = _surface->sizeHint().expandedTo(QSize(kCardWidth, 0));
    QPoint at;
    switch (_side) {
    case Side::Right: at = {a.right() + 1 + kGap, a.top()}; break;
    case Side::Left: at = {a.left() - kGap - size.width(), a.top()}; break;
    case Side::Above: at = {a.left(), a.top() - kGap - size.height()}; break;
    case Side::Below: at = {a.left(), a.bottom() + 1 + kGap}; break;
    }
    // Keep the card inside the window.
    const int maxX = std::max(0, parent->width() - size.width());
    const int maxY = std::max(0, parent->height() - size.height());
    _surface->setGeometry(QRect(QPoint(std::clamp(at.x(), 0, maxX), std::clamp(at.y(), 0, maxY)), size));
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
