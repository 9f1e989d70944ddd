#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Declared opaque: the task records include work references, so this folder names no task header.
enum class TaskStatus;

// What a work reference points at; the order is the wire order.
enum class WorkRefKind { task, document, message, room, actor, contact, link };

QString workRefKindWireName(WorkRefKind kind);
std::optional<WorkRefKind> workRefKindFromWire(const QString& wire);

// How a reference relates to the work it is attached to.
enum class WorkRefRel { waitsOn, clearedBy };

QString workRefRelWireName(WorkRefRel rel);
std::optional<WorkRefRel> workRefRelFromWire(const QString& wire);

// A reference to a piece of work in messages, task bodies and assistant answers.
// Text fields are empty when absent: the readers never take an empty text.
struct WorkRef
{
    WorkRefKind kind = WorkRefKind::task;
    QString id;
    QString title;
    QString url;
    QString email;
    std::optional<WorkRefRel> rel;
    QString status;  // wire text
    QString dueDate; // text: a calendar date or a timestamp
    std::optional<QString> assigneeName;
    QString roomId;

    // None unless an object with a known "kind" that names its target: a link
    // needs a url, a contact a title or an e-mail, the others an id. Texts of
    // another type, or empty, count as absent.
    static std::optional<WorkRef> tryParse(const Json& value);
    // The references of a list that tryParse accepts; anything else: none.
    static QList<WorkRef> listFrom(const Json& value);
    // "kind" first, then each present field in field order.
    Json toJson() const;
    // What is sent when a reference is written: kind, id, title, url, email.
    Json toWriteJson() const;
    // A copy that waits on the referenced thing.
    WorkRef withRel() const;

    // The title, else a stand-in by kind.
    QString name() const;
    // For task references, the status whose wire value is the status text (defined with the
    // task statuses, models/tasks/records/work_ref_task_status.cpp).
    std::optional<TaskStatus> taskStatus() const;

    bool operator==(const WorkRef&) const = default;
};

} // namespace tolvik
