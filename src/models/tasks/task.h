#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A task as the task state holds it; only the fields its readers use so far.
struct Task
{
    QString id;
    QString title;
    QString teamId;
    std::optional<Instant> deletedAt;
    bool isTemplate = false;
    std::optional<Instant> updatedAt;
    QStringList parentIds;

    // The server form; none when it is not an object or has no id.
    static std::optional<Task> fromJson(const Json& value);
    bool operator==(const Task&) const = default;
};

} // namespace tolvik
