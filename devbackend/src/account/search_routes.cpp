// The global search over what the stand-in stores: people who share a team
// with the caller, documents and tasks by the words of their titles, the caller's rooms and the messages in them,
// within the given workspace (a personal one covers everything). A task is found only by those the task routes let
// see it; message snippets carry the display text of mentions ("@Ada Lind"), not their markup. Both methods
// take the same parameters; a test makes POST answer 405 with an override.
//
//   POST /api/v1/search  {"q", "limit", "workspace_id" | "scope", "types"?, "surface"?, "room_id"?} -> {"items"}
//   GET  /api/v1/search?q&limit&workspace_id|scope&types=a,b&surface&room_id                     -> {"items"}
//
// Each item: {"entity_id", "title", "subtitle"?, "snippet"?, "type", "match_reason", "navigation", "actor"?}.
// The "mention" surface answers people, then the room's agents and the caller's own assistant;
// with a room, an actor outside it is marked "seatable" (the send seats them).
#include "agents/demo_agent_script.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "documents/document_records.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

struct SearchRoutesQuery
{
    QString q;
    int limit = 20;
    QString workspaceId;
    QStringList types;
    QString roomId;
    QString surface;
};

QString searchRoutesDecode(const QString& piece)
{
    QString plus = piece;
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(plus.toUtf8());
}

std::optional<SearchRoutesQuery> searchRoutesFromGet(const HttpRequest& request)
{
    SearchRoutesQuery out;
    for (const QString& pair : request.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = searchRoutesDecode(eq < 0 ? pair : pair.left(eq));
        const QString raw = eq < 0 ? QString() : pair.mid(eq + 1);
        if (key == QLatin1String("q"))
            out.q = searchRoutesDecode(raw);
        else if (key == QLatin1String("limit"))
            out.limit = searchRoutesDecode(raw).toInt();
        else if (key == QLatin1String("workspace_id"))
            out.workspaceId = searchRoutesDecode(raw);
        else if (key == QLatin1String("room_id"))
            out.roomId = searchRoutesDecode(raw);
        else if (key == QLatin1String("surface"))
            out.surface = searchRoutesDecode(raw);
        else if (key == QLatin1String("types"))
            for (const QString& type : raw.split(QLatin1Char(','), Qt::SkipEmptyParts))
                out.types.append(searchRoutesDecode(type));
    }
    return out;
}

std::optional<SearchRoutesQuery> searchRoutesFromPost(const HttpRequest& request, HttpResponse* refusal)
{
    const std::optional<RequestBody> body = requestObject(request, refusal);
    if (!body)
        return std::nullopt;
    SearchRoutesQuery out;
    out.q = jsonString(*body, "q");
    out.limit = body->contains("limit") && (*body)["limit"].is_number_integer() ? (*body)["limit"].get<int>() : 20;
    out.workspaceId = jsonString(*body, "workspace_id");
    out.roomId = jsonString(*body, "room_id");
    out.surface = jsonString(*body, "surface");
    if (body->contains("types") && (*body)["types"].is_array())
        for (const Json& type : (*body)["types"])
            if (type.is_string())
                out.types.append(QString::fromStdString(type.get<std::string>()));
    return out;
}

bool searchRoutesHasEveryWord(const QString& text, const QStringList& words)
{
    return !text.isEmpty() && std::all_of(words.begin(), words.end(), [&text](const QString& word) {
        return text.contains(word, Qt::CaseInsensitive);
    });
}

} // namespace

QString standInMentionDisplayText(const QString& content)
{
    // "@[kind:id:label]" with "\\", "\:" and "\]" escaped inside its fields.
    static const QRegularExpression token(QStringLiteral(R"(@\[[a-z]+:(?:[^:\]\\]|\\.)+:((?:[^\]\\]|\\.)+)\])"));
    QString out;
    qsizetype last = 0;
    auto matches = token.globalMatch(content);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(content).mid(last, match.capturedStart() - last);
        QString label = match.captured(1);
        label.replace(QStringLiteral("\\]"), QStringLiteral("]"));
        label.replace(QStringLiteral("\\:"), QStringLiteral(":"));
        label.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        out += QLatin1Char('@') + label;
        last = match.capturedEnd();
    }
    out += QStringView(content).mid(last);
    return out;
}

