#pragma once

#include "models/calendar/calendar_item.h"

#include <QByteArray>

#include <optional>

namespace tolvik {

// The payload of a task card dragged onto the time grid: the task's id and title and the
// dragging process's id, so a payload made by another program or instance is refused.
QByteArray calendarTaskDropPayload(const CalendarTaskRef& task, qint64 processId);
// None unless the payload is an object with a non-empty "id", a "title" and this "pid".
std::optional<CalendarTaskRef> calendarTaskFromDropPayload(const QByteArray& payload, qint64 processId);

} // namespace tolvik
