#pragma once

#include "models/stages/stage_group.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Where a task stands in one pipeline.
struct SubjectStage
{
    StageGroup group;
    QString stage;
    std::optional<Instant> enteredAt;
    bool isTerminal = false;
    QStringList reachedStages; // in the pipeline's order

    // Never fails: a "group" that is not an object reads as an empty group; an unreadable time is none.
    static SubjectStage fromJson(const Json& value);
    // "group" (the whole group), "stage", "entered_at", "is_terminal", "reached_stages".
    Json toJson() const;
    bool operator==(const SubjectStage&) const = default;
};

// The answer to setting a task's stage.
struct StageSetResult
{
    std::optional<QString> fromStage; // none when the task had no stage in that pipeline
    std::optional<QString> status;    // the task's status after the move, as its wire text
    // No answer yet: the move waits in the account's write queue and answers when it lands.
    bool kept = false;

    // Never fails: anything but an object (an empty answer), or values that are not texts, read as none.
    static StageSetResult fromJson(const Json& value);
    bool operator==(const StageSetResult&) const = default;
};

// Every entry of a list that is an object, read as a place; none for anything but a list.
QList<SubjectStage> subjectStagesFromJson(const Json& list);
Json subjectStagesToJson(const QList<SubjectStage>& stages);

// The list with the task's place in `group` replaced by `stage`, entered at `now`; the reached
// stages gather the earlier ones, the one left and the new one, in pipeline order.
QList<SubjectStage> withStage(const QList<SubjectStage>& stages, const StageGroup& group, const QString& stage,
                              Instant now);

} // namespace tolvik
