// The call history of one account, made from the calls and meetings the stand-in keeps:
//
//   GET /call_history/list?kind=all|calls|meetings&limit=50&before=<time>&before_id=<id>
//       -> {"calls": [...], "ongoing": [...], "next_before", "next_before_id"}
//       newest first by "created_at" (then id); "ongoing" holds the calls and meetings in progress
//       (first page only); the cursor is there when older entries remain
//   DELETE /calls/{id}/self   -> {"success": true, "room_hidden": false}: out of the caller's list
//   POST   /calls/{id}/restore -> {"success": true}: back in it
//   DELETE /calls/{id}        -> {"success": true, "room_deleted": false}: gone for everyone; only
//       the caller of a call or the organiser of a meeting may (403 otherwise)
//
// An entry's id is its session key: a call's "pk", a held meeting's session id, else the meeting's
// id. A call counts for everyone it rang; a meeting for the members of its room. Hidden entries
// are kept per user in the meta "call_history_hidden:<user>", deleted ones in "call_history_deleted";
// the rooms stay as they are. Unknown ids (or another's entries) are 404.
#include "api_context.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

constexpr int kCallHistoryDefaultLimit = 50;
constexpr int kCallHistoryMaxLimit = 100;

struct CallHistoryRouteEntry
{
    Json row;
    qint64 createdMicros = 0;
    bool call = true;
    bool active = false;
    std::string ownerId; // who may delete it for everyone
};

bool callHistoryRouteOver(const std::string& status)
{
    return status == "ended" || status == "cancelled" || status == "declined" || status == "missed"
        || status == "no_answer";
}

void callHistoryRouteRoom(ApiContext& context, Json& row, const QString& roomId)
{
    row["chat_room_id"] = toStd(roomId);
    if (const std::optional<RoomRecord> room = context.store.room(roomId)) {
        row["chat_room_name"] = toStd(room->name);
        row["chat_room_type"] = toStd(room->type);
    }
}

std::optional<qint64> callHistoryRouteDuration(const Json& call)
{
    if (call.value("status", std::string()) != "ended")
        return std::nullopt;
    const std::optional<qint64> from = microsFromIso(fromStd(call.value("created_at", std::string())));
    const std::optional<qint64> to = microsFromIso(fromStd(call.value("ended_at", std::string())));
    if (!from || !to || *to < *from)
        return std::nullopt;
    return (*to - *from) / 1000000;
}

