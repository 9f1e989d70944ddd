#include "models/teams/workspace_settings_records.h"

#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

WorkspaceAiLimit WorkspaceAiLimit::fromJson(const Json& json)
{
    WorkspaceAiLimit limit;
    limit.workspaceId = JsonRead::text(json, "workspace_id").value_or(JsonRead::text(json, "id").value_or(QString()));
    limit.month = JsonRead::text(json, "month").value_or(QString());
    limit.spentInr = JsonRead::number(json, "spent_inr");
    limit.capInr = JsonRead::number(json, "cap_inr");
    limit.ceilingInr = JsonRead::number(json, "ceiling_inr");
    limit.limitInr = JsonRead::number(json, "limit_inr");
    limit.ceilingBinds = JsonRead::boolean(json, "ceiling_binds").value_or(false);
    limit.tripped = JsonRead::boolean(json, "tripped").value_or(false);
    limit.name = JsonRead::text(json, "name");
    if (json.is_object())
        limit.raw = json;
    return limit;
}

namespace {

Json workspaceAiAmount(const std::optional<double>& amount)
{
    return amount ? Json(*amount) : Json(nullptr);
}

} // namespace

Json WorkspaceAiLimit::toJson() const
{
    Json json = Json::object();
    json["workspace_id"] = workspaceId.toStdString();
    json["month"] = month.toStdString();
    json["spent_inr"] = spent();
    json["cap_inr"] = workspaceAiAmount(capInr);
    json["ceiling_inr"] = workspaceAiAmount(ceilingInr);
    json["limit_inr"] = workspaceAiAmount(limitInr);
    json["ceiling_binds"] = ceilingBinds;
    json["tripped"] = tripped;
    const Json* breakdown = JsonRead::object(raw, "breakdown");
    json["breakdown"] = breakdown ? *breakdown : Json(nullptr);
    json["name"] = name ? Json(name->toStdString()) : Json(nullptr);
    return json;
}

WorkspaceAiLimit WorkspaceAiLimit::withCeiling(std::optional<double> ceiling) const
{
    WorkspaceAiLimit copy = *this;
    copy.ceilingInr = ceiling;
    copy.limitInr = ceiling && limitInr ? std::optional<double>(std::min(*ceiling, *limitInr)) : std::nullopt;
    copy.capInr = copy.limitInr ? copy.limitInr : ceiling;
    copy.ceilingBinds = ceiling.has_value() && !copy.limitInr;
    copy.raw["ceiling_inr"] = workspaceAiAmount(copy.ceilingInr);
    copy.raw["limit_inr"] = workspaceAiAmount(copy.limitInr);
    copy.raw["cap_inr"] = workspaceAiAmount(copy.capInr);
    copy.raw["ceiling_binds"] = copy.ceilingBinds;
    return copy;
}

WorkspaceAiLimit WorkspaceAiLimit::named(std::optional<QString> newName) const
{
    WorkspaceAiLimit copy = *this;
    copy.name = std::move(newName);
    copy.raw["name"] = copy.name ? Json(copy.name->toStdString()) : Json(nullptr);
    return copy;
}

TranscriptWords TranscriptWords::fromJson(const Json& json)
{
    TranscriptWords words;
    words.words = JsonRead::stringList(json, "words");
    words.automatic = JsonRead::stringList(json, "automatic");
    words.maxWords = JsonRead::integer(json, "max_words").value_or(80);
    return words;
}

} // namespace tolvik
