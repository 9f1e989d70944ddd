#pragma once

#include "models/work/work_ref.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Why a task is blocked: one recorded blocker as the backend sends it. Equal when every field is.
struct Blocker
{
    QString id;     // "pending-<uuid>" while only this device knows it
    QString taskId;
    std::optional<QString> taskTitle;
    QString reason; // trimmed; empty when absent
    QList<WorkRef> refs; // each "waits_on" or "cleared_by" (none: waited on)
    bool waitsOnTask = false; // true also when the reader cannot see that task
    bool canEdit = false;
    // Carried as sent and written back; nothing here reads them.
    std::optional<QString> recheckAt;
    qint64 remindersSent = 0;
    std::optional<QString> createdBy;
    std::optional<QString> createdAt;
    std::optional<QString> clearedAt;

    // None unless an object whose "id" and "task_id" are non-empty texts.
    static std::optional<Blocker> tryParse(const Json& value);
    // Never fails: anything but a list is empty; unreadable items are skipped, order kept.
    static QList<Blocker> listFrom(const Json& value);
    // The form tryParse reads back; optional keys only when present.
    Json toJson() const;
    // The references not marked "cleared_by", in order.
    QList<WorkRef> waitsOn() const;

    bool operator==(const Blocker&) const = default;
};

size_t qHash(const Blocker& blocker, size_t seed = 0);

// A blocker made on this device that the server has not answered yet.
inline constexpr char kPendingBlockerPrefix[] = "pending-";
bool isPendingBlocker(const Blocker& blocker);

// The answer of a blocker write.
struct BlockerWrite
{
    std::optional<Blocker> blocker; // as the server now has it
    std::optional<bool> isBlocked;  // only when the answer carries a boolean "is_blocked"

    // "blocker", else the whole answer read as a blocker; anything but an object holds nothing.
    static BlockerWrite fromJson(const Json& answer);
};

// The answer of turning a blocker into a task.
struct BlockerTask
{
    BlockerWrite write;
    std::optional<QString> createdTaskId;

    // "created_task" (else "task") with a text "id", else the first task reference of the blocker.
    static BlockerTask fromJson(const Json& answer);
};

} // namespace tolvik
