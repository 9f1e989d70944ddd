#include "models/stages/stage_move.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

QList<StageMove> StageMove::parseList(const Json& value)
{
    QList<StageMove> moves;
    if (!value.is_array())
        return moves;
    for (const Json& element : value) {
        if (!element.is_object())
            continue;
        const auto filled = [&element](const char* key) {
            return JsonRead::text(element, key).value_or(QString());
        };
        StageMove move{filled("task_id"), filled("title"), filled("group"), filled("from_stage"), filled("to_stage")};
        if (move.taskId.isEmpty() || move.group.isEmpty() || move.fromStage.isEmpty() || move.toStage.isEmpty())
            continue;
        moves.append(std::move(move));
    }
    return moves;
}

} // namespace tolvik
