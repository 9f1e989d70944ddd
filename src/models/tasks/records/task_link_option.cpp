#include "models/tasks/records/task_link_option.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

TaskLinkOption taskLinkOptionFromJson(const Json& json)
{
    TaskLinkOption option;
    option.id = JsonRead::text(json, "id").value_or(QString());
    option.title = JsonRead::text(json, "title").value_or(QString());
    option.badge = JsonRead::text(json, "badge").value_or(QString());
    if (const std::optional<QString> status = JsonRead::text(json, "status"))
        option.status = taskStatusFromWire(*status).value_or(TaskStatus::backlog);
    option.detail = JsonRead::text(json, "detail");
    option.section = JsonRead::text(json, "section");
    return option;
}

} // namespace tolvik
