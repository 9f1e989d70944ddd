#include "models/time_tracking/week_report.h"

#include "models/common/record_json.h"
#include "models/time_tracking/time_entry.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

template<typename Record>
std::vector<Record> weekRecords(const Json& json, std::string_view key)
{
    std::vector<Record> records;
    if (const Json* list = record_json::optionalList(json, key))
        for (const Json& item : *list)
            if (item.is_object())
                records.push_back(Record::fromJson(item));
    return records;
}

template<typename Record>
Json weekRecordsJson(const std::vector<Record>& records)
{
    Json list = Json::array();
    for (const Record& record : records)
        list.push_back(record.toJson());
    return list;
}

Json weekAmount(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Instant weekDate(const Json& json, std::string_view key)
{
    return readEntryTime(record_json::requiredText(json, key), key);
}

} // namespace

WeekDay WeekDay::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {weekDate(json, "date"), record_json::wholeNumber(json, "minutes"), record_json::wholeNumber(json, "unsorted_minutes")};
}

Json WeekDay::toJson() const
{
    return Json{{"date", entryDayText(date)}, {"minutes", minutes}, {"unsorted_minutes", unsortedMinutes}};
}

WeekTask WeekTask::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {record_json::requiredText(json, "task_id"), record_json::textOr(json, "title", QString()),
            record_json::wholeNumber(json, "minutes")};
}

Json WeekTask::toJson() const
{
    return Json{{"task_id", taskId}, {"title", title}, {"minutes", minutes}};
}

WeekProject WeekProject::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {record_json::optionalText(json, "project_id"), record_json::textOr(json, "title", QStringLiteral("No project")),
            record_json::wholeNumber(json, "minutes")};
}

Json WeekProject::toJson() const
{
    return Json{{"project_id", record_json::textOrNull(projectId)}, {"title", title}, {"minutes", minutes}};
}

WeekKind WeekKind::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {record_json::textOr(json, "kind", QStringLiteral("building")), record_json::wholeNumber(json, "minutes")};
}

Json WeekKind::toJson() const
{
    return Json{{"kind", kind}, {"minutes", minutes}};
}

QString WeekKind::label() const
{
    static const std::pair<const char*, const char*> kLabels[] = {
        {"building", "Building"}, {"fixing_bugs", "Fixing bugs"}, {"meetings", "Meetings"},
        {"chat_and_mail", "Chat and mail"}, {"reviewing", "Reviewing"}, {"planning", "Planning"},
        {"unsorted", "Unsorted"}};
    for (const auto& [value, text] : kLabels)
        if (kind == QLatin1String(value))
            return QString::fromLatin1(text);
    return QStringLiteral("Other");
}

WeekPerson WeekPerson::fromJson(const Json& json)
{
    record_json::requireObject(json);
    WeekPerson person;
    person.userId = record_json::requiredText(json, "user_id");
    person.name = record_json::textOr(json, "name", QString());
    person.minutes = record_json::wholeNumber(json, "minutes");
    person.running = record_json::flagOr(json, "running", false);
    person.days = weekRecords<WeekDay>(json, "days");
    person.tasks = weekRecords<WeekTask>(json, "tasks");
    person.hourlyRate = record_json::optionalDecimal(json, "hourly_rate");
    person.valueCredits = record_json::optionalDecimal(json, "value_credits");
    person.paidCredits = record_json::optionalDecimal(json, "paid_credits");
    person.projects = weekRecords<WeekProject>(json, "projects");
    person.kinds = weekRecords<WeekKind>(json, "kinds");
    person.unsortedMinutes = record_json::wholeNumber(json, "unsorted_minutes");
    person.moneyVisible = record_json::flagOr(json, "money_visible", true);
    return person;
}

