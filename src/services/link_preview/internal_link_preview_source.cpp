#include "services/link_preview/internal_link_preview_source.h"

#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "utils/async/spawn.h"

namespace tolvik {

InternalLinkPreviewSource::InternalLinkPreviewSource(Fetcher fetcher, QObject* parent)
    : InternalLinkPreviews(parent), _fetcher(std::move(fetcher)), _alive(std::make_shared<bool>(true))
{
    if (!_fetcher) {
        _fetcher = [](InternalLinkTarget target) -> QCoro::Task<Json> {
            const BackendJsonClient client(process_sign_in::tokenSource());
            Json query = Json::object();
            query["kind"] = internalLinkKindName(target.kind).toStdString();
            query["id"] = target.id.toStdString();
            Json answer = co_await client.get(QStringLiteral("/internal-link-preview"), std::move(query));
            co_return answer;
        };
    }
}

void InternalLinkPreviewSource::setPersistence(QString userId, const InternalLinkPreviewCache* cache)
{
    _userId = std::move(userId);
    _cache = cache;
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
    InternalLinkPreviewState first;
    // A stored preview shows at once; the fresh one replaces it when it comes.
    if (_cache && !_userId.isEmpty()) {
        if (std::optional<InternalLinkPreview> cached = _cache->preview(_userId, target)) {
            first.phase = InternalLinkPreviewState::Phase::loaded;
            first.preview = std::move(cached);
        }
    }
    _states.insert(target, first);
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
    const InternalLinkPreviewState before = _states.value(target);
    // After a failure the last value stays (a cached preview, the lock).
    if (result.phase == InternalLinkPreviewState::Phase::failed) {
        result.preview = before.preview;
        if (before.preview)
            result.phase = InternalLinkPreviewState::Phase::loaded;
    }
    if (_cache && !_userId.isEmpty() && result.phase == InternalLinkPreviewState::Phase::loaded) {
        if (result.preview && result.preview->locked)
            _cache->removePreview(_userId, target);
        else if (result.preview)
            _cache->putPreview(_userId, target, *result.preview);
    }
    if (before.phase == result.phase && before.preview == result.preview)
        co_return;
    _states.insert(target, result);
    Q_EMIT previewChanged(target);
}

} // namespace tolvik
