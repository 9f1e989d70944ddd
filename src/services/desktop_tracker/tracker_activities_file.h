#pragma once

#include "utils/json/json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace tolvik {

// "activities.json": {"activities": [activity JSON, ...]}. The activity record is the engine's;
// these read and write the envelope around whatever JSON it gives.
QByteArray encodeTrackerActivityObjects(const std::vector<Json>& activities);
// Never fails: text that is not a JSON object, a missing or null "activities", or one that is
// not a list gives no activities.
std::vector<Json> decodeTrackerActivityObjects(QByteArrayView text);

// `Activity` has toJson() and a static fromJson(const Json&) -> std::optional<Activity>.
template<typename Activity>
QByteArray encodeTrackerActivities(const std::vector<Activity>& activities)
{
    std::vector<Json> objects;
    objects.reserve(activities.size());
    for (const Activity& activity : activities)
        objects.push_back(activity.toJson());
    return encodeTrackerActivityObjects(objects);
}

// Elements that read as nothing are skipped; the order is kept.
template<typename Activity>
std::vector<Activity> decodeTrackerActivities(QByteArrayView text)
{
    std::vector<Activity> activities;
    for (const Json& object : decodeTrackerActivityObjects(text))
        if (std::optional<Activity> activity = Activity::fromJson(object))
            activities.push_back(std::move(*activity));
    return activities;
}

} // namespace tolvik
