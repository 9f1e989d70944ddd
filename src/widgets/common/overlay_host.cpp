#include "widgets/common/overlay_host.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tolvik {

// A full-size layer inside the host. Private to this file; the host reaches it
// through QWidget only.
class OverlayLayerWidget : public QWidget
{
public:
    OverlayLayerWidget(OverlayHost* host, OverlayLayer layer) : QWidget(host), _host(host), _layer(layer)
    {
        setObjectName(QStringLiteral("overlayLayer.") + OverlayHost::layerName(layer));
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        hide();
    }

    OverlayLayer layer() const { return _layer; }
    bool dims = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!dims)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Scrim));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only reached where no overlay of this layer is: a click on the
        // blocking background.
        event->accept();
        Q_EMIT _host->backgroundPressed(_layer);
    }

    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType()) {
            event->child()->installEventFilter(_host);
        } else if (event->type() == QEvent::ChildRemoved) {
            _host->forgetOverlay(event->child());
            _host->updateInputRegion();
        }
    }

private:
    OverlayHost* _host;
    OverlayLayer _layer;
};

OverlayHost::OverlayHost(QWidget* window) : QWidget(window), _window(window)
{
    setObjectName(QStringLiteral("overlayHost"));
    _layerController = new LayerController(this);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    for (int i = 0; i < kOverlayLayerCount; ++i)
        _layers[i] = new OverlayLayerWidget(this, static_cast<OverlayLayer>(i));
    if (_window)
        _window->installEventFilter(this);
    followWindow();
    updateInputRegion();
}

OverlayHost::~OverlayHost()
{
    // Layers die with us; stop reacting to their children leaving.
    _updating = true;
    if (_window)
        _window->removeEventFilter(this);
}

OverlayHost* OverlayHost::forWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return widget->window()->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

QString OverlayHost::layerName(OverlayLayer layer)
{
    switch (layer) {
    case OverlayLayer::Menus: return QStringLiteral("menus");
    case OverlayLayer::Panels: return QStringLiteral("panels");
    case OverlayLayer::Sheets: return QStringLiteral("sheets");
    case OverlayLayer::Toasts: return QStringLiteral("toasts");
    case OverlayLayer::Banners: return QStringLiteral("banners");
    case OverlayLayer::Celebrations: return QStringLiteral("celebrations");
    case OverlayLayer::Gates: return QStringLiteral("gates");
    }
    return {};
}

void OverlayHost::addOverlay(QWidget* overlay, OverlayLayer layer, OverlayOptions options)
{
    if (!overlay)
        return;
    if (options.scrim)
        options.blocksInput = true;
    OverlayLayerWidget* target = _layers[static_cast<int>(layer)];
    _options.insert(overlay, options);
    // The scrims read the theme, so it is followed from the first overlay on: the window's first
    // frame, which has none, does not wait for the theme and its fonts.
    if (!_followsTheme) {
        _followsTheme = true;
        repaintOnThemeChange(this);
    }
    if (overlay->parentWidget() != target)
        overlay->setParent(target);
    overlay->installEventFilter(this);
    if (options.fillWindow)
        overlay->setGeometry(target->rect());
    overlay->raise();
    overlay->show();
    updateInputRegion();
}

QWidget* OverlayHost::layerWidget(OverlayLayer layer) const
{
    return _layers[static_cast<int>(layer)];
}

QList<QWidget*> OverlayHost::overlays(OverlayLayer layer) const
{
    QList<QWidget*> shown;
    for (QWidget* child : _layers[static_cast<int>(layer)]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            shown.append(child);
    }
    return shown;
}

bool OverlayHost::hasVisibleOverlays() const
{
    return !_inputRegion.isEmpty();
}

OverlayOptions OverlayHost::optionsFor(const QWidget* overlay) const
{
    return _options.value(overlay);
}

void OverlayHost::forgetOverlay(QObject* overlay)
{
    _options.remove(overlay);
}

void OverlayHost::followWindow()
{
    if (!_window)
        return;
    const QRect area = _window->rect();
    setGeometry(area);
    for (OverlayLayerWidget* layer : _layers) {
        layer->setGeometry(QRect(QPoint(0, 0), area.size()));
        for (QWidget* child : layer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (optionsFor(child).fillWindow)
                child->setGeometry(layer->rect());
        }
    }
}

void OverlayHost::updateInputRegion()
{
    if (_updating)
        return;
    _updating = true;
    QRegion total;
    for (OverlayLayerWidget* layer : _layers) {
        QRegion region;
        bool blocks = false;
        bool dims = false;
        for (QWidget* child : layer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isHidden())
                continue;
            const OverlayOptions options = optionsFor(child);
            blocks = blocks || options.blocksInput;
            dims = dims || options.scrim;
            region += child->geometry();
        }
        if (blocks)
            region = layer->rect();
        region &= layer->rect();
        layer->dims = dims;
        if (region.isEmpty()) {
            layer->hide();
            layer->clearMask();
        } else {
            // An empty mask would mean "no mask", hence hide() above.
            layer->setMask(region);
            layer->show();
            layer->update();
        }
        total += region;
    }
    _inputRegion = total;
    if (total.isEmpty()) {
        hide();
        clearMask();
    } else {
        setMask(total);
        show();
        raise();
    }
    _updating = false;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            followWindow();
            updateInputRegion();
            break;
        case QEvent::ChildAdded:
            // Widgets added to the window later would stack above us.
            if (static_cast<QChildEvent*>(event)->child() != this && isVisible())
                raise();
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->parentWidget()
            && widget->parentWidget()->parentWidget() == this)
            updateInputRegion();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tolvik

#include "moc_overlay_host.cpp"
