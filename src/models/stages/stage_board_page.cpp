#include "models/stages/stage_board_page.h"

#include "models/stages/stage_json.h"
#include "utils/json/json.h"

namespace tolvik {

StageBoardItem StageBoardItem::fromJson(const Json& value)
{
    return StageBoardItem{stage_json::text(value, "subject_type"), stage_json::text(value, "subject_id"),
                          stage_json::text(value, "stage"), stage_json::flag(value, "is_terminal")};
}

StageBoardPage StageBoardPage::fromJson(const Json& value)
{
    StageBoardPage page;
    page.nextCursor = stage_json::pageCursor(value);
    if (value.is_object()) {
        if (const auto items = value.find("items"); items != value.end() && items->is_array()) {
            for (const Json& item : *items) {
                if (item.is_object())
                    page.items.append(StageBoardItem::fromJson(item));
            }
        }
    }
    return page;
}

} // namespace tolvik
