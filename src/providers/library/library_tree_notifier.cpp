#include "providers/library/library_tree_notifier.h"

#include "core/documents/document_kinds.h"
#include "database/cache/document_cache_helper.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/tasks/offline_task_sync_service.h"
#include "models/library/library_nodes.h"
#include "services/backend/backend_api_exception.h"
#include "services/documents/document_exceptions.h"
#include "services/library/library_tree_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "services/auth_http/send_withheld_exception.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibraryTree, "tolvik.library.tree")

const QString kUnreachable = QStringLiteral("Couldn't reach the server. Try again.");
const QString kRestoreFailed = QStringLiteral("Couldn't restore it. Try again.");

// A write the holder's own hook turned down, with the hook's words.
class LibraryHookRefusal : public std::runtime_error
{
public:
    explicit LibraryHookRefusal(QString text) : std::runtime_error(text.toStdString()), _text(std::move(text)) {}
    const QString& text() const { return _text; }

private:
    QString _text;
};

QList<LibraryNodeRef> libraryWithout(const QList<LibraryNodeRef>& items, const QString& id, bool* removed = nullptr)
{
    QList<LibraryNodeRef> kept;
    kept.reserve(items.size());
    for (const LibraryNodeRef& node : items) {
        if (node.id() == id) {
            if (removed)
                *removed = true;
            continue;
        }
        kept.append(node);
    }
    return kept;
}

} // namespace

LibraryTreeNotifier::LibraryTreeNotifier(LibraryTreeDeps deps) : StateNotifier(LibraryTreeData{}), _deps(std::move(deps))
{
    if (!_deps.userId || !_deps.service)
        return;
    const AliveGuard alive = _alive.guard();
    GatewayCatchUp<int>::Options options;
    options.catchUpNow = false;
    options.onConnect = _deps.onReconnect;
    _catchUp = std::make_unique<GatewayCatchUp<int>>(
        [](int) -> QCoro::Task<void> { co_return; },
        [this, alive]() -> QCoro::Task<void> {
            if (!alive)
                return []() -> QCoro::Task<void> { co_return; }();
            return refreshTree();
        },
        GatewayCatchUp<int>::EventSource{}, std::move(options));
    const std::optional<QString> team = _deps.teamId;
    if (_deps.documentChanges)
        _stopDocuments = _deps.documentChanges([this, alive, team](QString action, std::optional<QString> teamId) {
            if (alive && documentEventChangesTree(action, teamId, team))
                requestRefresh();
        });
    if (_deps.libraryChanges)
        _stopLibrary = _deps.libraryChanges([this, alive, team](std::optional<QString> workspaceId) {
            if (alive && libraryEventChangesTree(workspaceId, team))
                requestRefresh();
        });
    if (_deps.keptMoves)
        _stopKeptMoves = _deps.keptMoves([this, alive](bool dropped, bool waiting) {
            if (!alive)
                return;
            if (dropped)
                requestRefresh(); // the tree then shows where the server keeps the pages
            if (!waiting && !_keptMoving.isEmpty())
                releasePending(QStringList(_keptMoving.cbegin(), _keptMoving.cend()));
            if (!waiting)
                _keptMoving.clear();
        });
    if (_deps.scheduler)
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.scheduler, [this](const QString& key) { spawn(loadLevel(key), "library tree: level read again"); },
            // Only a level still held while a view shows the tree.
            [this](const QString& key) { return !isDisposed() && listenerCount() > 0 && state().levels.contains(key); });
    spawn(hydrate(), "library tree: hydrate");
}

LibraryTreeNotifier::~LibraryTreeNotifier()
{
    _alive.invalidate();
}

void LibraryTreeNotifier::onDispose()
{
    _alive.invalidate();
    if (_retry)
        _retry->stop();
    if (_catchUp)
        _catchUp->dispose();
    if (auto stop = std::exchange(_stopDocuments, nullptr))
        stop();
    if (auto stop = std::exchange(_stopLibrary, nullptr))
        stop();
    if (auto stop = std::exchange(_stopKeptMoves, nullptr))
        stop();
}

QString LibraryTreeNotifier::cacheScope() const
{
    return _deps.teamId && !_deps.teamId->isEmpty() ? *_deps.teamId : QString::fromLatin1(kPersonalScope);
}

void LibraryTreeNotifier::setLevels(LibraryLevels levels)
{
    LibraryTreeData next = state();
    next.levels = std::move(levels);
    setState(std::move(next));
}

