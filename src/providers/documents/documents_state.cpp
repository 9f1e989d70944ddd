#include "providers/documents/documents_state.h"

#include "providers/chat/rooms/rooms_notifier.h"

#include "database/cache/document_cache_helper.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/documents/document_service.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/analytics/analytics.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "utils/async/shared_result.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QHash>
#include <QSet>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentsState, "tolvik.documents")

} // namespace

bool importedCopyOf(const Document& document, const QFileInfo& file, const QString& teamId)
{
    // Only the very same file counts: a new version under the old name must be stored.
    if (document.taskId || document.teamId != teamId || !document.fileName || !document.fileSize)
        return false;
    return document.fileName->trimmed().compare(file.fileName().trimmed(), Qt::CaseInsensitive) == 0
        && *document.fileSize == file.size();
}

DocumentServiceHolder::DocumentServiceHolder(DocumentService* service, AccountSlots* slots)
    : DocumentServiceHolder(std::unique_ptr<DocumentService>(), service, slots)
{
}

DocumentServiceHolder::DocumentServiceHolder(std::unique_ptr<DocumentService> own, AccountSlots* slots)
    : DocumentServiceHolder(std::move(own), nullptr, slots)
{
}

DocumentServiceHolder::DocumentServiceHolder(std::unique_ptr<DocumentService> own, DocumentService* service,
                                             AccountSlots* slots)
    : StateNotifier(0)
    , _own(std::move(own))
    , _service(service ? service : _own.get())
{
    if (!slots)
        return;
    QPointer<DocumentServiceHolder> self(this);
    _removeForget = slots->add(AccountSlot::DocumentFileUrlsForget, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->_service->clearFileUrlCache();
        co_return;
    });
}

DocumentServiceHolder::~DocumentServiceHolder()
{
    if (!isDisposed())
        dispose();
}

void DocumentServiceHolder::onDispose()
{
    if (auto remove = std::exchange(_removeForget, nullptr))
        remove();
}

DocumentService& DocumentServiceHolder::service() const
{
    return *_service;
}

DocumentsListState DocumentsListState::copyWith(Changes changes) const
{
    DocumentsListState next = *this;
    if (changes.allDocuments)
        next.allDocuments = std::move(*changes.allDocuments);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.error)
        next.error = std::move(changes.error);
    if (changes.clearError)
        next.error.reset();
    return next;
}

AllDocumentsNotifier::AllDocumentsNotifier(AllDocumentsDeps deps)
    : StateNotifier(DocumentsListState{})
    , _deps(std::move(deps))
    , _scope(currentScope())
    , _load(std::make_unique<SharedResult<bool>>())
{
    spawn(hydrate(), "documents.hydrate");
    registerSyncDomain();
}

AllDocumentsNotifier::~AllDocumentsNotifier()
{
    if (_deps.registry)
        _deps.registry->unregister(QString::fromLatin1(kSyncDomain));
}

QString AllDocumentsNotifier::scopeOf(const std::optional<QString>& workspaceId)
{
    return workspaceId && !workspaceId->isEmpty() ? *workspaceId : QString::fromLatin1(DocumentCacheHelper::kPersonalScope);
}

std::optional<QString> AllDocumentsNotifier::cacheUser() const
{
    std::optional<QString> user = _deps.userId ? _deps.userId() : std::nullopt;
    if (user && user->isEmpty())
        user.reset();
    return user;
}

QString AllDocumentsNotifier::cacheScope() const
{
    return scopeOf(_deps.workspaceId ? _deps.workspaceId() : std::nullopt);
}

AllDocumentsNotifier::Scope AllDocumentsNotifier::currentScope() const
{
    return Scope{cacheUser(), cacheScope()};
}

bool AllDocumentsNotifier::alive() const
{
    return !isDisposed();
}

bool AllDocumentsNotifier::holdsActiveList() const
{
    return alive() && _fetched && _scope == currentScope();
}

void AllDocumentsNotifier::writeAside(QCoro::Task<void> write, const char* what)
{
    // The list already shows the change; a lost cache row only costs the next start a fetch.
    spawn([](QCoro::Task<void> task, const char* name) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            logCaughtFailure(lcDocumentsState(), name);
        }
    }(std::move(write), what), "documents.cache");
}

