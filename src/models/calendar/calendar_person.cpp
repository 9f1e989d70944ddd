#include "models/calendar/calendar_person.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

std::optional<QString> calendarPersonNonEmpty(const Json& json, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(json, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

CalendarPerson CalendarPerson::named(std::optional<QString> newMemberId, QString newName, bool newLinked) const
{
    CalendarPerson copy = *this;
    copy.linked = newMemberId.has_value() && newLinked;
    copy.memberId = std::move(newMemberId);
    copy.name = std::move(newName);
    return copy;
}

CalendarPerson CalendarPerson::fromJson(const Json& json)
{
    CalendarPerson person;
    person.email = calendarPersonNonEmpty(json, "email");
    person.name = JsonRead::text(json, "name").value_or(QString());
    if (person.name.isEmpty())
        person.name = person.email.value_or(QStringLiteral("Someone"));
    person.userId = calendarPersonNonEmpty(json, "user_id");
    person.memberId = calendarPersonNonEmpty(json, "member_id");
    person.organizer = JsonRead::boolean(json, "organizer").value_or(false);
    person.linked = JsonRead::boolean(json, "linked").value_or(false);
    const std::optional<QString> response = JsonRead::text(json, "response");
    if (response
        && (*response == QLatin1String("yes") || *response == QLatin1String("maybe") || *response == QLatin1String("no")))
        person.response = response;
    return person;
}

Json CalendarPerson::toJson() const
{
    Json json = Json::object();
    json["user_id"] = userId ? Json(*userId) : Json();
    json["member_id"] = memberId ? Json(*memberId) : Json();
    json["linked"] = linked;
    json["email"] = email ? Json(*email) : Json();
    json["name"] = name;
    json["organizer"] = organizer;
    json["response"] = response ? Json(*response) : Json();
    return json;
}

QList<CalendarPerson> CalendarPerson::listFromJson(const Json& value)
{
    QList<CalendarPerson> people;
    for (const Json& item : JsonRead::objectList(value))
        people.append(fromJson(item));
    return people;
}

} // namespace tolvik
