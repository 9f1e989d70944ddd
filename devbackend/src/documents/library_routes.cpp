// The library tree over the stored documents (all answers in the {"data": ...} envelope):
//   GET    /api/v1/library/tree        ?lens&team_id&parent_id&meeting_source&labels&cursor&limit:
//                                      {"items","next_cursor"[,"labels"]}; the cursor is an offset
//   GET    /api/v1/library/overview/{id}  a page's overview: what is filed under it, by kind, and its archive
//   POST   /api/v1/documents/move      {"document_ids","parent_id","confirm_disclosure"}: {"moved","refused"};
//                                      one page that needs the confirmation is answered 409
//   POST   /api/v1/documents/{id}/parents  {"parent_id","confirm_disclosure"}: adds a second parent
//   DELETE /api/v1/documents/{id}/parents/{parentId}
//   POST   /api/v1/documents/{id}/archive | /unarchive: {"document"}
//   POST   /api/v1/library/rooms/{roomId}/messages/{messageId}/save  {"url"?}: {"created","document"}
//   POST   /api/v1/library/scaffold    {"team_id"}: the starting collections, made once
//   POST   /api/v1/documents/{id}/merge  {"into_id","confirm_disclosure"} | {"into_id","settle"} | {"undo"}
//   POST   /api/v1/documents/similar   {"document_id","limit"}: {"similar"}
//   PATCH  /api/v1/documents/{id}/kind {"kind","role","label","lifecycle"}: {"document"}
//   POST   /api/v1/library/organise    {"team_id"}: {"started","message","room_id"} (admins only)
// A page's parents are the row's "library_parents" list (its "parent_id" until it has one); a
// private page placed under a workspace page becomes the workspace's, which needs the caller's
// confirmation ("confirm_disclosure_required" with "readers_gained"). Writes publish
// "documents.changed" and "library.changed" ({"workspace_id"}) to the team.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "document_records.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

const QStringList kLibraryLenses{"wiki", "mine", "source", "archive", "trash"};
const QStringList kLibrarySourceKinds{"transcript", "recording", "import"};

QStringList libraryParentsOf(const Json& document)
{
    QStringList parents;
    if (const auto list = document.find("library_parents"); list != document.end() && list->is_array()) {
        for (const Json& id : *list)
            if (id.is_string())
                parents.append(fromStd(id.get<std::string>()));
        return parents;
    }
    if (const QString parent = jsonString(document, "parent_id"); !parent.isEmpty())
        parents.append(parent);
    return parents;
}

void librarySetParents(Json& document, const QStringList& parents)
{
    Json list = Json::array();
    for (const QString& id : parents)
        list.push_back(toStd(id));
    document["library_parents"] = std::move(list);
    document["parent_id"] = parents.isEmpty() ? Json() : Json(toStd(parents.first()));
}

bool libraryTrashed(const Json& document)
{
    const auto deleted = document.find("deleted_at");
    return deleted != document.end() && !deleted->is_null();
}

bool libraryArchived(const Json& document)
{
    return jsonString(document, "status") == QLatin1String("archived");
}

bool libraryPrivate(const Json& document)
{
    return jsonString(document, "visibility") == QLatin1String("private");
}

bool libraryCollection(const Json& document)
{
    return jsonString(document, "kind") == QLatin1String("collection");
}

QString libraryLifecycle(const Json& document)
{
    const QString stored = jsonString(document, "lifecycle");
    if (!stored.isEmpty())
        return stored;
    return kLibrarySourceKinds.contains(jsonString(document, "kind")) ? QStringLiteral("source")
                                                                      : QStringLiteral("evergreen");
}

// The pages of the scope the caller may read: a team's, or without one every page the caller made.
QList<Json> libraryScopePages(Store& store, const QString& teamId, const QString& userId)
{
    if (!teamId.isEmpty())
        return store.isTeamMember(teamId, userId) ? documentRoutesOfTeam(store, teamId) : QList<Json>{};
    QList<Json> own;
    for (const auto& [team, role] : store.teamsOfUser(userId)) {
        (void)role;
        for (const Json& page : documentRoutesOfTeam(store, team.id))
            if (jsonString(page, "created_by") == userId)
                own.append(page);
    }
    return own;
}

// Another member's private page is not listed.
bool libraryVisibleTo(const Json& document, const QString& userId)
{
    return !libraryPrivate(document) || jsonString(document, "created_by") == userId;
}

