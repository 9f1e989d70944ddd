#include "models/calendar/availability.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace tolvik {
namespace {

std::optional<Instant> availabilityTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return parseIsoLenient(*text);
}

Json availabilityTimeOrNull(const std::optional<Instant>& instant)
{
    return instant ? Json(formatWireTime(*instant)) : Json();
}

Json availabilityTextOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

Json availabilityList(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        out.push_back(text);
    return out;
}

QString availabilityTextForm(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

const char* slotStateWire(SlotState state)
{
    switch (state) {
    case SlotState::open:
        return "open";
    case SlotState::partlyOpen:
        return "partly_open";
    case SlotState::organizerBusy:
        return "organizer_busy";
    case SlotState::unknown:
        break;
    }
    return "unknown";
}

// A slot without times spoils the answer: showing the rest would offer a week with holes in it.
QList<AvailabilitySlot> availabilitySlots(const Json& json, std::string_view key)
{
    QList<AvailabilitySlot> out;
    for (const Json& item : JsonRead::objectList(json, key))
        out.append(AvailabilitySlot::fromJson(item));
    return out;
}

Json availabilitySlotsJson(const QList<AvailabilitySlot>& slots)
{
    Json out = Json::array();
    for (const AvailabilitySlot& slot : slots)
        out.push_back(slot.toJson());
    return out;
}

QStringList availabilitySorted(QStringList texts)
{
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

} // namespace

AvailabilityPerson AvailabilityPerson::fromJson(const Json& json)
{
    AvailabilityPerson person;
    person.key = availabilityTextForm(json, "key");
    person.userId = JsonRead::text(json, "user_id");
    person.email = JsonRead::text(json, "email");
    const std::optional<QString> name = JsonRead::text(json, "name");
    if (name && !name->trimmed().isEmpty())
        person.name = name;
    const QString source = JsonRead::text(json, "source").value_or(QString());
    if (source == QLatin1String("google"))
        person.source = AvailabilitySource::google;
    else if (source == QLatin1String("brisko") || source == QLatin1String("tolvik"))
        person.source = AvailabilitySource::brisko;
    person.isOrganizer = JsonRead::boolean(json, "is_organizer").value_or(false);
    return person;
}

Json AvailabilityPerson::toJson() const
{
    Json json = Json::object();
    json["key"] = key;
    json["user_id"] = availabilityTextOrNull(userId);
    json["email"] = availabilityTextOrNull(email);
    json["name"] = availabilityTextOrNull(name);
    json["source"] = source == AvailabilitySource::google   ? "google"
                     : source == AvailabilitySource::brisko ? "brisko"
                                                            : "none";
    json["is_organizer"] = isOrganizer;
    return json;
}

QString AvailabilityPerson::nameOr(const QString& fallback) const
{
    const QString own = name.value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    const QString other = fallback.trimmed();
    return other.isEmpty() ? QStringLiteral("Someone") : other;
}

AvailabilitySlot AvailabilitySlot::fromJson(const Json& json)
{
    const std::optional<QString> startText = JsonRead::text(json, "start");
    const std::optional<QString> endText = JsonRead::text(json, "end");
    const std::optional<Instant> start = startText ? parseIsoLenient(*startText) : std::nullopt;
    const std::optional<Instant> end = endText ? parseIsoLenient(*endText) : std::nullopt;
    if (!start || !end)
        throw std::invalid_argument("an availability slot needs a start and an end");
    AvailabilitySlot slot;
    slot.start = *start;
    slot.end = *end;
    const QString state = JsonRead::text(json, "state").value_or(QString());
    if (state == QLatin1String("open"))
        slot.state = SlotState::open;
    else if (state == QLatin1String("partly_open"))
        slot.state = SlotState::partlyOpen;
    else if (state == QLatin1String("organizer_busy"))
        slot.state = SlotState::organizerBusy;
    slot.busy = JsonRead::stringList(json, "busy");
    slot.outsideHours = JsonRead::stringList(json, "outside_hours");
    slot.past = JsonRead::boolean(json, "past").value_or(false);
    return slot;
}

Json AvailabilitySlot::toJson() const
{
    Json json = Json::object();
    json["start"] = formatWireTime(start);
    json["end"] = formatWireTime(end);
    json["state"] = slotStateWire(state);
    json["busy"] = availabilityList(busy);
    json["outside_hours"] = availabilityList(outsideHours);
    json["past"] = past;
    return json;
}

AvailabilityDay AvailabilityDay::fromJson(const Json& json)
{
    AvailabilityDay day;
    day.date = availabilityTextForm(json, "date");
    day.working = JsonRead::boolean(json, "working").value_or(true);
    day.workStart = availabilityTime(json, "work_start");
    day.workEnd = availabilityTime(json, "work_end");
    day.slots = availabilitySlots(json, "slots");
    return day;
}

QDate AvailabilityDay::calendarDate() const
{
    const QStringList parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return QDate(1970, 1, 1);
    bool ok = false;
    int year = parts[0].toInt(&ok);
    if (!ok)
        year = 1970;
    int month = parts[1].toInt(&ok);
    if (!ok)
        month = 1;
    int day = parts[2].toInt(&ok);
    if (!ok)
        day = 1;
    // Out-of-range months and days roll over, as a calendar date built from numbers does.
    const qint64 months = std::clamp<qint64>(qint64(month) - 1, -120000, 120000);
    const qint64 days = std::clamp<qint64>(qint64(day) - 1, -40000000, 40000000);
    return QDate(std::clamp(year, -9999, 9999), 1, 1).addMonths(int(months)).addDays(days);
}

Json AvailabilityDay::toJson() const
{
    Json json = Json::object();
    json["date"] = date;
    json["working"] = working;
    json["work_start"] = availabilityTimeOrNull(workStart);
    json["work_end"] = availabilityTimeOrNull(workEnd);
    json["slots"] = availabilitySlotsJson(slots);
    return json;
}

Availability Availability::fromJson(const Json& json)
{
    Availability answer;
    if (const Json* zone = JsonRead::field(json, "timezone"); zone && !zone->is_null())
        answer.timezone = availabilityTextForm(json, "timezone");
    const auto minutes = [&](std::string_view key) {
        const std::optional<double> value = JsonRead::number(json, key);
        if (!value || !std::isfinite(*value) || std::abs(*value) > 1e9)
            return 30;
        return static_cast<int>(*value);
    };
    answer.durationMinutes = minutes("duration_minutes");
    answer.slotMinutes = minutes("slot_minutes");
    for (const Json& item : JsonRead::objectList(json, "people"))
        answer.people.append(AvailabilityPerson::fromJson(item));
    for (const Json& item : JsonRead::objectList(json, "days"))
        answer.days.append(AvailabilityDay::fromJson(item));
    answer.best = availabilitySlots(json, "best");
    answer.otherTimes = availabilitySlots(json, "other_times");
    return answer;
}

Json Availability::toJson() const
{
    Json json = Json::object();
    json["timezone"] = timezone;
    json["duration_minutes"] = durationMinutes;
    json["slot_minutes"] = slotMinutes;
    Json peopleJson = Json::array();
    for (const AvailabilityPerson& person : people)
        peopleJson.push_back(person.toJson());
    json["people"] = peopleJson;
    Json daysJson = Json::array();
    for (const AvailabilityDay& day : days)
        daysJson.push_back(day.toJson());
    json["days"] = daysJson;
    json["best"] = availabilitySlotsJson(best);
    json["other_times"] = availabilitySlotsJson(otherTimes);
    return json;
}

std::optional<AvailabilityPerson> Availability::organizer() const
{
    for (const AvailabilityPerson& person : people) {
        if (person.isOrganizer)
            return person;
    }
    return std::nullopt;
}

const AvailabilityPerson* Availability::personByKey(const QString& key) const
{
    for (const AvailabilityPerson& person : people) {
        if (person.key == key)
            return &person;
    }
    return nullptr;
}

AvailabilityQuery::AvailabilityQuery(Instant weekStartAt, QStringList ids, QStringList addresses, int minutes,
                                     int dayCount, std::optional<QString> excluded, std::optional<Instant> from,
                                     std::optional<Instant> until)
    : userIds(availabilitySorted(std::move(ids)))
    , durationMinutes(minutes)
    , weekStart(weekStartAt)
    , days(dayCount)
    , excludeMeetingId(std::move(excluded))
    , windowStart(from)
    , windowEnd(until)
{
    for (QString& address : addresses)
        address = address.toLower();
    emails = availabilitySorted(std::move(addresses));
}

QString AvailabilityQuery::startDateParam() const
{
    const QDate date = toLocalDateTime(weekStart).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString AvailabilityQuery::cacheKey() const
{
    return QStringList{userIds.join(QLatin1Char(',')),
                       emails.join(QLatin1Char(',')),
                       QString::number(durationMinutes),
                       startDateParam(),
                       QString::number(days),
                       excludeMeetingId.value_or(QString()),
                       windowStart ? formatWireTime(*windowStart) : QString(),
                       windowEnd ? formatWireTime(*windowEnd) : QString()}
        .join(QLatin1Char('|'));
}

Json AvailabilityQuery::queryParameters() const
{
    Json query = Json::object();
    if (!userIds.isEmpty())
        query["user_ids"] = availabilityList(userIds);
    if (!emails.isEmpty())
        query["emails"] = availabilityList(emails);
    query["duration_minutes"] = QString::number(durationMinutes);
    query["start_date"] = startDateParam();
    query["days"] = QString::number(days);
    if (excludeMeetingId)
        query["exclude_meeting_id"] = *excludeMeetingId;
    if (windowStart && windowEnd) {
        query["window_start"] = formatWireTime(*windowStart);
        query["window_end"] = formatWireTime(*windowEnd);
    }
    return query;
}

} // namespace tolvik