void AllDocumentsNotifier::scopeChanged()
{
    if (!alive())
        return;
    const Scope now = currentScope();
    if (now == _scope)
        return;
    _scope = now;
    ++_epoch;
    _fetched = false;
    // A fetch for the scope before is not waited for any more.
    _load->reset();
    setState(DocumentsListState{});
    spawn(hydrate(), "documents.hydrate");
    if (now.user && hasWorkspace())
        spawn(_load->run([this] { return refreshDocuments(); }), "documents.list");
}

bool AllDocumentsNotifier::hasWorkspace() const
{
    const std::optional<QString> workspace = _deps.workspaceId ? _deps.workspaceId() : std::nullopt;
    return workspace && !workspace->isEmpty();
}

QCoro::Task<void> AllDocumentsNotifier::hydrate()
{
    const std::optional<QString> user = cacheUser();
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (!user || !cache)
        co_return;
    const QString scope = cacheScope();
    const quint64 epoch = _epoch;
    QPointer<AllDocumentsNotifier> self(this);
    QList<Document> cached;
    try {
        cached = co_await cache->getScopeDocuments(scope);
    } catch (...) {
        logCaughtFailure(lcDocumentsState(), "read the cached documents");
        co_return;
    }
    // Rows of a scope left meanwhile, or a fetched list already shown, win over nothing.
    if (cached.isEmpty() || !self || !self->alive() || self->_epoch != epoch || self->_fetched)
        co_return;
    setState(state().copyWith({.allDocuments = std::move(cached), .isLoading = false, .clearError = true}));
}

