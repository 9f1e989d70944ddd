#include "providers/documents/document_realtime.h"

#include "providers/documents/recent_documents.h"
#include "models/documents/document.h"
#include "models/tasks/records/task_event_plan.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/documents/shared_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_events_service.h"
#include "services/documents/document_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "utils/async/next_turn_call.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(documentRealtimeLog, "tolvik.documents.realtime")

} // namespace

DocumentRealtimeNotifier::DocumentRealtimeNotifier(StateContainer& container, DocumentRealtimeDeps deps)
    : StateNotifier(0)
    , _container(&container)
    , _deps(std::move(deps))
    , _flush(std::make_unique<NextTurnCall>(this, [this] { flushPending(); }))
{
    startSync();
}

DocumentRealtimeNotifier::~DocumentRealtimeNotifier()
{
    stopSync();
}

void DocumentRealtimeNotifier::onDispose()
{
    stopSync();
    _pending.clear();
    _pendingAt.clear();
}

std::optional<Document> DocumentRealtimeNotifier::cachedCopy(const QString& id)
{
    if (const auto pending = _pendingAt.constFind(id); pending != _pendingAt.cend())
        return _pending[*pending];
    const AllDocumentsNotifier& list = _container->read(allDocumentsProvider);
    if (_listedAt != list.listChanges()) {
        _listed.clear();
        const QList<Document>& documents = list.state().allDocuments;
        _listed.reserve(documents.size());
        // The first copy of an id is the cached one.
        for (qsizetype i = documents.size() - 1; i >= 0; --i)
            _listed.insert(documents[i].id, i);
        _listedAt = list.listChanges();
    }
    const auto at = _listed.constFind(id);
    if (at == _listed.cend())
        return std::nullopt;
    return list.state().allDocuments[*at];
}

void DocumentRealtimeNotifier::dropPending(const QString& id)
{
    const auto at = _pendingAt.constFind(id);
    if (at == _pendingAt.cend())
        return;
    _pending.removeAt(*at);
    _pendingAt.clear();
    for (qsizetype i = 0; i < _pending.size(); ++i)
        _pendingAt.insert(_pending[i].id, i);
}

void DocumentRealtimeNotifier::flushPending()
{
    if (_pending.isEmpty() || isDisposed())
        return;
    QList<Document> documents = std::exchange(_pending, {});
    _pendingAt.clear();
    // The newest change first, so documents new to the list stand in the order they changed.
    std::reverse(documents.begin(), documents.end());
    _container->read(allDocumentsProvider).upsertDocuments(documents);
}

void DocumentRealtimeNotifier::startSync()
{
    if (!_deps.userId || !_deps.events)
        return;
    _deps.events->start(*_deps.userId);
    if (_catchUp)
        _catchUp->dispose();
    QPointer<DocumentRealtimeNotifier> self(this);
    GatewayCatchUp<DocumentChangedEvent>::Apply apply = [self](DocumentChangedEvent event) -> QCoro::Task<void> {
        if (!self || self->isDisposed())
            co_return;
        QCoro::Task<void> applying = self->applyEvent(std::move(event));
        co_await std::move(applying);
    };
    GatewayCatchUp<DocumentChangedEvent>::Fetch fetch = [self]() -> QCoro::Task<void> {
        if (!self || self->isDisposed())
            co_return;
        QCoro::Task<void> catching = self->catchUp();
        co_await std::move(catching);
    };
    GatewayCatchUp<DocumentChangedEvent>::Options options;
    options.catchUpNow = false;
    options.onConnect = _deps.onReconnect;
    _catchUp = std::make_unique<GatewayCatchUp<DocumentChangedEvent>>(std::move(apply), std::move(fetch),
                                                                      documentChangesOf(*_deps.events),
                                                                      std::move(options));
}

void DocumentRealtimeNotifier::stopSync()
{
    if (auto catchUp = std::exchange(_catchUp, nullptr))
        catchUp->dispose();
    if (_deps.events) {
        _deps.events->stop();
        _deps.events = nullptr;
    }
}

void DocumentRealtimeNotifier::refreshSharedLists()
{
    if (_deps.refreshShared) {
        _deps.refreshShared();
        return;
    }
    // Only lists someone already reads: one never made is not made now.
    if (_container->contains(sharedDocumentsProvider))
        spawn(_container->read(sharedDocumentsProvider).reload(), "documents.realtime.shared");
}

QCoro::Task<void> DocumentRealtimeNotifier::catchUp()
{
    flushPending();
    refreshSharedLists();
    QPointer<DocumentRealtimeNotifier> self(this);
    QCoro::Task<bool> refreshing = _container->read(allDocumentsProvider).refreshDocuments();
    co_await std::move(refreshing);
    if (self && !self->isDisposed())
        setState(state() + 1);
}

