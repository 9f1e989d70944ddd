#pragma once

#include "utils/json/json.h"

#include <QList>

#include <string>
#include <string_view>

namespace tolvik::github_json {

// The list rule of the GitHub records: only an array counts (anything else
// reads as empty) and elements that are not objects are skipped.
template<typename Record>
QList<Record> objectList(const Json& object, std::string_view key)
{
    QList<Record> records;
    const auto list = object.find(std::string(key));
    if (list == object.end() || !list->is_array())
        return records;
    for (const Json& entry : *list) {
        if (entry.is_object())
            records.append(Record::fromJson(entry));
    }
    return records;
}

} // namespace tolvik::github_json
