#pragma once

#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <QList>

#include <string_view>

namespace tolvik::record_json {

// A list of objects under `key`: absent or null is empty, a non-list throws,
// elements that are not objects are skipped, the others go through `read`.
template <typename Read>
auto objectList(const Json& object, std::string_view key, Read read)
{
    QList<decltype(read(object))> items;
    if (const Json* list = optionalList(object, key))
        for (const Json& element : *list)
            if (element.is_object())
                items.append(read(element));
    return items;
}

// The records' toJson forms as a list.
template <typename Item>
Json listJson(const QList<Item>& items)
{
    Json list = Json::array();
    for (const Item& item : items)
        list.push_back(item.toJson());
    return list;
}

} // namespace tolvik::record_json