Json libraryRowOf(const Json& document, bool hasChildren)
{
    Json row = Json::object();
    row["node"] = "document";
    row["id"] = document.value("id", Json());
    row["title"] = document.value("title", Json(""));
    for (const char* key : {"kind", "role", "label", "lifecycle", "team_id", "updated_at", "deleted_at"})
        row[key] = document.value(key, Json());
    row["status"] = document.value("status", Json("draft"));
    row["visibility"] = libraryPrivate(document) ? "private" : "team";
    row["owner_id"] = document.value("created_by", Json());
    row["has_children"] = hasChildren;
    row["is_pinned"] = document.value("is_pinned", Json(false));
    return row;
}

Json librarySection(const char* name, const char* title, bool hasChildren = true)
{
    return Json{{"node", "section"},
                {"id", std::string("section:") + name},
                {"section", name},
                {"title", title},
                {"has_children", hasChildren}};
}

void libraryPublish(ApiContext& context, const Json& document, const QString& action)
{
    documentRoutesPublishChanged(context, document, action);
    const QString teamId = jsonString(document, "team_id");
    for (const auto& member : context.store.teamMembers(teamId))
        context.hub.publishInbox(member.first, QStringLiteral("library.changed"), QStringLiteral("library"),
                                 Json{{"workspace_id", toStd(teamId)}});
}

HttpResponse libraryData(int status, Json data)
{
    return HttpResponse::json(status, Json{{"data", std::move(data)}});
}

// The page when the caller is a member of its team; else none.
std::optional<Json> libraryPage(Store& store, const QString& id, const QString& userId)
{
    std::optional<Json> document = documentRoutesRead(store, id);
    if (!document || !documentRoutesMember(store, jsonString(*document, "team_id"), userId)
        || !libraryVisibleTo(*document, userId))
        return std::nullopt;
    return document;
}

// Whether `candidate` is `id` or lies below it.
bool libraryIsWithin(Store& store, const QString& candidate, const QString& id)
{
    QStringList queue{candidate};
    QSet<QString> seen;
    while (!queue.isEmpty()) {
        const QString next = queue.takeFirst();
        if (next == id)
            return true;
        if (seen.contains(next))
            continue;
        seen.insert(next);
        if (const std::optional<Json> page = documentRoutesRead(store, next))
            queue.append(libraryParentsOf(*page));
    }
    return false;
}

// How many more people would read `document` under `parentId`: none unless a private page goes
// under a workspace page.
int libraryReadersGained(Store& store, const Json& document, const std::optional<Json>& parent)
{
    if (!libraryPrivate(document) || !parent || libraryPrivate(*parent))
        return 0;
    return std::max<int>(0, static_cast<int>(store.teamMembers(jsonString(document, "team_id")).size()) - 1);
}

HttpResponse libraryDisclosureRefusal(int readers)
{
    return HttpResponse::errorForm(409, QStringLiteral("confirm_disclosure_required"),
                                   QStringLiteral("Moving it there lets %1 more people read it.").arg(readers),
                                   Json{{"readers_gained", readers}});
}

struct LibraryMoveCheck
{
    std::optional<Json> document;
    std::optional<Json> parent;
    QString code;    // empty: may move
    QString message;
    int readers = 0;
};

LibraryMoveCheck libraryCheckMove(Store& store, const QString& id, const QString& parentId, const QString& userId,
                                  bool confirm)
{
    LibraryMoveCheck check;
    check.document = libraryPage(store, id, userId);
    if (!check.document) {
        check.code = QStringLiteral("not_found");
        check.message = QStringLiteral("Document not found");
        return check;
    }
    if (!parentId.isEmpty()) {
        check.parent = libraryPage(store, parentId, userId);
        if (!check.parent || jsonString(*check.parent, "team_id") != jsonString(*check.document, "team_id")) {
            check.code = QStringLiteral("parent_not_found");
            check.message = QStringLiteral("That place is not in this library");
            return check;
        }
        if (libraryIsWithin(store, parentId, id)) {
            check.code = QStringLiteral("cycle");
            check.message = QStringLiteral("A page can't go inside itself");
            return check;
        }
    }
    check.readers = libraryReadersGained(store, *check.document, check.parent);
    if (check.readers > 0 && !confirm) {
        check.code = QStringLiteral("confirm_disclosure_required");
        check.message = QStringLiteral("Moving it there lets %1 more people read it.").arg(check.readers);
    }
    return check;
}

// A flag of a request body: true only for the JSON literal true.
bool libraryFlag(const RequestBody& body, const char* key)
{
    const auto value = body.find(key);
    return value != body.end() && value->is_boolean() && value->get<bool>();
}

QString libraryNow()
{
    return isoFromMicros(nowMicros());
}

