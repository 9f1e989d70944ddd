#include "providers/documents/doc_comment_watch.h"

#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/state/state_container.h"

namespace tolvik {

std::optional<DocCommentThread> DocCommentsState::threadForRoom(const QString& roomId) const
{
    for (const DocCommentThread& thread : threads) {
        if (!roomId.isEmpty() && thread.chatRoomId == roomId)
            return thread;
    }
    return std::nullopt;
}

void DocCommentsNotifier::add(const DocCommentThread& thread)
{
    DocCommentsState next = state();
    bool replaced = false;
    for (DocCommentThread& known : next.threads) {
        if (known.id == thread.id) {
            known = thread;
            replaced = true;
        }
    }
    if (!replaced)
        next.threads.append(thread);
    setState(std::move(next));
}

void DocCommentsNotifier::setThreads(QList<DocCommentThread> threads)
{
    DocCommentsState next = state();
    next.threads = std::move(threads);
    setState(std::move(next));
}

void DocCommentsNotifier::setOrphaned(QSet<QString> threadIds)
{
    DocCommentsState next = state();
    next.orphanedIds = std::move(threadIds);
    setState(std::move(next));
}

const FamilyProvider<DocCommentsNotifier, QString> docCommentsProvider{
    "docCommentsProvider", [](StateContainer&, const QString&) { return std::make_unique<DocCommentsNotifier>(); }};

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

} // namespace tolvik
