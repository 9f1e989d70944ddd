#include "models/stages/subject_stage.h"

#include "utils/json/json.h"
#include "models/stages/stage_json.h"

#include <QSet>

namespace tolvik {

SubjectStage SubjectStage::fromJson(const Json& value)
{
    SubjectStage place;
    if (!value.is_object())
        return place;
    if (const auto group = value.find("group"); group != value.end())
        place.group = StageGroup::fromJson(*group);
    place.stage = stage_json::text(value, "stage");
    place.enteredAt = stage_json::time(value, "entered_at");
    place.isTerminal = stage_json::flag(value, "is_terminal");
    place.reachedStages = stage_json::texts(value, "reached_stages");
    return place;
}

Json SubjectStage::toJson() const
{
    return Json{{"group", group.toJson()},
                {"stage", stage.toStdString()},
                {"entered_at", stage_json::timeOrNull(enteredAt)},
                {"is_terminal", isTerminal},
                {"reached_stages", stage_json::textsJson(reachedStages)}};
}

QList<SubjectStage> subjectStagesFromJson(const Json& list)
{
    QList<SubjectStage> places;
    if (!list.is_array())
        return places;
    places.reserve(qsizetype(list.size()));
    for (const Json& item : list) {
        if (item.is_object())
            places.append(SubjectStage::fromJson(item));
    }
    return places;
}

Json subjectStagesToJson(const QList<SubjectStage>& stages)
{
    Json list = Json::array();
    for (const SubjectStage& place : stages)
        list.push_back(place.toJson());
    return list;
}

StageSetResult StageSetResult::fromJson(const Json& value)
{
    StageSetResult result;
    if (!value.is_object())
        return result;
    result.fromStage = stage_json::textOrNone(value, "from_stage");
    result.status = stage_json::textOrNone(value, "status");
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
