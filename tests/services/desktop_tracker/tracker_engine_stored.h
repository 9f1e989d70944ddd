#pragma once

// Activities as "activities.json" keeps them, for starting an engine with the work it knew.

#include "models/time_tracking/tracker_blocks.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik::tracker_script {

struct StoredWindow
{
    QString app;
    QString context;
    QString role = QStringLiteral("primary");
    QStringList states;
};

struct StoredActivity
{
    QString id;
    std::optional<QString> task;
    QString lastFocus = QStringLiteral("2026-03-02T08:00:00Z");
    std::vector<StoredWindow> windows;
    bool agent = false;
    std::optional<QString> parent;
    bool notWork = false;
};

inline QString storedKey(const QString& app, const QString& context = {})
{
    TrackerResource resource;
    resource.appId = app;
    resource.context = context;
    return resource.key();
}

inline Json storedActivityJson(const StoredActivity& activity)
{
    Json resources = Json::array();
    for (const StoredWindow& window : activity.windows) {
        Json states = Json::array();
        for (const QString& state : window.states)
            states.push_back(state);
        resources.push_back({{"resource", {{"kind", "window"}, {"app_id", window.app}, {"app_name", window.app}, {"context", window.context}}},
                             {"role", window.role},
                             {"states", states}});
    }
    Json json = Json::object();
    json["id"] = activity.id;
    json["decision"] = {{"task_id", activity.task ? Json(*activity.task) : Json(nullptr)},
                        {"not_work", activity.notWork},
                        {"reason", activity.task ? Json("match") : Json("none")},
                        {"suggestions", Json::array()}};
    json["last_focus"] = activity.lastFocus;
    json["agent"] = activity.agent;
    if (activity.parent)
        json["parent_id"] = *activity.parent;
    json["resources"] = resources;
    return json;
}

inline QByteArray storedFile(const std::vector<StoredActivity>& activities)
{
    Json list = Json::array();
    for (const StoredActivity& activity : activities)
        list.push_back(storedActivityJson(activity));
    return QByteArray::fromStdString(Json({{"activities", list}}).dump());
}

// A window resource in the state "title\n".
inline TrackerResource storedWindow(const QString& app, const QString& title, const QString& context = {})
{
    TrackerResource resource;
    resource.appId = app;
    resource.appName = app;
    resource.context = context;
    resource.title = title;
    return resource;
}

} // namespace tolvik::tracker_script