Json WeekPerson::toJson() const
{
    Json json = Json::object();
    json["user_id"] = userId;
    json["name"] = name;
    json["minutes"] = minutes;
    json["running"] = running;
    json["days"] = weekRecordsJson(days);
    json["tasks"] = weekRecordsJson(tasks);
    json["hourly_rate"] = weekAmount(hourlyRate);
    json["value_credits"] = weekAmount(valueCredits);
    json["paid_credits"] = weekAmount(paidCredits);
    json["projects"] = weekRecordsJson(projects);
    json["kinds"] = weekRecordsJson(kinds);
    json["unsorted_minutes"] = unsortedMinutes;
    json["money_visible"] = moneyVisible;
    return json;
}

WeekReport WeekReport::fromJson(const Json& json)
{
    record_json::requireObject(json);
    WeekReport report;
    report.teamId = record_json::requiredText(json, "team_id");
    report.weekStart = weekDate(json, "week_start");
    report.tz = record_json::textOr(json, "tz", QStringLiteral("UTC"));
    report.canSeeAll = record_json::flagOr(json, "can_see_all", false);
    report.people = weekRecords<WeekPerson>(json, "people");
    const Json* given = JsonRead::object(json, "totals");
    const Json totals = given ? *given : Json::object();
    report.minutes = record_json::wholeNumber(totals, "minutes");
    report.valueCredits = record_json::optionalDecimal(totals, "value_credits");
    report.paidCredits = record_json::optionalDecimal(totals, "paid_credits");
    report.unratedMinutes = record_json::optionalWholeNumber(totals, "unrated_minutes");
    report.unsortedMinutes = record_json::wholeNumber(totals, "unsorted_minutes");
    report.byProject = weekRecords<WeekProject>(json, "by_project");
    report.byKind = weekRecords<WeekKind>(json, "by_kind");
    report.summary = record_json::textOr(json, "summary", QString());
    return report;
}

Json WeekReport::toJson() const
{
    Json json = Json::object();
    json["team_id"] = teamId;
    json["week_start"] = entryDayText(weekStart);
    json["tz"] = tz;
    json["can_see_all"] = canSeeAll;
    json["people"] = weekRecordsJson(people);
    json["by_project"] = weekRecordsJson(byProject);
    json["by_kind"] = weekRecordsJson(byKind);
    json["summary"] = summary;
    json["totals"] = Json{{"minutes", minutes},
                          {"value_credits", weekAmount(valueCredits)},
                          {"paid_credits", weekAmount(paidCredits)},
                          {"unrated_minutes", unratedMinutes ? Json(*unratedMinutes) : Json(nullptr)},
                          {"unsorted_minutes", unsortedMinutes}};
    return json;
}

EarningsLine EarningsLine::fromJson(const Json& json)
{
    record_json::requireObject(json);
    EarningsLine line;
    line.userId = record_json::requiredText(json, "user_id");
    line.minutes = record_json::wholeNumber(json, "minutes");
    line.baseCredits = record_json::optionalDecimal(json, "base_credits");
    line.hourlyRate = record_json::optionalDecimal(json, "hourly_rate");
    (void)record_json::optionalDecimal(json, "credits");
    (void)record_json::optionalDecimal(json, "settled_credits");
    return line;
}

TaskEarnings TaskEarnings::fromJson(const Json& json)
{
    record_json::requireObject(json);
    (void)record_json::requiredText(json, "task_id");
    TaskEarnings earnings;
    earnings.minutes = record_json::wholeNumber(json, "minutes");
    const Json* given = JsonRead::object(json, "multiplier");
    const Json multiplier = given ? *given : Json::object();
    earnings.multiplier = record_json::decimalOr(multiplier, "applied", 1.0);
    earnings.capped = record_json::flagOr(multiplier, "capped", false);
    (void)record_json::optionalDecimal(multiplier, "base");
    (void)record_json::optionalDecimal(json, "base_credits");
    earnings.lines = weekRecords<EarningsLine>(json, "lines");
    earnings.credits = record_json::optionalDecimal(json, "credits");
    earnings.settledCredits = record_json::optionalDecimal(json, "settled_credits");
    earnings.canSeeAll = record_json::flagOr(json, "can_see_all", false);
    return earnings;
}

} // namespace tolvik
