// The signed-in user's calendar entries under "/api/v1".
//
//   GET /calendar/entries?from=<ISO-8601>&until=<ISO-8601>[&team_id=]
//       -> {"from", "until", "items": [...]}: the entries that overlap the range, of four kinds:
//       "meeting": the meetings of the caller's rooms (booked through the meeting routes, of that
//                  team when given), not cancelled, with the caller's kept answer ("yes" for the
//                  organiser) and the meeting's record-capture choice;
//       "due":     the tasks the caller made or is assigned with a due date (timed by their
//                  start date when it is within a day of the due moment);
//       "tracked": the caller's own time entries (timers, logged blocks, the tracker's blocks), with
//                  their task and its title; blocks marked not work stay out;
//       "call":    the calls placed here that the caller was in or whose room they are in, with how
//                  each went for them (live, completed, missed, declined); a meeting's call is its meeting;
//       scripted:  entries a test or the seed put for the user (standInPutCalendarEntry): Google or
//                  e-mail meetings, calls and tracked blocks, in the wire form as given.
//       A range whose ends are not date-times, or whose end is before its start, is refused 422.
#include "api_context.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

QString calendarRoutesEntriesKey(const QString& userId)
{
    return QStringLiteral("calendar_entries:") + userId;
}

Json calendarRoutesList(Store& store, const QString& key)
{
    const Json stored = Json::parse(store.meta(key).value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
    return stored.is_array() ? stored : Json::array();
}

bool calendarRoutesOverlaps(std::optional<qint64> start, std::optional<qint64> end, qint64 from, qint64 until)
{
    if (!start)
        return false;
    const qint64 finish = std::max(end.value_or(*start), *start);
    return *start < until && (finish > from || (finish == *start && *start >= from));
}

// A call placed here in the calendar's form, as `userId` had it; none for a meeting's call (its
// meeting is the entry) or one that is not theirs to see.
std::optional<Json> calendarRoutesCall(ApiContext& context, const QString& callId, const QString& userId)
{
    const std::optional<Json> call = standInCallSession(context, callId);
    if (!call || !call->value("scheduled_call_id", std::string()).empty())
        return std::nullopt;
    const std::optional<std::string> outcome = standInCallOutcomeFor(context, *call, userId);
    if (!outcome)
        return std::nullopt;
    const Json answer = call->value("answer", Json::object());
    const std::string callerId = call->value("caller_id", std::string());
    const bool outgoing = callerId == toStd(userId);
    const std::string declined = call->value("attendance", Json::object()).value(toStd(userId), std::string());
    std::string status = "completed";
    if (*outcome == "ongoing")
        status = "live";
    else if (*outcome == "missed")
        status = "missed";
    else if (*outcome == "declined" || declined == "declined")
        status = "declined";
    // The other side: the caller for whoever it rang, the one rung for a call to one person, else its room.
    Json others = Json::array();
    for (const Json& participant : answer.value("participants", Json::array())) {
        if (participant.is_string() && participant.get<std::string>() != callerId)
            others.push_back(participant);
    }
    const QString roomId = fromStd(answer.value("chat_room_id", std::string()));
    Json counterpart;
    if (!outgoing)
        counterpart = {{"name", toStd(context.chat.displayName(fromStd(callerId)))}, {"user_id", callerId}};
    else if (others.size() == 1)
        counterpart = {{"name", toStd(context.chat.displayName(fromStd(others[0].get<std::string>())))},
                       {"user_id", others[0]}};
    else if (const std::optional<RoomRecord> room = context.store.room(roomId))
        counterpart = {{"name", toStd(room->name)}};
    Json entry{{"kind", "call"},
               {"session_id", toStd(callId)},
               {"start_at", call->value("created_at", Json())},
               {"status", status},
               {"direction", outgoing ? "out" : "in"},
               {"room_id", toStd(roomId)},
               {"app", "tolvik"}};
    if (status != "live" && call->value("ended_at", Json()).is_string())
        entry["end_at"] = call->value("ended_at", Json());
    if (!counterpart.is_null())
        entry["counterpart"] = counterpart;
    return entry;
}

// A booked meeting in the calendar's form, as the caller sees it.
Json calendarRoutesMeeting(ApiContext& context, const Json& meeting, const QString& userId)
{
    Store& store = context.store;
    const QString id = fromStd(meeting.value("id", std::string()));
    const std::optional<qint64> start = microsFromIso(fromStd(meeting.value("scheduled_start_at", std::string())));
    std::optional<qint64> end;
    if (meeting.contains("scheduled_end_at") && meeting["scheduled_end_at"].is_string())
        end = microsFromIso(fromStd(meeting["scheduled_end_at"].get<std::string>()));
    if (!end && start)
        end = *start + qint64(meeting.value("duration_minutes", 30)) * 60'000'000;
    const QString organiser = fromStd(meeting.value("created_by", std::string()));
    Json people = Json::array();
    Json counts{{"yes", 0}, {"maybe", 0}, {"no", 0}, {"none", 0}};
    std::optional<QString> mine;
    const auto answerOf = [&store, &id, &organiser](const QString& person) -> QString {
        if (person == organiser)
            return QStringLiteral("yes");
        return store.meta(QStringLiteral("meeting_response:") + id + QLatin1Char(':') + person).value_or(QString());
    };
    for (const Json& participant : meeting.value("participants", Json::array())) {
        if (!participant.is_string())
            continue;
        const QString person = fromStd(participant.get<std::string>());
        const QString answer = answerOf(person);
        Json row{{"user_id", toStd(person)}, {"organizer", person == organiser}};
        // Each person as the app names them: their display name, else their address.
        const std::optional<UserRecord> account = store.userById(person);
        if (account && !account->email.isEmpty())
            row["email"] = toStd(account->email);
        const QString name = context.chat.displayName(person);
        if (!name.trimmed().isEmpty())
            row["name"] = toStd(name);
        if (!answer.isEmpty())
            row["response"] = toStd(answer);
        people.push_back(row);
        counts[answer.isEmpty() ? "none" : toStd(answer)] = counts[answer.isEmpty() ? "none" : toStd(answer)].get<int>() + 1;
        if (person == userId && !answer.isEmpty())
            mine = answer;
    }
    for (const Json& email : meeting.value("invited_emails", Json::array())) {
        if (email.is_string()) {
            people.push_back(Json{{"email", email}});
            counts["none"] = counts["none"].get<int>() + 1;
        }
    }
    const std::string status = meeting.value("status", std::string("scheduled"));
    Json entry{{"kind", "meeting"},
               {"id", toStd(id)},
               {"title", meeting.value("title", std::string())},
               {"start_at", toStd(isoFromMicros(start.value_or(0)))},
               {"end_at", toStd(isoFromMicros(end.value_or(0)))},
               {"status", status},
               {"source", "tolvik"},
               {"room_id", meeting.value("chat_room_id", Json())},
               {"organizer_id", toStd(organiser)},
               {"meeting_code", meeting.value("meeting_code", Json())},
               {"meeting_link", meeting.value("meeting_link", Json())},
               {"editable", organiser == userId},
               {"busy", meeting.value("busy", true)},
               {"people", people},
               {"people_count", people.size()},
               {"response_counts", counts},
               {"record_capture", meeting.value("record_capture", true)}};
    if (people.size() > 1)
        entry["app"] = "tolvik";
    if (mine)
        entry["my_response"] = toStd(*mine);
    if (meeting.contains("task_id") && meeting["task_id"].is_string())
        entry["task"] = Json{{"id", meeting["task_id"]}, {"title", "Task"}};
    return entry;
}

bool calendarRoutesTaskIsMine(const Json& row, const QString& userId)
{
    const std::string me = toStd(userId);
    for (const char* key : {"created_by", "creator_id", "assignee_id", "assignee"}) {
        if (row.contains(key) && row[key].is_string() && row[key].get<std::string>() == me)
            return true;
    }
    if (const auto listed = row.find("assignees"); listed != row.end() && listed->is_array()) {
        for (const Json& entry : *listed) {
            if ((entry.is_string() && entry.get<std::string>() == me)
                || (entry.is_object() && entry.value("id", std::string()) == me))
                return true;
        }
    }
    return false;
}

// One of the caller's time entries as the calendar's tracked block.
Json calendarRoutesTracked(Store& store, const Json& entry)
{
    const QString source = jsonString(entry, "source");
    const char* kind = source == QLatin1String("manual") ? "manual"
                       : source == QLatin1String("terminal") || source == QLatin1String("session") || source == QLatin1String("agent")
                           ? "session"
                           : "timer";
    Json tracked{{"kind", "tracked"},
                 {"id", entry.value("id", Json())},
                 {"start_at", entry.value("started_at", Json())},
                 {"end_at", entry.value("ended_at", Json())},
                 {"source", kind}};
    for (const Json& allocation : entry.value("allocations", Json::array())) {
        const QString taskId = jsonString(allocation, "task_id");
        if (taskId.isEmpty())
            continue;
        const std::optional<TaskRecord> task = store.task(taskId);
        tracked["task"] = Json{{"id", toStd(taskId)}, {"title", task ? task->row.value("title", Json("Task")) : Json("Task")}};
        break;
    }
    return tracked;
}

} // namespace

