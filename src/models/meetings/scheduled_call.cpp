#include "models/meetings/scheduled_call.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QSet>

#include <algorithm>

namespace tolvik {
namespace {

[[noreturn]] void scheduledCallRefuse(std::string_view key, const char* what)
{
    throw std::invalid_argument("a scheduled call's \"" + std::string(key) + "\" " + what);
}

// A required text.
QString scheduledCallRequiredText(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value || !value->is_string())
        scheduledCallRefuse(key, "is not a text");
    return value->get<QString>();
}

// Text, or none for a missing or null value; any other kind refuses.
std::optional<QString> scheduledCallOptionalText(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        scheduledCallRefuse(key, "is not a text");
    return value->get<QString>();
}

// The text form of any value; none when missing or null.
std::optional<QString> scheduledCallAnyText(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value || value->is_null())
        return std::nullopt;
    return displayText(*value);
}

Instant scheduledCallTime(const QString& text, std::string_view key)
{
    const std::optional<Instant> at = parseIsoLenient(text, ZonelessAs::Local);
    if (!at)
        scheduledCallRefuse(key, "is not a date-time");
    return *at;
}

// A time that may be missing or null (then `fallback`); any other non-text refuses.
Instant scheduledCallTimeOr(const Json& json, std::string_view key, Instant fallback)
{
    const std::optional<QString> text = scheduledCallOptionalText(json, key);
    return text ? scheduledCallTime(*text, key) : fallback;
}

QStringList scheduledCallParticipants(const Json& json)
{
    QStringList participants;
    const Json* value = JsonRead::field(json, "participants");
    if (!value || !value->is_array())
        return participants;
    for (const Json& item : *value)
        participants.append(displayText(item));
    return participants;
}

std::optional<QByteArray> scheduledCallInvites(const Json& json)
{
    const Json* value = JsonRead::field(json, "invites");
    if (!value || !value->is_array())
        return std::nullopt;
    Json objects = Json::array();
    for (const Json& item : *value) {
        if (item.is_object())
            objects.push_back(item);
    }
    return toJsonBytes(objects);
}

QList<CalendarPerson> scheduledCallPeople(const Json& json)
{
    const Json* value = JsonRead::field(json, "people");
    return value ? CalendarPerson::listFromJson(*value) : QList<CalendarPerson>();
}

// The one reading of the clock: missing times and edits read the current time.
Instant scheduledCallNow()
{
    return Clock::instance().now();
}

Json scheduledCallOptional(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

} // namespace

ScheduledCallStatus scheduledCallStatusFromString(const QString& text)
{
    if (text == QLatin1String("cancelled"))
        return ScheduledCallStatus::cancelled;
    if (text == QLatin1String("started"))
        return ScheduledCallStatus::started;
    if (text == QLatin1String("completed"))
        return ScheduledCallStatus::completed;
    if (text == QLatin1String("missed"))
        return ScheduledCallStatus::missed;
    return ScheduledCallStatus::scheduled;
}

QString scheduledCallStatusName(ScheduledCallStatus status)
{
    switch (status) {
    case ScheduledCallStatus::scheduled: return QStringLiteral("scheduled");
    case ScheduledCallStatus::started: return QStringLiteral("started");
    case ScheduledCallStatus::completed: return QStringLiteral("completed");
    case ScheduledCallStatus::missed: return QStringLiteral("missed");
    case ScheduledCallStatus::cancelled: return QStringLiteral("cancelled");
    }
    return QStringLiteral("scheduled");
}

QString scheduledCallStatusText(ScheduledCallStatus status)
{
    return QStringLiteral("ScheduledCallStatus.") + scheduledCallStatusName(status);
}

ScheduledCall ScheduledCall::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("a scheduled call is not an object");
    ScheduledCall call;
    call.id = scheduledCallRequiredText(json, "id");
    call.chatRoomId = scheduledCallOptionalText(json, "chat_room_id");
    call.taskId = scheduledCallOptionalText(json, "task_id");
    call.title = scheduledCallRequiredText(json, "title");
    call.description = scheduledCallOptionalText(json, "description");
    call.scheduledStart = scheduledCallTime(scheduledCallRequiredText(json, "scheduled_start_at"), "scheduled_start_at");
    if (const std::optional<QString> end = scheduledCallOptionalText(json, "scheduled_end_at"))
        call.scheduledEndAt = scheduledCallTime(*end, "scheduled_end_at");
    call.createdBy = scheduledCallOptionalText(json, "created_by").value_or(QString());
    call.participants = scheduledCallParticipants(json);
    call.status = scheduledCallStatusFromString(scheduledCallRequiredText(json, "status"));
    call.activeSessionId = scheduledCallOptionalText(json, "active_session_id");
    call.meetingCode = scheduledCallOptionalText(json, "meeting_code");
    call.meetingLink = scheduledCallOptionalText(json, "meeting_link");
    if (const Json* emails = JsonRead::field(json, "invited_emails"); emails && !emails->is_null()) {
        if (!emails->is_array())
            scheduledCallRefuse("invited_emails", "is not a list");
        for (const Json& email : *emails) {
            if (!email.is_string())
                scheduledCallRefuse("invited_emails", "holds something other than texts");
            call.invitedEmails.append(email.get<QString>());
        }
    }
    const Json* count = JsonRead::field(json, "invited_email_count");
    call.invitedEmailCount = count && count->is_number_integer() ? count->get<qint64>() : call.invitedEmails.size();
    call.invites = scheduledCallInvites(json);
    call.source = scheduledCallOptionalText(json, "source").value_or(QStringLiteral("tolvik"));
    call.people = scheduledCallPeople(json);
    const Instant now = scheduledCallNow();
    call.createdAt = scheduledCallTimeOr(json, "created_at", now);
    call.updatedAt = scheduledCallTimeOr(json, "updated_at", now);
    return call;
}

