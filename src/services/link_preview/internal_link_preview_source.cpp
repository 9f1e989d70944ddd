#include "services/link_preview/internal_link_preview_source.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/spawn.h"

namespace tolvik {

namespace {

// A text key: absent or null gives `fallback`; another type fails the read.
bool previewReadText(const Json& json, const char* key, std::optional<QString>& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

bool previewReadBool(const Json& json, const char* key, bool& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

QString previewTextForm(const Json& value)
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
    if (!previewReadText(json, "kind", kind) || !previewReadText(json, "id", id) ||
        !previewReadText(json, "title", title) || !previewReadText(json, "subtitle", preview.subtitle) ||
        !previewReadText(json, "status", preview.status) || !previewReadText(json, "deep_link", deepLink) ||
        !previewReadBool(json, "joinable", preview.joinable) ||
        !previewReadBool(json, "is_browser_qa_report", preview.isBrowserQaReport))
        return std::nullopt;
    preview.kind = kind.value_or(QString());
    preview.id = id.value_or(QString());
    preview.title = title.value_or(QString());
    preview.deepLink = deepLink.value_or(QString());
    if (const auto badges = json.find("badges"); badges != json.end() && badges->is_array())
        for (const Json& badge : *badges)
            preview.badges.push_back(previewTextForm(badge));
    if (const auto avatars = json.find("avatars"); avatars != json.end() && avatars->is_array()) {
        for (const Json& avatar : *avatars) {
            if (!avatar.is_object())
                continue;
            InternalLinkAvatar person;
            std::optional<QString> name;
            if (!previewReadText(avatar, "url", person.url) || !previewReadText(avatar, "name", name))
                return std::nullopt;
            person.name = name.value_or(QString());
            preview.avatars.push_back(person);
        }
    }
    return preview;
}

InternalLinkPreviewSource::InternalLinkPreviewSource(Fetcher fetcher, QObject* parent)
    : QObject(parent), _fetcher(std::move(fetcher)), _alive(std::make_shared<bool>(true))
{
    if (!_fetcher) {
        _fetcher = [](InternalLinkTarget target) -> QCoro::Task<Json> {
            const BackendJsonClient client;
            Json query = Json::object();
            query["kind"] = internalLinkKindName(target.kind).toStdString();
            query["id"] = target.id.toStdString();
            Json answer = co_await client.get(QStringLiteral("/internal-link-preview"), std::move(query));
            co_return answer;
        };
    }
}

InternalLinkPreviewSource::~InternalLinkPreviewSource()
{
    *_alive = false;
}

InternalLinkPreviewState InternalLinkPreviewSource::state(const InternalLinkTarget& target)
{
    if (const auto it = _states.constFind(target); it != _states.constEnd())
        return *it;
    if (target.kind == InternalLinkKind::CallInvite) {
        _states.insert(target, {InternalLinkPreviewState::Phase::loaded, std::nullopt});
        return _states.value(target);
    }
    _states.insert(target, {});
    spawn(load(target, _alive), "internal link preview");
    return _states.value(target);
}

bool InternalLinkPreviewSource::isLocked(const InternalLinkTarget& target)
{
    const InternalLinkPreviewState current = state(target);
    return current.preview && current.preview->locked;
}

void InternalLinkPreviewSource::clear()
{
    *_alive = false;
    _alive = std::make_shared<bool>(true);
    _states.clear();
}

QCoro::Task<> InternalLinkPreviewSource::load(InternalLinkTarget target, std::shared_ptr<bool> alive)
{
    InternalLinkPreviewState result;
    result.phase = InternalLinkPreviewState::Phase::loaded;
    const bool lockable = target.kind == InternalLinkKind::Task || target.kind == InternalLinkKind::Document;
    try {
        const Json answer = co_await _fetcher(target);
        result.preview = InternalLinkPreview::fromJson(answer);
    } catch (const BackendApiException& error) {
        if (lockable && error.status() == 403) {
            InternalLinkPreview locked;
            locked.kind = internalLinkKindName(target.kind);
            locked.id = target.id;
            locked.locked = true;
            result.preview = locked;
        } else if (!error.status()) {
            result.phase = InternalLinkPreviewState::Phase::failed;
        }
    } catch (const std::exception&) {
        result.phase = InternalLinkPreviewState::Phase::failed;
    }
    if (!*alive)
        co_return;
    // After a failure the last value stays for the lock.
    if (result.phase == InternalLinkPreviewState::Phase::failed)
        result.preview = _states.value(target).preview;
    _states.insert(target, result);
    Q_EMIT previewChanged(target);
}

} // namespace tolvik