namespace {

bool searchRoutesWants(const SearchRoutesQuery& query, std::initializer_list<const char*> types)
{
    if (query.types.isEmpty())
        return true;
    for (const char* type : types)
        if (query.types.contains(QLatin1String(type)))
            return true;
    return false;
}

// The agents a mention can name: the room's own agents and the caller's own assistant, by the
// letters of their names (the assistant also by "My Wendo", the name its owner sees).
void searchRoutesMentionAgents(ApiContext& context, const SearchRoutesQuery& query, const QString& userId,
                               const QString& q, Json& items, int limit)
{
    if (!searchRoutesWants(query, {"agent"}))
        return;
    QStringList candidates;
    const std::optional<UserRecord> own = context.store.userByEmail(standInAssistantEmail(userId));
    if (own)
        candidates.append(own->id);
    if (!query.roomId.isEmpty() && context.store.isParticipant(query.roomId, userId)) {
        for (const QString& member : context.store.participants(query.roomId)) {
            if (!candidates.contains(member))
                candidates.append(member);
        }
    }
    for (const QString& id : candidates) {
        if (int(items.size()) >= limit)
            return;
        const std::optional<UserRecord> agent = context.store.userById(id);
        if (!agent || jsonString(agent->metadata, "actor_kind") != QLatin1String("agent")
            || std::any_of(items.begin(), items.end(), [&id](const Json& item) { return item.value("entity_id", std::string()) == toStd(id); }))
            continue;
        const bool mine = own && own->id == id;
        const QString name = context.chat.displayName(id);
        if (!name.contains(q, Qt::CaseInsensitive)
            && !(mine && QStringLiteral("My Wendo").contains(q, Qt::CaseInsensitive)))
            continue;
        Json actor{{"id", toStd(id)}, {"kind", "agent"}, {"own", mine}, {"personal", mine}};
        const QString agentType = jsonString(agent->metadata, "agent_type");
        if (!agentType.isEmpty())
            actor["agent_type"] = toStd(agentType);
        if (!query.roomId.isEmpty())
            actor["seatable"] = !context.store.isParticipant(query.roomId, id);
        items.push_back(Json{{"entity_id", toStd(id)},
                             {"title", toStd(name)},
                             {"type", "agent"},
                             {"match_reason", "name"},
                             {"navigation", {{"kind", "user"}, {"id", toStd(id)}}},
                             {"actor", actor}});
    }
}

Json searchRoutesItems(ApiContext& context, SearchRoutesQuery query, const QString& userId)
{
    // A personal workspace searches everything the caller can see.
    if (!query.workspaceId.isEmpty()) {
        const auto team = context.store.team(query.workspaceId);
        if (team && team->teamType == QLatin1String("personal"))
            query.workspaceId.clear();
    }
    Json items = Json::array();
    const QString q = query.q.trimmed();
    const int limit = std::clamp(query.limit, 1, 100);
    if (q.isEmpty())
        return items;
    const auto full = [&] { return int(items.size()) >= limit; };

    const bool forMention = query.surface == QLatin1String("mention");
    const QStringList roomMembers = forMention && !query.roomId.isEmpty() ? context.store.participants(query.roomId)
                                                                          : QStringList();
    if (searchRoutesWants(query, {"human", "user"})) {
        QSet<QString> seen;
        for (const auto& [team, role] : context.store.teamsOfUser(userId)) {
            if (!query.workspaceId.isEmpty() && team.id != query.workspaceId)
                continue;
            for (const auto& [memberId, memberRole] : context.store.teamMembers(team.id)) {
                if (full() || seen.contains(memberId))
                    continue;
                seen.insert(memberId);
                const QString name = context.chat.displayName(memberId);
                const auto user = context.store.userById(memberId);
                const QString email = user ? user->email : QString();
                if (!name.contains(q, Qt::CaseInsensitive) && !email.contains(q, Qt::CaseInsensitive))
                    continue;
                Json actor{{"id", toStd(memberId)}, {"kind", "human"}, {"own", memberId == userId}};
                if (forMention && !query.roomId.isEmpty())
                    actor["seatable"] = memberId != userId && !roomMembers.contains(memberId);
                items.push_back(Json{{"entity_id", toStd(memberId)},
                                     {"title", toStd(name)},
                                     {"subtitle", toStd(email)},
                                     {"type", "human"},
                                     {"match_reason", "name"},
                                     {"navigation", {{"kind", "user"}, {"id", toStd(memberId)}}},
                                     {"actor", actor}});
            }
        }
    }
    if (forMention) {
        searchRoutesMentionAgents(context, query, userId, q, items, limit);
        return items;
    }

    // Documents of the caller's workspaces whose titles hold every word asked (another member's
    // private page and deleted ones never).
    if (searchRoutesWants(query, {"document"})) {
        const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const auto& [team, role] : context.store.teamsOfUser(userId)) {
            if (!query.workspaceId.isEmpty() && team.id != query.workspaceId)
                continue;
            for (const Json& document : documentRoutesOfTeam(context.store, team.id)) {
                if (full())
                    return items;
                const QString title = jsonString(document, "title");
                const bool deleted = document.contains("deleted_at") && !document["deleted_at"].is_null();
                const bool hidden = !documentRoutesCanRead(context.store, document, userId);
                if (deleted || hidden || !searchRoutesHasEveryWord(title, words))
                    continue;
                items.push_back(Json{{"entity_id", document.value("id", Json(""))},
                                     {"title", toStd(title)},
                                     {"type", "document"},
                                     {"match_reason", "title"},
                                     {"navigation", {{"kind", "document"}, {"id", document.value("id", Json(""))}}}});
            }
        }
    }