ScheduledCall ScheduledCall::fromUpcomingJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("an upcoming meeting is not an object");
    const Instant now = scheduledCallNow();
    ScheduledCall call;
    call.id = scheduledCallAnyText(json, "id").value_or(QString());
    call.chatRoomId = scheduledCallOptionalText(json, "chat_room_id");
    call.title = scheduledCallOptionalText(json, "title").value_or(QString());
    call.scheduledStart = scheduledCallTimeOr(json, "scheduled_start_at", now);
    call.createdBy = scheduledCallAnyText(json, "created_by").value_or(QString());
    call.participants = scheduledCallParticipants(json);
    call.status = scheduledCallStatusFromString(scheduledCallOptionalText(json, "status").value_or(QString()));
    call.meetingCode = scheduledCallOptionalText(json, "meeting_code");
    call.meetingLink = scheduledCallOptionalText(json, "meeting_link");
    call.createdAt = scheduledCallTimeOr(json, "created_at", now);
    call.updatedAt = scheduledCallTimeOr(json, "updated_at", now);
    call.source = scheduledCallOptionalText(json, "source").value_or(QStringLiteral("tolvik"));
    call.people = scheduledCallPeople(json);
    return call;
}

ScheduledCall ScheduledCall::fromMeetingCommandJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("a meeting is not an object");
    Json copy = json;
    const auto room = json.find("room_id");
    copy["chat_room_id"] = room == json.end() ? Json() : *room;
    return fromJson(copy);
}

Json ScheduledCall::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["chat_room_id"] = scheduledCallOptional(chatRoomId);
    json["task_id"] = scheduledCallOptional(taskId);
    json["title"] = title;
    json["description"] = scheduledCallOptional(description);
    json["scheduled_start_at"] = formatWireTime(scheduledStart);
    json["scheduled_end_at"] = scheduledEndAt ? Json(formatWireTime(*scheduledEndAt)) : Json();
    json["created_by"] = createdBy;
    json["participants"] = participants;
    json["status"] = scheduledCallStatusName(status);
    json["active_session_id"] = scheduledCallOptional(activeSessionId);
    json["meeting_code"] = scheduledCallOptional(meetingCode);
    json["meeting_link"] = scheduledCallOptional(meetingLink);
    json["invited_emails"] = invitedEmails;
    json["invited_email_count"] = invitedEmailCount;
    if (invites)
        json["invites"] = Json::parse(invites->constData(), invites->constData() + invites->size(), nullptr, false);
    json["source"] = source;
    Json peopleJson = Json::array();
    for (const CalendarPerson& person : people)
        peopleJson.push_back(person.toJson());
    json["people"] = std::move(peopleJson);
    json["created_at"] = formatWireTime(createdAt);
    json["updated_at"] = formatWireTime(updatedAt);
    return json;
}

QList<CalendarPerson> ScheduledCall::calendarGuests() const
{
    QList<CalendarPerson> guests;
    if (!imported())
        return guests;
    QSet<QString> seen;
    for (const QString& email : invitedEmails)
        seen.insert(email.toLower());
    for (const CalendarPerson& person : people) {
        if (person.userId)
            continue;
        const QString key = (person.email ? *person.email : QStringLiteral("name:") + person.name).toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        guests.append(person);
    }
    return guests;
}

ScheduledCall ScheduledCall::edited(const std::optional<QString>& newDescription, std::optional<Instant> newEnd,
                                    std::optional<Instant> newStart, const std::optional<QString>& newTitle) const
{
    ScheduledCall copy = *this;
    copy.scheduledStart = newStart.value_or(scheduledStart);
    if (newTitle)
        copy.title = *newTitle;
    if (newDescription)
        copy.description = newDescription->isEmpty() ? std::nullopt : newDescription;
    if (newEnd)
        copy.scheduledEndAt = newEnd;
    else if (scheduledEndAt)
        copy.scheduledEndAt = scheduledEndAt->plusMicros(copy.scheduledStart.microsSince(scheduledStart));
    copy.updatedAt = scheduledCallNow();
    return copy;
}

