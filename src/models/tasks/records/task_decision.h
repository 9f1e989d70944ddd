#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

class TaskDecisionFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A decision an agent took in one of the task's terminal sessions, as the backend recorded it.
struct TaskDecision
{
    QString id;
    QString summary;
    std::optional<QString> detail;
    std::optional<QString> sourceExecutionId; // the terminal session it was read from

    // Throws TaskDecisionFormatError: no text "id", or a value of another key that is not text.
    static TaskDecision fromJson(const Json& json);
    bool operator==(const TaskDecision&) const = default;
};

// The list answer's "data" (absent or null: none); entries that are not objects are skipped.
// Throws TaskDecisionFormatError when the body is not an object, "data" is not a list, or an entry
// does not parse.
QList<TaskDecision> taskDecisionsFromBody(const Json& body);

} // namespace tolvik
