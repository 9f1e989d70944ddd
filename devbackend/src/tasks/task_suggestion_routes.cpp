#include "task_suggestion_routes.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QUuid>

namespace tolvik::devbackend {

namespace {

QStringList textList(const Json& row, const char* key)
{
    QStringList out;
    if (row.contains(key) && row[key].is_array())
        for (const Json& item : row[key])
            if (item.is_string())
                out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

// The titles of the task's children now, lower-cased.
QSet<QString> childTitles(Store& store, const QString& taskId)
{
    QSet<QString> titles;
    for (const TaskRecord& task : store.tasks())
        if (textList(task.row, "parent_ids").contains(taskId) && !task.row.contains("deleted_at"))
            titles.insert(jsonString(task.row, "title").trimmed().toLower());
    return titles;
}

Json suggestion(const QString& id, const QString& title, const QString& description, const QString& rationale,
                const char* origin, const QString& templateId, const QString& stepId, Json rewards)
{
    return Json{{"suggestion_id", toStd(id)},
                {"title", toStd(title)},
                {"description", toStd(description)},
                {"rationale", toStd(rationale)},
                {"origin", origin},
                {"source_template_id", templateId.isEmpty() ? Json(nullptr) : Json(toStd(templateId))},
                {"source_template_step_id", stepId.isEmpty() ? Json(nullptr) : Json(toStd(stepId))},
                {"reward_effects", std::move(rewards)}};
}

Json scriptedSuggestions(Store& store, const QString& taskId, const Json& row)
{
    const QSet<QString> taken = childTitles(store, taskId);
    Json list = Json::array();
    const QString templateId = jsonString(row, "source_template_id");
    if (!templateId.isEmpty()) {
        for (const TaskRecord& step : store.tasks()) {
            if (!textList(step.row, "parent_ids").contains(templateId) || step.row.contains("deleted_at"))
                continue;
            const QString title = jsonString(step.row, "title");
            if (title.trimmed().isEmpty() || taken.contains(title.trimmed().toLower()))
                continue;
            const QString stepId = jsonString(step.row, "id");
            Json rewards = step.row.contains("reward_effects") ? step.row["reward_effects"] : Json::array();
            list.push_back(suggestion(QStringLiteral("sg-") + taskId + QLatin1Char('-') + stepId, title,
                                      jsonString(step.row, "description"), QStringLiteral("A step of the template"),
                                      "template", templateId, stepId, std::move(rewards)));
        }
        return list;
    }
    const QString subject = jsonString(row, "title").trimmed().isEmpty() ? QStringLiteral("the task")
                                                                         : jsonString(row, "title").trimmed();
    const struct {
        const char* verb;
        const char* description;
        const char* rationale;
    } steps[] = {
        {"Outline", "List what done looks like and what is out of scope.", "Agreeing on the goal first saves rework"},
        {"Draft", "Make a first version to react to.", ""},
        {"Review", "", "Someone else's eyes catch what the author misses"},
    };
    int n = 0;
    for (const auto& step : steps) {
        ++n;
        const QString title = QString::fromLatin1(step.verb) + QLatin1Char(' ') + subject;
        if (taken.contains(title.toLower()))
            continue;
        Json rewards = Json::array();
        if (n == 1)
            rewards.push_back(Json{{"currency", "knowledge"}, {"effect", "absolute"}, {"value", 25}, {"target", "self"}});
        list.push_back(suggestion(QStringLiteral("sg-") + taskId + QLatin1Char('-') + QString::number(n), title,
                                  QString::fromLatin1(step.description), QString::fromLatin1(step.rationale), "model",
                                  QString(), QString(), std::move(rewards)));
    }
    return list;
}

} // namespace

void registerTaskSuggestionRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    const QString base = QStringLiteral("/api/v1/tasks");

    router.add("POST", base + QStringLiteral("/{id}/enrich"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> row = standInTaskRow(store, id);
        if (!row || !standInCanSeeTask(store, id, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Task not found"));
        return HttpResponse::json(200, Json{{"data", Json{{"suggestions", scriptedSuggestions(store, id, *row)}}}});
    }));

    router.add("POST", base + QStringLiteral("/{id}/suggestions/accept"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> parent = standInTaskRow(store, id);
        if (!parent || !standInCanSeeTask(store, id, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Task not found"));
        if (!standInCanWriteTask(store, id, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You can't edit this task"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!body->contains("suggestions") || !(*body)["suggestions"].is_array())
            return HttpResponse::errorForm(400, QStringLiteral("invalid_suggestion"),
                                           QStringLiteral("suggestions must be a list"), Json::object());
        const Json& list = (*body)["suggestions"];
        for (const Json& entry : list)
            if (!entry.is_object() || jsonString(entry, "title").trimmed().isEmpty())
                return HttpResponse::errorForm(400, QStringLiteral("invalid_suggestion"),
                                               QStringLiteral("Every suggestion needs a title"), Json::object());
        Json made = Json::array();
        for (const Json& entry : list) {
            Json row = Json::object();
            row["id"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
            row["title"] = toStd(jsonString(entry, "title").trimmed());
            row["description"] = toStd(jsonString(entry, "description"));
            row["status"] = "todo";
            row["priority"] = "none";
            row["parent_ids"] = Json::array({toStd(id)});
            row["created_by"] = toStd(user.userId);
            row["user_id"] = toStd(user.userId);
            row["task_assignments"] = Json::array();
            if (parent->contains("team_id"))
                row["team_id"] = (*parent)["team_id"];
            for (const char* key : {"source_template_id", "source_template_step_id"})
                if (hasString(entry, key))
                    row[key] = toStd(jsonString(entry, key));
            const Json stored = standInPutTask(store, std::move(row));
            standInPublishTaskChange(context, std::nullopt, stored, QStringLiteral("created"), user.userId);
            made.push_back(standInTaskWire(store, stored, user.userId));
        }
        return HttpResponse::json(200, Json{{"data", std::move(made)}});
    }));
}

} // namespace tolvik::devbackend
