#include "widgets/common/layer_scope.h"

#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/toast_stack.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace tolvik {

LayerScope::LayerScope(LayerController* controller, QMargins toastInset, QWidget* child, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("layerScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    _overlays = new OverlayHost(this);
    _toasts = new ToastStack(controller, toastInset);
    _overlays->addOverlay(_toasts, OverlayLayer::Toasts);
    _toasts->place();
}

LayerController* LayerScope::maybeOf(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* scope = qobject_cast<const LayerScope*>(at))
            return scope->_controller;
    }
    return nullptr;
}

void LayerScope::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _controller && _controller->dismissTop()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
