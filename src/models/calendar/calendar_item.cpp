#include "models/calendar/calendar_item.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <array>
#include <limits>

namespace tolvik {
namespace {

// A non-empty string, untrimmed: blanks count as text.
std::optional<QString> calendarItemText(const Json& json, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(json, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// A string read as ISO-8601; a value without a zone is local wall time.
std::optional<Instant> calendarItemTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text)
        return std::nullopt;
    return parseIsoLenient(*text, ZonelessAs::Local);
}

bool calendarItemFlag(const Json& json, std::string_view key, bool fallback)
{
    return JsonRead::boolean(json, key).value_or(fallback);
}

int calendarItemNum(const Json& json, std::string_view key)
{
    const std::optional<qint64> value = JsonRead::truncatedInteger(json, key);
    if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min())
        return 0;
    return int(*value);
}

template<typename E, std::size_t N>
E calendarItemOneOf(const Json& json, std::string_view key, const std::array<const char*, N>& names, E fallback)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text)
        return fallback;
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(names[i]))
            return E(i);
    }
    return fallback;
}

constexpr std::array<const char*, 5> kCalendarMeetingStatusNames{"scheduled", "started", "completed", "cancelled",
                                                                 "missed"};
constexpr std::array<const char*, 4> kCalendarSourceNames{"tolvik", "google", "email", "device"};
constexpr std::array<const char*, 4> kCalendarCallStatusNames{"live", "completed", "missed", "declined"};
constexpr std::array<const char*, 3> kTrackedSourceNames{"timer", "manual", "session"};
constexpr std::array<const char*, 3> kCalendarResponseNames{"yes", "maybe", "no"};
constexpr std::array<const char*, 9> kCalendarAppNames{"tolvik", "meet",  "zoom",      "teams", "webex",
                                                       "slack",  "whatsapp", "in_person", "upload"};