QCoro::Task<void> LibraryTreeNotifier::hydrate()
{
    if (!_deps.userId || !_deps.cache)
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<QMap<QString, QString>> reading = _deps.cache->getLibraryLevels(cacheScope());
        const QMap<QString, QString> cached = co_await std::move(reading);
        if (!alive || cached.isEmpty())
            co_return;
        // A large tree is read off the window's thread.
        QCoro::Task<LibraryLevels> decoding = runOnPool([cached] {
            LibraryLevels levels;
            for (auto it = cached.cbegin(); it != cached.cend(); ++it)
                if (std::optional<TreeLevel> level = decodeLibraryLevel(it.value()))
                    levels.insert(it.key(), *std::move(level));
            return levels;
        });
        LibraryLevels levels = co_await std::move(decoding);
        if (!alive)
            co_return;
        for (const QString& key : levels.keys())
            _cachedKeys.insert(key);
        // A level the server answered while the cache was read wins; one still loading, or
        // unanswered (offline, which fails at once), keeps the cached rows under its marks.
        const LibraryLevels& current = state().levels;
        for (const QString& key : current.keys()) {
            const TreeLevel& held = *current.find(key);
            if (_loadedKeys.contains(key) || !levels.contains(key)) {
                levels.insert(key, held);
                continue;
            }
            TreeLevel kept = levels.value(key);
            kept.loading = held.loading;
            kept.offline = held.offline;
            kept.failed = held.failed;
            levels.insert(key, std::move(kept));
        }
        setLevels(std::move(levels));
    } catch (const std::exception& error) {
        // The cache is a head start only: the tree then loads from the server.
        qCDebug(lcLibraryTree) << "cached tree not read:" << error.what();
    }
}

int LibraryTreeNotifier::firstPageLimit(qsizetype shown)
{
    return static_cast<int>(std::clamp<qsizetype>(shown, kPageSize, kMaxFirstPage));
}

QCoro::Task<void> LibraryTreeNotifier::loadLevel(QString key, bool more)
{
    if (!_deps.userId || !_deps.service || isDisposed())
        co_return;
    const TreeLevel before = state().levels.value(key);
    if (before.loading || (more && !before.nextCursor))
        co_return;
    {
        LibraryLevels levels = state().levels;
        TreeLevel marked = before;
        marked.loading = true;
        levels.insert(key, std::move(marked));
        setLevels(std::move(levels));
    }
    const library_keys::LevelRequest request = library_keys::levelRequest(key);
    const int limit = more ? kPageSize : firstPageLimit(before.items.size());
    LibraryTreeService::TreeQuery query;
    query.parentId = request.parentId;
    query.meetingSource = request.meetingSource;
    if (more)
        query.cursor = before.nextCursor;
    const AliveGuard alive = _alive.guard();
    std::optional<LibraryPage> page;
    bool unanswered = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<LibraryPage> fetching = _deps.service->tree(request.lens, limit, _deps.teamId, std::move(query));
        page = co_await std::move(fetching);
    } catch (const std::exception& error) {
        qCDebug(lcLibraryTree) << "level" << key << "not loaded:" << error.what();
        unanswered = FailedReadRetry::gotNoAnswer(std::current_exception());
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // A further page that failed waits for the next scroll; a level's first page is read again.
    if (_retry && !more) {
        if (page)
            _retry->readSucceeded(key);
        else if (failure)
            _retry->readFailed(key, failure);
    }
    LibraryLevels levels = state().levels;
    TreeLevel now = levels.value(key);
    now.loading = false;
    now.offline = unanswered;
    if (!page) {
        now.failed = !unanswered;
        now.neverAnswered = unanswered && !_loadedKeys.contains(key) && !_cachedKeys.contains(key);
        levels.insert(key, std::move(now));
        setLevels(std::move(levels));
        co_return;
    }
    if (more) {
        QSet<QString> known;
        for (const LibraryNodeRef& node : now.items)
            known.insert(node.id());
        for (const LibraryNodeRef& node : page->items)
            if (!known.contains(node.id())) {
                known.insert(node.id());
                now.items.append(node);
            }
    } else {
        now.items = page->items;
    }
    now.nextCursor = page->nextCursor;
    now.failed = false;
    now.neverAnswered = false;
    levels.insert(key, std::move(now));
    if (!_loadedKeys.contains(key))
        _loadedKeys.append(key);
    setLevels(std::move(levels));
    persist();
}

QCoro::Task<void> LibraryTreeNotifier::refreshTree()
{
    if (!_deps.userId || isDisposed())
        co_return;
    std::vector<QCoro::Task<void>> loads;
    for (const QString& key : _loadedKeys)
        if (state().levels.contains(key))
            loads.push_back(loadLevel(key));
    // Levels asked for while the backend was away are read again too, or they would stay offline.
    for (const QString& key : state().levels.keys())
        if (!_loadedKeys.contains(key) && state().levels.find(key)->offline)
            loads.push_back(loadLevel(key));
    for (QCoro::Task<void>& load : loads)
        co_await std::move(load);
}

void LibraryTreeNotifier::requestRefresh()
{
    if (_catchUp && !isDisposed())
        _catchUp->run();
}

