#include "widgets/panels/panel_route.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

// A sheet dragged further than this leaves.
constexpr int kPanelRouteDragDismiss = 120;

OverlayLayer panelRouteLayer(PanelPresentation presentation)
{
    return presentation == PanelPresentation::dialog ? OverlayLayer::Panels : OverlayLayer::Sheets;
}

} // namespace

PanelRoute::PanelRoute(PanelRouteOptions options, PanelPresentation presentation)
    : _options(std::move(options)), _presentation(presentation), _slide([this] { place(); })
{
    setObjectName(QStringLiteral("panelRoute"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (!_options.title.isEmpty())
        setAccessibleName(_options.title);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void PanelRoute::setContent(QWidget* content)
{
    if (_content || !content)
        return;
    _content = content;
    _content->setParent(this);
    if (auto* panel = qobject_cast<AdaptivePanel*>(_content)) {
        connect(panel, &AdaptivePanel::formChanged, this, [this](bool sheet) {
            if (_presentation != PanelPresentation::sideSheet)
                _presentation = sheet ? PanelPresentation::bottomSheet : PanelPresentation::dialog;
            place();
        });
    }
    if (_options.followContentSize)
        _content->installEventFilter(this);
    _content->show();
    place();
}

bool PanelRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

PanelRoute::~PanelRoute()
{
    if (!_finished) {
        _finished = true;
        if (_layers)
            _layers->unregister(this);
        _completer.complete(std::nullopt);
    }
}

PanelRoute* PanelRoute::open(QWidget* context, QWidget* content, PanelRouteOptions options)
{
    OverlayHost* host = OverlayHost::forWidget(context);
    const PanelPresentation presentation = options.presentation.value_or(
        rootUsesSheet(context) ? PanelPresentation::bottomSheet : PanelPresentation::dialog);
    auto* route = new PanelRoute(std::move(options), presentation);
    if (!host) {
        route->finish(std::nullopt);
        return route;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == context->window())
        route->_trigger = focused;
    OverlayOptions overlay;
    overlay.fillWindow = true;
    overlay.blocksInput = true;
    host->addOverlay(route, panelRouteLayer(presentation), overlay);
    route->_layers = host->layers();
    if (presentation == PanelPresentation::sideSheet)
        route->_slide.animateTo(1, 300);
    else
        route->_slide.jumpTo(1);
    route->setContent(content);
    route->registerLayer();
    // A control of the content that took the focus as it showed (a search
    // field) keeps it; otherwise the route holds it so keys reach the panel.
    QWidget* held = route->focusWidget();
    if (!held || !content->isAncestorOf(held))
        route->setFocus(Qt::OtherFocusReason);
    return route;
}

PanelRoute* PanelRoute::of(const QWidget* inside)
{
    for (QWidget* at = inside ? inside->parentWidget() : nullptr; at; at = at->parentWidget()) {
        if (auto* route = qobject_cast<PanelRoute*>(at))
            return route;
    }
    return nullptr;
}

QList<PanelRoute*> PanelRoute::openRoutes(const QWidget* widget)
{
    QList<PanelRoute*> routes;
    OverlayHost* host = OverlayHost::forWidget(widget);
    if (!host)
        return routes;
    for (OverlayLayer layer : {OverlayLayer::Panels, OverlayLayer::Sheets}) {
        for (QWidget* overlay : host->overlays(layer)) {
            if (auto* route = qobject_cast<PanelRoute*>(overlay); route && !route->isFinished())
                routes.append(route);
        }
    }
    return routes;
}

void PanelRoute::registerLayer()
{
    if (!_layers)
        return;
    QPointer<PanelRoute> guard(this);
    _layers->registerLayer(this, [guard] {
        if (!guard || guard->_finished)
            return;
        // A refusing panel stays open and keeps its place on top.
        if (!guard->requestDismiss())
            guard->registerLayer();
    });
}

void PanelRoute::close(std::any value)
{
    finish(std::move(value));
}

void PanelRoute::dismiss()
{
    finish(std::nullopt);
}

bool PanelRoute::requestDismiss()
{
    if (_finished || !_dismissible)
        return false;
    dismiss();
    return true;
}

void PanelRoute::setDismissible(bool dismissible)
{
    _dismissible = dismissible;
}

QCoro::Task<std::optional<std::any>> PanelRoute::result() const
{
    return _completer.task();
}

void PanelRoute::finish(std::optional<std::any> value)
{
    if (_finished)
        return;
    _finished = true;
    if (_layers)
        _layers->unregister(this);
    hide();
    if (_trigger && _trigger->isVisible())
        _trigger->setFocus(Qt::OtherFocusReason);
    // Deferred: we may be inside one of our own buttons' handlers.
    deleteLater();
    Q_EMIT finished();
    Completer<std::optional<std::any>> completer = _completer;
    completer.complete(std::move(value));
}

QRect PanelRoute::contentPlacement() const
{
    if (!_content)
        return {};
    const QRect area = rect();
    switch (_presentation) {
    case PanelPresentation::sideSheet: {
        const int wanted = _options.sideSheetWidthFraction
            ? int(std::lround(area.width() * *_options.sideSheetWidthFraction))
            : _options.sideSheetWidth;
        const int width = std::min(wanted, area.width());
        // Slides in from one full width off-screen, easing out.
        const double eased = 1.0 - std::pow(1.0 - _slide.value(), 3);
        const int shift = int(std::lround(width * (1.0 - eased)));
        if (_options.sideSheetFromLeft)
            return {area.left() - shift, area.top(), width, area.height()};
        return {area.right() + 1 - width + shift, area.top(), width, area.height()};
    }
    case PanelPresentation::bottomSheet:
    case PanelPresentation::dialog:
        break;
    }
    if (_presentation == PanelPresentation::dialog && _options.placeDialog) {
        // Measured as the panel will be drawn, margins and all, so none of it runs off the window.
        QSize natural = _content->sizeHint();
        if (auto* panel = qobject_cast<AdaptivePanel*>(_content))
            natural = panel->placement(area, Qt::AlignLeft | Qt::AlignTop, QMargins()).size();
        return _options.placeDialog(natural, area);
    }
    if (auto* panel = qobject_cast<AdaptivePanel*>(_content))
        return panel->placement(area, _options.wideAlignment, _options.wideInsetPadding);
    const QSize hint = _content->sizeHint();
    if (_presentation == PanelPresentation::bottomSheet) {
        const int natural = _content->hasHeightForWidth() ? _content->heightForWidth(area.width()) : hint.height();
        const double low = area.height() * _options.sheetMinFraction;
        const double high = std::max(low, area.height() * _options.sheetMaxFraction);
        const int height = int(std::clamp<double>(natural, low, high));
        return {area.left(), area.bottom() + 1 - height, area.width(), height};
    }
    const QRect inner = area.marginsRemoved(_options.wideInsetPadding);
    const QSize size(std::min(hint.width(), inner.width()), std::min(hint.height(), inner.height()));
    return QStyle::alignedRect(Qt::LeftToRight, _options.wideAlignment, size, inner);
}

void PanelRoute::place()
{
    if (!_content)
        return;
    QRect placement = contentPlacement();
    if (_presentation == PanelPresentation::bottomSheet)
        placement.translate(0, std::max(0, _dragOffset));
    _content->setGeometry(placement);
}

void PanelRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void PanelRoute::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    QColor scrim = _presentation == PanelPresentation::sideSheet ? AppTokens::blackAlpha(0.5)
                                                                  : tokens.color(ColorRole::Scrim);
    if (_options.barrierColor)
        scrim = *_options.barrierColor;
    painter.fillRect(rect(), scrim);
}

void PanelRoute::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (_content && _content->geometry().contains(at)) {
        // A press on the sheet itself (not on one of its controls) may start a drag down.
        if (_presentation == PanelPresentation::bottomSheet)
            _dragStartY = at.y();
        return;
    }
    // Side sheets ignore barrier taps.
    if (_presentation != PanelPresentation::sideSheet && _options.barrierDismissible)
        requestDismiss();
}

void PanelRoute::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragStartY || !_options.barrierDismissible || !_dismissible)
        return;
    _dragOffset = int(event->position().y()) - *_dragStartY;
    place();
}

void PanelRoute::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_dragStartY)
        return;
    _dragOffset = int(event->position().y()) - *_dragStartY;
    _dragStartY.reset();
    const bool leave = _dragOffset > kPanelRouteDragDismiss;
    _dragOffset = 0;
    if (leave && _options.barrierDismissible && requestDismiss())
        return;
    place();
}

void PanelRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (_layers && _layers->hasLayers())
        _layers->dismissTop();
    else
        requestDismiss();
}

} // namespace tolvik
