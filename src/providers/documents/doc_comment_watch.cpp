#include "providers/documents/doc_comment_watch.h"

#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/documents/document_comments_service.h"
#include "services/documents/pending_document_creates.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/instant.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(docCommentsLog, "tolvik.documents.comments")

} // namespace

std::optional<DocCommentThread> DocCommentsState::threadForRoom(const QString& roomId) const
{
    for (const DocCommentThread& thread : threads) {
        if (!roomId.isEmpty() && thread.chatRoomId == roomId)
            return thread;
    }
    return std::nullopt;
}

DocCommentsMemory& DocCommentsMemory::of(AccountSession& session)
{
    return sessionService<DocCommentsMemory>(session, [](AccountSession&) { return std::make_unique<DocCommentsMemory>(); });
}

std::optional<DocCommentsState> DocCommentsMemory::find(const QString& documentId) const
{
    const auto it = _states.constFind(documentId);
    if (it == _states.cend())
        return std::nullopt;
    return *it;
}

void DocCommentsMemory::remember(const QString& documentId, const DocCommentsState& state)
{
    _states.insert(documentId, state);
}

QString docCommentsTopic(const QString& documentId)
{
    return QStringLiteral("doc:") + documentId + QStringLiteral(":comments");
}

namespace {

DocCommentsState docCommentsRemembered(const QString& documentId, const DocCommentsDeps& deps)
{
    if (deps.memory && !documentId.isEmpty()) {
        if (std::optional<DocCommentsState> known = deps.memory->find(documentId))
            return *std::move(known);
    }
    return DocCommentsState{};
}

} // namespace

DocCommentsNotifier::DocCommentsNotifier(QString documentId, DocCommentsDeps deps)
    : StateNotifier(docCommentsRemembered(documentId, deps))
    , _documentId(std::move(documentId))
    , _deps(std::move(deps))
{
}

DocCommentsNotifier::~DocCommentsNotifier() = default;

void DocCommentsNotifier::onDispose()
{
    _refreshTimer.cancel();
    if (auto remove = std::exchange(_removeTopic, nullptr))
        remove();
    if (auto remove = std::exchange(_removeReconnect, nullptr))
        remove();
}

void DocCommentsNotifier::publish(DocCommentsState next)
{
    if (_deps.memory && !_documentId.isEmpty())
        _deps.memory->remember(_documentId, next);
    setState(std::move(next));
}

void DocCommentsNotifier::start()
{
    if (!_deps.service || _documentId.isEmpty())
        return;
    spawn(reload(), "documents.comments.refresh");
    QPointer<DocCommentsNotifier> self(this);
    if (_deps.listenTopic) {
        _removeTopic = _deps.listenTopic(docCommentsTopic(_documentId), [self](const QString& type, const QString&, const Json&) {
            if (self && !self->isDisposed() && type == QLatin1String(kThreadEvent))
                self->scheduleRefresh();
        });
    }
    if (_deps.onReconnect) {
        _removeReconnect = _deps.onReconnect([self] {
            if (self && !self->isDisposed())
                self->scheduleRefresh();
        });
    }
}

void DocCommentsNotifier::scheduleRefresh()
{
    _refreshTimer.cancel();
    if (!_deps.scheduler)
        return;
    QPointer<DocCommentsNotifier> self(this);
    _refreshTimer = _deps.scheduler->singleShot(kRefreshDebounceMs, [self] {
        if (self && !self->isDisposed())
            spawn(self->reload(), "documents.comments.refresh");
    });
}

bool DocCommentsNotifier::hasPendingRefresh() const
{
    return _refreshTimer.isActive();
}

