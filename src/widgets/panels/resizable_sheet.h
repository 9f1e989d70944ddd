#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// A sheet whose height the user drags on its 28-high top strip (dragging up
// grows it, never past maxHeight); released below 120 it is dismissed.
class ResizableSheet : public QWidget
{
    Q_OBJECT

public:
    ResizableSheet(QWidget* child, std::function<void()> onDismiss, double maxHeight,
                   std::optional<double> initialHeight = std::nullopt, QWidget* parent = nullptr);

    static constexpr int kStripHeight = 28;
    static constexpr double kDismissBelow = 120;

    std::optional<double> sheetHeight() const { return _height; }
    QWidget* strip() const { return _strip; }
    QWidget* child() const { return _child; }

    // One drag step on the strip: `deltaY` points down.
    void dragBy(double deltaY);
    void endDrag();

    QSize sizeHint() const override;

private:
    void applyHeight();

    QWidget* _child;
    std::function<void()> _onDismiss;
    double _maxHeight;
    std::optional<double> _height;
    QWidget* _strip = nullptr;
};

} // namespace tolvik
