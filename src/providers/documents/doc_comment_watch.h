#pragma once

#include "models/documents/doc_comment_thread.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>
#include <utility>

namespace tolvik {

class PendingDocumentCreates;

class AccountSession;
class DocumentCommentsService;

// A document's comment threads and those whose anchor text the editor no longer finds.
struct DocCommentsState
{
    // As the backend listed them, threads added locally at the end.
    QList<DocCommentThread> threads;
    // Ascending.
    QStringList orphanedIds;

    std::optional<DocCommentThread> threadForRoom(const QString& roomId) const;
    bool operator==(const DocCommentsState&) const = default;
};

// The last state each document's comments held in this account, so a document opened again shows
// its threads at once. A member of the account session: sign-out and an account switch forget it.
class DocCommentsMemory
{
public:
    static DocCommentsMemory& of(AccountSession& session);
    std::optional<DocCommentsState> find(const QString& documentId) const;
    void remember(const QString& documentId, const DocCommentsState& state);
    void forgetAll() { _states.clear(); }

private:
    QHash<QString, DocCommentsState> _states;
};

// What a document's comment state talks to; the provider fills it from the window's account.
struct DocCommentsDeps
{
    using Remover = std::function<void()>;
    using TopicHandler = std::function<void(const QString& type, const QString& scope, const Json& data)>;

    // Signed out: all none, so nothing is listened to and every write answers false.
    DocumentCommentsService* service = nullptr;
    std::function<Remover(const QString& topic, TopicHandler handler)> listenTopic;
    std::function<Remover(std::function<void()> hook)> onReconnect;
    DocCommentsMemory* memory = nullptr;
    Scheduler* scheduler = nullptr; // the account's; none: refreshes are never scheduled
    const Clock* clock = nullptr;   // the account's, for the time a resolve is shown with
    // The account's pages still being made: a page's threads are listed once it exists.
    PendingDocumentCreates* creates = nullptr;
};

// The comment threads of one document: listed at start, again 150 ms after the last
// "doc.comment_thread" on "doc:<id>:comments" or gateway reconnect, changed optimistically by
// resolves. Results that arrive after disposal are dropped.
class DocCommentsNotifier final : public StateNotifier<DocCommentsState>
{
public:
    static constexpr qint64 kRefreshDebounceMs = 150;
    static constexpr const char* kThreadEvent = "doc.comment_thread";

    // Without a document id or deps: an inert holder that only takes local changes.
    explicit DocCommentsNotifier(QString documentId = {}, DocCommentsDeps deps = {});
    ~DocCommentsNotifier() override;

    // Refreshes and starts following the topic and reconnects.
    void start();
    // Lists the threads; a failure keeps the state. Never throws.
    [[nodiscard]] QCoro::Task<void> reload();
    // A thread made elsewhere (a create's answer): any with its id goes, it comes last.
    void add(const DocCommentThread& thread);
    void setThreads(QList<DocCommentThread> threads);
    // False when the backend refused; the thread then stays.
    [[nodiscard]] QCoro::Task<bool> remove(QString threadId);
    // Shown at once; put back as it was when the backend refuses (false).
    [[nodiscard]] QCoro::Task<bool> setResolved(QString threadId, bool resolved);
    // The threads whose anchors the editor no longer finds; published only when the set differs.
    void setOrphaned(QStringList threadIds);

    const QString& documentId() const { return _documentId; }
    bool hasPendingRefresh() const;

private:
    void onDispose() override;
    void publish(DocCommentsState next);
    void scheduleRefresh();

    using Remover = DocCommentsDeps::Remover;

    QString _documentId;
    DocCommentsDeps _deps;
    Remover _removeTopic;
    Remover _removeReconnect;
    TimerHandle _refreshTimer;
};

QString docCommentsTopic(const QString& documentId);

// By document id; over the window's account (signed out: inert).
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

// Creates a comment thread on a document as the account the window held when the creator was made;
// refuses (std::runtime_error "the account changed") once the window holds another account or none.
using DocCommentCreate = std::function<QCoro::Task<DocCommentThread>(
    QString documentId, Json anchor, QString anchorText, QString body, Json entityMentions, Json mentions,
    QString messageId)>;
DocCommentCreate docCommentCreator(StateContainer& state);

} // namespace tolvik
