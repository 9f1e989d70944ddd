#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

class PaneWidths;

class PaneWidth;

// The 8-point strip on a pane's inner edge that resizes it by mouse drag
// (live for every view of the pane, saved on release) and by keys: arrows
// move the edge 24 points, Home gives the pane's min, End its max.
class PaneWidthResizeHandle : public QWidget
{
public:
    static constexpr int kWidth = 8;
    static constexpr int kKeyStep = 24;

    PaneWidthResizeHandle(const PaneWidth& pane, PaneWidths& widths, QWidget* parent = nullptr);

    const PaneWidth& pane() const { return _pane; }
    bool hovered() const { return _hovered; }
    bool dragging() const { return _startWidth.has_value(); }
    // 0 when idle, 0.4 hovered or dragged, 0.6 focused.
    double tintOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double windowWidth() const;
    void endDrag();

    const PaneWidth& _pane;
    PaneWidths* widths() const;

    PaneWidths* _widths;
    // The object behind `_widths` when it is one, so a handle that outlives it does nothing.
    QPointer<QObject> _widthsObject;
    bool _widthsTracked = false;
    bool _hovered = false;
    std::optional<double> _startWidth;
    double _pressX = 0;
    double _movement = 0;
};

// A column with the resize handle over its inner edge at desktop widths: the
// left edge of a right pane, the right edge of a left pane. Its width is set
// by its parent.
class ResizablePane : public QWidget
{
public:
    ResizablePane(QWidget* child, const PaneWidth& pane, PaneWidths* widths, bool resizable = true,
                  QWidget* parent = nullptr);

    PaneWidthResizeHandle* handle() const { return _handle; }
    bool handleShown() const;
    // An inactive handle is hidden (a covering or fixed-width pane).
    void setHandleActive(bool active);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHandle();

    const PaneWidth& _pane;
    PaneWidthResizeHandle* _handle = nullptr;
    bool _handleActive = true;
};

} // namespace tolvik
