#pragma once

#include "utils/json/json_fwd.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct DetectedSubtask
{
    QString title;
    QString description;
    bool operator==(const DetectedSubtask&) const = default;
};

// A task the model found in a document's text, as the detection dialog offers it.
struct DetectedTask
{
    QString title;
    QString description;
    QString priority;
    std::optional<QDate> dueDate;
    std::optional<QList<DetectedSubtask>> subtasks;
    bool operator==(const DetectedTask&) const = default;

    // Missing or mistyped entries take their defaults; never throws.
    static DetectedTask fromMap(const Json& map);
};

} // namespace tolvik
