// What is linked to a room or a document, as the linked-work views read it:
//   GET /api/v1/chat/rooms/{id}/linked-work?kind=task|document&limit=8
//       {"items": [{"kind", "id", "title", "status", "updated_at", "via", "assignee_name",
//       "due_date", "call_role", "call_at"}], "has_more"}; 204 when nothing is linked; 404 unless
//       the caller takes part in the room. Tasks: those whose "chat_room_id" is the room or that
//       are linked to it ("via" ["room"] or ["link"]). Documents: the room's discussion page and the
//       pages imported from it ("source_room_id"), with a stored "call_role" and "call_at".
//   GET /api/v1/documents/{id}/linked-work
//       {"data": {"room_id", "goals", "tasks", "more_tasks", "done_task_count", "pages",
//       "more_pages"}}: the tasks of the page's discussion room (goals among them apart, with their
//       subtasks done and in all), its child pages; at most 8 tasks and 8 pages.
#include "api_context.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

constexpr int kLinkedWorkMaxLimit = 50;

bool linkedWorkTrashed(const Json& row)
{
    const auto it = row.find("deleted_at");
    return it != row.end() && it->is_string();
}

// Newest update first, as the server lists recent work.
void linkedWorkNewestFirst(QList<Json>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return jsonString(a, "updated_at") > jsonString(b, "updated_at");
    });
}

Json linkedWorkCopy(const Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() && !it->get<std::string>().empty() ? *it : Json();
}

Json linkedWorkTaskItem(const Json& row, const char* via)
{
    Json item{{"kind", "task"},
              {"id", row.value("id", Json())},
              {"title", row.value("title", Json(""))},
              {"status", linkedWorkCopy(row, "status")},
              {"updated_at", linkedWorkCopy(row, "updated_at")},
              {"via", Json::array({via})},
              {"assignee_name", linkedWorkCopy(row, "assignee_name")},
              {"due_date", linkedWorkCopy(row, "due_date")}};
    return item;
}

Json linkedWorkDocumentItem(const Json& document, const char* via)
{
    return Json{{"kind", "document"},
                {"id", document.value("id", Json())},
                {"title", document.value("title", Json(""))},
                {"updated_at", linkedWorkCopy(document, "updated_at")},
                {"via", Json::array({via})},
                {"call_role", linkedWorkCopy(document, "call_role")},
                {"call_at", linkedWorkCopy(document, "call_at")}};
}

// The visible, live tasks discussed in a room, each with how it got there.
QList<std::pair<Json, const char*>> linkedWorkRoomTasks(Store& store, const QString& roomId, const QString& userId)
{
    QSet<QString> linked;
    for (const Json& link : store.taskChatLinksOfRoom(roomId))
        linked.insert(jsonString(link, "task_id"));
    QList<Json> rows;
    for (const TaskRecord& task : store.tasks()) {
        const QString id = jsonString(task.row, "id");
        if (linkedWorkTrashed(task.row) || task.row.value("is_template", false) == true)
            continue;
        if (jsonString(task.row, "chat_room_id") != roomId && !linked.contains(id))
            continue;
        if (!standInCanSeeTask(store, id, userId))
            continue;
        rows.append(task.row);
    }
    linkedWorkNewestFirst(rows);
    QList<std::pair<Json, const char*>> out;
    for (const Json& row : std::as_const(rows))
        out.append({row, jsonString(row, "chat_room_id") == roomId ? "room" : "link"});
    return out;
}

int linkedWorkLimit(const HttpRequest& request)
{
    bool ok = false;
    const int asked = request.queryValue(QStringLiteral("limit")).toInt(&ok);
    return ok && asked > 0 ? std::min(asked, kLinkedWorkMaxLimit) : 8;
}

} // namespace

void registerLinkedWorkRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/linked-work"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const std::optional<RoomRecord> room = store.room(roomId);
        if (!room || !store.isParticipant(roomId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Room not found"));
        const QString kind = request.queryValue(QStringLiteral("kind"));
        if (kind != QLatin1String("task") && kind != QLatin1String("document"))
            return HttpResponse::detailText(422, QStringLiteral("kind must be task or document"));
        const int limit = linkedWorkLimit(request);

        QList<Json> items;
        if (kind == QLatin1String("task")) {
            for (const auto& [row, via] : linkedWorkRoomTasks(store, roomId, user.userId))
                items.append(linkedWorkTaskItem(row, via));
        } else {
            const QString discussed = fromStd(store.roomExtras(roomId).value("document_id", std::string()));
            QList<Json> documents;
            for (const Json& document : documentRoutesOfTeam(store, room->teamId)) {
                const QString id = jsonString(document, "id");
                if ((id == discussed || jsonString(document, "source_room_id") == roomId)
                    && documentRoutesCanRead(store, document, user.userId))
                    documents.append(document);
            }
            linkedWorkNewestFirst(documents);
            for (const Json& document : std::as_const(documents))
                items.append(linkedWorkDocumentItem(
                    document, jsonString(document, "id") == discussed ? "discussion" : "source_room"));
        }
        if (items.isEmpty())
            return HttpResponse::noContent();
        Json listed = Json::array();
        for (qsizetype i = 0; i < items.size() && i < limit; ++i)
            listed.push_back(items.at(i));
        return HttpResponse::json(200, Json{{"items", std::move(listed)}, {"has_more", items.size() > limit}});
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/{id}/linked-work"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> document = documentRoutesRead(store, id);
        if (!document || !documentRoutesCanRead(store, *document, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        constexpr int limit = 8;
        Json data = Json::object();
        const std::optional<QString> roomId = store.meta(QStringLiteral("document_room:") + id);
        data["room_id"] = roomId && store.room(*roomId) ? Json(toStd(*roomId)) : Json();

        Json goals = Json::array();
        Json tasks = Json::array();
        int taskCount = 0;
        int done = 0;
        if (roomId) {
            const QList<TaskRecord> all = store.tasks();
            for (const auto& [row, via] : linkedWorkRoomTasks(store, *roomId, user.userId)) {
                const QString taskId = jsonString(row, "id");
                if (jsonString(row, "planning_role") == QLatin1String("goal")) {
                    int childrenDone = 0;
                    int children = 0;
                    for (const TaskRecord& child : all) {
                        const auto parents = child.row.find("parent_ids");
                        if (linkedWorkTrashed(child.row) || parents == child.row.end() || !parents->is_array()
                            || std::find(parents->begin(), parents->end(), Json(toStd(taskId))) == parents->end()
                            || !standInCanSeeTask(store, jsonString(child.row, "id"), user.userId))
                            continue;
                        ++children;
                        if (jsonString(child.row, "status") == QLatin1String("done"))
                            ++childrenDone;
                    }
                    goals.push_back(Json{{"id", row.value("id", Json())},
                                         {"title", row.value("title", Json(""))},
                                         {"status", linkedWorkCopy(row, "status")},
                                         {"done", childrenDone},
                                         {"total", children}});
                    continue;
                }
                ++taskCount;
                if (jsonString(row, "status") == QLatin1String("done"))
                    ++done;
                if (int(tasks.size()) < limit)
                    tasks.push_back(linkedWorkTaskItem(row, via));
            }
        }
        data["goals"] = std::move(goals);
        data["tasks"] = std::move(tasks);
        data["more_tasks"] = std::max(0, taskCount - limit);
        data["done_task_count"] = done;

        QList<Json> children;
        for (const Json& page : documentRoutesOfTeam(store, jsonString(*document, "team_id")))
            if (jsonString(page, "parent_id") == id && documentRoutesCanRead(store, page, user.userId))
                children.append(page);
        linkedWorkNewestFirst(children);
        Json pages = Json::array();
        for (qsizetype i = 0; i < children.size() && i < limit; ++i)
            pages.push_back(linkedWorkDocumentItem(children.at(i), "child"));
        data["pages"] = std::move(pages);
        data["more_pages"] = std::max<qsizetype>(0, children.size() - limit);
        return HttpResponse::json(200, Json{{"data", std::move(data)}});
    }));
}

} // namespace tolvik::devbackend
