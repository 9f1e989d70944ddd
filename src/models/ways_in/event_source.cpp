#include "models/ways_in/event_source.h"

#include "models/common/record_json.h"

namespace tolvik {

EventSource::EventSource() = default;
EventSource::EventSource(const EventSource&) = default;
EventSource::EventSource(EventSource&&) noexcept = default;
EventSource& EventSource::operator=(const EventSource&) = default;
EventSource& EventSource::operator=(EventSource&&) noexcept = default;
EventSource::~EventSource() = default;

namespace rjw = record_json;

EventSource EventSource::fromJson(const Json& json)
{
    rjw::requireObject(json);
    EventSource source;
    source.id = rjw::textOr(json, "id", QString());
    source.slug = rjw::textOr(json, "slug", QString());
    source.displayName = rjw::textOr(json, "display_name", QString());
    source.roomId = rjw::textOr(json, "room_id", QString());
    source.teamId = rjw::optionalText(json, "team_id");
    source.defaultEventName = rjw::optionalText(json, "default_event_name");
    source.accepting = rjw::trueOnly(json, "accepting");
    source.tokenVersion = rjw::wholeNumber(json, "token_version");
    source.url = rjw::textOr(json, "url", QString());
    const auto settings = json.find("settings");
    source.settings = settings != json.end() && settings->is_object() ? *settings : Json::object();
    source.hasSigningSecret = rjw::trueOnly(json, "has_signing_secret");
    source.formUrl = rjw::optionalText(json, "form_url");
    source.createdBy = rjw::optionalText(json, "created_by");
    const auto canManage = json.find("can_manage");
    source.canManage = !(canManage != json.end() && canManage->is_boolean() && !canManage->get<bool>());
    return source;
}

Json EventSource::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["slug"] = slug.toStdString();
    json["display_name"] = displayName.toStdString();
    json["room_id"] = roomId.toStdString();
    json["team_id"] = rjw::textOrNull(teamId);
    json["default_event_name"] = rjw::textOrNull(defaultEventName);
    json["accepting"] = accepting;
    json["token_version"] = tokenVersion;
    json["url"] = url.toStdString();
    json["settings"] = settings;
    json["has_signing_secret"] = hasSigningSecret;
    json["form_url"] = rjw::textOrNull(formUrl);
    json["created_by"] = rjw::textOrNull(createdBy);
    json["can_manage"] = canManage;
    return json;
}

std::optional<SourceFormSettings> EventSource::form() const
{
    const auto form = settings.find("form");
    if (form == settings.end())
        return std::nullopt;
    return SourceFormSettings::tryParse(*form);
}

bool EventSource::hasForm() const
{
    const auto form = settings.find("form");
    return form != settings.end() && !form->is_null();
}

bool EventSource::notify() const
{
    const auto notify = settings.find("notify");
    return notify != settings.end() && notify->is_boolean() && notify->get<bool>();
}

EventSource EventSource::withSettings(Json nextSettings) const
{
    EventSource next = *this;
    next.settings = nextSettings.is_object() ? std::move(nextSettings) : Json::object();
    return next;
}

bool EventSource::operator==(const EventSource& other) const
{
    return id == other.id && slug == other.slug && displayName == other.displayName && roomId == other.roomId
        && teamId == other.teamId && defaultEventName == other.defaultEventName && accepting == other.accepting
        && tokenVersion == other.tokenVersion && url == other.url && hasSigningSecret == other.hasSigningSecret
        && formUrl == other.formUrl && createdBy == other.createdBy && canManage == other.canManage
        && jsonDeepEquals(settings, other.settings);
}

SourceKind sourceKind(const EventSource& source)
{
    return sourceKindFor(source.slug, source.settings);
}

SourceToken SourceToken::fromJson(const Json& json)
{
    rjw::requireObject(json);
    const auto source = json.find("source");
    SourceToken token;
    token.source = EventSource::fromJson(source != json.end() && !source->is_null() ? *source : Json::object());
    token.hookUrl = rjw::textOr(json, "hook_url", QString());
    // The bare token may come too; it must be a text and is not kept.
    rjw::optionalText(json, "token");
    return token;
}

} // namespace tolvik
