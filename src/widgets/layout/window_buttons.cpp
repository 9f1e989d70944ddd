#include "widgets/layout/window_buttons.h"

#include "widgets/layout/window_corner.h"
#include "widgets/layout/window_manager.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvik {

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("windowButtons"));
    setFixedSize(int(kWindowCornerWidth), 48);
    setMouseTracking(true);
    setVisible(WindowCornerWidth::instance().value() > 0);
    connect(&WindowCornerWidth::instance(), &WindowCornerWidth::changed, this,
            [this](double width) { setVisible(width > 0); });
}

QRect WindowButtons::buttonRect(int index) const
{
    return QRect(12 + index * 20, 18, 12, 12);
}

void WindowButtons::paintEvent(QPaintEvent*)
{
    static const QColor kWindowButtonColors[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E),
                                                 QColor(0x28, 0xC8, 0x40)};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(kWindowButtonColors[i].darker(115), 0.5));
        painter.setBrush(kWindowButtonColors[i]);
        painter.drawEllipse(buttonRect(i));
        if (_hovered < 0)
            continue;
        // Marks show while the pointer is over the group.
        const QRectF r = QRectF(buttonRect(i)).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2));
        if (i == 0) {
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomLeft());
        } else if (i == 1) {
            painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        } else {
            painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        }
    }
}

void WindowButtons::mouseMoveEvent(QMouseEvent* event)
{
    int hovered = -1;
    for (int i = 0; i < 3; ++i) {
        if (buttonRect(i).adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
            hovered = i;
    }
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
}

void WindowButtons::leaveEvent(QEvent* event)
{
    _hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void WindowButtons::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    QWidget* top = window();
    if (buttonRect(0).adjusted(-4, -4, 4, 4).contains(at)) {
        top->close();
    } else if (buttonRect(1).adjusted(-4, -4, 4, 4).contains(at)) {
        top->showMinimized();
    } else if (buttonRect(2).adjusted(-4, -4, 4, 4).contains(at)) {
        if (WindowManager* manager = WindowManager::forWidget(this))
            manager->toggleMaximized();
    }
}

} // namespace tolvik
