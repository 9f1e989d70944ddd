#include "providers/search/people_search_controller.h"

namespace tolvik {

QString PeopleSearchControllerBase::searchKey(const std::optional<QString>& scope, const QString& trimmedQuery)
{
    Json key = Json::array();
    key.push_back(scope ? Json(scope->toStdString()) : Json());
    key.push_back(trimmedQuery.toStdString());
    return toJsonString(key);
}

} // namespace tolvik
