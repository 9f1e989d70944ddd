#include "models/stages/stage_history.h"

#include "models/stages/stage_json.h"
#include "utils/json/json.h"

namespace tolvik {

StageHistoryItem StageHistoryItem::fromJson(const Json& value)
{
    StageHistoryItem item;
    item.id = stage_json::text(value, "id");
    item.groupId = stage_json::text(value, "group_id");
    item.fromStage = stage_json::textOrNone(value, "from_stage");
    item.toStage = stage_json::text(value, "to_stage");
    item.changedAt = stage_json::time(value, "changed_at");
    item.reason = stage_json::textOrNone(value, "reason");
    return item;
}

Json StageHistoryItem::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"group_id", groupId.toStdString()},
                {"from_stage", stage_json::textOrNull(fromStage)},
                {"to_stage", toStage.toStdString()},
                {"changed_at", stage_json::timeOrNull(changedAt)},
                {"reason", stage_json::textOrNull(reason)}};
}

StageHistoryPage StageHistoryPage::fromJson(const Json& value)
{
    StageHistoryPage page;
    page.nextCursor = stage_json::pageCursor(value);
    if (value.is_object()) {
        if (const auto items = value.find("items"); items != value.end() && items->is_array()) {
            for (const Json& item : *items) {
                if (item.is_object())
                    page.items.append(StageHistoryItem::fromJson(item));
            }
        }
    }
    return page;
}

} // namespace tolvik
