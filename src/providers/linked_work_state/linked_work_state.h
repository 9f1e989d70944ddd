#pragma once

#include "models/linked_work/linked_work.h"
#include "models/linked_work_views/linked_work_view.h"
#include "providers/session/cached_linked_work_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class TaskEventsService;

// Which room read: one kind of item ("task" or "document") of one room.
struct RoomLinkedWorkKey
{
    QString kind;
    QString roomId;
    bool operator==(const RoomLinkedWorkKey&) const = default;
    bool operator<(const RoomLinkedWorkKey& other) const
    {
        return kind != other.kind ? kind < other.kind : roomId < other.roomId;
    }
    bool operator>(const RoomLinkedWorkKey& other) const { return other < *this; }
    bool operator<=(const RoomLinkedWorkKey& other) const { return !(other < *this); }
    bool operator>=(const RoomLinkedWorkKey& other) const { return !(*this < other); }
};

// The backend reads behind the holders; a scope can replace them.
struct RoomLinkedWorkFetch
{
    std::function<QCoro::Task<Json>(QString roomId, QString kind)> read;
    bool operator==(const RoomLinkedWorkFetch&) const { return false; }
};
struct DocumentLinkedWorkFetch
{
    std::function<QCoro::Task<Json>(QString documentId)> read;
    bool operator==(const DocumentLinkedWorkFetch&) const { return false; }
};
// By default DocumentService::roomLinkedWork of the window's account (signed out: fails).
extern const Provider<ValueNotifier<RoomLinkedWorkFetch>> roomLinkedWorkFetchProvider;
// By default DocumentService::linkedWork of the window's account (signed out: fails).
extern const Provider<ValueNotifier<DocumentLinkedWorkFetch>> documentLinkedWorkFetchProvider;

// One kind of a room's linked work; refreshes on every task change event too.
class RoomLinkedWorkNotifier final : public CachedLinkedWorkNotifier<RoomLinkedWork>
{
public:
    RoomLinkedWorkNotifier(QString cacheKey, Fetch fetch, std::optional<QString> userId,
                           LinkedWorkReconnectHook reconnect, LinkedWorkSnapshotStore store,
                           TaskEventsService* taskEvents);
    ~RoomLinkedWorkNotifier() override;

    // "room_linked_work_v1_<user>_<room>" for documents, "room_linked_<kind>_v1_<user>_<room>"
    // otherwise; "" without a user.
    static QString cacheKey(const std::optional<QString>& userId, const QString& roomId, const QString& kind);
    // Also the container's refresh hook, which plain holders never reach (they are never stale).
    void refresh() override { refreshNow(); }

protected:
    void onDispose() override;

private:
    QMetaObject::Connection _taskEvents;
    std::function<void()> _releaseTaskEvents;
};

// A document's linked work; each fetch waits for the document's creation to settle.
class DocumentLinkedWorkNotifier final : public CachedLinkedWorkNotifier<DocumentLinkedWork>
{
public:
    DocumentLinkedWorkNotifier(QString cacheKey, Fetch fetch, std::optional<QString> userId, Ready ready,
                               LinkedWorkReconnectHook reconnect, LinkedWorkSnapshotStore store);

    // "document_linked_work_v1_<user>_<document>"; "" without a user.
    static QString cacheKey(const std::optional<QString>& userId, const QString& documentId);
    // Also the container's refresh hook, which plain holders never reach (they are never stale).
    void refresh() override { refreshNow(); }
};

// Auto-disposed families; rebuilt over another account.
extern const FamilyProvider<RoomLinkedWorkNotifier, RoomLinkedWorkKey> roomLinkedWorkReadProvider;
// Also refreshes whenever the document's top-level room appears or changes.
extern const FamilyProvider<DocumentLinkedWorkNotifier, QString> documentLinkedWorkReadProvider;

// The views the linked-work list draws, by room id, task id and document id.
extern const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> roomLinkedWorkProvider;
extern const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> taskLinkedWorkProvider;
extern const FamilyProvider<ComputedNotifier<LinkedWorkView>, QString> documentLinkedWorkProvider;

// The subject whose linked work a page shows: a task (a goal) or a document.
struct LinkedSubject
{
    enum class Kind { task, document };
    Kind kind = Kind::task;
    QString id;

    static LinkedSubject task(QString id) { return {Kind::task, std::move(id)}; }
    static LinkedSubject document(QString id) { return {Kind::document, std::move(id)}; }
    bool operator==(const LinkedSubject&) const = default;
    bool operator<(const LinkedSubject& other) const { return kind != other.kind ? kind < other.kind : id < other.id; }
    bool operator>(const LinkedSubject& other) const { return other < *this; }
    bool operator<=(const LinkedSubject& other) const { return !(other < *this); }
    bool operator>=(const LinkedSubject& other) const { return !(*this < other); }
};
extern const FamilyProvider<ComputedNotifier<LinkedWorkView>, LinkedSubject> linkedWorkViewProvider;

// What the goals store holds of the task as a goal; none for a plain task or an unloaded goal.
extern const FamilyProvider<ComputedNotifier<std::optional<TaskLinkedFacts>>, QString> taskLinkedFactsProvider;
// The room id of a followed goal's room that the rooms store does not hold yet; else none.
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> taskRoomToReadProvider;

// The thread the linked column shows; none at start and again after an account or workspace change.
class LinkedColumnThreadNotifier final : public StateNotifier<std::optional<ChatRoom>>
{
public:
    explicit LinkedColumnThreadNotifier(StateContainer& container);
    using StateNotifier<std::optional<ChatRoom>>::setState;
};
extern const Provider<LinkedColumnThreadNotifier> linkedColumnThreadProvider;

} // namespace tolvik
