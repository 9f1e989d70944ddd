#pragma once

#include "models/wallet/reward_effect.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Where a proposed subtask comes from: only "template" reads as template.
enum class TaskSuggestionOrigin { template_, model };

// One subtask the backend proposes for a task.
struct TaskSuggestion
{
    QString suggestionId;
    QString title;
    QString description;
    QString rationale;
    TaskSuggestionOrigin origin = TaskSuggestionOrigin::model;
    std::optional<QString> sourceTemplateId;
    std::optional<QString> sourceTemplateStepId;
    QList<RewardEffect> rewardEffects;

    // Missing texts read as empty; a text key holding another kind throws RecordFormatError;
    // the reward effects are read leniently.
    static TaskSuggestion fromJson(const Json& json);
    bool operator==(const TaskSuggestion&) const = default;
};

// Covers every field but the reward effects, so equal suggestions hash alike.
size_t qHash(const TaskSuggestion& suggestion, size_t seed = 0);

} // namespace tolvik
