#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace tolvik {

class LayerController;
class OverlayHost;
class ToastStack;

// A region with its own overlay layers, its own stack of open layers and its
// toasts in the bottom-right corner (the call view is one): menus opened
// inside stay inside, and Escape closes the topmost layer before anything else
// in the region handles it. The scope does not own its controller.
class LayerScope : public QWidget
{
    Q_OBJECT

public:
    LayerScope(LayerController* controller, QMargins toastInset, QWidget* child, QWidget* parent = nullptr);

    // The controller of the nearest enclosing scope, or nullptr.
    static LayerController* maybeOf(const QWidget* widget);

    LayerController* controller() const { return _controller; }
    OverlayHost* overlays() const { return _overlays; }
    ToastStack* toastStack() const { return _toasts; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<LayerController> _controller;
    OverlayHost* _overlays = nullptr;
    ToastStack* _toasts = nullptr;
};

} // namespace tolvik