// The tree level the query names, before paging.
// "calls" takes every meeting of a call (the product's own and outside apps'); another filter its
// own source.
bool libraryMeetingMatches(QString source, const QString& filter)
{
    if (source.isEmpty())
        source = QStringLiteral("tolvik");
    if (filter.isEmpty() || filter == QLatin1String("all"))
        return true;
    if (filter == QLatin1String("calls"))
        return source != QLatin1String("in_person") && source != QLatin1String("upload");
    return source == filter;
}

Json libraryLevelItems(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    Store& store = context.store;
    const QString lens = kLibraryLenses.contains(request.queryValue(QStringLiteral("lens")))
                             ? request.queryValue(QStringLiteral("lens"))
                             : QStringLiteral("wiki");
    const QString teamId = request.queryValue(QStringLiteral("team_id"));
    const QString parentId = request.queryValue(QStringLiteral("parent_id"));
    const QList<Json> pages = libraryScopePages(store, teamId, user.userId);

    QHash<QString, int> childCount;
    for (const Json& page : pages)
        if (!libraryTrashed(page) && !libraryArchived(page) && libraryVisibleTo(page, user.userId))
            for (const QString& parent : libraryParentsOf(page))
                ++childCount[parent];
    const auto row = [&](const Json& page) { return libraryRowOf(page, childCount.value(jsonString(page, "id")) > 0); };
    const auto live = [&](const Json& page) {
        return !libraryTrashed(page) && !libraryArchived(page) && libraryVisibleTo(page, user.userId);
    };

    Json items = Json::array();
    if (parentId.isEmpty()) {
        if (lens == QLatin1String("wiki")) {
            for (const Json& page : pages)
                if (live(page) && libraryCollection(page) && libraryParentsOf(page).isEmpty())
                    items.push_back(row(page));
            items.push_back(librarySection("pinned", "Pinned"));
            items.push_back(librarySection("drafts", "Drafts"));
            items.push_back(librarySection("to_file", "To file"));
            items.push_back(librarySection("rooms", "Rooms"));
            items.push_back(librarySection("meetings", "Meetings", false));
            items.push_back(librarySection("recordings", "Recordings", false));
            return items;
        }
        for (const Json& page : pages) {
            if (!libraryVisibleTo(page, user.userId))
                continue;
            const bool keep = lens == QLatin1String("trash")     ? libraryTrashed(page)
                              : lens == QLatin1String("archive") ? !libraryTrashed(page) && libraryArchived(page)
                              : lens == QLatin1String("mine")    ? live(page) && jsonString(page, "created_by") == user.userId
                                                                 : live(page) && libraryLifecycle(page) == QLatin1String("source");
            if (keep)
                items.push_back(row(page));
        }
        return items;
    }
    if (parentId == QLatin1String("section:pinned") || parentId == QLatin1String("section:drafts")
        || parentId == QLatin1String("section:to_file") || parentId == QLatin1String("section:recordings")) {
        for (const Json& page : pages) {
            if (!live(page))
                continue;
            const bool top = libraryParentsOf(page).isEmpty() && !libraryCollection(page);
            const bool keep = parentId == QLatin1String("section:pinned") ? libraryFlag(page, "is_pinned")
                              : parentId == QLatin1String("section:drafts") ? top && libraryPrivate(page)
                              : parentId == QLatin1String("section:to_file")
                                  ? top && !libraryPrivate(page)
                                  : jsonString(page, "kind") == QLatin1String("recording");
            if (keep)
                items.push_back(row(page));
        }
        return items;
    }
    if (parentId == QLatin1String("section:rooms")) {
        for (const RoomRecord& room : store.roomsOfUser(user.userId)) {
            if (!teamId.isEmpty() && room.teamId != teamId)
                continue;
            const std::optional<QString> collection = store.meta(QStringLiteral("library:room_collection:") + room.id);
            items.push_back(Json{{"node", "room"},
                                 {"id", toStd(QStringLiteral("room:") + room.id)},
                                 {"room_id", toStd(room.id)},
                                 {"title", toStd(room.name)},
                                 {"room_type", toStd(room.type)},
                                 {"last_activity_at", toStd(isoFromMicros(room.updatedAt))},
                                 {"has_children", true},
                                 {"collection_id", collection ? Json(toStd(*collection)) : Json()}});
        }
        return items;
    }
    if (parentId.startsWith(QLatin1String("room:"))) {
        const QString roomId = parentId.mid(5);
        if (!store.isParticipant(roomId, user.userId))
            return items;
        static const QRegularExpression link(QStringLiteral("https?://\\S+"));
        for (const Json& message : store.roomMessages(roomId, 0, 0, 500, true, user.userId)) {
            const QString messageId = jsonString(message, "id");
            const std::optional<QString> saved =
                store.meta(QStringLiteral("library:saved:") + roomId + QLatin1Char(':') + messageId);
            Json item{{"node", "room_item"},       {"id", toStd(QStringLiteral("item:") + messageId)},
                      {"room_id", toStd(roomId)},  {"message_id", toStd(messageId)},
                      {"sender_id", message.value("sender_id", Json())},
                      {"created_at", message.value("created_at", Json())},
                      {"saved_document_id", saved ? Json(toStd(*saved)) : Json()}};
            if (!jsonString(message, "file_url").isEmpty()) {
                const QString mime = jsonString(message, "mime_type");
                item["kind"] = mime.startsWith(QLatin1String("image/"))   ? "image"
                               : mime.startsWith(QLatin1String("video/")) ? "video"
                               : mime.startsWith(QLatin1String("audio/")) ? "audio"
                                                                          : "file";
                item["title"] = message.value("file_name", Json(""));
                for (const char* key : {"file_name", "mime_type", "file_size"})
                    item[key] = message.value(key, Json());
                item["url"] = message["file_url"];
            } else if (const QRegularExpressionMatch found = link.match(jsonString(message, "content")); found.hasMatch()) {
                item["kind"] = "link";
                item["title"] = toStd(found.captured(0));
                item["url"] = toStd(found.captured(0));
            } else {
                continue;
            }
            items.push_back(std::move(item));
        }
        return items;
    }
    if (parentId == QLatin1String("section:meetings")) {
        const QString source = request.queryValue(QStringLiteral("meeting_source"));
        const std::optional<QString> text = store.meta(QStringLiteral("library:meetings:") + teamId);
        const std::optional<Json> meetings = text ? parseJson(text->toUtf8()) : std::nullopt;
        if (meetings && meetings->is_array())
            for (const Json& meeting : *meetings)
                if (meeting.is_object() && libraryMeetingMatches(jsonString(meeting, "source"), source))
                    items.push_back(meeting);
        return items;
    }
    for (const Json& page : pages)
        if (live(page) && libraryParentsOf(page).contains(parentId))
            items.push_back(row(page));
    return items;
}