void standInPutCalendarEntry(Store& store, const QString& userId, const Json& entry)
{
    Json list = calendarRoutesList(store, calendarRoutesEntriesKey(userId));
    list.push_back(entry);
    store.setMeta(calendarRoutesEntriesKey(userId), QString::fromStdString(list.dump()));
}

Json standInCalendarEntries(Store& store, const QString& userId)
{
    return calendarRoutesList(store, calendarRoutesEntriesKey(userId));
}

void registerCalendarRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/calendar/entries"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString from = request.queryValue(QStringLiteral("from"));
        const QString until = request.queryValue(QStringLiteral("until"));
        for (const auto& [name, value] : {std::pair{QStringLiteral("from"), from}, std::pair{QStringLiteral("until"), until}}) {
            if (!microsFromIso(value))
                return HttpResponse::fieldIssue(422, name, QStringLiteral("Invalid datetime"),
                                                QStringLiteral("datetime_parsing"));
        }
        const qint64 fromMicros = *microsFromIso(from);
        const qint64 untilMicros = *microsFromIso(until);
        if (untilMicros < fromMicros)
            return HttpResponse::fieldIssue(422, QStringLiteral("until"), QStringLiteral("until is before from"),
                                            QStringLiteral("value_error"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        Json items = Json::array();
        for (const Json& room : calendarRoutesList(context.store, QStringLiteral("meeting_rooms"))) {
            if (!room.is_string())
                continue;
            const QString roomId = fromStd(room.get<std::string>());
            if (!context.store.isParticipant(roomId, user.userId))
                continue;
            for (const Json& meeting : calendarRoutesList(context.store, QStringLiteral("room_meetings:") + roomId)) {
                if (!meeting.is_object() || meeting.value("status", std::string()) == "cancelled")
                    continue;
                if (!teamId.isEmpty() && meeting.value("team_id", Json()) != Json(toStd(teamId)))
                    continue;
                const Json entry = calendarRoutesMeeting(context, meeting, user.userId);
                if (calendarRoutesOverlaps(microsFromIso(fromStd(entry["start_at"].get<std::string>())),
                                           microsFromIso(fromStd(entry["end_at"].get<std::string>())), fromMicros,
                                           untilMicros))
                    items.push_back(entry);
            }
        }
        for (const TaskRecord& task : context.store.tasks()) {
            const Json& row = task.row;
            const QString due = jsonString(row, "due_date");
            if (due.isEmpty() || !calendarRoutesTaskIsMine(row, user.userId))
                continue;
            std::optional<qint64> start = microsFromIso(jsonString(row, "start_date"));
            const std::optional<qint64> dueAt = microsFromIso(due);
            // A start and a due moment within a day of each other are time planned for the task; a
            // task worked on over days (a goal's quarter) stands on its due date like an untimed one.
            constexpr qint64 kCalendarRoutesDayMicros = qint64(24) * 3600 * 1000 * 1000;
            if (start && (!dueAt || *dueAt < *start || *dueAt - *start >= kCalendarRoutesDayMicros))
                start.reset();
            if (!calendarRoutesOverlaps(start ? start : dueAt, dueAt, fromMicros, untilMicros))
                continue;
            Json entry{{"kind", "due"},
                       {"id", row.value("id", std::string())},
                       {"title", row.value("title", std::string())},
                       {"due_date", toStd(due)},
                       {"status", row.value("status", Json())},
                       {"source", "tolvik"}};
            if (start) {
                entry["start_at"] = toStd(isoFromMicros(*start));
                entry["end_at"] = toStd(isoFromMicros(std::max(*start, dueAt.value_or(*start))));
            }
            items.push_back(entry);
        }
        for (const Json& entry : context.store.timeEntriesOf(user.userId)) {
            if (!entry.is_object() || entry.value("not_work", Json(false)) == Json(true))
                continue;
            if (!teamId.isEmpty() && entry.value("team_id", Json()).is_string() && entry["team_id"] != Json(toStd(teamId)))
                continue;
            const std::optional<qint64> start = microsFromIso(jsonString(entry, "started_at"));
            std::optional<qint64> end = microsFromIso(jsonString(entry, "ended_at"));
            // A running one lasts until now.
            if (calendarRoutesOverlaps(start, end ? end : std::optional<qint64>(nowMicros()), fromMicros, untilMicros))
                items.push_back(calendarRoutesTracked(context.store, entry));
        }
        for (const Json& id : calendarRoutesList(context.store, QStringLiteral("call_ids"))) {
            const std::optional<Json> entry = id.is_string() ? calendarRoutesCall(context, fromStd(id.get<std::string>()), user.userId)
                                                             : std::nullopt;
            if (!entry)
                continue;
            const std::optional<qint64> start = microsFromIso(jsonString(*entry, "start_at"));
            const std::optional<qint64> end = microsFromIso(jsonString(*entry, "end_at"));
            if (calendarRoutesOverlaps(start, end ? end : std::optional<qint64>(nowMicros()), fromMicros, untilMicros))
                items.push_back(*entry);
        }
        for (const Json& entry : calendarRoutesList(context.store, calendarRoutesEntriesKey(user.userId))) {
            if (!entry.is_object())
                continue;
            if (!teamId.isEmpty() && entry.value("team_id", Json()) != Json(toStd(teamId)))
                continue;
            std::optional<qint64> end;
            if (entry.contains("end_at") && entry["end_at"].is_string())
                end = microsFromIso(fromStd(entry["end_at"].get<std::string>()));
            // An untimed due entry stands on its due date.
            std::optional<qint64> start = microsFromIso(jsonString(entry, "start_at"));
            if (!start && entry.value("kind", std::string()) == "due") {
                start = microsFromIso(jsonString(entry, "due_date"));
                end = start;
            }
            // A running block or a live call lasts until now.
            if (calendarRoutesOverlaps(start, end ? end : std::optional<qint64>(nowMicros()), fromMicros, untilMicros))
                items.push_back(entry);
        }
        return HttpResponse::json(200, Json{{"from", toStd(from)}, {"until", toStd(until)}, {"items", items}});
    }));
}

} // namespace tolvik::devbackend