template<typename E, std::size_t N>
std::optional<E> calendarItemTryParse(const Json& value, const std::array<const char*, N>& names)
{
    const std::optional<QString> text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

template<typename E, std::size_t N>
std::optional<E> calendarItemTryParseField(const Json& json, std::string_view key,
                                           const std::array<const char*, N>& names)
{
    const Json* value = JsonRead::field(json, key);
    return value ? calendarItemTryParse<E>(*value, names) : std::nullopt;
}

// Present only with a string "id" (an empty one passes); the title is any string, else "Task".
std::optional<CalendarTaskRef> calendarItemTaskRef(const Json& json, bool anyTitle)
{
    const Json* task = JsonRead::object(json, "task");
    if (!task)
        return std::nullopt;
    const std::optional<QString> id = JsonRead::text(*task, "id");
    if (!id)
        return std::nullopt;
    std::optional<QString> title = anyTitle ? JsonRead::text(*task, "title") : calendarItemText(*task, "title");
    return CalendarTaskRef{*id, title.value_or(QStringLiteral("Task"))};
}

// The object under `key` when it carries a string "session_id".
const Json* calendarItemSessionObject(const Json& json, std::string_view key)
{
    const Json* object = JsonRead::object(json, key);
    if (!object || !JsonRead::text(*object, "session_id"))
        return nullptr;
    return object;
}

std::optional<CalendarItem> calendarMeetingFrom(const Json& json)
{
    const std::optional<QString> id = calendarItemText(json, "id");
    const std::optional<Instant> start = calendarItemTime(json, "start_at");
    if (!id || !start)
        return std::nullopt;
    CalendarMeetingItem meeting;
    meeting.id = *id;
    meeting.title = calendarItemText(json, "title").value_or(QStringLiteral("Meeting"));
    meeting.startAt = *start;
    meeting.endAt = calendarItemTime(json, "end_at").value_or(start->plusMillis(3600'000));
    meeting.allDay = calendarItemFlag(json, "all_day", false);
    meeting.status = calendarItemOneOf(json, "status", kCalendarMeetingStatusNames, CalendarMeetingStatus::scheduled);
    meeting.source = calendarItemOneOf(json, "source", kCalendarSourceNames, CalendarSource::tolvik);
    meeting.app = calendarItemTryParseField<CalendarApp>(json, "app", kCalendarAppNames);
    meeting.roomId = calendarItemText(json, "room_id");
    meeting.organizerId = calendarItemText(json, "organizer_id");
    meeting.externalOrganizerEmail = calendarItemText(json, "external_organizer_email");
    meeting.externalLink = calendarItemText(json, "external_link");
    meeting.meetingLink = calendarItemText(json, "meeting_link");
    meeting.meetingCode = calendarItemText(json, "meeting_code");
    meeting.editable = calendarItemFlag(json, "editable", true);
    meeting.editBlockedReason = calendarItemText(json, "edit_blocked_reason");
    meeting.busy = calendarItemFlag(json, "busy", true);
    meeting.onGoogle = calendarItemFlag(json, "on_google", false);
    meeting.task = calendarItemTaskRef(json, true);
    if (const Json* people = JsonRead::field(json, "people"))
        meeting.people = CalendarPerson::listFromJson(*people);
    meeting.peopleCount = calendarItemNum(json, "people_count");
    if (meeting.peopleCount < 1)
        meeting.peopleCount = int(meeting.people.size());
    meeting.myResponse = calendarItemTryParseField<CalendarResponse>(json, "my_response", kCalendarResponseNames);
    if (const Json* counts = JsonRead::object(json, "response_counts")) {
        meeting.responseCounts = {calendarItemNum(*counts, "yes"), calendarItemNum(*counts, "maybe"),
                                  calendarItemNum(*counts, "no"), calendarItemNum(*counts, "none")};
    }
    if (const Json* held = calendarItemSessionObject(json, "held")) {
        meeting.held = CalendarHeld{calendarItemNum(*held, "duration_seconds"), calendarItemFlag(*held, "recorded", false),
                                    calendarItemFlag(*held, "notes_ready", false),
                                    calendarItemNum(*held, "unnamed_speakers"), calendarItemNum(*held, "tasks_made")};
    }
    if (const Json* live = calendarItemSessionObject(json, "live"))
        meeting.live = CalendarLive{calendarItemNum(*live, "participants"), *JsonRead::text(*live, "session_id")};
    if (const Json* capture = calendarItemSessionObject(json, "capture")) {
        meeting.capture = CalendarCapture{JsonRead::text(*capture, "state") == QStringLiteral("recording"),
                                          *JsonRead::text(*capture, "session_id")};
    }
    meeting.recordCapture = calendarItemFlag(json, "record_capture", true);
    meeting.trackedSeconds = calendarItemNum(json, "tracked_seconds");
    meeting.declined = JsonRead::boolean(json, "declined") == true || meeting.myResponse == CalendarResponse::no;
    return meeting;
}

std::optional<CalendarItem> calendarCallFrom(const Json& json)
{
    const std::optional<QString> id = calendarItemText(json, "session_id");
    const std::optional<Instant> start = calendarItemTime(json, "start_at");
    if (!id || !start)
        return std::nullopt;
    CalendarCallItem call;
    call.id = *id;
    call.startAt = *start;
    call.endAt = calendarItemTime(json, "end_at");
    call.status = calendarItemOneOf(json, "status", kCalendarCallStatusNames, CalendarCallStatus::completed);
    call.outgoing = JsonRead::text(json, "direction") != QStringLiteral("in");
    if (const Json* counterpart = JsonRead::object(json, "counterpart")) {
        call.counterpart = CalendarCounterpart{calendarItemText(*counterpart, "name").value_or(QStringLiteral("Someone")),
                                               calendarItemText(*counterpart, "user_id")};
    }
    call.roomId = calendarItemText(json, "room_id");
    call.app = calendarItemTryParseField<CalendarApp>(json, "app", kCalendarAppNames);
    call.notesReady = calendarItemFlag(json, "notes_ready", false);
    call.trackedSeconds = calendarItemNum(json, "tracked_seconds");
    return call;
}

std::optional<CalendarItem> calendarDueFrom(const Json& json)
{
    const std::optional<QString> id = calendarItemText(json, "id");
    const std::optional<QString> dueDate = calendarItemText(json, "due_date");
    if (!id || !dueDate)
        return std::nullopt;
    CalendarDueItem due;
    due.id = *id;
    due.title = calendarItemText(json, "title").value_or(QStringLiteral("Task"));
    due.dueDate = *dueDate;
    due.startAt = calendarItemTime(json, "start_at");
    due.endAt = calendarItemTime(json, "end_at");
    due.source = calendarItemOneOf(json, "source", kCalendarSourceNames, CalendarSource::tolvik);
    return due;
}

std::optional<CalendarItem> calendarTrackedFrom(const Json& json)
{
    const std::optional<QString> id = calendarItemText(json, "id");
    const std::optional<Instant> start = calendarItemTime(json, "start_at");
    if (!id || !start)
        return std::nullopt;
    CalendarTrackedItem tracked;
    tracked.id = *id;
    tracked.task = calendarItemTaskRef(json, false);
    tracked.startAt = *start;
    tracked.endAt = calendarItemTime(json, "end_at");
    tracked.source = calendarItemOneOf(json, "source", kTrackedSourceNames, TrackedSource::timer);
    return tracked;
}

} // namespace

std::optional<CalendarResponse> calendarResponseTryParse(const Json& value)
{
    return calendarItemTryParse<CalendarResponse>(value, kCalendarResponseNames);
}

std::optional<CalendarApp> calendarAppTryParse(const Json& value)
{
    return calendarItemTryParse<CalendarApp>(value, kCalendarAppNames);
}

QString calendarResponseName(CalendarResponse response)
{
    return QLatin1String(kCalendarResponseNames[std::size_t(response)]);
}

QString calendarAppWireName(CalendarApp app)
{
    return QLatin1String(kCalendarAppNames[std::size_t(app)]);
}

CalendarMeetingItem CalendarMeetingItem::copy(std::optional<bool> record, std::optional<CalendarResponse> response) const
{
    CalendarMeetingItem result = *this;
    if (record)
        result.recordCapture = *record;
    if (response) {
        result.myResponse = response;
        result.declined = *response == CalendarResponse::no;
    }
    return result;
}

QString calendarItemKey(const CalendarItem& item)
{
    return std::visit([](const auto& entry) { return entry.key(); }, item);
}

std::optional<CalendarItem> parseCalendarItem(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> kind = JsonRead::text(value, "kind");
    if (kind == QStringLiteral("meeting"))
        return calendarMeetingFrom(value);
    if (kind == QStringLiteral("call"))
        return calendarCallFrom(value);
    if (kind == QStringLiteral("due"))
        return calendarDueFrom(value);
    if (kind == QStringLiteral("tracked"))
        return calendarTrackedFrom(value);
    return std::nullopt;
}

CalendarEntries CalendarEntries::fromJson(const Json& body)
{
    CalendarEntries entries;
    const Json* items = JsonRead::field(body, "items");
    if (!items || !items->is_array())
        return entries;
    entries.items.reserve(qsizetype(items->size()));
    for (const Json& item : *items) {
        if (std::optional<CalendarItem> parsed = parseCalendarItem(item))
            entries.items.append(std::move(*parsed));
    }
    return entries;
}

} // namespace tolvik