void LibraryTreeNotifier::persist()
{
    if (!_deps.userId || !_deps.cache || isDisposed())
        return;
    if (_persisting) {
        _persistAgain = true;
        return;
    }
    _persisting = true;
    spawn(persistLoop(), "library tree: cache");
}

QCoro::Task<void> LibraryTreeNotifier::persistLoop()
{
    const AliveGuard alive = _alive.guard();
    DocumentCacheHelper* cache = _deps.cache;
    const QString user = *_deps.userId;
    const QString scope = cacheScope();
    // One write at a time, always of the latest tree, so an older tree never lands last.
    do {
        _persistAgain = false;
        const LibraryLevels levels = state().levels;
        // Only levels that changed since the last write are written again: the others share
        // their rows with the level last written.
        LibraryLevels changed;
        QMap<QString, QString> rows;
        for (const QString& key : levels.keys()) {
            const TreeLevel& level = *levels.find(key);
            const auto known = _written.constFind(key);
            if (known != _written.cend() && known->first.items.constData() == level.items.constData()
                && known->first.items.size() == level.items.size() && known->first.nextCursor == level.nextCursor)
                rows.insert(key, known->second);
            else
                changed.insert(key, level);
        }
        try {
            QCoro::Task<QMap<QString, QString>> encoding = runOnPool([changed] { return encodeLibraryLevels(changed); });
            const QMap<QString, QString> fresh = co_await std::move(encoding);
            if (!alive)
                co_return;
            QHash<QString, QPair<TreeLevel, QString>> written;
            for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
                rows.insert(it.key(), it.value());
            for (const QString& key : levels.keys())
                written.insert(key, {*levels.find(key), rows.value(key)});
            _written = std::move(written);
            QCoro::Task<void> writing = cache->replaceLibraryLevels(std::move(rows), scope);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            // The cached tree is a copy of the server's; a lost write only costs a slower start.
            qCDebug(lcLibraryTree) << "tree not cached:" << error.what();
        }
        if (!alive)
            co_return;
    } while (_persistAgain);
    _persisting = false;
}

void LibraryTreeNotifier::releasePending(const QStringList& ids)
{
    LibraryTreeData next = state();
    for (const QString& id : ids)
        next.pending.remove(id);
    setState(std::move(next));
}

LibraryLevels LibraryTreeNotifier::undoOwnChange(const LibraryLevels& now, const LibraryLevels& snapshot,
                                                 const LibraryLevels& changed, const QStringList& ids,
                                                 const QStringList& flagIds)
{
    LibraryLevels out = now;
    // Lists the change dropped come back, unless something loaded them again meanwhile.
    for (const QString& key : snapshot.keys())
        if (!changed.contains(key) && !out.contains(key))
            out.insert(key, *snapshot.find(key));
    for (const QString& id : ids) {
        for (const QString& key : out.keys()) {
            TreeLevel level = *out.find(key);
            bool removed = false;
            level.items = libraryWithout(level.items, id, &removed);
            const TreeLevel* before = snapshot.find(key);
            if (before) {
                for (qsizetype at = 0; at < before->items.size(); ++at) {
                    if (before->items[at].id() != id)
                        continue;
                    level.items.insert(std::min(at, level.items.size()), before->items[at]);
                    removed = true;
                }
            }
            if (removed)
                out.insert(key, std::move(level));
        }
    }
    for (const QString& id : flagIds) {
        std::optional<bool> had;
        for (const QString& key : snapshot.keys())
            for (const LibraryNodeRef& node : snapshot.find(key)->items)
                if (const auto* document = node.as<LibraryDocNode>(); document && document->id == id && !had)
                    had = document->hasChildren;
        if (!had)
            continue;
        out = patchDocument(out, id, [&](const LibraryDocNode& row) { return row.copyWith(*had); });
    }
    return out;
}

