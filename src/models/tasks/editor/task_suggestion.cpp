#include "models/tasks/editor/task_suggestion.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>

namespace tolvik {

TaskSuggestion TaskSuggestion::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    TaskSuggestion suggestion;
    suggestion.suggestionId = rj::textOr(json, "suggestion_id", QString());
    suggestion.title = rj::textOr(json, "title", QString());
    suggestion.description = rj::textOr(json, "description", QString());
    suggestion.rationale = rj::textOr(json, "rationale", QString());
    suggestion.origin = JsonRead::text(json, "origin") == QStringLiteral("template") ? TaskSuggestionOrigin::template_
                                                                                     : TaskSuggestionOrigin::model;
    suggestion.sourceTemplateId = rj::optionalText(json, "source_template_id");
    suggestion.sourceTemplateStepId = rj::optionalText(json, "source_template_step_id");
    if (const Json* effects = JsonRead::field(json, "reward_effects"))
        suggestion.rewardEffects = RewardEffect::parseList(*effects);
    return suggestion;
}

size_t qHash(const TaskSuggestion& suggestion, size_t seed)
{
    return qHashMulti(seed, suggestion.suggestionId, suggestion.title, suggestion.description, suggestion.rationale,
                      int(suggestion.origin), suggestion.sourceTemplateId.value_or(QString()),
                      suggestion.sourceTemplateId.has_value(), suggestion.sourceTemplateStepId.value_or(QString()),
                      suggestion.sourceTemplateStepId.has_value());
}

} // namespace tolvik
