#include "models/stages/subject_stage.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QSet>

namespace tolvik {

Json SubjectStage::toJson() const
{
    Json reached = Json::array();
    for (const QString& key : reachedStages)
        reached.push_back(key.toStdString());
    return Json{{"group", group.toJson()},
                {"stage", stage.toStdString()},
                {"entered_at", enteredAt ? Json(formatWireTime(*enteredAt).toStdString()) : Json()},
                {"is_terminal", isTerminal},
                {"reached_stages", std::move(reached)}};
}

StageSetResult StageSetResult::fromJson(const Json& value)
{
    StageSetResult result;
    if (!value.is_object())
        return result;
    result.fromStage = JsonRead::text(value, "from_stage");
    result.status = JsonRead::text(value, "status");
    return result;
}

QList<SubjectStage> withStage(const QList<SubjectStage>& stages, const StageGroup& group, const QString& stage,
                              Instant now)
{
    QSet<QString> reached{stage};
    QList<SubjectStage> next;
    bool previousSeen = false;
    for (const SubjectStage& entry : stages) {
        if (entry.group.key != group.key) {
            next.append(entry);
            continue;
        }
        if (previousSeen)
            continue; // one place per pipeline
        previousSeen = true;
        for (const QString& key : entry.reachedStages)
            reached.insert(key);
        reached.insert(entry.stage);
    }
    SubjectStage placed;
    placed.group = group;
    placed.stage = stage;
    placed.enteredAt = now;
    placed.isTerminal = group.terminalStages.contains(stage);
    for (const StageDefinition& definition : group.stages) {
        if (reached.contains(definition.key))
            placed.reachedStages.append(definition.key);
    }
    next.append(std::move(placed));
    return next;
}

} // namespace tolvik
