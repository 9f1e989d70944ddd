#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// A document comment thread as the chat screens read it.
struct DocCommentThreadInfo
{
    QString anchorText;
    std::optional<Instant> resolvedAt;
    QString resolverName;

    bool isResolved() const { return resolvedAt.has_value(); }
    bool operator==(const DocCommentThreadInfo&) const = default;
};

// One comment thread of a document and the chat room that discusses it.
struct DocCommentThread
{
    QString id;
    QString documentId;
    QString chatRoomId;
    DocCommentThreadInfo info;
    QString createdBy;

    bool operator==(const DocCommentThread&) const = default;
};

// A document's comment threads and those whose anchor text the editor no longer finds.
struct DocCommentsState
{
    QList<DocCommentThread> threads;
    QSet<QString> orphanedIds;

    std::optional<DocCommentThread> threadForRoom(const QString& roomId) const;
    bool operator==(const DocCommentsState&) const = default;
};

// The comment threads of one document, as the document side learns them.
class DocCommentsNotifier final : public StateNotifier<DocCommentsState>
{
public:
    DocCommentsNotifier() : StateNotifier(DocCommentsState{}) {}

    // Adds the thread, or replaces the one with its id.
    void add(const DocCommentThread& thread);
    void setThreads(QList<DocCommentThread> threads);
    // The threads whose anchors the editor no longer finds (replaces the earlier set).
    void setOrphaned(QSet<QString> threadIds);
};

// By document id.
extern const FamilyProvider<DocCommentsNotifier, QString> docCommentsProvider;

// The comment a chat room discusses: its document, whether its anchor text
// was edited away, and the thread.
struct WatchedDocComment
{
    QString documentId;
    bool orphaned = false;
    DocCommentThreadInfo thread;

    bool operator==(const WatchedDocComment&) const = default;
};

// The record of the thread discussed in `roomId` among a document's threads;
// none without a document or without such a thread.
std::optional<WatchedDocComment> docCommentRecord(const std::optional<QString>& documentId, const QString& roomId,
                                                  const DocCommentsState& comments);

// (room id, parent room id or empty): the comment the room discusses, when its
// parent is a document's room and that document has a thread for the room.
using DocCommentRoomKey = std::pair<QString, QString>;
extern const FamilyProvider<ComputedNotifier<std::optional<WatchedDocComment>>, DocCommentRoomKey>
    watchedDocCommentProvider;

} // namespace tolvik