QCoro::Task<void> LibraryTreeNotifier::write(WriteSpec spec)
{
    const LibraryLevels snapshot = state().levels;
    const LibraryLevels changed = spec.change(snapshot);
    {
        LibraryTreeData next = state();
        next.levels = changed;
        for (const QString& id : spec.ids)
            next.pending.insert(id);
        setState(std::move(next));
    }
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> request = spec.request();
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        if (failure) {
            // Only this write's own change goes: writes and loads that landed meanwhile stay.
            LibraryTreeData next = state();
            next.levels = undoOwnChange(next.levels, snapshot, changed, spec.ids, spec.flagIds);
            for (const QString& id : spec.ids)
                next.pending.remove(id);
            // Nothing is cached for a refused write: the tree is back to what was written before.
            setState(std::move(next));
        } else {
            releasePending(spec.ids);
            persist();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QString LibraryTreeNotifier::failureMessage(const std::exception_ptr& error)
{
    if (const auto* refusal = failureAs<BackendApiException>(error)) {
        // The documents endpoints' refusals too: their words are the message.
        if (!refusal->error().message.isEmpty())
            return refusal->error().message;
    } else if (const auto* other = failureAs<std::exception>(error)) {
        qCDebug(lcLibraryTree) << "library request failed:" << other->what();
    }
    return kUnreachable;
}

LibraryLevels LibraryTreeNotifier::withChild(const LibraryLevels& levels, const std::optional<QString>& parentId,
                                             const QString& fallbackKey, const LibraryNodeRef& row)
{
    LibraryLevels out = levels;
    const QString key = parentId ? library_keys::childLevelKey(*parentId) : fallbackKey;
    if (const TreeLevel* level = out.find(key); level && !level->contains(row.id())) {
        TreeLevel next = *level;
        qsizetype at = next.items.size();
        if (!parentId) {
            // New rows of a top level stay above its sections.
            const auto section = std::find_if(next.items.cbegin(), next.items.cend(), [](const LibraryNodeRef& node) {
                return node.kind() == LibraryNodeKind::section;
            });
            at = section - next.items.cbegin();
        }
        next.items.insert(at, row);
        out.insert(key, std::move(next));
    }
    if (parentId)
        out = patchDocument(out, *parentId, [](const LibraryDocNode& parent) { return parent.copyWith(true); });
    return out;
}

LibraryLevels LibraryTreeNotifier::withoutNode(const LibraryLevels& levels, const QString& id,
                                               const std::optional<QString>& onlyKey)
{
    LibraryLevels out = levels;
    for (const QString& key : levels.keys()) {
        if (onlyKey && key != *onlyKey)
            continue;
        bool removed = false;
        QList<LibraryNodeRef> kept = libraryWithout(levels.find(key)->items, id, &removed);
        if (!removed)
            continue;
        TreeLevel next = *levels.find(key);
        next.items = std::move(kept);
        out.insert(key, std::move(next));
    }
    return out;
}

LibraryLevels LibraryTreeNotifier::patchDocument(const LibraryLevels& levels, const QString& id,
                                                 const std::function<LibraryDocNode(const LibraryDocNode&)>& change)
{
    LibraryLevels out = levels;
    for (const QString& key : levels.keys()) {
        const TreeLevel* level = levels.find(key);
        std::optional<TreeLevel> next;
        for (qsizetype at = 0; at < level->items.size(); ++at) {
            const auto* document = level->items[at].as<LibraryDocNode>();
            if (!document || document->id != id)
                continue;
            LibraryDocNode patched = change(*document);
            if (patched == *document)
                continue;
            if (!next)
                next = *level;
            next->items[at] = LibraryNodeRef(std::move(patched));
        }
        if (next)
            out.insert(key, *std::move(next));
    }
    return out;
}

LibraryLevels LibraryTreeNotifier::dropList(const LibraryLevels& levels, LibraryLens lens)
{
    LibraryLevels out = levels;
    out.remove(library_keys::rootLevelKey(lens));
    return out;
}

QString LibraryTreeNotifier::unfiledLevelKey(const LibraryDocNode& row)
{
    if (row.isFunction())
        return library_keys::rootLevelKey(LibraryLens::wiki);
    return library_keys::childLevelKey(row.visibility == DocumentVisibility::private_ ? QStringLiteral("section:drafts")
                                                                                      : QStringLiteral("section:to_file"));
}

void LibraryTreeNotifier::addCreated(const Document& document, std::optional<QString> parentId, bool replace)
{
    if (isDisposed())
        return;
    const LibraryDocNode row = LibraryDocNode::fromDocument(document);
    LibraryLevels levels = state().levels;
    if (replace)
        levels = withoutNode(levels, row.id);
    levels = withChild(levels, parentId, unfiledLevelKey(row), row);
    setLevels(std::move(levels));
    persist();
}

void LibraryTreeNotifier::discardCreated(const QString& id)
{
    if (isDisposed())
        return;
    setLevels(withoutNode(state().levels, id));
    persist();
}

QCoro::Task<LibraryMoveResult> LibraryTreeNotifier::move(QStringList ids, std::optional<QString> parentId, bool confirm)
{
    QList<LibraryDocNode> rows;
    for (const QString& id : ids)
        if (std::optional<LibraryDocNode> row = state().findDocument(id))
            rows.append(*std::move(row));
    auto outcome = std::make_shared<std::optional<DocMoveOutcome>>();
    LibraryTreeService* service = _deps.service;
    WriteSpec spec;
    spec.ids = ids;
    if (parentId)
        spec.flagIds = {*parentId};
    spec.change = [ids, rows, parentId](const LibraryLevels& levels) {
        LibraryLevels out = levels;
        for (const QString& id : ids)
            out = withoutNode(out, id);
        for (const LibraryDocNode& row : rows)
            out = withChild(out, parentId, unfiledLevelKey(row), row);
        return out;
    };
    spec.request = [service, confirm, ids, parentId, outcome]() -> QCoro::Task<void> {
        *outcome = co_await service->move(confirm, ids, parentId);
    };
    const AliveGuard alive = _alive.guard();
    LibraryMoveResult result;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (const DisclosureRequired&) {
        throw; // the tree is back already; the caller asks and sends again
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        result.error = failureMessage(failure);
        co_return result;
    }
    result.outcome = *outcome;
    if (*outcome && !(*outcome)->waiting.isEmpty() && alive && _deps.keptMoves) {
        // Moved as shown, not yet done: pending until the queue has sent it.
        LibraryTreeData next = state();
        for (const QString& id : (*outcome)->waiting) {
            next.pending.insert(id);
            _keptMoving.insert(id);
        }
        setState(std::move(next));
    }
    if (*outcome && !(*outcome)->isClean() && alive)
        requestRefresh(); // the tree then shows what the server kept
    if (*outcome && !(*outcome)->refused.isEmpty())
        result.error = (*outcome)->refused.first().second;
    co_return result;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::place(QString id, QString parentId, bool confirm)
{
    const std::optional<LibraryDocNode> row = state().findDocument(id);
    LibraryTreeService* service = _deps.service;
    WriteSpec spec;
    spec.ids = {id};
    spec.flagIds = {parentId};
    spec.change = [row, parentId](const LibraryLevels& levels) {
        return row ? withChild(levels, parentId, unfiledLevelKey(*row), *row) : levels;
    };
    spec.request = [service, confirm, id, parentId]() { return service->place(confirm, id, parentId); };
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (const DisclosureRequired&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return failureMessage(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::unplace(QString id, QString parentId)
{
    const std::optional<LibraryDocNode> row = state().findDocument(id);
    LibraryTreeService* service = _deps.service;
    WriteSpec spec;
    spec.ids = {id};
    const QString key = library_keys::childLevelKey(parentId);
    spec.change = [id, key](const LibraryLevels& levels) { return withoutNode(levels, id, key); };
    spec.request = [service, id, parentId]() { return service->unplace(id, parentId); };
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return failureMessage(failure);
    // The page may now show in its unfiled level.
    if (alive && row && state().levels.contains(unfiledLevelKey(*row)))
        spawn(loadLevel(unfiledLevelKey(*row)), "library tree: unfiled level");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::trash(QString id)
{
    auto hook = _deps.trash;
    WriteSpec spec;
    spec.ids = {id};
    spec.change = [id](const LibraryLevels& levels) { return dropList(withoutNode(levels, id), LibraryLens::trash); };
    spec.request = [hook, id]() -> QCoro::Task<void> {
        if (!hook)
            throw LibraryHookRefusal(kUnreachable);
        const std::optional<QString> refused = co_await hook(id);
        if (refused)
            throw LibraryHookRefusal(*refused);
    };
    std::optional<QString> hookText;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (const LibraryHookRefusal& refusal) {
        hookText = refusal.text();
    } catch (...) {
        failure = std::current_exception();
    }
    if (hookText)
        co_return hookText;
    if (failure)
        co_return failureMessage(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::restore(QString id)
{
    auto hook = _deps.restore;
    WriteSpec spec;
    spec.ids = {id};
    const QString trashKey = library_keys::rootLevelKey(LibraryLens::trash);
    spec.change = [id, trashKey](const LibraryLevels& levels) { return withoutNode(levels, id, trashKey); };
    spec.request = [hook, id]() -> QCoro::Task<void> {
        const bool restored = hook ? co_await hook(id) : false;
        if (!restored)
            throw LibraryHookRefusal(kRestoreFailed);
    };
    const AliveGuard alive = _alive.guard();
    bool failed = false;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qCDebug(lcLibraryTree) << "restore failed:" << error.what();
        failed = true;
    }
    if (failed)
        co_return kRestoreFailed;
    if (alive)
        requestRefresh();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::archive(QString id)
{
    LibraryTreeService* service = _deps.service;
    auto archived = std::make_shared<std::optional<Document>>();
    WriteSpec spec;
    spec.ids = {id};
    spec.change = [id](const LibraryLevels& levels) { return dropList(withoutNode(levels, id), LibraryLens::archive); };
    spec.request = [service, id, archived]() -> QCoro::Task<void> { *archived = co_await service->archive(id); };
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return failureMessage(failure);
    if (alive && *archived && _deps.updatedDocument)
        _deps.updatedDocument(**archived);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::unarchive(QString id)
{
    LibraryTreeService* service = _deps.service;
    auto restored = std::make_shared<std::optional<Document>>();
    WriteSpec spec;
    spec.ids = {id};
    const QString archiveKey = library_keys::rootLevelKey(LibraryLens::archive);
    spec.change = [id, archiveKey](const LibraryLevels& levels) { return withoutNode(levels, id, archiveKey); };
    spec.request = [service, id, restored]() -> QCoro::Task<void> { *restored = co_await service->unarchive(id); };
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return failureMessage(failure);
    if (alive) {
        if (*restored && _deps.updatedDocument)
            _deps.updatedDocument(**restored);
        requestRefresh();
    }
    co_return std::nullopt;
}

LibraryDocNode LibraryTreeNotifier::classifiedNode(const LibraryDocNode& node, const DocumentClassification& change)
{
    const std::optional<QString> kind = change.kindGiven ? change.kind : node.kind;
    std::optional<QString> stored =
        node.lifecycle == Lifecycle::source ? std::nullopt : std::optional<QString>(lifecycleName(node.lifecycle));
    if (change.lifecycleGiven)
        stored = change.lifecycle;
    // A kind change always rewrites the role.
    const std::optional<QString> role = change.kindGiven || change.roleGiven ? change.role : node.role;
    const std::optional<QString> label = change.labelGiven ? change.label : node.label;
    return node.classified(kind, label, DocumentKinds::lifecycleOf(kind, stored), role);
}

QStringList LibraryTreeNotifier::withLabel(const QStringList& labels, const std::optional<QString>& label)
{
    if (!label)
        return labels;
    QStringList out{*label};
    for (const QString& entry : labels)
        if (entry.compare(*label, Qt::CaseInsensitive) != 0)
            out.append(entry);
    return out;
}

QCoro::Task<std::optional<QString>> LibraryTreeNotifier::classify(QString id, DocumentClassification classification)
{
    LibraryTreeService* service = _deps.service;
    auto answer = std::make_shared<std::optional<Document>>();
    WriteSpec spec;
    spec.ids = {id};
    spec.change = [id, classification](const LibraryLevels& levels) {
        return patchDocument(levels, id, [&](const LibraryDocNode& node) { return classifiedNode(node, classification); });
    };
    spec.request = [service, id, classification, answer]() -> QCoro::Task<void> {
        *answer = co_await service->setKind(id, classification);
    };
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(spec));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return failureMessage(failure);
    if (!alive || !*answer)
        co_return std::nullopt;
    const LibraryDocNode served = LibraryDocNode::fromDocument(**answer);
    LibraryTreeData next = state();
    next.levels = patchDocument(next.levels, id, [&](const LibraryDocNode& node) {
        return node.classified(served.kind, served.label, served.lifecycle, served.role);
    });
    next.labels = withLabel(next.labels, served.label);
    setState(std::move(next));
    persist();
    if (_deps.updatedDocument)
        _deps.updatedDocument(**answer);
    co_return std::nullopt;
}

QCoro::Task<LibraryRoomItemSave> LibraryTreeNotifier::saveRoomItem(LibraryRoomItemNode item)
{
    if (!_deps.service || isDisposed() || state().pending.contains(item.id))
        co_return LibraryRoomItemSave{};
    {
        LibraryTreeData next = state();
        next.pending.insert(item.id);
        setState(std::move(next));
    }
    const AliveGuard alive = _alive.guard();
    LibraryRoomItemSave result;
    std::exception_ptr failure;
    try {
        QCoro::Task<SavedRoomItem> saving =
            _deps.service->saveRoomItem(item.messageId, item.roomId, item.isLink() ? item.url : std::nullopt);
        const SavedRoomItem saved = co_await std::move(saving);
        result.documentId = saved.document.id;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        if (failure)
            result.error = failureMessage(failure);
        co_return result;
    }
    if (failure) {
        result.error = failureMessage(failure);
        releasePending({item.id});
        co_return result;
    }
    LibraryLevels levels = state().levels;
    for (const QString& key : state().levels.keys()) {
        const TreeLevel* level = state().levels.find(key);
        std::optional<TreeLevel> next;
        for (qsizetype at = 0; at < level->items.size(); ++at) {
            const auto* row = level->items[at].as<LibraryRoomItemNode>();
            if (!row || row->id != item.id)
                continue;
            LibraryRoomItemNode saved = *row;
            saved.savedDocumentId = result.documentId;
            if (!next)
                next = *level;
            next->items[at] = LibraryNodeRef(std::move(saved));
        }
        if (next)
            levels.insert(key, *std::move(next));
    }
    setLevels(std::move(levels));
    persist();
    // The first saved item of a room gives the room its collection.
    bool roomHasCollection = false;
    if (const TreeLevel* rooms = state().levels.find(library_keys::roomsLevelKey()))
        for (const LibraryNodeRef& node : rooms->items)
            if (const auto* room = node.as<LibraryRoomNode>(); room && room->roomId == item.roomId && room->collectionId)
                roomHasCollection = true;
    if (!roomHasCollection)
        spawn(loadLevel(library_keys::roomsLevelKey()), "library tree: rooms level");
    releasePending({item.id});
    co_return result;
}

std::function<void()> LibraryTreeNotifier::dropMeeting(const QString& sessionId)
{
    const QString id = LibraryMeetingNode::nodeIdOf(sessionId);
    struct Removed
    {
        qsizetype index;
        QString key;
        LibraryNodeRef node;
    };
    QList<Removed> removed;
    LibraryLevels levels = state().levels;
    for (const QString& key : state().levels.keys()) {
        const TreeLevel* level = state().levels.find(key);
        for (qsizetype at = 0; at < level->items.size(); ++at)
            if (level->items[at].id() == id) {
                removed.append({at, key, level->items[at]});
                break;
            }
    }
    if (removed.isEmpty())
        return [] {};
    for (const Removed& entry : removed)
        levels = withoutNode(levels, id, entry.key);
    setLevels(std::move(levels));
    persist();
    const AliveGuard alive = _alive.guard();
    return [this, alive, removed, id] {
        if (!alive)
            return;
        LibraryLevels back = state().levels;
        for (const Removed& entry : removed) {
            const TreeLevel* level = back.find(entry.key);
            if (!level || level->contains(id))
                continue;
            TreeLevel next = *level;
            next.items.insert(std::min(entry.index, next.items.size()), entry.node);
            back.insert(entry.key, std::move(next));
        }
        setLevels(std::move(back));
        persist();
    };
}

void LibraryTreeNotifier::followDocuments(const QList<Document>& documents)
{
    if (isDisposed())
        return;
    LibraryTreeData working = state();
    bool changed = false;
    for (const Document& document : documents) {
        const std::optional<LibraryDocNode> row = working.findDocument(document.id);
        if (!row || (row->title == document.title && row->isPinned == document.isPinned))
            continue;
        working.levels = patchDocument(working.levels, document.id, [&](const LibraryDocNode& node) {
            return node.copyWith(std::nullopt, document.isPinned, document.title);
        });
        changed = true;
    }
    if (!changed)
        return;
    setState(std::move(working));
    persist();
}

QCoro::Task<void> LibraryTreeNotifier::loadLabels()
{
    if (!_deps.userId || !_deps.service || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<QStringList> reading = _deps.service->labels(_deps.teamId);
        QStringList labels = co_await std::move(reading);
        if (!alive)
            co_return;
        LibraryTreeData next = state();
        next.labels = std::move(labels);
        setState(std::move(next));
    } catch (const std::exception& error) {
        // The filter offers the labels it had.
        qCDebug(lcLibraryTree) << "labels not loaded:" << error.what();
    }
}

void LibraryTreeNotifier::requestExpand(const QString& rowId)
{
    if (isDisposed())
        return;
    LibraryTreeData next = state();
    next.expandRequest = LibraryExpandRequest{rowId, ++_expandCounter};
    setState(std::move(next));
}

bool documentEventChangesTree(const QString& action, const std::optional<QString>& teamId,
                              const std::optional<QString>& workspaceId)
{
    static const QStringList kShapeChanges{"created", "deleted", "trashed", "restored", "access_changed"};
    if (!kShapeChanges.contains(action))
        return false;
    return !teamId || teamId->isEmpty() || teamId == workspaceId;
}

bool libraryEventChangesTree(const std::optional<QString>& eventWorkspaceId, const std::optional<QString>& workspaceId)
{
    return !eventWorkspaceId || eventWorkspaceId->isEmpty() || eventWorkspaceId == workspaceId;
}

namespace library_tree_state {

QStringList expandedFoldersFor(const Json& stored, const QString& workspaceId)
{
    QStringList ids;
    for (const QString& id : JsonRead::stringList(stored, workspaceId.toStdString()))
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    return ids;
}

Json withExpandedFolders(const Json& stored, const QString& workspaceId, const QStringList& expanded)
{
    const QStringList own = expanded.mid(0, kOwnLimit);
    qsizetype total = own.size();
    Json out = Json::object();
    const std::string ownKey = workspaceId.toStdString();
    if (stored.is_object()) {
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (it.key() == ownKey || !it.value().is_array())
                continue;
            const qsizetype count = static_cast<qsizetype>(it.value().size());
            if (total + count > kTotalLimit)
                continue;
            total += count;
            out[it.key()] = it.value();
        }
    }
    Json list = Json::array();
    for (const QString& id : own)
        list.push_back(id.toStdString());
    out[ownKey] = std::move(list);
    return out;
}

} // namespace library_tree_state

} // namespace tolvik

namespace tolvik {

namespace {

// What the tree holder hears of an inbox event: its action and team, read leniently.
std::optional<QString> libraryEventText(const Json& data, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(data, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

QCoro::Task<void> LibraryTreeNotifier::scaffold(QString teamId)
{
    if (!_deps.service)
        throw NotSignedInException();
    QPointer<LibraryTreeNotifier> self(this);
    QCoro::Task<void> asking = _deps.service->scaffold(std::move(teamId));
    co_await std::move(asking);
    if (!self || self->isDisposed())
        co_return;
    QCoro::Task<void> reloading = self->loadLevel(library_keys::rootLevelKey(LibraryLens::wiki));
    co_await std::move(reloading);
}

QCoro::Task<OrganiseStart> LibraryTreeNotifier::organise(std::optional<QString> teamId)
{
    if (!_deps.service)
        throw NotSignedInException();
    return _deps.service->organise(std::move(teamId));
}

const Provider<LibraryTreeNotifier> libraryTreeProvider{"libraryTreeProvider", [](StateContainer& container) {
    // Another account rebuilds it through the session; another workspace through the listener below.
    AccountSession* session = sessionOf(container);
    auto& workspace = container.read(activeWorkspaceTeamIdProvider);
    LibraryTreeDeps deps;
    deps.teamId = workspace.state();
    if (session) {
        deps.scheduler = windowProcessScheduler(container);
        deps.userId = session->userId();
        deps.service = &LibraryTreeService::of(*session);
        deps.cache = &DocumentCacheHelper::of(*session);
        deps.onReconnect = gatewayReconnects(session->gateway());
        ChatGateway* gateway = &session->gateway();
        const QString user = session->userId();
        deps.documentChanges = [gateway, user](std::function<void(QString, std::optional<QString>)> sink) {
            return gateway->listenInbox(user, [sink](const QString& type, const QString&, const Json& data) {
                if (type == QLatin1String("documents.changed"))
                    sink(libraryEventText(data, "action").value_or(libraryEventText(data, "change").value_or(QString())),
                         libraryEventText(data, "team_id"));
            });
        };
        OfflineTaskSyncService* queue = &OfflineTaskSyncService::of(*session);
        deps.keptMoves = [queue](std::function<void(bool, bool)> sink) {
            const QString entity = QStringLiteral("library:moves");
            std::function<void()> stopSettled = queue->listenSettled([queue, sink, entity](const KeptWriteSettled& write) {
                if (write.entity == entity && !write.landed)
                    sink(true, queue->waitingEntities().contains(entity));
            });
            std::function<void()> stopWaiting = queue->listenWaiting(
                [queue, sink, entity] { sink(false, queue->waitingEntities().contains(entity)); });
            return std::function<void()>([stopSettled, stopWaiting] {
                stopSettled();
                stopWaiting();
            });
        };
        deps.libraryChanges = [gateway, user](std::function<void(std::optional<QString>)> sink) {
            return gateway->listenInbox(user, [sink](const QString& type, const QString&, const Json& data) {
                if (type == QLatin1String("library.changed"))
                    sink(libraryEventText(data, "workspace_id"));
            });
        };
    }
    QPointer<StateContainer> owner(&container);
    deps.trash = [owner](QString id) -> QCoro::Task<std::optional<QString>> {
        if (!owner)
            co_return std::optional<QString>(kUnreachable);
        QCoro::Task<std::optional<QString>> trashing = owner->read(documentActionsProvider).trashDocument(std::move(id));
        co_return co_await std::move(trashing);
    };
    deps.restore = [owner](QString id) -> QCoro::Task<bool> {
        if (!owner)
            co_return false;
        QCoro::Task<bool> restoring = owner->read(documentActionsProvider).restoreDocument(std::move(id));
        co_return co_await std::move(restoring);
    };
    deps.updatedDocument = [owner](const Document& document) {
        if (owner)
            owner->read(allDocumentsProvider).patchDocument(document.id, [document](const Document&) { return document; });
    };
    auto notifier = std::make_unique<LibraryTreeNotifier>(std::move(deps));
    LibraryTreeNotifier* raw = notifier.get();

    QPointer<StateNotifierBase> workspaceGuard(&workspace);
    const std::optional<QString> made = raw->teamId();
    QObject::connect(&workspace, &StateNotifierBase::changed, raw, [owner, workspaceGuard, &workspace, made] {
        if (owner && workspaceGuard && !workspaceGuard->isDisposed() && workspace.state() != made)
            owner->invalidate(libraryTreeProvider);
    }, Qt::QueuedConnection);

    // Page rows follow the documents list: every new or changed entry of a new list.
    auto& documents = container.read(allDocumentsProvider);
    auto previous = std::make_shared<QHash<QString, Document>>();
    for (const Document& document : documents.state().allDocuments)
        previous->insert(document.id, document);
    QObject::connect(&documents, &StateNotifierBase::changed, raw, [raw, previous, &documents] {
        if (raw->isDisposed())
            return;
        const bool hadList = !previous->isEmpty();
        QList<Document> changed;
        QHash<QString, Document> next;
        for (const Document& document : documents.state().allDocuments) {
            next.insert(document.id, document);
            const auto before = previous->constFind(document.id);
            if (before == previous->cend() || !(*before == document))
                changed.append(document);
        }
        *previous = std::move(next);
        if (hadList && !changed.isEmpty())
            raw->followDocuments(changed);
    });
    return notifier;
}};

} // namespace tolvik