ScheduledCall ScheduledCall::withKnownInvites(const std::optional<ScheduledCall>& known) const
{
    return withKnownInvites(known ? &*known : nullptr);
}

ScheduledCall ScheduledCall::withKnownInvites(const ScheduledCall* known) const
{
    if (!known)
        return *this;
    const bool ownEmails = !invitedEmails.isEmpty();
    const bool ownCount = invitedEmailCount >= 1;
    const bool ownInvites = invites.has_value();
    if (ownEmails && ownCount && ownInvites)
        return *this;
    ScheduledCall merged = *this;
    if (!ownEmails)
        merged.invitedEmails = known->invitedEmails;
    if (!ownCount)
        merged.invitedEmailCount = known->invitedEmailCount;
    if (!ownInvites)
        merged.invites = known->invites;
    return merged;
}

ScheduledCall ScheduledCall::withInvitedEmail(const QString& address) const
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || invitedEmails.contains(trimmed, Qt::CaseInsensitive))
        return *this;
    ScheduledCall invited = *this;
    invited.invitedEmails.append(trimmed);
    invited.invitedEmailCount = std::max<qint64>(invitedEmailCount, invitedEmails.size()) + 1;
    return invited;
}

Instant meetingHideAt(const ScheduledCall& meeting)
{
    if (meeting.status == ScheduledCallStatus::started)
        return meeting.updatedAt.plusMillis(60'000);
    return meeting.scheduledStart.plusMillis(600'000);
}

bool isMeetingBannerVisible(const ScheduledCall& meeting, Instant now)
{
    if (meeting.status != ScheduledCallStatus::scheduled && meeting.status != ScheduledCallStatus::started)
        return false;
    return now < meetingHideAt(meeting);
}

namespace {

bool scheduledCallStartsBefore(const ScheduledCall& a, const ScheduledCall& b)
{
    return a.scheduledStart < b.scheduledStart;
}

} // namespace

QList<ScheduledCall> upsertMeetingSorted(const QList<ScheduledCall>& list, const ScheduledCall& meeting, bool keep)
{
    QList<ScheduledCall> next = list;
    upsertMeetingSortedInPlace(next, meeting, keep);
    return next;
}

bool upsertMeetingSortedInPlace(QList<ScheduledCall>& list, const ScheduledCall& meeting, bool keep)
{
    const auto byStart = scheduledCallStartsBefore;
    qsizetype at = -1;
    bool twice = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == meeting.id) {
            twice = at >= 0;
            if (twice)
                break;
            at = i;
        }
    }
    const auto begin = list.cbegin();
    const auto end = list.cend();
    // The list is held sorted but for a view's own, and an event names a meeting once: then only
    // the meeting moves, between its old and new place, so a burst of events stays linear.
    const bool othersSorted = at < 0
        ? std::is_sorted(begin, end, byStart)
        : std::is_sorted(begin, begin + at, byStart) && std::is_sorted(begin + at + 1, end, byStart)
            && (at == 0 || at + 1 >= list.size() || !byStart(list.at(at + 1), list.at(at - 1)));
    if (!twice && othersSorted) {
        if (at < 0) {
            if (!keep)
                return false;
            list.insert(std::upper_bound(begin, end, meeting, byStart) - begin, meeting);
            return true;
        }
        if (!keep) {
            list.removeAt(at);
            return true;
        }
        // Where upper_bound puts the meeting in the list without it: after its equals.
        qsizetype place = at;
        if (at > 0 && byStart(meeting, list.at(at - 1)))
            place = std::upper_bound(begin, begin + at, meeting, byStart) - begin;
        else if (at + 1 < list.size() && !byStart(meeting, list.at(at + 1)))
            place = std::upper_bound(begin + at + 1, end, meeting, byStart) - begin - 1;
        if (place == at && list.at(at) == meeting)
            return false;
        const auto first = list.begin();
        if (place < at)
            std::rotate(first + place, first + at, first + at + 1);
        else if (place > at)
            std::rotate(first + at, first + at + 1, first + place + 1);
        list[place] = meeting;
        return true;
    }
    // Unsorted, or the id held more than once: every copy out, the rest sorted stably, the
    // meeting placed after its equals.
    const QList<ScheduledCall> before = list;
    list.removeIf([&meeting](const ScheduledCall& entry) { return entry.id == meeting.id; });
    if (!std::is_sorted(list.cbegin(), list.cend(), byStart))
        std::stable_sort(list.begin(), list.end(), byStart);
    if (keep)
        list.insert(std::upper_bound(list.cbegin(), list.cend(), meeting, byStart) - list.cbegin(), meeting);
    return !(list == before);
}

} // namespace tolvik
