#include "models/time_tracking/tracker_wendo_line.h"

#include "models/common/record_json.h"
#include "models/time_tracking/tracker_view_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace tvj = tracker_view_json;

namespace tracker_view_json {

Json time(Instant instant)
{
    // Milliseconds only: the reader on the other side keeps no finer part.
    return formatWireTime(Instant::fromMillis(instant.millis()));
}

Json time(const std::optional<Instant>& instant)
{
    return instant ? time(*instant) : Json();
}

std::optional<Instant> timeAt(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return parseIsoLenientUtf8(value->get_ref<const std::string&>());
}

QStringList texts(const Json& object, std::string_view key)
{
    QStringList out;
    const Json* list = JsonRead::field(object, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& item : *list)
        out.append(item.is_string() ? item.get<QString>() : QString::fromStdString(item.dump()));
    return out;
}

Json texts(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value);
    return list;
}

} // namespace tracker_view_json

Json TrackerWendoAction::toJson() const
{
    return Json{{"approval_id", approvalId}, {"label", label}, {"approve", approve}, {"primary", primary}};
}

TrackerWendoAction TrackerWendoAction::fromJson(const Json& json)
{
    TrackerWendoAction action;
    action.approvalId = record_json::textOr(json, "approval_id", QString());
    action.label = record_json::textOr(json, "label", QString());
    action.approve = record_json::trueOnly(json, "approve");
    action.primary = record_json::trueOnly(json, "primary");
    return action;
}

Json TrackerWendoLine::toJson() const
{
    Json list = Json::array();
    for (const TrackerWendoAction& action : actions)
        list.push_back(action.toJson());
    return Json{{"id", id}, {"mine", mine}, {"text", text}, {"name", name}, {"at", tvj::time(at)}, {"actions", std::move(list)}};
}

TrackerWendoLine TrackerWendoLine::fromJson(const Json& json)
{
    TrackerWendoLine line;
    line.id = record_json::textOr(json, "id", QString());
    line.mine = record_json::trueOnly(json, "mine");
    line.text = record_json::textOr(json, "text", QString());
    line.name = record_json::textOr(json, "name", QString());
    line.at = tvj::timeAt(json, "at");
    if (const Json* list = JsonRead::field(json, "actions"); list && list->is_array())
        for (const Json& item : *list)
            line.actions.append(TrackerWendoAction::fromJson(item.is_object() ? item : Json::object()));
    return line;
}

QString trackerChipKindName(TrackerChipKind kind)
{
    switch (kind) {
    case TrackerChipKind::app:
        return QStringLiteral("app");
    case TrackerChipKind::window:
        return QStringLiteral("window");
    case TrackerChipKind::detail:
        return QStringLiteral("detail");
    }
    return QStringLiteral("window");
}

QString trackerChipKindText(TrackerChipKind kind)
{
    return QStringLiteral("TrackerChipKind.") + trackerChipKindName(kind);
}

QString TrackerChip::identity() const
{
    const QString kindName = trackerChipKindName(kind);
    if (windowKey)
        return kindName + QLatin1Char(':') + *windowKey + QLatin1Char('|') + state.value_or(QString());
    return kindName + QLatin1Char(':') + appName.value_or(QStringLiteral("null")) + QLatin1Char('|') + label;
}

TrackerChip TrackerChip::withRef(const QString& newRef) const
{
    TrackerChip chip = *this;
    chip.ref = newRef;
    return chip;
}

Json TrackerChip::toJson() const
{
    return Json{{"label", label},
                {"kind", trackerChipKindName(kind)},
                {"ref", record_json::textOrNull(ref)},
                {"app_name", record_json::textOrNull(appName)},
                {"window_key", record_json::textOrNull(windowKey)},
                {"state", record_json::textOrNull(state)},
                {"entry_ids", tvj::texts(entryIds)},
                {"timed", timed},
                {"titles", tvj::texts(titles)}};
}

TrackerChip TrackerChip::fromJson(const Json& json)
{
    TrackerChip chip;
    chip.label = record_json::textOr(json, "label", QString());
    const QString kind = record_json::textOr(json, "kind", QString());
    for (TrackerChipKind known : {TrackerChipKind::app, TrackerChipKind::window, TrackerChipKind::detail})
        if (trackerChipKindName(known) == kind)
            chip.kind = known;
    chip.ref = record_json::optionalText(json, "ref");
    chip.appName = record_json::optionalText(json, "app_name");
    chip.windowKey = record_json::optionalText(json, "window_key");
    chip.state = record_json::optionalText(json, "state");
    chip.entryIds = tvj::texts(json, "entry_ids");
    const Json* timed = JsonRead::field(json, "timed");
    chip.timed = !(timed && timed->is_boolean() && !timed->get<bool>());
    chip.titles = tvj::texts(json, "titles");
    return chip;
}

} // namespace tolvik
