#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Why a task is blocked: one recorded blocker as the backend sends it.
struct Blocker
{
    QString id;
    QString taskId;
    std::optional<QString> taskTitle;
    QString reason; // trimmed; empty when absent
    // The work references as sent (WorkRef::listFrom reads them); always a list.
    Json refs = Json::array();
    bool waitsOnTask = false; // it waits on a task the user may not see
    bool canEdit = false;
    std::optional<Instant> recheckAt;
    qint64 remindersSent = 0;
    std::optional<QString> createdBy;
    std::optional<Instant> createdAt;
    std::optional<Instant> clearedAt;

    // None unless an object whose "id" and "task_id" are non-empty texts.
    static std::optional<Blocker> tryParse(const Json& value);
    // Never fails: anything but a list is empty; unreadable items are skipped.
    static QList<Blocker> listFrom(const Json& value);
    // The form tryParse reads back.
    Json toJson() const;
    bool operator==(const Blocker&) const = default;
};

size_t qHash(const Blocker& blocker, size_t seed = 0);

} // namespace tolvik
