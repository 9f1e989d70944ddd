#include "floating_window/floating_card_window.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace tolvik {

FloatingCardWindow::FloatingCardWindow(FloatingWindowStyle style, int screenInset, QWidget* parent)
    : QWidget(parent), _screenInset(screenInset)
{
    FloatingWindowLayer::make(*this, style);
    // The corners outside the rounded body show what is behind.
    setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingCardWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    adjustSize();
    move(area.right() - width() - _screenInset, area.top() + _screenInset);
}

void FloatingCardWindow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::RaisedSurface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

void FloatingCardWindow::mousePressEvent(QMouseEvent* event)
{
    _dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingCardWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - _dragFrom);
    QWidget::mouseMoveEvent(event);
}

} // namespace tolvik