    // Tasks whose titles hold every word asked, seen as the task routes let the caller see them.
    if (searchRoutesWants(query, {"task", "subtask"})) {
        const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const TaskRecord& task : context.store.tasks()) {
            if (full())
                return items;
            const Json& row = task.row;
            const QString id = jsonString(row, "id");
            const QString title = jsonString(row, "title");
            const bool trashed = row.contains("deleted_at") && row["deleted_at"].is_string();
            if (trashed || row.value("is_template", false) == true || !searchRoutesHasEveryWord(title, words))
                continue;
            if (!query.workspaceId.isEmpty() && jsonString(row, "team_id") != query.workspaceId)
                continue;
            if (!standInCanSeeTask(context.store, id, userId))
                continue;
            const auto parents = row.find("parent_ids");
            const char* kind = parents != row.end() && parents->is_array() && !parents->empty() ? "subtask" : "task";
            items.push_back(Json{{"entity_id", toStd(id)},
                                 {"title", toStd(title)},
                                 {"type", kind},
                                 {"match_reason", "title"},
                                 {"navigation", {{"kind", kind}, {"id", toStd(id)}}}});
        }
    }

    const bool wantsChats = searchRoutesWants(query, {"chat"});
    if (!wantsChats)
        return items;
    const QList<RoomRecord> rooms = context.store.roomsOfUser(userId);
    for (const RoomRecord& room : rooms) {
        if (full())
            break;
        if (!query.workspaceId.isEmpty() && room.teamId != query.workspaceId)
            continue;
        if (!room.name.contains(q, Qt::CaseInsensitive))
            continue;
        Json navigation{{"kind", "chat"}, {"id", toStd(room.id)}};
        const QString parent = jsonString(context.store.roomExtras(room.id), "parent_room_id");
        if (!parent.isEmpty())
            navigation["parent_id"] = toStd(parent);
        items.push_back(Json{{"entity_id", toStd(room.id)},
                             {"title", toStd(room.name)},
                             {"type", "chat"},
                             {"match_reason", "name"},
                             {"navigation", navigation}});
    }
    for (const RoomRecord& room : rooms) {
        if (!query.workspaceId.isEmpty() && room.teamId != query.workspaceId)
            continue;
        const QList<Json> messages = context.store.roomMessages(room.id, 0, 0, 200, true, userId);
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            const Json& message = *it;
            if (full())
                return items;
            if (message.value("is_deleted", false))
                continue;
            // Matched and shown as people read it: a mention by its name, never its markup.
            const QString content = standInMentionDisplayText(jsonString(message, "content"));
            if (!content.contains(q, Qt::CaseInsensitive))
                continue;
            items.push_back(Json{{"entity_id", message.value("id", Json(""))},
                                 {"title", toStd(room.name.isEmpty() ? QStringLiteral("Chat") : room.name)},
                                 {"snippet", toStd(content.left(160))},
                                 {"type", "chat"},
                                 {"match_reason", "content"},
                                 {"navigation", {{"kind", "chat"}, {"id", toStd(room.id)}}}});
        }
    }
    return items;
}

} // namespace

void standInRefuseSearchPost(Store& store, bool refuse)
{
    store.setMeta(QStringLiteral("search.post_refused"), refuse ? QStringLiteral("1") : QString());
}

void registerSearchRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/search"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (context.store.meta(QStringLiteral("search.post_refused")) == QStringLiteral("1"))
            return HttpResponse::detailText(405, QStringLiteral("Method Not Allowed"));
        HttpResponse refusal;
        const auto query = searchRoutesFromPost(request, &refusal);
        if (!query)
            return refusal;
        return HttpResponse::json(200, Json{{"items", searchRoutesItems(context, *query, user.userId)}});
    }));
    router.add("GET", QStringLiteral("/api/v1/search"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const auto query = searchRoutesFromGet(request);
        return HttpResponse::json(200, Json{{"items", searchRoutesItems(context, *query, user.userId)}});
    }));
}

} // namespace tolvik::devbackend