std::vector<CallHistoryRouteEntry> callHistoryRouteCalls(ApiContext& context, const QString& userId)
{
    std::vector<CallHistoryRouteEntry> entries;
    const Json ids = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
    for (const Json& id : ids.is_array() ? ids : Json::array()) {
        if (!id.is_string())
            continue;
        const QString callId = fromStd(id.get<std::string>());
        const std::optional<Json> call = standInCallSession(context, callId);
        // A meeting's call is the history's meeting row.
        if (!call || !call->value("scheduled_call_id", std::string()).empty())
            continue;
        const std::optional<std::string> outcome = standInCallOutcomeFor(context, *call, userId);
        if (!outcome)
            continue;
        const Json& answer = (*call)["answer"];
        const Json participants = answer.value("participants", Json::array());
        const std::string callerId = call->value("caller_id", std::string());
        CallHistoryRouteEntry entry;
        entry.active = *outcome == "ongoing";
        entry.ownerId = callerId;
        entry.createdMicros = microsFromIso(fromStd(call->value("created_at", std::string()))).value_or(0);
        Json row = {{"id", answer.value("pk", std::string())},
                    {"session_id", toStd(callId)},
                    {"kind", "call"},
                    {"caller_id", callerId},
                    {"caller_name", toStd(context.chat.displayName(fromStd(callerId)))},
                    {"call_type", answer.value("call_type", std::string("voice"))},
                    {"status", *outcome},
                    {"created_at", call->value("created_at", Json())},
                    {"started_at", call->value("created_at", Json())},
                    {"ended_at", call->value("ended_at", Json())},
                    {"participant_ids", participants},
                    {"is_active", entry.active},
                    {"can_delete_for_everyone", callerId == toStd(userId)}};
        if (const std::optional<qint64> seconds = callHistoryRouteDuration(*call))
            row["duration_seconds"] = *seconds;
        callHistoryRouteRoom(context, row, fromStd(answer.value("chat_room_id", std::string())));
        entry.row = std::move(row);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<CallHistoryRouteEntry> callHistoryRouteMeetings(ApiContext& context, const QString& userId)
{
    std::vector<CallHistoryRouteEntry> entries;
    const qint64 now = nowMicros();
    const Json rooms = context.store.metaJson(QStringLiteral("meeting_rooms"), Json::array());
    for (const Json& room : rooms.is_array() ? rooms : Json::array()) {
        if (!room.is_string())
            continue;
        const QString roomId = fromStd(room.get<std::string>());
        if (!context.store.isParticipant(roomId, userId))
            continue;
        const Json meetings = context.store.metaJson(QStringLiteral("room_meetings:") + roomId, Json::array());
        for (const Json& meeting : meetings.is_array() ? meetings : Json::array()) {
            if (!meeting.is_object())
                continue;
            const std::string status = meeting.value("status", std::string("scheduled"));
            const std::string sessionId = meeting.value("active_session_id", std::string());
            const std::optional<qint64> start = microsFromIso(fromStd(meeting.value("scheduled_start_at", std::string())));
            // A meeting still ahead is the upcoming list's, not the history's.
            if (sessionId.empty() && status == "scheduled" && (!start || *start > now))
                continue;
            std::optional<Json> call;
            if (!sessionId.empty())
                call = standInCallSession(context, fromStd(sessionId));
            CallHistoryRouteEntry entry;
            entry.call = false;
            entry.active = status == "started" && call && !callHistoryRouteOver(call->value("status", std::string()));
            entry.ownerId = meeting.value("created_by", std::string());
            const Json created = call ? call->value("created_at", Json()) : meeting.value("created_at", Json());
            entry.createdMicros = created.is_string() ? microsFromIso(fromStd(created.get<std::string>())).value_or(0) : 0;
            std::string meetingStatus = status == "started" && !entry.active ? "completed" : status;
            if (sessionId.empty() && status == "scheduled")
                meetingStatus = "missed";
            Json row = {{"id", sessionId.empty() ? meeting.value("id", std::string()) : sessionId},
                        {"kind", "meeting"},
                        {"scheduled_call_id", meeting.value("id", std::string())},
                        {"title", meeting.value("title", std::string())},
                        {"caller_id", entry.ownerId},
                        {"caller_name", toStd(context.chat.displayName(fromStd(entry.ownerId)))},
                        {"call_type", "video"},
                        {"status", entry.active ? "ongoing" : "ended"},
                        {"meeting_status", meetingStatus},
                        {"organizer_id", entry.ownerId},
                        {"created_at", created},
                        {"scheduled_start_at", meeting.value("scheduled_start_at", Json())},
                        {"scheduled_end_at", meeting.value("scheduled_end_at", Json())},
                        {"participant_ids", meeting.value("participants", Json::array())},
                        {"is_active", entry.active},
                        {"can_delete_for_everyone", entry.ownerId == toStd(userId)}};
            if (!sessionId.empty())
                row["session_id"] = sessionId;
            if (call) {
                row["started_at"] = call->value("created_at", Json());
                if (const std::optional<qint64> seconds = callHistoryRouteDuration(*call))
                    row["duration_seconds"] = *seconds;
            }
            callHistoryRouteRoom(context, row, roomId);
            entry.row = std::move(row);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

Json callHistoryRouteIds(ApiContext& context, const QString& key)
{
    const Json ids = context.store.metaJson(key, Json::array());
    return ids.is_array() ? ids : Json::array();
}

QString callHistoryRouteHiddenKey(const QString& userId)
{
    return QStringLiteral("call_history_hidden:") + userId;
}

bool callHistoryRouteListed(const Json& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), Json(id)) != ids.end();
}

// Every entry of the user's history, hidden and deleted ones left out unless asked for, newest first.
std::vector<CallHistoryRouteEntry> callHistoryRouteEntries(ApiContext& context, const QString& userId,
                                                           bool withHidden = false)
{
    std::vector<CallHistoryRouteEntry> entries = callHistoryRouteCalls(context, userId);
    for (CallHistoryRouteEntry& meeting : callHistoryRouteMeetings(context, userId))
        entries.push_back(std::move(meeting));
    const Json hidden = callHistoryRouteIds(context, callHistoryRouteHiddenKey(userId));
    const Json deleted = callHistoryRouteIds(context, QStringLiteral("call_history_deleted"));
    std::erase_if(entries, [&](const CallHistoryRouteEntry& entry) {
        const std::string id = entry.row.value("id", std::string());
        return id.empty() || callHistoryRouteListed(deleted, id) || (!withHidden && callHistoryRouteListed(hidden, id));
    });
    std::stable_sort(entries.begin(), entries.end(), [](const CallHistoryRouteEntry& a, const CallHistoryRouteEntry& b) {
        if (a.createdMicros != b.createdMicros)
            return a.createdMicros > b.createdMicros;
        return a.row.value("id", std::string()) > b.row.value("id", std::string());
    });
    return entries;
}

std::optional<CallHistoryRouteEntry> callHistoryRouteFind(ApiContext& context, const QString& userId,
                                                          const QString& id, bool withHidden)
{
    // Either form of a call's id names its entry.
    const QString wanted = standInCallId(id);
    for (CallHistoryRouteEntry& entry : callHistoryRouteEntries(context, userId, withHidden)) {
        if (standInCallId(fromStd(entry.row.value("id", std::string()))) == wanted)
            return std::move(entry);
    }
    return std::nullopt;
}

HttpResponse callHistoryRouteList(ApiContext& context, const HttpRequest& request, const QString& userId)
{
    const QString kind = request.queryValue(QStringLiteral("kind"));
    if (!kind.isEmpty() && kind != QLatin1String("all") && kind != QLatin1String("calls")
        && kind != QLatin1String("meetings"))
        return HttpResponse::fieldIssue(422, QStringLiteral("kind"), QStringLiteral("Unknown kind"),
                                        QStringLiteral("value_error"));
    bool limitRead = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitRead);
    limit = limitRead ? std::clamp(limit, 1, kCallHistoryMaxLimit) : kCallHistoryDefaultLimit;
    const QString beforeText = request.queryValue(QStringLiteral("before"));
    const std::optional<qint64> before = beforeText.isEmpty() ? std::nullopt : microsFromIso(beforeText);
    if (!beforeText.isEmpty() && !before)
        return HttpResponse::fieldIssue(422, QStringLiteral("before"), QStringLiteral("Not a time"),
                                        QStringLiteral("value_error"));
    const std::string beforeId = toStd(request.queryValue(QStringLiteral("before_id")));
    Json calls = Json::array();
    Json ongoing = Json::array();
    std::optional<CallHistoryRouteEntry> last;
    bool more = false;
    for (const CallHistoryRouteEntry& entry : callHistoryRouteEntries(context, userId)) {
        if ((kind == QLatin1String("calls") && !entry.call) || (kind == QLatin1String("meetings") && entry.call))
            continue;
        if (entry.active) {
            if (!before)
                ongoing.push_back(entry.row);
            continue;
        }
        const std::string id = entry.row.value("id", std::string());
        if (before && (entry.createdMicros > *before || (entry.createdMicros == *before && id >= beforeId)))
            continue;
        if (int(calls.size()) == limit) {
            more = true;
            break;
        }
        calls.push_back(entry.row);
        last = entry;
    }
    Json answer = {{"calls", calls}, {"ongoing", ongoing}};
    if (more && last) {
        answer["next_before"] = toStd(isoFromMicros(last->createdMicros));
        answer["next_before_id"] = last->row.value("id", std::string());
    }
    return HttpResponse::json(200, answer);
}

void callHistoryRouteSetHidden(ApiContext& context, const QString& userId, const std::string& id, bool hidden)
{
    const QString key = callHistoryRouteHiddenKey(userId);
    Json ids = Json::array();
    for (const Json& kept : callHistoryRouteIds(context, key)) {
        if (kept != Json(id))
            ids.push_back(kept);
    }
    if (hidden)
        ids.push_back(id);
    context.store.setMetaJson(key, ids);
}

} // namespace

std::optional<std::string> standInCallOutcomeFor(ApiContext& context, const Json& call, const QString& userId)
{
    const Json answer = call.value("answer", Json::object());
    const Json participants = answer.value("participants", Json::array());
    const bool inCall = std::find(participants.begin(), participants.end(), Json(toStd(userId))) != participants.end();
    // A call's audience is its room's: a member it never rang still sees it.
    if (!inCall && !context.store.isParticipant(fromStd(answer.value("chat_room_id", std::string())), userId))
        return std::nullopt;
    const std::string status = call.value("status", std::string("initiated"));
    if (!callHistoryRouteOver(status))
        return std::string("ongoing");
    // One it rang who never answered missed it, however it ended (left while ringing, not
    // answered in time).
    const std::string attended = call.value("attendance", Json::object()).value(toStd(userId), std::string());
    const bool missed = inCall && toStd(userId) != call.value("caller_id", std::string()) && attended != "joined"
        && attended != "left" && attended != "declined";
    if (missed)
        return std::string("missed");
    // A member never rung missed nothing: the call ended without them.
    if (!inCall && (status == "missed" || status == "no_answer"))
        return std::string("ended");
    // Someone who turned down a call others took declined it.
    return attended == "declined" ? std::string("declined") : status;
}

void registerCallHistoryRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/call_history/list"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return callHistoryRouteList(context, request, user.userId);
    }));
    router.add("DELETE", QStringLiteral("/api/v1/calls/{call}/self"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<CallHistoryRouteEntry> entry =
            callHistoryRouteFind(context, user.userId, request.params.value(QStringLiteral("call")), false);
        if (!entry)
            return HttpResponse::detailText(404, QStringLiteral("Call not found"));
        callHistoryRouteSetHidden(context, user.userId, entry->row.value("id", std::string()), true);
        return HttpResponse::json(200, Json{{"success", true}, {"room_hidden", false}});
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/restore"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<CallHistoryRouteEntry> entry =
            callHistoryRouteFind(context, user.userId, request.params.value(QStringLiteral("call")), true);
        if (!entry)
            return HttpResponse::detailText(404, QStringLiteral("Call not found"));
        callHistoryRouteSetHidden(context, user.userId, entry->row.value("id", std::string()), false);
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("DELETE", QStringLiteral("/api/v1/calls/{call}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<CallHistoryRouteEntry> entry =
            callHistoryRouteFind(context, user.userId, request.params.value(QStringLiteral("call")), true);
        if (!entry)
            return HttpResponse::detailText(404, QStringLiteral("Call not found"));
        if (entry->ownerId != toStd(user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only its organiser can delete it for everyone"));
        Json deleted = callHistoryRouteIds(context, QStringLiteral("call_history_deleted"));
        deleted.push_back(entry->row.value("id", std::string()));
        context.store.setMetaJson(QStringLiteral("call_history_deleted"), deleted);
        return HttpResponse::json(200, Json{{"success", true}, {"room_deleted", false}});
    }));
}

} // namespace tolvik::devbackend
