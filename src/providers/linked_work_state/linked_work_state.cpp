#include "providers/linked_work_state/linked_work_state.h"

#include "core/features/app_feature.h"
#include "models/documents/document.h"
#include "models/goals/goal.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "services/documents/pending_document_creates.h"
#include "services/session/account_session.h"
#include "services/tasks/task_events_service.h"

#include <QPointer>

namespace tolvik {

namespace {

std::optional<QString> linkedStateUserId(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    if (!session || session->userId().isEmpty())
        return std::nullopt;
    return session->userId();
}

// A 204 answer has no body: an empty snapshot.
Json linkedStateSnapshotOf(Json answer)
{
    return answer.is_null() ? Json::object() : answer;
}

QCoro::Task<Json> linkedStateRoomRead(DocumentService* service, QString roomId, QString kind)
{
    co_return linkedStateSnapshotOf(co_await service->roomLinkedWork(std::move(roomId), std::move(kind)));
}

QCoro::Task<Json> linkedStateDocumentRead(DocumentService* service, QString documentId)
{
    co_return linkedStateSnapshotOf(co_await service->linkedWork(std::move(documentId)));
}

bool linkedStateGoalsAllowed(Watch& w)
{
    return w.watch(featurePolicyDecisionProvider(AppFeature::goals)).available;
}

} // namespace

const Provider<ValueNotifier<RoomLinkedWorkFetch>> roomLinkedWorkFetchProvider{
    "roomLinkedWorkFetchProvider", [](StateContainer& container) {
        DocumentService* service = &container.read(documentServiceProvider).service();
        RoomLinkedWorkFetch fetch;
        fetch.read = [service](QString roomId, QString kind) {
            return linkedStateRoomRead(service, std::move(roomId), std::move(kind));
        };
        return std::make_unique<ValueNotifier<RoomLinkedWorkFetch>>(std::move(fetch));
    }};

const Provider<ValueNotifier<DocumentLinkedWorkFetch>> documentLinkedWorkFetchProvider{
    "documentLinkedWorkFetchProvider", [](StateContainer& container) {
        DocumentService* service = &container.read(documentServiceProvider).service();
        DocumentLinkedWorkFetch fetch;
        fetch.read = [service](QString documentId) { return linkedStateDocumentRead(service, std::move(documentId)); };
        return std::make_unique<ValueNotifier<DocumentLinkedWorkFetch>>(std::move(fetch));
    }};

RoomLinkedWorkNotifier::RoomLinkedWorkNotifier(QString cacheKey, Fetch fetch, std::optional<QString> userId,
                                               LinkedWorkReconnectHook reconnect, LinkedWorkSnapshotStore store,
                                               TaskEventsService* taskEvents)
    : CachedLinkedWorkNotifier<RoomLinkedWork>(
          std::move(cacheKey), std::move(fetch), [](const Json& json) { return RoomLinkedWork::fromJson(json); },
          userId, {}, std::move(reconnect), std::move(store))
{
    start();
    if (userId && taskEvents) {
        _releaseTaskEvents = taskEvents->start(*userId);
        // Whatever task the event names: an edit can move a task into or out of the room.
        _taskEvents = QObject::connect(taskEvents, &TaskEventsService::taskChanged, this,
                                       [this](const TaskChangedEvent&) { refresh(); });
    }
}

RoomLinkedWorkNotifier::~RoomLinkedWorkNotifier()
{
    QObject::disconnect(_taskEvents);
    if (_releaseTaskEvents)
        std::exchange(_releaseTaskEvents, nullptr)();
}

void RoomLinkedWorkNotifier::onDispose()
{
    QObject::disconnect(_taskEvents);
    if (_releaseTaskEvents)
        std::exchange(_releaseTaskEvents, nullptr)();
    CachedLinkedWorkNotifier<RoomLinkedWork>::onDispose();
}

QString RoomLinkedWorkNotifier::cacheKey(const std::optional<QString>& userId, const QString& roomId,
                                         const QString& kind)
{
    if (!userId || userId->isEmpty())
        return {};
    const QString prefix = kind == QLatin1String("document") ? QStringLiteral("room_linked_work_v1_")
                                                              : QStringLiteral("room_linked_") + kind + QStringLiteral("_v1_");
    return prefix + *userId + QLatin1Char('_') + roomId;
}

DocumentLinkedWorkNotifier::DocumentLinkedWorkNotifier(QString cacheKey, Fetch fetch, std::optional<QString> userId,
                                                       Ready ready, LinkedWorkReconnectHook reconnect,
                                                       LinkedWorkSnapshotStore store)
    : CachedLinkedWorkNotifier<DocumentLinkedWork>(
          std::move(cacheKey), std::move(fetch), [](const Json& json) { return DocumentLinkedWork::fromJson(json); },
          std::move(userId), std::move(ready), std::move(reconnect), std::move(store))
{
    start();
}

QString DocumentLinkedWorkNotifier::cacheKey(const std::optional<QString>& userId, const QString& documentId)
{
    if (!userId || userId->isEmpty())
        return {};
    return QStringLiteral("document_linked_work_v1_") + *userId + QLatin1Char('_') + documentId;
}

const FamilyProvider<RoomLinkedWorkNotifier, RoomLinkedWorkKey> roomLinkedWorkReadProvider{
    "roomLinkedWorkReadProvider",
    [](StateContainer& c, const RoomLinkedWorkKey& key) {
        const std::optional<QString> userId = linkedStateUserId(c);
        const RoomLinkedWorkFetch read = c.read(roomLinkedWorkFetchProvider).state();
        RoomLinkedWorkNotifier::Fetch fetch = [read, key] { return read.read(key.roomId, key.kind); };
        AccountSession* session = sessionOf(c);
        TaskEventsService* events = session && userId ? &TaskEventsService::of(*session) : nullptr;
        return std::make_unique<RoomLinkedWorkNotifier>(RoomLinkedWorkNotifier::cacheKey(userId, key.roomId, key.kind),
                                                        std::move(fetch), userId, accountReconnectsOf(c),
                                                        accountSnapshotStoreOf(c), events);
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<DocumentLinkedWorkNotifier, QString> documentLinkedWorkReadProvider{
    "documentLinkedWorkReadProvider",
    [](StateContainer& c, const QString& documentId) {
        const std::optional<QString> userId = linkedStateUserId(c);
        const DocumentLinkedWorkFetch read = c.read(documentLinkedWorkFetchProvider).state();
        DocumentLinkedWorkNotifier::Fetch fetch = [read, documentId] { return read.read(documentId); };
        AccountSession* session = sessionOf(c);
        DocumentLinkedWorkNotifier::Ready ready;
        if (session && userId) {
            // A page the server still creates has no linked work to read until it exists.
            const PendingDocumentCreates* creates = &PendingDocumentCreates::of(*session);
            ready = [creates, documentId] { return creates->settled(documentId); };
        }
        auto holder = std::make_unique<DocumentLinkedWorkNotifier>(
            DocumentLinkedWorkNotifier::cacheKey(userId, documentId), std::move(fetch), userId, std::move(ready),
            accountReconnectsOf(c), accountSnapshotStoreOf(c));
        if (userId) {
            auto& rooms = c.read(allRoomsProvider);
            const auto roomIdOf = [documentId](const ChatRoomList& list) -> std::optional<QString> {
                const std::optional<ChatRoom> room = documentRoomOf(list, documentId);
                return room ? std::optional<QString>(room->id) : std::nullopt;
            };
            auto last = std::make_shared<std::optional<QString>>(roomIdOf(rooms.state()));
            DocumentLinkedWorkNotifier* self = holder.get();
            listen(rooms, self, [self, last, roomIdOf](const ChatRoomList& list) {
                const std::optional<QString> now = roomIdOf(list);
                if (now && now != *last)
                    self->refresh();
                *last = now;
            });
        }
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> roomLinkedWorkProvider{
    "roomLinkedWorkProvider",
    [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<LinkedWorkView>::create(c, [roomId](Watch& w) {
            const ChatRoomList& rooms = w.watch(allRoomsProvider);
            const auto& tasks = w.watch(roomLinkedWorkReadProvider(RoomLinkedWorkKey{QStringLiteral("task"), roomId}));
            const auto& documents =
                w.watch(roomLinkedWorkReadProvider(RoomLinkedWorkKey{QStringLiteral("document"), roomId}));
            return roomLinkedWorkView(rooms, roomId,
                                      LinkedSnapshotRead<RoomLinkedWork>{tasks.data ? &*tasks.data : nullptr, tasks.failed},
                                      LinkedSnapshotRead<RoomLinkedWork>{documents.data ? &*documents.data : nullptr,
                                                                         documents.failed});
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<TaskLinkedFacts>>, QString> taskLinkedFactsProvider{
    "taskLinkedFactsProvider",
    [](StateContainer& c, const QString& taskId) {
        return ComputedNotifier<std::optional<TaskLinkedFacts>>::create(
            c, [taskId](Watch& w) -> std::optional<TaskLinkedFacts> {
                const GoalsState& goals = w.watchKey(goalsProvider, taskId, GoalsChange::detail);
                const auto detail = goals.details.constFind(taskId);
                if (detail == goals.details.constEnd())
                    return std::nullopt;
                const Goal& goal = detail->goal;
                TaskLinkedFacts facts;
                facts.title = goal.task->title;
                facts.roomId = goal.roomId;
                facts.following = goal.following;
                for (const GoalParentRef& parent : goal.parents) {
                    if (parent.role != GoalRole::goal)
                        continue;
                    // Only this parent's own changes recompute the facts.
                    const GoalsState& held = w.watchKey(goalsProvider, parent.id, GoalsChange::detail | GoalsChange::list);
                    const std::optional<Goal> parentGoal = held.heldGoal(parent.id);
                    LinkedGoal linked;
                    linked.id = parent.id;
                    linked.title = parent.title;
                    if (parentGoal) {
                        linked.status = taskStatusWireName(parentGoal->task->status);
                        linked.done = int(parentGoal->progress.done);
                        linked.total = int(parentGoal->progress.total - parentGoal->progress.dropped);
                    }
                    facts.goals.append(linked);
                }
                return facts;
            });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> taskLinkedWorkProvider{
    "taskLinkedWorkProvider",
    [](StateContainer& c, const QString& taskId) {
        return ComputedNotifier<LinkedWorkView>::create(c, [taskId](Watch& w) {
            const std::optional<TaskLinkedFacts>& facts = w.watch(taskLinkedFactsProvider(taskId));
            const ChatRoomList& rooms = w.watch(allRoomsProvider);
            const std::optional<ChatRoom> room = linkedTaskRoom(rooms, taskId, facts);
            const RoomLinkedWork* documents = nullptr;
            if (room) {
                const auto& read =
                    w.watch(roomLinkedWorkReadProvider(RoomLinkedWorkKey{QStringLiteral("document"), room->id}));
                documents = read.data ? &*read.data : nullptr;
            }
            return taskLinkedWorkView(rooms, room, facts, documents, linkedStateGoalsAllowed(w));
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> documentLinkedWorkProvider{
    "documentLinkedWorkProvider",
    [](StateContainer& c, const QString& documentId) {
        return ComputedNotifier<LinkedWorkView>::create(c, [documentId](Watch& w) {
            const ChatRoomList& rooms = w.watch(allRoomsProvider);
            const auto& work = w.watch(documentLinkedWorkReadProvider(documentId));
            std::optional<QString> title = w.watch(cachedDocumentTitleProvider(documentId));
            if (!title) {
                const std::optional<Document>& active = w.watch(activeDocumentProvider);
                if (active && active->id == documentId)
                    title = active->title;
            }
            return documentLinkedWorkView(
                rooms, documentId, title,
                LinkedSnapshotRead<DocumentLinkedWork>{work.data ? &*work.data : nullptr, work.failed},
                linkedStateGoalsAllowed(w));
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<LinkedWorkView>, LinkedSubject> linkedWorkViewProvider{
    "linkedWorkViewProvider",
    [](StateContainer& c, const LinkedSubject& subject) {
        return ComputedNotifier<LinkedWorkView>::create(c, [subject](Watch& w) {
            if (subject.kind == LinkedSubject::Kind::document)
                return w.watch(documentLinkedWorkProvider(subject.id));
            return w.watch(taskLinkedWorkProvider(subject.id));
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> taskRoomToReadProvider{
    "taskRoomToReadProvider",
    [](StateContainer& c, const QString& taskId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [taskId](Watch& w) -> std::optional<QString> {
            const std::optional<TaskLinkedFacts>& facts = w.watch(taskLinkedFactsProvider(taskId));
            if (!facts || !facts->following || !facts->roomId || facts->roomId->isEmpty())
                return std::nullopt;
            const QString roomId = *facts->roomId;
            if (w.watch(roomByIdProvider(roomId)))
                return std::nullopt;
            return roomId;
        });
    },
    FamilyOptions{.autoDispose = true}};

LinkedColumnThreadNotifier::LinkedColumnThreadNotifier(StateContainer& container)
    : StateNotifier<std::optional<ChatRoom>>(std::nullopt)
{
    const auto reset = [this](const auto&) { setState(std::nullopt); };
    listen(container.read(teamsUserProvider), this, reset);
    listen(container.read(workspaceVersionProvider), this, reset);
}

const Provider<LinkedColumnThreadNotifier> linkedColumnThreadProvider{
    "linkedColumnThreadProvider",
    [](StateContainer& container) { return std::make_unique<LinkedColumnThreadNotifier>(container); }};

} // namespace tolvik
