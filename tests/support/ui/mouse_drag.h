#pragma once

#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace tolvik::test {

// A press, moves with the button held and a release, as the mouse gives them to `widget`.
inline void mouseDrag(QWidget* widget, QPoint from, const QList<QPoint>& through)
{
    const auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& at : through)
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::LeftButton, Qt::NoButton);
}

} // namespace tolvik::test