QStringList libraryWords(const QString& title)
{
    QStringList words = title.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts);
    words.removeDuplicates();
    return words;
}

QString librarySettledKey(const QString& a, const QString& b)
{
    return QStringLiteral("library:settled:") + std::min(a, b) + QLatin1Char(':') + std::max(a, b);
}

} // namespace

void registerLibraryRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/library/tree"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!teamId.isEmpty() && !store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const Json all = libraryLevelItems(context, request, user);
        bool ok = false;
        int limit = request.queryValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0)
            limit = 100;
        limit = std::min(limit, 200);
        const int from = std::max(0, request.queryValue(QStringLiteral("cursor")).toInt());
        Json items = Json::array();
        for (int i = from; i < static_cast<int>(all.size()) && i < from + limit; ++i)
            items.push_back(all[static_cast<std::size_t>(i)]);
        Json data{{"items", std::move(items)},
                  {"next_cursor", from + limit < static_cast<int>(all.size()) ? Json(std::to_string(from + limit)) : Json()}};
        if (request.queryValue(QStringLiteral("labels")) == QLatin1String("true")) {
            Json labels = Json::array();
            QSet<QString> seen;
            for (const Json& page : libraryScopePages(store, teamId, user.userId)) {
                const QString label = jsonString(page, "label");
                if (!label.isEmpty() && !seen.contains(label.toLower())) {
                    seen.insert(label.toLower());
                    labels.push_back(Json{{"label", toStd(label)}});
                }
            }
            data["labels"] = std::move(labels);
        }
        return libraryData(200, std::move(data));
    }));

    router.add("GET", QStringLiteral("/api/v1/library/overview/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> page = libraryPage(store, id, user.userId);
        if (!page)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        // The page's overview from the pages filed under it: processes, working pages, decisions,
        // meeting notes, sub-collections with their counts, the newest changes and the archive.
        const QList<Json> team = documentRoutesOfTeam(store, jsonString(*page, "team_id"));
        auto readable = [&user](const Json& document) {
            return !libraryTrashed(document) && libraryVisibleTo(document, user.userId);
        };
        auto under = [](const Json& document, const QString& parent) {
            return libraryParentsOf(document).contains(parent);
        };
        auto entry = [](const Json& document) {
            return Json{{"id", jsonString(document, "id").toStdString()},
                        {"title", jsonString(document, "title").toStdString()},
                        {"updated_at", jsonString(document, "updated_at").toStdString()}};
        };
        Json processes = Json::array();
        Json working = Json::array();
        Json decisions = Json::array();
        Json meetings = Json::array();
        Json collections = Json::array();
        QList<Json> changed;
        int archived = 0;
        for (const Json& child : team) {
            if (!readable(child) || !under(child, id))
                continue;
            if (libraryArchived(child)) {
                ++archived;
                continue;
            }
            const QString kind = jsonString(child, "kind");
            changed.append(child);
            if (libraryCollection(child)) {
                const QString childId = jsonString(child, "id");
                int pages = 0;
                int childProcesses = 0;
                int childWorking = 0;
                for (const Json& grandchild : team) {
                    if (!readable(grandchild) || libraryArchived(grandchild) || !under(grandchild, childId))
                        continue;
                    ++pages;
                    if (jsonString(grandchild, "kind") == QLatin1String("process"))
                        ++childProcesses;
                    else if (libraryLifecycle(grandchild) == QLatin1String("working"))
                        ++childWorking;
                }
                collections.push_back(Json{{"id", childId.toStdString()},
                                           {"title", jsonString(child, "title").toStdString()},
                                           {"pages", pages},
                                           {"processes", childProcesses},
                                           {"in_progress", childWorking}});
            } else if (kind == QLatin1String("process")) {
                processes.push_back(entry(child));
            } else if (kind == QLatin1String("decision")) {
                decisions.push_back(entry(child));
            } else if (kind == QLatin1String("meeting")) {
                meetings.push_back(entry(child));
            } else if (libraryLifecycle(child) == QLatin1String("working")) {
                Json work = entry(child);
                work["kind"] = kind.isEmpty() ? Json() : Json(kind.toStdString());
                work["tasks"] = Json{{"total", 0}, {"done", 0}};
                working.push_back(std::move(work));
            }
        }
        std::sort(changed.begin(), changed.end(), [](const Json& a, const Json& b) {
            return jsonString(a, "updated_at") > jsonString(b, "updated_at");
        });
        Json recent = Json::array();
        for (qsizetype i = 0; i < changed.size() && i < 5; ++i)
            recent.push_back(Json{{"document_id", jsonString(changed[i], "id").toStdString()},
                                  {"title", jsonString(changed[i], "title").toStdString()},
                                  {"at", jsonString(changed[i], "updated_at").toStdString()}});
        const QString teamId = jsonString(*page, "team_id");
        return libraryData(200, Json{{"document_id", id.toStdString()},
                                     {"team_id", teamId.isEmpty() ? Json() : Json(teamId.toStdString())},
                                     {"processes", {{"items", std::move(processes)}, {"more", 0}}},
                                     {"in_progress", {{"items", std::move(working)}, {"more", 0}}},
                                     {"decisions", {{"items", std::move(decisions)}, {"more", 0}}},
                                     {"meetings", {{"items", std::move(meetings)}, {"more", 0}}},
                                     {"collections", std::move(collections)},
                                     {"linked_goals", Json::array()},
                                     {"recent", std::move(recent)},
                                     {"archived_count", archived}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/move"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto ids = body->find("document_ids");
        if (ids == body->end() || !ids->is_array())
            return HttpResponse::detailText(422, QStringLiteral("document_ids must be a list"));
        const QString parentId = jsonString(*body, "parent_id");
        const bool confirm = libraryFlag(*body, "confirm_disclosure");
        Json moved = Json::array();
        Json refused = Json::array();
        QList<Json> changed;
        for (const Json& raw : *ids) {
            const QString id = raw.is_string() ? fromStd(raw.get<std::string>()) : fromStd(raw.dump());
            LibraryMoveCheck check = libraryCheckMove(store, id, parentId, user.userId, confirm);
            if (!check.code.isEmpty()) {
                if (ids->size() == 1 && check.code == QLatin1String("confirm_disclosure_required"))
                    return libraryDisclosureRefusal(check.readers);
                if (ids->size() == 1 && check.code == QLatin1String("not_found"))
                    return HttpResponse::errorForm(404, check.code, check.message, Json());
                refused.push_back(Json{{"document_id", toStd(id)}, {"code", toStd(check.code)},
                                       {"message", toStd(check.message)}});
                continue;
            }
            Json& document = *check.document;
            librarySetParents(document, parentId.isEmpty() ? QStringList{} : QStringList{parentId});
            if (check.readers > 0)
                document["visibility"] = "team";
            document["updated_at"] = toStd(libraryNow());
            changed.append(document);
            moved.push_back(toStd(id));
        }
        store.transaction([&] {
            for (const Json& document : changed)
                documentRoutesWrite(store, document);
        });
        for (const Json& document : changed)
            libraryPublish(context, document, QStringLiteral("updated"));
        return libraryData(200, Json{{"moved", std::move(moved)}, {"refused", std::move(refused)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/parents"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString parentId = jsonString(*body, "parent_id");
        if (parentId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("parent_id is required"));
        LibraryMoveCheck check = libraryCheckMove(store, request.params.value(QStringLiteral("id")), parentId,
                                                  user.userId, libraryFlag(*body, "confirm_disclosure"));
        if (check.code == QLatin1String("confirm_disclosure_required"))
            return libraryDisclosureRefusal(check.readers);
        if (!check.code.isEmpty())
            return HttpResponse::errorForm(check.code == QLatin1String("cycle") ? 422 : 404, check.code,
                                           check.message, Json());
        Json& document = *check.document;
        QStringList parents = libraryParentsOf(document);
        if (!parents.contains(parentId))
            parents.append(parentId);
        librarySetParents(document, parents);
        if (check.readers > 0)
            document["visibility"] = "team";
        documentRoutesWrite(store, document);
        libraryPublish(context, document, QStringLiteral("updated"));
        return libraryData(200, Json{{"document", document}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/documents/{id}/parents/{parentId}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> document = libraryPage(store, request.params.value(QStringLiteral("id")), user.userId);
        if (!document)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        QStringList parents = libraryParentsOf(*document);
        parents.removeAll(request.params.value(QStringLiteral("parentId")));
        librarySetParents(*document, parents);
        documentRoutesWrite(store, *document);
        libraryPublish(context, *document, QStringLiteral("updated"));
        return libraryData(200, Json::object());
    }));

    for (const bool archiving : {true, false}) {
        const QString path = archiving ? QStringLiteral("/api/v1/documents/{id}/archive")
                                       : QStringLiteral("/api/v1/documents/{id}/unarchive");
        router.add("POST", path,
                   withBearer(context, [&context, &store, archiving](const HttpRequest& request, const AuthContext& user) {
            std::optional<Json> document = libraryPage(store, request.params.value(QStringLiteral("id")), user.userId);
            if (!document)
                return HttpResponse::detailText(404, QStringLiteral("Document not found"));
            if (archiving && !libraryArchived(*document)) {
                (*document)["status_before_archive"] = document->value("status", Json("draft"));
                (*document)["status"] = "archived";
            } else if (!archiving && libraryArchived(*document)) {
                (*document)["status"] = document->value("status_before_archive", Json("draft"));
                document->erase("status_before_archive");
            }
            (*document)["updated_at"] = toStd(libraryNow());
            documentRoutesWrite(store, *document);
            libraryPublish(context, *document, QStringLiteral("updated"));
            return libraryData(200, Json{{"document", *document}});
        }));
    }

    router.add("POST", QStringLiteral("/api/v1/library/rooms/{roomId}/messages/{messageId}/save"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("roomId"));
        const QString messageId = request.params.value(QStringLiteral("messageId"));
        const std::optional<RoomRecord> room = store.room(roomId);
        const std::optional<Json> message = store.messageById(messageId);
        if (!room || !store.isParticipant(roomId, user.userId) || !message
            || jsonString(*message, "room_id") != roomId || !storedMessageReaches(*message, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Message not found"));
        if (room->teamId.isEmpty() || !store.isTeamMember(room->teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("This room is outside a workspace library"));
        const QString savedKey = QStringLiteral("library:saved:") + roomId + QLatin1Char(':') + messageId;
        if (const std::optional<QString> known = store.meta(savedKey))
            if (const std::optional<Json> document = documentRoutesRead(store, *known))
                return libraryData(200, Json{{"created", false}, {"document", *document}});
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const std::string now = toStd(libraryNow());
        const QString collectionKey = QStringLiteral("library:room_collection:") + roomId;
        std::optional<QString> collectionId = store.meta(collectionKey);
        Json collection;
        if (!collectionId) {
            collectionId = newUuid();
            collection = Json{{"id", toStd(*collectionId)}, {"title", toStd(room->name)}, {"type", "markdown"},
                              {"kind", "collection"},      {"content", ""},                {"team_id", toStd(room->teamId)},
                              {"created_by", toStd(user.userId)}, {"user_id", toStd(user.userId)},
                              {"created_at", now},        {"updated_at", now}};
        }
        const QString url = jsonString(*body, "url");
        const QString fileUrl = jsonString(*message, "file_url");
        const QString title = !fileUrl.isEmpty() ? jsonString(*message, "file_name") : url;
        const QString id = newUuid();
        Json document{{"id", toStd(id)},
                      {"title", toStd(title.isEmpty() ? QStringLiteral("Saved item") : title)},
                      {"type", !fileUrl.isEmpty() ? "imported" : "linked"},
                      {"kind", "import"},
                      {"content", ""},
                      {"team_id", toStd(room->teamId)},
                      {"created_by", toStd(user.userId)},
                      {"user_id", toStd(user.userId)},
                      {"created_at", now},
                      {"updated_at", now},
                      {"source_room_id", toStd(roomId)}};
        if (!fileUrl.isEmpty()) {
            document["file_url"] = toStd(fileUrl);
            for (const char* key : {"file_name", "file_size", "mime_type"})
                document[key] = message->value(key, Json());
        } else {
            document["external_url"] = toStd(url);
        }
        librarySetParents(document, {*collectionId});
        store.transaction([&] {
            if (!collection.is_null()) {
                documentRoutesWrite(store, collection);
                documentRoutesIndex(store, room->teamId, *collectionId);
                store.setMeta(collectionKey, *collectionId);
            }
            documentRoutesWrite(store, document);
            documentRoutesIndex(store, room->teamId, id);
            store.setMeta(savedKey, id);
        });
        if (!collection.is_null())
            libraryPublish(context, collection, QStringLiteral("created"));
        libraryPublish(context, document, QStringLiteral("created"));
        return libraryData(201, Json{{"created", true}, {"document", document}});
    }));

    router.add("POST", QStringLiteral("/api/v1/library/scaffold"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const QString doneKey = QStringLiteral("library:scaffolded:") + teamId;
        if (store.meta(doneKey))
            return libraryData(200, Json{{"created", 0}});
        QList<Json> made;
        const std::string now = toStd(libraryNow());
        for (const char* title : {"Company", "Projects", "Processes"}) {
            made.append(Json{{"id", toStd(newUuid())}, {"title", title}, {"type", "markdown"}, {"kind", "collection"},
                             {"content", ""}, {"team_id", toStd(teamId)}, {"created_by", toStd(user.userId)},
                             {"user_id", toStd(user.userId)}, {"created_at", now}, {"updated_at", now}});
        }
        store.transaction([&] {
            for (const Json& page : made) {
                documentRoutesWrite(store, page);
                documentRoutesIndex(store, teamId, jsonString(page, "id"));
            }
            store.setMeta(doneKey, QStringLiteral("1"));
        });
        for (const Json& page : made)
            libraryPublish(context, page, QStringLiteral("created"));
        return libraryData(200, Json{{"created", made.size()}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/merge"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const QString undoKey = QStringLiteral("library:merge_undo:") + id;
        if (libraryFlag(*body, "undo")) {
            const std::optional<QString> text = store.meta(undoKey);
            const std::optional<Json> undo = text ? parseJson(text->toUtf8()) : std::nullopt;
            std::optional<Json> source = documentRoutesRead(store, id);
            if (!undo || !undo->is_object() || !source
                || !documentRoutesMember(store, jsonString(*source, "team_id"), user.userId))
                return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Nothing to undo"), Json());
            std::optional<Json> target = documentRoutesRead(store, jsonString(*undo, "into_id"));
            source->erase("deleted_at");
            if (auto metadata = source->find("metadata"); metadata != source->end() && metadata->is_object())
                metadata->erase("merged_into");
            store.transaction([&] {
                documentRoutesWrite(store, *source);
                if (target) {
                    (*target)["content"] = (*undo)["target_content"];
                    documentRoutesWrite(store, *target);
                }
                store.setMeta(undoKey, QString());
            });
            libraryPublish(context, *source, QStringLiteral("restored"));
            if (target)
                libraryPublish(context, *target, QStringLiteral("updated"));
            return libraryData(200, Json::object());
        }
        const QString intoId = jsonString(*body, "into_id");
        std::optional<Json> source = libraryPage(store, id, user.userId);
        std::optional<Json> target = libraryPage(store, intoId, user.userId);
        if (!source || !target || id == intoId)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Document not found"), Json());
        if (jsonString(*body, "settle") == QLatin1String("keep_both")) {
            store.setMeta(librarySettledKey(id, intoId), QStringLiteral("keep_both"));
            return libraryData(200, Json::object());
        }
        const int readers = libraryReadersGained(store, *source, target);
        if (readers > 0 && !libraryFlag(*body, "confirm_disclosure"))
            return libraryDisclosureRefusal(readers);
        const Json undo{{"into_id", toStd(intoId)}, {"target_content", target->value("content", Json(""))}};
        const QString extra = jsonString(*source, "content");
        if (!extra.isEmpty())
            (*target)["content"] = toStd(jsonString(*target, "content") + QStringLiteral("\n\n") + extra);
        (*target)["updated_at"] = toStd(libraryNow());
        (*source)["deleted_at"] = toStd(libraryNow());
        if (!source->contains("metadata") || !(*source)["metadata"].is_object())
            (*source)["metadata"] = Json::object();
        (*source)["metadata"]["merged_into"] = toStd(intoId);
        store.transaction([&] {
            documentRoutesWrite(store, *target);
            documentRoutesWrite(store, *source);
            store.setMeta(undoKey, QString::fromUtf8(dumpJson(undo)));
        });
        libraryPublish(context, *source, QStringLiteral("trashed"));
        libraryPublish(context, *target, QStringLiteral("updated"));
        return libraryData(200, Json::object());
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/similar"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString id = jsonString(*body, "document_id");
        const std::optional<Json> page = libraryPage(store, id, user.userId);
        if (!page)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const auto asked = body->find("limit");
        const int limit = asked != body->end() && asked->is_number_integer()
                              ? static_cast<int>(std::clamp<qint64>(asked->get<qint64>(), 1, 20))
                              : 3;
        const QStringList words = libraryWords(jsonString(*page, "title"));
        struct Scored
        {
            double score;
            Json row;
        };
        QList<Scored> found;
        for (const Json& other : documentRoutesOfTeam(store, jsonString(*page, "team_id"))) {
            const QString otherId = jsonString(other, "id");
            if (otherId == id || libraryTrashed(other) || !libraryVisibleTo(other, user.userId))
                continue;
            const QStringList theirs = libraryWords(jsonString(other, "title"));
            int shared = 0;
            for (const QString& word : words)
                shared += theirs.contains(word) ? 1 : 0;
            const qsizetype together = words.size() + theirs.size() - shared;
            const double score = together > 0 ? static_cast<double>(shared) / static_cast<double>(together) : 0.0;
            if (score <= 0.0)
                continue;
            const std::optional<QString> settled = store.meta(librarySettledKey(id, otherId));
            found.append({score, Json{{"document_id", toStd(otherId)}, {"title", other.value("title", Json())},
                                      {"archived", libraryArchived(other)}, {"likely", score >= 0.6},
                                      {"score", score}, {"settled", settled ? Json(toStd(*settled)) : Json()}}});
        }
        std::stable_sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
        Json similar = Json::array();
        for (qsizetype i = 0; i < found.size() && i < limit; ++i)
            similar.push_back(found[i].row);
        return libraryData(200, Json{{"similar", std::move(similar)}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/documents/{id}/kind"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> document = libraryPage(store, request.params.value(QStringLiteral("id")), user.userId);
        if (!document)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        for (const char* key : {"kind", "role", "label", "lifecycle"}) {
            const auto value = body->find(key);
            if (value == body->end())
                continue;
            if (!value->is_null() && !value->is_string())
                return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("must be a text"),
                                                QStringLiteral("string_type"));
            (*document)[key] = *value;
        }
        (*document)["updated_at"] = toStd(libraryNow());
        documentRoutesWrite(store, *document);
        libraryPublish(context, *document, QStringLiteral("updated"));
        return libraryData(200, Json{{"document", *document}});
    }));

    router.add("POST", QStringLiteral("/api/v1/library/organise"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty())
            return libraryData(200, Json{{"started", false}, {"message", "Organising needs a workspace."}, {"room_id", Json()}});
        QString role;
        for (const auto& member : store.teamMembers(teamId))
            if (member.first == user.userId)
                role = member.second;
        if (role != QLatin1String("owner") && role != QLatin1String("admin"))
            return HttpResponse::detailText(403, QStringLiteral("Only admins can organise the library"));
        const RoomRecord room = context.chat.createRoom(QStringLiteral("group"), QStringLiteral("Organising the library"),
                                                        teamId, user.userId, {user.userId});
        return libraryData(200, Json{{"started", true},
                                     {"message", "Wendo is organising the library."},
                                     {"room_id", toStd(room.id)}});
    }));
}

} // namespace tolvik::devbackend
