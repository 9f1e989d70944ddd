#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace tolvik {

class LayerController;
struct LayerToast;

// The toasts of a layer controller in the bottom-right corner of its host:
// a column up to 360 wide, the newest at the bottom, 8 apart.
class ToastStack : public QWidget
{
public:
    ToastStack(LayerController* controller, QMargins inset, QWidget* parent = nullptr);

    static constexpr int kMaxWidth = 360;
    // One toast's widget (the stack builds these).
    static QWidget* buildToast(const LayerToast& toast);
    QList<QWidget*> toastWidgets() const;

    // Follows its parent's size.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QPointer<LayerController> _controller;
    QMargins _inset;
    QPointer<QWidget> _watched;
};

} // namespace tolvik
