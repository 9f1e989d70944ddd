#include "widgets/calendar/calendar_task_drag_row.h"

#include "core/theme/theme_controller.h"
#include "widgets/calendar/calendar_entry_paint.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

CalendarTaskDragRow::CalendarTaskDragRow(CalendarTaskRef task, QWidget* content, QWidget* parent)
    : QWidget(parent), _task(std::move(task))
{
    setObjectName(QStringLiteral("calendar-task-drag"));
    setCursor(Qt::OpenHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
}

QMimeData* CalendarTaskDragRow::makeMimeData() const
{
    return calendarTaskMimeData(_task);
}

QPixmap CalendarTaskDragRow::dragCard() const
{
    const AppTokens& tokens = currentTokens();
    const QFont font = calendarFont(12, QFont::Normal);
    const QFontMetrics metrics(font);
    const QString title = metrics.elidedText(_task.title, Qt::ElideRight, 240);
    const QSize size(metrics.horizontalAdvance(title) + 24, metrics.height() + 16);
    const qreal ratio = devicePixelRatioF();
    QPixmap card(size * ratio);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(tokens.color(ColorRole::Border));
    painter.setBrush(tokens.color(ColorRole::RaisedSurface));
    painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), 6, 6);
    painter.setFont(font);
    painter.setPen(tokens.ink(InkStep::ink90));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, title);
    return card;
}

void CalendarTaskDragRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CalendarTaskDragRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint grabbed = *_pressAt;
    _pressAt.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(makeMimeData());
    const QPixmap card = dragCard();
    drag->setPixmap(card);
    // The hot spot is in the card's points, not its device pixels.
    const QSize cardSize = card.deviceIndependentSize().toSize();
    drag->setHotSpot(QPoint(std::min(grabbed.x(), cardSize.width() - 1), cardSize.height() / 2));
    setCursor(Qt::ClosedHandCursor);
    drag->exec(Qt::CopyAction);
    setCursor(Qt::OpenHandCursor);
}

void CalendarTaskDragRow::mouseReleaseEvent(QMouseEvent* event)
{
    _pressAt.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace tolvik