QCoro::Task<void> DocCommentsNotifier::reload()
{
    if (!_deps.service)
        co_return;
    QPointer<DocCommentsNotifier> self(this);
    if (_deps.creates && _deps.creates->isCreating(_documentId)) {
        const bool made = co_await _deps.creates->settled(_documentId);
        if (!self || self->isDisposed() || !made)
            co_return;
    }
    std::optional<QList<DocCommentThread>> listed;
    try {
        listed = co_await _deps.service->list(_documentId);
    } catch (const std::exception&) {
        logCaughtFailure(docCommentsLog(), "comment list", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return;
    // Threads made here that wait to be sent show under their local ids, listed or not.
    std::optional<QList<DocCommentThread>> waiting;
    try {
        waiting = co_await _deps.service->waitingThreads(_documentId, _deps.clock ? _deps.clock->now() : Instant());
    } catch (const std::exception&) {
        logCaughtFailure(docCommentsLog(), "waiting comments", QtInfoMsg);
    }
    if (!self || self->isDisposed() || (!listed && !waiting))
        co_return;
    DocCommentsState next = state();
    if (listed)
        next.threads = *std::move(listed);
    if (waiting) {
        // A local one no longer waiting has landed (the list has it under the server's id).
        next.threads.removeIf([](const DocCommentThread& known) { return DocumentCommentsService::isLocalCommentId(known.id); });
        next.threads.append(*waiting);
    }
    publish(std::move(next));
}

void DocCommentsNotifier::add(const DocCommentThread& thread)
{
    DocCommentsState next = state();
    next.threads.removeIf([&thread](const DocCommentThread& known) { return known.id == thread.id; });
    next.threads.append(thread);
    publish(std::move(next));
}

void DocCommentsNotifier::setThreads(QList<DocCommentThread> threads)
{
    DocCommentsState next = state();
    next.threads = std::move(threads);
    publish(std::move(next));
}

QCoro::Task<bool> DocCommentsNotifier::remove(QString threadId)
{
    if (!_deps.service)
        co_return false;
    QPointer<DocCommentsNotifier> self(this);
    try {
        co_await _deps.service->remove(_documentId, threadId);
    } catch (const std::exception&) {
        logCaughtFailure(docCommentsLog(), "comment delete", QtInfoMsg);
        co_return false;
    }
    if (self && !self->isDisposed()) {
        DocCommentsState next = state();
        next.threads.removeIf([&threadId](const DocCommentThread& known) { return known.id == threadId; });
        publish(std::move(next));
    }
    co_return true;
}

QCoro::Task<bool> DocCommentsNotifier::setResolved(QString threadId, bool resolved)
{
    const QList<DocCommentThread> previous = state().threads;
    // Without a clock nothing is followed either: the write fails below and the copy is put back.
    const Instant now = _deps.clock ? _deps.clock->now() : Instant();
    DocCommentsState shown = state();
    for (DocCommentThread& thread : shown.threads) {
        if (thread.id == threadId)
            thread = thread.withResolved(resolved, now);
    }
    publish(std::move(shown));

    QPointer<DocCommentsNotifier> self(this);
    std::optional<DocCommentThread> answered;
    bool sent = false;
    try {
        if (!_deps.service)
            throw std::runtime_error("Not signed in");
        answered = co_await _deps.service->setResolved(_documentId, threadId, resolved);
        sent = true;
    } catch (const std::exception&) {
        logCaughtFailure(docCommentsLog(), "comment resolve", QtInfoMsg);
    }
    if (sent && !answered)
        co_return true; // kept: it goes out when the backend answers; the copy stays as shown
    if (!self || self->isDisposed())
        co_return answered.has_value();
    DocCommentsState next = state();
    if (answered) {
        for (DocCommentThread& thread : next.threads) {
            if (thread.id == threadId)
                thread = *answered;
        }
    } else {
        // Changes that landed meanwhile go with the revert: the list from before is the known one.
        next.threads = previous;
    }
    publish(std::move(next));
    co_return answered.has_value();
}

void DocCommentsNotifier::setOrphaned(QStringList threadIds)
{
    std::sort(threadIds.begin(), threadIds.end());
    if (threadIds == state().orphanedIds)
        return;
    DocCommentsState next = state();
    next.orphanedIds = std::move(threadIds);
    publish(std::move(next));
}

const FamilyProvider<DocCommentsNotifier, QString> docCommentsProvider{
    "docCommentsProvider", [](StateContainer& container, const QString& documentId) {
        AccountSession* session = sessionOf(container);
        DocCommentsDeps deps;
        if (session) {
            deps.service = &DocumentCommentsService::of(*session);
            ChatGateway* gateway = &session->gateway();
            deps.listenTopic = [gateway](const QString& topic, DocCommentsDeps::TopicHandler handler) {
                return gateway->listenTopic(topic, std::move(handler));
            };
            deps.onReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };
            deps.memory = &DocCommentsMemory::of(*session);
            deps.scheduler = &session->process().scheduler;
            deps.clock = &session->process().clock;
            deps.creates = &PendingDocumentCreates::of(*session);
        }
        auto notifier = std::make_unique<DocCommentsNotifier>(documentId, std::move(deps));
        notifier->start();
        return notifier;
    }};
std::optional<WatchedDocComment> docCommentRecord(const std::optional<QString>& documentId, const QString& roomId,
                                                  const DocCommentsState& comments)
{
    if (!documentId || documentId->isEmpty())
        return std::nullopt;
    const std::optional<DocCommentThread> thread = comments.threadForRoom(roomId);
    if (!thread)
        return std::nullopt;
    WatchedDocComment watched;
    watched.documentId = *documentId;
    watched.orphaned = comments.orphanedIds.contains(thread->id);
    watched.thread = thread->info;
    return watched;
}

const FamilyProvider<ComputedNotifier<std::optional<WatchedDocComment>>, DocCommentRoomKey> watchedDocCommentProvider{
    "watchedDocCommentProvider", [](StateContainer& container, const DocCommentRoomKey& key) {
        const QString roomId = key.first;
        const QString parentId = key.second;
        return ComputedNotifier<std::optional<WatchedDocComment>>::create(
            container, [roomId, parentId](Watch& w) -> std::optional<WatchedDocComment> {
                // Only a thread of a document's room discusses a comment.
                if (parentId.isEmpty())
                    return std::nullopt;
                const std::optional<ChatRoom>& parent = w.watch(roomByIdProvider(parentId));
                if (!parent || !parent->documentId || parent->documentId->isEmpty())
                    return std::nullopt;
                return docCommentRecord(parent->documentId, roomId, w.watch(docCommentsProvider(*parent->documentId)));
            });
    },
    FamilyOptions{.autoDispose = true}};

DocCommentCreate docCommentCreator(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    AccountSession* account = sessionOf(state);
    return [window, account](QString documentId, Json anchor, QString anchorText, QString body, Json entityMentions,
                             Json mentions, QString messageId) -> QCoro::Task<DocCommentThread> {
        if (!window || !account || sessionOf(*window) != account)
            throw std::runtime_error("the account changed");
        auto creating = DocumentCommentsService::of(*account).create(
            std::move(documentId), std::move(anchor), std::move(anchorText), std::move(body),
            std::move(entityMentions), std::move(mentions), std::move(messageId));
        co_return co_await std::move(creating);
    };
}

} // namespace tolvik
