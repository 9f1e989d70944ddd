#include "services/link_preview/internal_link_preview_source.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

// A plain function: the coroutine frame must not hold the tag's array.
void internalLinkFetchFailed(const InternalLinkTarget& target, const QString& error)
{
    debugTagged(u"INTERNALLINK", QStringLiteral("preview fetch failed for ") + internalLinkKindName(target.kind)
                                     + QLatin1Char('/') + target.id + QStringLiteral(": ") + error);
}

} // namespace

InternalLinkPreviewSource::Fetcher InternalLinkPreviewSource::backendFetcher(std::function<std::optional<QString>()> tokens)
{
    return [tokens](InternalLinkTarget target) -> QCoro::Task<Json> {
        // Signed out there is nobody to ask for.
        const std::optional<QString> token = tokens ? tokens() : std::nullopt;
        if (!token || token->isEmpty())
            co_return Json();
        const BackendJsonClient client(tokens);
        Json query = Json::object();
        query["kind"] = internalLinkKindName(target.kind).toStdString();
        query["id"] = target.id.toStdString();
        Json answer = co_await client.get(QStringLiteral("/internal-link-preview"), std::move(query));
        co_return answer;
    };
}

InternalLinkPreviewSource::InternalLinkPreviewSource(Fetcher fetcher, QObject* parent)
    : InternalLinkPreviews(parent), _fetcher(std::move(fetcher))
{
    if (!_fetcher) {
        _fetcher = [](InternalLinkTarget) -> QCoro::Task<Json> { co_return Json(); };
    }
}

void InternalLinkPreviewSource::setPersistence(QString userId, const InternalLinkPreviewCache* cache)
{
    _userId = std::move(userId);
    _cache = cache;
}

InternalLinkPreviewSource::~InternalLinkPreviewSource()
{
    _alive.invalidate();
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
    spawn(load(target, _alive.guard()), "internal link preview");
    return _states.value(target);
}

bool InternalLinkPreviewSource::isLocked(const InternalLinkTarget& target)
{
    const InternalLinkPreviewState current = state(target);
    return current.preview && current.preview->locked;
}

void InternalLinkPreviewSource::takeLocal(const InternalLinkTarget& target, const InternalLinkPreview& preview)
{
    const auto it = _states.find(target);
    if (it == _states.end() || it->phase == InternalLinkPreviewState::Phase::loading || it->preview == preview)
        return;
    *it = InternalLinkPreviewState{InternalLinkPreviewState::Phase::loaded, preview};
    if (_cache && !_userId.isEmpty())
        _cache->putPreview(_userId, target, preview);
    Q_EMIT previewChanged(target);
}

void InternalLinkPreviewSource::clear()
{
    _alive.invalidate();
    _alive.renew();
    _states.clear();
}

QCoro::Task<std::optional<InternalLinkPreview>> InternalLinkPreviewSource::resolveLocally(InternalLinkTarget target,
                                                                                        InternalLinkLocalSources local)
{
    switch (target.kind) {
    case InternalLinkKind::Task:
        if (local.loadedTasks || local.fetchTask) {
            QCoro::Task<std::optional<InternalLinkPreview>> resolving =
                resolveTask(target.id, local.loadedTasks ? local.loadedTasks() : QList<Task>(), local.fetchTask);
            std::optional<InternalLinkPreview> task = co_await std::move(resolving);
            co_return task;
        }
        break;
    case InternalLinkKind::Document:
        if (local.readDocument) {
            // A reader that fails is no document here: the backend is asked instead.
            std::optional<Document> document;
            try {
                QCoro::Task<std::optional<Document>> reading = local.readDocument(target.id);
                document = co_await std::move(reading);
            } catch (const std::exception&) {
                document.reset();
            }
            if (document)
                co_return documentToPreview(*document);
        }
        break;
    case InternalLinkKind::Meeting:
        if (local.upcomingMeetings && local.now)
            co_return resolveMeeting(target.id, local.upcomingMeetings(), local.now());
        break;
    case InternalLinkKind::Share:
    case InternalLinkKind::CallInvite:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<> InternalLinkPreviewSource::load(InternalLinkTarget target, AliveGuard alive)
{
    InternalLinkPreviewState result;
    result.phase = InternalLinkPreviewState::Phase::loaded;
    const bool lockable = target.kind == InternalLinkKind::Task || target.kind == InternalLinkKind::Document;
    // Copied: the source may be gone when a wait ends.
    const Fetcher fetcher = _fetcher;
    try {
        QCoro::Task<std::optional<InternalLinkPreview>> local = resolveLocally(target, _local);
        result.preview = co_await std::move(local);
        if (!result.preview && alive.isAlive()) {
            QCoro::Task<Json> asking = fetcher(target);
            const Json answer = co_await std::move(asking);
            result.preview = answer.is_object() ? InternalLinkPreview::fromJson(answer) : std::nullopt;
        }
    } catch (const BackendApiException& error) {
        if (lockable && error.status() == 403) {
            InternalLinkPreview locked;
            locked.kind = internalLinkKindName(target.kind);
            locked.id = target.id;
            locked.locked = true;
            result.preview = locked;
        } else if (!error.status()) {
            internalLinkFetchFailed(target, QString::fromUtf8(error.what()));
            result.phase = InternalLinkPreviewState::Phase::failed;
        }
    } catch (const std::exception& error) {
        internalLinkFetchFailed(target, QString::fromUtf8(error.what()));
        result.phase = InternalLinkPreviewState::Phase::failed;
    }
    if (!alive.isAlive())
        co_return;
    const InternalLinkPreviewState before = _states.value(target);
    // After a failure, or a refresh that found nothing, the last value stays (a cached preview, the lock).
    if (result.phase == InternalLinkPreviewState::Phase::failed || (!result.preview && before.preview)) {
        result.preview = before.preview;
        if (before.preview)
            result.phase = InternalLinkPreviewState::Phase::loaded;
    }
    if (_cache && !_userId.isEmpty() && result.phase == InternalLinkPreviewState::Phase::loaded)
        settlePersistedPreview(*_cache, _userId, target, result.preview);
    if (before.phase == result.phase && before.preview == result.preview)
        co_return;
    _states.insert(target, result);
    Q_EMIT previewChanged(target);
}

} // namespace tolvik
