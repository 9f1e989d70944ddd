#pragma once

#include "models/calendar/calendar_item.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <optional>

class QMimeData;

namespace tolvik {

// A row of the week index that can be dragged onto a time grid as the task it is about; the
// grid turns the dropped task into a draft.
class CalendarTaskDragRow : public QWidget
{
    Q_OBJECT

public:
    CalendarTaskDragRow(CalendarTaskRef task, QWidget* content, QWidget* parent = nullptr);
    const CalendarTaskRef& task() const { return _task; }
    // The payload the grid accepts; the caller owns it.
    QMimeData* makeMimeData() const;
    // The raised card with the task's title that follows the pointer.
    QPixmap dragCard() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CalendarTaskRef _task;
    std::optional<QPoint> _pressAt;
};

} // namespace tolvik
