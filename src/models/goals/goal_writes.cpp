#include "models/goals/goal_writes.h"

namespace tolvik {

QString goalReviewWire(GoalReviewDecision decision)
{
    switch (decision) {
    case GoalReviewDecision::approve: return QStringLiteral("approve");
    case GoalReviewDecision::changes: return QStringLiteral("changes");
    case GoalReviewDecision::decline: return QStringLiteral("decline");
    }
    return {};
}

Json GoalUpdate::toJson() const
{
    Json out = Json::object();
    if (dueDate)
        out["due_date"] = dueDate->toStdString();
    else if (clearDueDate)
        out["due_date"] = nullptr;
    if (groupIds) {
        Json ids = Json::array();
        for (const QString& id : *groupIds)
            ids.push_back(id.toStdString());
        out["group_ids"] = std::move(ids);
    }
    return out;
}

Json GoalCreation::toJson() const
{
    Json out = Json::object();
    out["title"] = title.toStdString();
    out["idempotency_key"] = idempotencyKey.toStdString();
    if (teamId)
        out["team_id"] = teamId->toStdString();
    if (draft)
        out["draft"] = true;
    if (horizon)
        out["horizon"] = goalWire(*horizon).toStdString();
    if (startDate)
        out["start_date"] = startDate->toStdString();
    if (dueDate)
        out["due_date"] = dueDate->toStdString();
    if (!groupIds.isEmpty()) {
        Json ids = Json::array();
        for (const QString& id : groupIds)
            ids.push_back(id.toStdString());
        out["group_ids"] = std::move(ids);
    }
    return out;
}

} // namespace tolvik