QCoro::Task<bool> AllDocumentsNotifier::refreshDocuments()
{
    if (!alive())
        co_return false;
    const std::optional<QString> user = cacheUser();
    const std::optional<QString> workspace = _deps.workspaceId ? _deps.workspaceId() : std::nullopt;
    DocumentService* service = _deps.service ? _deps.service() : nullptr;
    const quint64 epoch = _epoch;
    QPointer<AllDocumentsNotifier> self(this);
    const auto stale = [&] { return !self || !self->alive() || self->_epoch != epoch || self->cacheUser() != user; };
    QList<Document> fetched;
    try {
        if (!service)
            throw std::runtime_error("Not signed in");
        const std::optional<QString> teamId = workspace && !workspace->isEmpty() ? workspace : std::nullopt;
        fetched = co_await service->getDocuments(kLimit, teamId);
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (!stale())
            setState(state().copyWith({.isLoading = false, .error = text}));
        co_return false;
    }
    // An answer for a user or workspace the window has left shows nothing.
    if (stale() || self->cacheScope() != scopeOf(workspace))
        co_return false;
    _fetched = true;
    setState(state().copyWith({.allDocuments = fetched, .isLoading = false, .clearError = true}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (!user || !cache)
        co_return false;
    try {
        co_await cache->replaceScope(std::move(fetched), scopeOf(workspace));
    } catch (...) {
        logCaughtFailure(lcDocumentsState(), "cache the documents list");
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> AllDocumentsNotifier::loaded()
{
    QPointer<AllDocumentsNotifier> self(this);
    // Twice at most: the workspace may change while the first fetch is in the air.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Without a workspace there is no list to wait for.
        if (!self || !self->alive() || self->holdsActiveList() || !self->hasWorkspace())
            co_return;
        self->scopeChanged();
        co_await self->_load->run([raw = self.data()] { return raw->refreshDocuments(); });
        if (!self || !self->alive() || self->state().error)
            co_return;
    }
}

void AllDocumentsNotifier::patchDocument(const QString& id, const std::function<Document(const Document&)>& transform)
{
    if (!alive())
        return;
    const QList<Document>& listed = state().allDocuments;
    // Found before anything is copied: an unknown id costs one pass and nothing else.
    qsizetype first = -1;
    for (qsizetype i = 0; i < listed.size() && first < 0; ++i) {
        if (listed[i].id == id)
            first = i;
    }
    if (first < 0)
        return;
    QList<Document> next = listed;
    std::optional<Document> patched;
    for (qsizetype i = first; i < next.size(); ++i) {
        if (next[i].id == id) {
            next[i] = transform(next[i]);
            patched = next[i];
        }
    }
    setState(state().copyWith({.allDocuments = std::move(next)}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (const std::optional<QString> user = cacheUser(); user && cache)
        writeAside(cache->saveDocuments({*patched}, cacheScope()), "cache a patched document");
}

void AllDocumentsNotifier::addDocumentOptimistic(const Document& document)
{
    if (!alive())
        return;
    for (const Document& listed : state().allDocuments) {
        if (listed.id == document.id)
            return;
    }
    QList<Document> next;
    next.reserve(state().allDocuments.size() + 1);
    next.append(document);
    next.append(state().allDocuments);
    setState(state().copyWith({.allDocuments = next}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (const std::optional<QString> user = cacheUser(); user && cache)
        writeAside(cache->saveDocuments(std::move(next), cacheScope()), "cache an added document");
}

void AllDocumentsNotifier::upsertDocuments(const QList<Document>& documents)
{
    if (!alive() || documents.isEmpty())
        return;
    QHash<QString, qsizetype> given;
    given.reserve(documents.size());
    for (qsizetype i = 0; i < documents.size(); ++i)
        given.insert(documents[i].id, i); // a later copy of one id wins
    const QList<Document>& listed = state().allDocuments;
    QList<Document> rest;
    rest.reserve(listed.size());
    QList<Document> patched;
    QSet<QString> found;
    for (const Document& known : listed) {
        const auto it = given.constFind(known.id);
        if (it == given.cend()) {
            rest.append(known);
            continue;
        }
        rest.append(documents[*it]);
        if (!found.contains(known.id)) {
            found.insert(known.id);
            patched.append(documents[*it]);
        }
    }
    QList<Document> next;
    next.reserve(listed.size() + documents.size());
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString& id = documents[i].id;
        if (given.value(id) == i && !found.contains(id))
            next.append(documents[i]);
    }
    const bool added = !next.isEmpty();
    next.append(rest);
    setState(state().copyWith({.allDocuments = next}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (const std::optional<QString> user = cacheUser(); user && cache) {
        // A new head changes the order: the whole list; otherwise only what changed.
        writeAside(cache->saveDocuments(added ? std::move(next) : std::move(patched), cacheScope()),
                   "cache changed documents");
    }
}

void AllDocumentsNotifier::removeDocumentOptimistic(const QString& id)
{
    if (!alive())
        return;
    QList<Document> next = state().allDocuments;
    next.removeIf([&](const Document& document) { return document.id == id; });
    // Holders tell only changes: an unknown id publishes nothing, but its cached row still goes.
    setState(state().copyWith({.allDocuments = std::move(next)}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (const std::optional<QString> user = cacheUser(); user && cache)
        writeAside(cache->deleteDocument(id), "drop a removed document from the cache");
}

void AllDocumentsNotifier::moveToOtherWorkspace(const Document& document)
{
    if (!alive())
        return;
    QList<Document> next = state().allDocuments;
    if (next.removeIf([&](const Document& listed) { return listed.id == document.id; }) > 0)
        setState(state().copyWith({.allDocuments = std::move(next)}));
    DocumentCacheHelper* cache = _deps.cache ? _deps.cache() : nullptr;
    if (const std::optional<QString> user = cacheUser(); user && cache)
        writeAside(cache->saveDocuments({document}, scopeOf(document.teamId)), "cache a moved document");
}

void AllDocumentsNotifier::registerSyncDomain()
{
    if (!_deps.registry)
        return;
    QPointer<AllDocumentsNotifier> self(this);
    auto hydrateStep = [self]() -> QCoro::Task<void> {
        if (self && self->alive())
            co_await self->hydrate();
    };
    auto scopes = [self]() -> QCoro::Task<QList<SyncScope>> {
        QList<SyncScope> listed;
        if (self && self->alive() && self->_deps.workspaceId) {
            const std::optional<QString> workspace = self->_deps.workspaceId();
            if (workspace && !workspace->isEmpty())
                listed.append(SyncScope{QString::fromLatin1(kSyncDomain), QStringLiteral("team:") + *workspace});
        }
        co_return listed;
    };
    auto fetch = [self](SyncScope) -> QCoro::Task<bool> {
        if (!self || !self->alive())
            co_return false;
        co_return co_await self->refreshDocuments();
    };
    DomainSync domain = DomainSync::refreshing(QString::fromLatin1(kSyncDomain), SyncPriority::normal, false,
                                               std::move(hydrateStep), std::move(scopes), std::move(fetch));
    domain.hydrateTimeoutMs = 3000;
    _deps.registry->unregister(domain.name);
    _deps.registry->registerDomain(std::move(domain));
}

DocumentsView documentsViewOf(const DocumentsListState& state, const DocumentFilters& filters)
{
    DocumentsView view;
    if (state.allDocuments.isEmpty() && state.isLoading)
        return view;
    if (state.allDocuments.isEmpty() && state.error) {
        view.phase = DocumentsView::Phase::error;
        view.error = state.error;
        return view;
    }
    view.phase = DocumentsView::Phase::data;
    if (!filters.type) {
        view.documents = state.allDocuments;
        return view;
    }
    for (const Document& document : state.allDocuments) {
        if (document.type == *filters.type)
            view.documents.append(document);
    }
    return view;
}

FilteredDocumentsNotifier::FilteredDocumentsNotifier(AllDocumentsNotifier& all, DocumentFilters filters)
    : StateNotifier(documentsViewOf(all.state(), filters))
{
    listen(all, this, [this, filters](const DocumentsListState& list) { setState(documentsViewOf(list, filters)); });
}

namespace {

std::optional<QString> listedTitle(const DocumentsListState& list, const QString& id)
{
    for (const Document& document : list.allDocuments) {
        if (document.id == id)
            return document.title;
    }
    return std::nullopt;
}

} // namespace

CachedDocumentTitleNotifier::CachedDocumentTitleNotifier(AllDocumentsNotifier& all, QString documentId)
    : StateNotifier(listedTitle(all.state(), documentId))
{
    listen(all, this, [this, documentId](const DocumentsListState& list) { setState(listedTitle(list, documentId)); });
}

DocumentCreationNotifier::DocumentCreationNotifier(StateContainer& container)
    : StateNotifier(DocumentCreationState{}), _container(&container)
{
}

void DocumentCreationNotifier::setTaskExtractor(TaskExtractor extractor)
{
    _extractor = std::move(extractor);
}

void DocumentCreationNotifier::clearState()
{
    if (!isDisposed())
        setState(DocumentCreationState{});
}

void DocumentCreationNotifier::begin()
{
    DocumentCreationState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(std::move(next));
}

void DocumentCreationNotifier::end(const std::optional<Document>& created, const std::optional<QString>& error)
{
    DocumentCreationState next = state();
    next.isLoading = false;
    next.error = error;
    if (created)
        next.createdDocument = created;
    setState(std::move(next));
}

QCoro::Task<std::optional<Document>> DocumentCreationNotifier::createDocument(QString title,
                                                                                std::optional<QString> teamId)
{
    const std::optional<QString> active = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId)
        teamId = active;
    QPointer<DocumentCreationNotifier> self(this);
    StateContainer* container = _container;
    begin();
    std::optional<Document> created;
    std::optional<QString> error;
    try {
        if (!teamId || teamId->isEmpty())
            throw std::runtime_error("No workspace to create the document in");
        DocumentService& service = container->read(documentServiceProvider).service();
        DocumentCreateOptions options;
        created = co_await service.createDocument(QString(), *teamId, title, std::move(options));
    } catch (...) {
        error = exceptionText(std::current_exception());
        logCaughtFailure(lcDocumentsState(), "create a document");
    }
    if (!self || self->isDisposed())
        co_return created;
    if (created) {
        if (ProcessContext* process = container->process())
            process->analytics.capture(QStringLiteral("document_created"), Json{{"type", "markdown"}, {"has_project", false}});
    }
    end(created, error);
    if (created && teamId == active) {
        AllDocumentsNotifier& list = container->read(allDocumentsProvider);
        list.addDocumentOptimistic(*created);
        spawn(list.refreshDocuments(), "documents.list");
    }
    co_return created;
}

QCoro::Task<std::optional<Document>> DocumentCreationNotifier::createImportedDocument(QString filePath, QString name,
                                                                                        std::optional<QString> teamId)
{
    if (!teamId)
        teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    QPointer<DocumentCreationNotifier> self(this);
    StateContainer* container = _container;
    begin();
    std::optional<Document> created;
    std::optional<QString> error;
    bool uploaded = false;
    try {
        if (!teamId || teamId->isEmpty())
            throw std::runtime_error("No workspace to create the document in");
        DocumentService& service = container->read(documentServiceProvider).service();
        const QFileInfo file(filePath);
        const QList<Document> existing = co_await service.getDocuments(kImportLookupLimit, *teamId);
        if (!self || self->isDisposed())
            co_return std::nullopt;
        for (const Document& document : existing) {
            if (importedCopyOf(document, file, *teamId)) {
                created = document;
                break;
            }
        }
        if (!created) {
            created = co_await service.createImportedDocument(filePath, *teamId, name);
            uploaded = true;
        }
    } catch (...) {
        error = exceptionText(std::current_exception());
        logCaughtFailure(lcDocumentsState(), "create an imported document");
    }
    if (!self || self->isDisposed())
        co_return created;
    end(created, error);
    if (uploaded && created)
        spawn(container->read(allDocumentsProvider).refreshDocuments(), "documents.list");
    co_return created;
}

QCoro::Task<std::optional<Document>> DocumentCreationNotifier::createLinkedDocument(QString url, QString title)
{
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    QPointer<DocumentCreationNotifier> self(this);
    StateContainer* container = _container;
    begin();
    std::optional<Document> created;
    std::optional<QString> error;
    try {
        if (!teamId || teamId->isEmpty())
            throw std::runtime_error("No workspace to create the document in");
        DocumentService& service = container->read(documentServiceProvider).service();
        created = co_await service.createLinkedDocument(url, *teamId, title);
    } catch (...) {
        error = exceptionText(std::current_exception());
        logCaughtFailure(lcDocumentsState(), "create a linked document");
    }
    if (!self || self->isDisposed())
        co_return created;
    end(created, error);
    if (created)
        spawn(container->read(allDocumentsProvider).refreshDocuments(), "documents.list");
    co_return created;
}

QCoro::Task<void> DocumentCreationNotifier::checkTasksForDocument(Document document, QString content)
{
    QPointer<DocumentCreationNotifier> self(this);
    try {
        TaskExtractor extract = _extractor;
        if (!extract) {
            AccountSession* session = sessionOf(*_container);
            if (!session)
                co_return;
            GenerativeAiService* ai = &GenerativeAiService::of(*session);
            extract = [ai](QString text, QString title) { return ai->extractTasksFromDocument(std::move(text), std::move(title)); };
        }
        auto found = extract(std::move(content), document.title);
        const std::vector<Json> maps = co_await std::move(found);
        if (!self || self->isDisposed())
            co_return;
        QList<DetectedTask> tasks;
        tasks.reserve(static_cast<qsizetype>(maps.size()));
        for (const Json& map : maps)
            tasks.append(DetectedTask::fromMap(map));
        DocumentCreationState next = state();
        next.detectedTasks = std::move(tasks);
        next.createdDocument = std::move(document);
        next.error.reset();
        setState(std::move(next));
    } catch (...) {
        // The detection is an offer: its failure leaves the state as it was.
        logCaughtFailure(lcDocumentsState(), "detect tasks in a document");
    }
}

const Provider<DocumentServiceHolder> documentServiceProvider{
    "documentServiceProvider", [](StateContainer& container) {
        ProcessContext* process = container.process();
        AccountSlots* slots = process ? &process->slots : nullptr;
        // The window's account's: a switch builds the next account's holder over its own service.
        if (AccountSession* session = sessionOf(container))
            return std::make_unique<DocumentServiceHolder>(&DocumentService::of(*session), slots);
        return std::make_unique<DocumentServiceHolder>(
            std::make_unique<DocumentService>(sessionTokensOf(container), [] { return std::optional<QString>(); },
                                              sessionOrNoAccount(container)->process().clock),
            slots);
    }};

const Provider<AllDocumentsNotifier> allDocumentsProvider{"allDocumentsProvider", [](StateContainer& container) {
    // Over the window's account: a switch builds the next account's list.
    AccountSession* session = sessionOf(container);
    auto& workspace = container.read(activeWorkspaceTeamIdProvider);
    auto& services = container.read(documentServiceProvider);
    QPointer<StateNotifierBase> workspaceGuard(&workspace);
    QPointer<DocumentServiceHolder> servicesGuard(&services);

    const std::optional<QString> sessionUser = session ? std::optional<QString>(session->userId()) : std::nullopt;
    AllDocumentsDeps deps;
    // Signed out the service itself answers "Not signed in".
    deps.service = [servicesGuard]() -> DocumentService* {
        if (!servicesGuard || servicesGuard->isDisposed())
            return nullptr;
        return &servicesGuard->service();
    };
    // The holder is rebuilt over the next account's session, so this one outlives it.
    deps.cache = [session]() -> DocumentCacheHelper* { return session ? &DocumentCacheHelper::of(*session) : nullptr; };
    deps.userId = [sessionUser] { return sessionUser; };
    deps.workspaceId = [workspaceGuard, &workspace]() -> std::optional<QString> {
        if (!workspaceGuard || workspaceGuard->isDisposed())
            return std::nullopt;
        return workspace.state();
    };
    deps.registry = session ? &session->syncRegistry() : nullptr;
    auto notifier = std::make_unique<AllDocumentsNotifier>(std::move(deps));
    AllDocumentsNotifier* raw = notifier.get();
    // The first fetch, and one after every switch of workspace (the list empties first).
    listen(workspace, raw, [raw](const std::optional<QString>&) { raw->scopeChanged(); });
    if (sessionUser)
        spawn(raw->loaded(), "documents.list");
    return notifier;
}};

const FamilyProvider<FilteredDocumentsNotifier, DocumentFilters> documentsProvider{
    "documentsProvider", [](StateContainer& container, const DocumentFilters& filters) {
        return std::make_unique<FilteredDocumentsNotifier>(container.read(allDocumentsProvider), filters);
    }};

const FamilyProvider<CachedDocumentTitleNotifier, QString> cachedDocumentTitleProvider{
    "cachedDocumentTitleProvider", [](StateContainer& container, const QString& id) {
        return std::make_unique<CachedDocumentTitleNotifier>(container.read(allDocumentsProvider), id);
    }};

const Provider<DocumentCreationNotifier> documentCreationStateProvider{
    "documentCreationStateProvider", [](StateContainer& container) {
        // Read so that a switch of account builds a fresh holder; a switch of workspace clears it.
        (void)sessionOf(container);
        auto notifier = std::make_unique<DocumentCreationNotifier>(container);
        DocumentCreationNotifier* raw = notifier.get();
        listen(container.read(activeWorkspaceTeamIdProvider), raw, [raw](const std::optional<QString>&) { raw->clearState(); });
        return notifier;
    }};

const Provider<ValueNotifier<std::optional<PendingDocumentInsert>>> pendingDocumentInsertProvider{
    "pendingDocumentInsertProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<PendingDocumentInsert>>>(); }};

const Provider<ValueNotifier<std::optional<QString>>> pendingDocumentTitleFocusProvider{
    "pendingDocumentTitleFocusProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

std::optional<QString> heldDiscussionRoom(StateContainer& state, const QString& documentId)
{
    // A thread about the document has a parent room: only the room itself is the discussion.
    for (const ChatRoom& room : state.read(roomsNotifierProvider).state().chatRooms)
        if (room.documentId.has_value() && *room.documentId == documentId && !room.parentRoomId.has_value())
            return room.id;
    return std::nullopt;
}

QCoro::Task<QString> openDocumentDiscussion(StateContainer& state, QString documentId)
{
    if (std::optional<QString> held = heldDiscussionRoom(state, documentId))
        co_return *held;
    auto asking = state.read(documentServiceProvider).service().openDiscussionRoom(std::move(documentId));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<Document>> fetchDocument(StateContainer& state, QString documentId)
{
    return state.read(documentServiceProvider).service().getDocument(std::move(documentId));
}

} // namespace tolvik
