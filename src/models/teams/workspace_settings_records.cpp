#include "models/teams/workspace_settings_records.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

Json workspaceAiAmount(const std::optional<double>& amount)
{
    return amount ? Json(*amount) : Json(nullptr);
}

// A list that is not an array reads as no lines; entries that are not objects are skipped.
QList<AiSpendLine> workspaceAiLines(const Json& object, std::string_view key)
{
    QList<AiSpendLine> lines;
    for (const Json& entry : JsonRead::objectList(object, key))
        lines.append(AiSpendLine::fromJson(entry));
    return lines;
}

Json workspaceAiLinesJson(const QList<AiSpendLine>& lines)
{
    Json list = Json::array();
    for (const AiSpendLine& line : lines)
        list.push_back(line.toJson());
    return list;
}

} // namespace

AiSpendLine AiSpendLine::fromJson(const Json& json)
{
    AiSpendLine line;
    line.id = record_json::textOr(json, "id", QString());
    line.name = record_json::optionalText(json, "name");
    line.spentInr = record_json::decimalOr(json, "spent_inr", 0);
    return line;
}

Json AiSpendLine::toJson() const
{
    return Json{{"id", id.toStdString()}, {"name", record_json::textOrNull(name)}, {"spent_inr", spentInr}};
}

AiSpendBreakdown AiSpendBreakdown::fromJson(const Json& json)
{
    AiSpendBreakdown breakdown;
    breakdown.teams = workspaceAiLines(json, "teams");
    breakdown.people = workspaceAiLines(json, "people");
    breakdown.otherPeopleInr = record_json::decimalOr(json, "other_people_inr", 0);
    breakdown.embeds = workspaceAiLines(json, "embeds");
    return breakdown;
}

Json AiSpendBreakdown::toJson() const
{
    return Json{{"teams", workspaceAiLinesJson(teams)},
                {"people", workspaceAiLinesJson(people)},
                {"other_people_inr", otherPeopleInr},
                {"embeds", workspaceAiLinesJson(embeds)}};
}

WorkspaceAiLimit WorkspaceAiLimit::fromJson(const Json& json)
{
    WorkspaceAiLimit limit;
    const std::optional<QString> workspaceId = record_json::optionalText(json, "workspace_id");
    const std::optional<QString> id = record_json::optionalText(json, "id");
    limit.workspaceId = workspaceId ? *workspaceId : id.value_or(QString());
    limit.month = record_json::textOr(json, "month", QString());
    limit.spentInr = record_json::decimalOr(json, "spent_inr", 0);
    limit.capInr = record_json::optionalDecimal(json, "cap_inr");
    limit.ceilingInr = record_json::optionalDecimal(json, "ceiling_inr");
    limit.limitInr = record_json::optionalDecimal(json, "limit_inr");
    limit.ceilingBinds = record_json::trueOnly(json, "ceiling_binds");
    limit.tripped = record_json::trueOnly(json, "tripped");
    if (const Json* breakdown = JsonRead::object(json, "breakdown"))
        limit.breakdown = AiSpendBreakdown::fromJson(*breakdown);
    limit.name = record_json::optionalText(json, "name");
    return limit;
}

Json WorkspaceAiLimit::toJson() const
{
    Json json = Json::object();
    json["workspace_id"] = workspaceId.toStdString();
    json["month"] = month.toStdString();
    json["spent_inr"] = spentInr;
    json["cap_inr"] = workspaceAiAmount(capInr);
    json["ceiling_inr"] = workspaceAiAmount(ceilingInr);
    json["limit_inr"] = workspaceAiAmount(limitInr);
    json["ceiling_binds"] = ceilingBinds;
    json["tripped"] = tripped;
    json["breakdown"] = breakdown ? breakdown->toJson() : Json(nullptr);
    json["name"] = record_json::textOrNull(name);
    return json;
}

WorkspaceAiLimit WorkspaceAiLimit::withLimit(std::optional<double> limit) const
{
    WorkspaceAiLimit copy = *this;
    copy.limitInr = limit;
    copy.capInr = limit ? limit : ceilingInr;
    copy.ceilingBinds = !limit.has_value();
    return copy;
}

WorkspaceAiLimit WorkspaceAiLimit::withCeiling(std::optional<double> ceiling) const
{
    WorkspaceAiLimit copy = *this;
    copy.ceilingInr = ceiling;
    if (ceiling && limitInr)
        copy.limitInr = std::isnan(*limitInr) || std::isnan(*ceiling) ? *ceiling : std::min(*ceiling, *limitInr);
    else
        copy.limitInr = std::nullopt;
    copy.capInr = !ceiling ? std::nullopt : (copy.limitInr ? copy.limitInr : ceiling);
    copy.ceilingBinds = ceiling.has_value() && !copy.limitInr;
    return copy;
}

WorkspaceAiLimit WorkspaceAiLimit::named(std::optional<QString> newName) const
{
    WorkspaceAiLimit copy = *this;
    copy.name = std::move(newName);
    return copy;
}

WorkspaceAiLimit WorkspaceAiLimit::withBreakdownOf(const std::optional<WorkspaceAiLimit>& previous) const
{
    if (breakdown || !previous || !previous->breakdown)
        return *this;
    WorkspaceAiLimit copy = *this;
    copy.breakdown = previous->breakdown;
    return copy;
}

TranscriptWords TranscriptWords::fromJson(const Json& json)
{
    TranscriptWords words;
    words.words = JsonRead::stringList(json, "words");
    words.automatic = JsonRead::stringList(json, "automatic");
    words.maxWords = JsonRead::truncatedInteger(json, "max_words").value_or(80);
    return words;
}

QString TranscriptWords::normalize(const QString& word)
{
    return word.simplified();
}

Json TranscriptWords::toJson() const
{
    Json out = Json::object();
    out["words"] = Json::array();
    for (const QString& word : words)
        out["words"].push_back(word.toStdString());
    out["automatic"] = Json::array();
    for (const QString& word : automatic)
        out["automatic"].push_back(word.toStdString());
    out["max_words"] = maxWords;
    return out;
}

} // namespace tolvik
