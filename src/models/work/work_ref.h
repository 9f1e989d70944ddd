#pragma once

#include "models/tasks/task_status.h"

#include <QString>

#include <optional>

namespace tolvik {

// What a work reference points at; the order is the wire order.
enum class WorkRefKind { task, document, message, room, actor, contact, link };

QString workRefKindWireName(WorkRefKind kind);
std::optional<WorkRefKind> workRefKindFromWire(const QString& wire);

// A reference to a piece of work in messages, task bodies and assistant answers.
struct WorkRef
{
    WorkRefKind kind = WorkRefKind::task;
    QString id;
    QString title;
    QString url;
    QString email;
    QString status;  // wire text
    QString dueDate; // text: a calendar date or a timestamp
    std::optional<QString> assigneeName;
    QString roomId;

    // The title, else a stand-in by kind.
    QString name() const;
    // For task references, the status whose wire value is the status text.
    std::optional<TaskStatus> taskStatus() const;
};

} // namespace tolvik
