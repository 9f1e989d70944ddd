#include "widgets/layout/resizable_pane.h"

#include "core/layout/breakpoints.h"
#include "core/layout/pane_width.h"
#include "core/theme/theme_controller.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

PaneWidthResizeHandle::PaneWidthResizeHandle(const PaneWidth& pane, PaneWidths& widths, QWidget* parent)
    : QWidget(parent)
    , _pane(pane)
    , _widths(&widths)
    , _widthsObject(dynamic_cast<QObject*>(&widths))
    , _widthsTracked(_widthsObject != nullptr)
{
    setObjectName(&pane == &PaneWidth::sidebar() ? QStringLiteral("sidebarResizeHandle")
                                                 : QStringLiteral("sidePanelResizeHandle"));
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(pane.label());
    setAccessibleDescription(QStringLiteral("slider"));
    setFixedWidth(kWidth);
}

PaneWidths* PaneWidthResizeHandle::widths() const
{
    return !_widthsTracked || _widthsObject ? _widths : nullptr;
}

double PaneWidthResizeHandle::windowWidth() const
{
    return window()->width();
}

double PaneWidthResizeHandle::tintOpacity() const
{
    if (hasFocus())
        return 0.6;
    return _hovered || dragging() ? 0.4 : 0.0;
}

void PaneWidthResizeHandle::paintEvent(QPaintEvent*)
{
    const double opacity = tintOpacity();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    // The focused tint is the keyboard's only mark here: it takes the ring's colour, stepped so
    // that at its 60 % it still reads 3:1 (the accent itself gives 2.4:1 in dark).
    const AppTokens& tokens = currentTokens();
    QColor tint = hasFocus() ? tokens.focusTint(opacity) : tokens.color(ColorRole::Accent);
    tint.setAlphaF(opacity);
    painter.fillRect(rect(), tint);
}

void PaneWidthResizeHandle::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PaneWidthResizeHandle::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void PaneWidthResizeHandle::mousePressEvent(QMouseEvent* event)
{
    PaneWidths* widths = this->widths();
    if (event->button() != Qt::LeftButton || !widths)
        return QWidget::mousePressEvent(event);
    _startWidth = widths->widthFor(_pane, windowWidth(), true);
    _pressX = event->globalPosition().x();
    _movement = 0;
    update();
    event->accept();
}

void PaneWidthResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    PaneWidths* widths = this->widths();
    if (!_startWidth || !widths)
        return QWidget::mouseMoveEvent(event);
    _movement = event->globalPosition().x() - _pressX;
    widths->setDragWidth(_pane, *_startWidth + _pane.grow() * _movement, windowWidth());
    event->accept();
}

void PaneWidthResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_startWidth)
        return QWidget::mouseReleaseEvent(event);
    endDrag();
    event->accept();
}

void PaneWidthResizeHandle::endDrag()
{
    _startWidth.reset();
    if (PaneWidths* widths = this->widths()) {
        const std::optional<double> drag = widths->dragWidthOf(_pane);
        if (drag)
            widths->save(_pane, *drag, windowWidth());
    }
    update();
}

void PaneWidthResizeHandle::keyPressEvent(QKeyEvent* event)
{
    PaneWidths* widths = this->widths();
    if (!widths)
        return QWidget::keyPressEvent(event);
    const double current = widths->widthFor(_pane, windowWidth(), true);
    double target = 0;
    switch (event->key()) {
    case Qt::Key_Right: target = current + _pane.grow() * kKeyStep; break;
    case Qt::Key_Left: target = current - _pane.grow() * kKeyStep; break;
    case Qt::Key_Home: target = _pane.min(); break;
    case Qt::Key_End: target = _pane.max(); break;
    default: return QWidget::keyPressEvent(event);
    }
    widths->save(_pane, target, windowWidth());
    event->accept();
}

void PaneWidthResizeHandle::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void PaneWidthResizeHandle::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

ResizablePane::ResizablePane(QWidget* child, const PaneWidth& pane, PaneWidths* widths, bool resizable,
                             QWidget* parent)
    : QWidget(parent), _pane(pane)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    if (resizable && widths) {
        _handle = new PaneWidthResizeHandle(pane, *widths, this);
        _handle->raise();
    }
}

bool ResizablePane::handleShown() const
{
    return _handle && _handleActive && isDesktopWidth(window()->width());
}

void ResizablePane::setHandleActive(bool active)
{
    if (_handleActive == active)
        return;
    _handleActive = active;
    placeHandle();
}

void ResizablePane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHandle();
}

void ResizablePane::placeHandle()
{
    if (!_handle)
        return;
    _handle->setVisible(handleShown());
    const int x = _pane.side() == PaneSide::right ? 0 : width() - PaneWidthResizeHandle::kWidth;
    _handle->setGeometry(x, 0, PaneWidthResizeHandle::kWidth, height());
    _handle->raise();
}

} // namespace tolvik
