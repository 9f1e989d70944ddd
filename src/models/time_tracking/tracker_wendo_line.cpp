#include "models/time_tracking/tracker_wendo_line.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

std::string trackerLineUtf8(const QString& text)
{
    return text.toStdString();
}

Json trackerLineStrings(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}

} // namespace

Json TrackerWendoAction::toJson() const
{
    return Json{{"approval_id", trackerLineUtf8(approvalId)},
                {"label", trackerLineUtf8(label)},
                {"approve", approve},
                {"primary", primary}};
}

std::optional<TrackerWendoAction> TrackerWendoAction::tryFromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "approval_id");
    const std::optional<QString> label = JsonRead::text(json, "label");
    if (!id || id->isEmpty() || !label || label->isEmpty())
        return std::nullopt;
    TrackerWendoAction action;
    action.approvalId = *id;
    action.label = *label;
    action.approve = JsonRead::boolean(json, "approve").value_or(false);
    action.primary = JsonRead::boolean(json, "primary").value_or(false);
    return action;
}

Json TrackerWendoLine::toJson() const
{
    Json list = Json::array();
    for (const TrackerWendoAction& action : actions)
        list.push_back(action.toJson());
    Json json{{"id", trackerLineUtf8(id)},
              {"mine", mine},
              {"text", trackerLineUtf8(text)},
              {"name", trackerLineUtf8(name)},
              {"at", nullptr},
              {"actions", std::move(list)}};
    if (at)
        json["at"] = trackerLineUtf8(formatWireTime(*at));
    return json;
}

std::optional<TrackerWendoLine> TrackerWendoLine::tryFromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    TrackerWendoLine line;
    line.id = *id;
    line.mine = JsonRead::boolean(json, "mine").value_or(false);
    line.text = JsonRead::text(json, "text").value_or(QString());
    line.name = JsonRead::text(json, "name").value_or(QString());
    if (const std::optional<QString> at = JsonRead::text(json, "at"))
        line.at = parseIsoLenient(*at);
    if (json.is_object() && json.contains("actions") && json["actions"].is_array()) {
        for (const Json& item : json["actions"]) {
            if (std::optional<TrackerWendoAction> action = TrackerWendoAction::tryFromJson(item))
                line.actions.append(*action);
        }
    }
    return line;
}

QString TrackerChip::identity() const
{
    if (windowKey)
        return kind + QLatin1Char(':') + *windowKey + QLatin1Char('|') + state;
    return kind + QLatin1Char(':') + appName + QLatin1Char('|') + label;
}

TrackerChip TrackerChip::withRef(const QString& newRef) const
{
    TrackerChip chip = *this;
    chip.ref = newRef;
    return chip;
}

Json TrackerChip::toJson() const
{
    Json json{{"kind", trackerLineUtf8(kind)},
              {"label", trackerLineUtf8(label)},
              {"app_name", trackerLineUtf8(appName)},
              {"state", trackerLineUtf8(state)},
              {"entry_ids", trackerLineStrings(entryIds)},
              {"timed", timed},
              {"titles", trackerLineStrings(titles)}};
    if (ref)
        json["ref"] = trackerLineUtf8(*ref);
    if (windowKey)
        json["window_key"] = trackerLineUtf8(*windowKey);
    return json;
}

std::optional<TrackerChip> TrackerChip::tryFromJson(const Json& json)
{
    const std::optional<QString> kind = JsonRead::text(json, "kind");
    const std::optional<QString> label = JsonRead::text(json, "label");
    if (!kind || (*kind != u"app" && *kind != u"window" && *kind != u"detail") || !label || label->isEmpty())
        return std::nullopt;
    TrackerChip chip;
    chip.kind = *kind;
    chip.label = *label;
    chip.ref = JsonRead::text(json, "ref");
    chip.appName = JsonRead::text(json, "app_name").value_or(QString());
    chip.windowKey = JsonRead::text(json, "window_key");
    chip.state = JsonRead::text(json, "state").value_or(QString());
    chip.entryIds = JsonRead::stringList(json, "entry_ids");
    chip.timed = JsonRead::boolean(json, "timed").value_or(false);
    chip.titles = JsonRead::stringList(json, "titles");
    return chip;
}

} // namespace tolvik
