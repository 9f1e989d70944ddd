#include "models/chat/links/internal_link_preview.h"

namespace tolvik {

namespace {

// A text key: absent or null leaves `out`; another type fails the read.
bool linkPreviewReadText(const Json& json, const char* key, std::optional<QString>& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

bool linkPreviewReadBool(const Json& json, const char* key, bool& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

QString linkPreviewTextForm(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

std::optional<InternalLinkPreview> InternalLinkPreview::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    InternalLinkPreview preview;
    std::optional<QString> kind, id, title, deepLink;
    if (!linkPreviewReadText(json, "kind", kind) || !linkPreviewReadText(json, "id", id) ||
        !linkPreviewReadText(json, "title", title) || !linkPreviewReadText(json, "subtitle", preview.subtitle) ||
        !linkPreviewReadText(json, "status", preview.status) || !linkPreviewReadText(json, "deep_link", deepLink) ||
        !linkPreviewReadBool(json, "joinable", preview.joinable) ||
        !linkPreviewReadBool(json, "is_browser_qa_report", preview.isBrowserQaReport))
        return std::nullopt;
    preview.kind = kind.value_or(QString());
    preview.id = id.value_or(QString());
    preview.title = title.value_or(QString());
    preview.deepLink = deepLink.value_or(QString());
    if (const auto badges = json.find("badges"); badges != json.end() && badges->is_array())
        for (const Json& badge : *badges)
            preview.badges.push_back(linkPreviewTextForm(badge));
    if (const auto avatars = json.find("avatars"); avatars != json.end() && avatars->is_array()) {
        for (const Json& avatar : *avatars) {
            if (!avatar.is_object())
                continue;
            InternalLinkAvatar person;
            std::optional<QString> name;
            if (!linkPreviewReadText(avatar, "url", person.url) || !linkPreviewReadText(avatar, "name", name))
                return std::nullopt;
            person.name = name.value_or(QString());
            preview.avatars.push_back(person);
        }
    }
    return preview;
}

Json InternalLinkPreview::toJson() const
{
    const auto optionalText = [](const std::optional<QString>& text) {
        return text ? Json(text->toStdString()) : Json();
    };
    Json people = Json::array();
    for (const InternalLinkAvatar& avatar : avatars)
        people.push_back(Json{{"url", optionalText(avatar.url)}, {"name", avatar.name.toStdString()}});
    Json badgeList = Json::array();
    for (const QString& badge : badges)
        badgeList.push_back(badge.toStdString());
    Json json = Json::object();
    json["kind"] = kind.toStdString();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["subtitle"] = optionalText(subtitle);
    json["status"] = optionalText(status);
    json["badges"] = badgeList;
    json["avatars"] = people;
    json["deep_link"] = deepLink.toStdString();
    json["joinable"] = joinable;
    json["is_browser_qa_report"] = isBrowserQaReport;
    return json;
}

} // namespace tolvik