QCoro::Task<void> DocumentRealtimeNotifier::applyEvent(DocumentChangedEvent event)
{
    if (isDisposed())
        co_return;
    QPointer<DocumentRealtimeNotifier> self(this);
    if (event.action == QLatin1String("access_changed"))
        refreshSharedLists();
    if (event.isDeleted()) {
        removeDocument(event.documentId);
        setState(state() + 1);
        co_return;
    }
    const std::optional<Document> cached = cachedCopy(event.documentId);
    const std::optional<QString> workspace = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!cached && workspace && event.teamId && *event.teamId != *workspace)
        co_return;
    const std::optional<Instant> cachedAt = cached ? std::optional<Instant>(cached->updatedAt) : std::nullopt;
    if (!taskEventNeedsRefetch(event.actorId, _deps.userId, event.updatedAt, cachedAt))
        co_return;
    const bool open = _container->read(openDocumentsProvider).find(event.documentId).has_value();
    if (!event.doc || !cached || open) {
        if (!_deps.fetch)
            co_return;
        std::optional<Document> fresh;
        try {
            fresh = co_await _deps.fetch(event.documentId);
        } catch (const std::exception&) {
            // The next change or catch-up brings the document back in step.
            logCaughtFailure(documentRealtimeLog(), "changed document read", QtInfoMsg);
            co_return;
        }
        if (!self || self->isDisposed())
            co_return;
        if (!fresh)
            removeDocument(event.documentId);
        else
            applyServerDocument(*fresh);
    } else if (event.doc->updatedAt > cached->updatedAt) {
        applyServerDocument(event.doc->applyTo(*cached));
    } else {
        co_return;
    }
    setState(state() + 1);
}

void DocumentRealtimeNotifier::removeDocument(const QString& id)
{
    dropPending(id);
    _container->read(allDocumentsProvider).removeDocumentOptimistic(id);
    invalidateRecentDocuments(*_container);
    _container->read(openDocumentsProvider).closeDocument(id);
}

void DocumentRealtimeNotifier::applyServerDocument(const Document& document)
{
    const std::optional<QString> workspace = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!workspace || document.teamId == workspace) {
        if (const auto at = _pendingAt.constFind(document.id); at != _pendingAt.cend()) {
            _pending[*at] = document;
        } else {
            _pendingAt.insert(document.id, _pending.size());
            _pending.append(document);
        }
        _flush->request();
    } else {
        dropPending(document.id);
        _container->read(allDocumentsProvider).moveToOtherWorkspace(document);
    }
    invalidateRecentDocuments(*_container);
    OpenDocumentsNotifier& open = _container->read(openDocumentsProvider);
    // An open copy with unsaved edits keeps the user's text.
    if (const std::optional<OpenDocument> shown = open.find(document.id); shown && !shown->hasUnsavedChanges)
        open.updateDocument(document);
}

const Provider<DocumentRealtimeNotifier> documentRealtimeNotifierProvider{
    "documentRealtimeNotifierProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        DocumentRealtimeDeps deps;
        if (session) {
            deps.userId = session->userId();
            deps.events = &DocumentEventsService::of(*session);
            deps.onReconnect = gatewayReconnects(session->gateway());
            auto& services = container.read(documentServiceProvider);
            QPointer<DocumentServiceHolder> guard(&services);
            deps.fetch = [guard](QString id) -> QCoro::Task<std::optional<Document>> {
                // Gone is not the same as "no such document": nothing may be removed for it.
                if (!guard || guard->isDisposed())
                    throw std::runtime_error("Not signed in");
                QCoro::Task<std::optional<Document>> reading = guard->service().getDocument(std::move(id));
                co_return co_await std::move(reading);
            };
        }
        return std::make_unique<DocumentRealtimeNotifier>(container, std::move(deps));
    }};

QMetaObject::Connection onWindowDocumentChanged(StateContainer& state, QObject* context,
                                                std::function<void(const DocumentChangedEvent& event)> onChange)
{
    AccountSession* account = sessionOf(state);
    if (!account)
        return {};
    return QObject::connect(&DocumentEventsService::of(*account), &DocumentEventsService::documentChanged, context,
                            std::move(onChange));
}

std::function<void()> joinWindowDocumentViewers(StateContainer& state, const QString& documentId,
                                                std::function<void(const QList<DocumentViewer>& viewers)> onViewers)
{
    AccountSession* account = sessionOf(state);
    if (!account || account->userId().isEmpty())
        return {};
    std::function<void()> leave = joinDocumentViewers(account->gateway(), account->activePresence(), documentId,
                                                      account->userId(), std::move(onViewers));
    // The gateway and presence go with the account: leave only while it is still the window's.
    QPointer<StateContainer> window(&state);
    return [window, account, leave] {
        if (window && sessionOf(*window) == account && leave)
            leave();
    };
}

} // namespace tolvik
