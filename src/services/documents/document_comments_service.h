#pragma once

#include "models/documents/doc_comment_thread.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/kept_write.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;

// The backend's comment threads of documents: "/documents/{id}/comments". No state of its own;
// one per signed-in account (`of(session)`). Refusals and transport failures throw
// BackendApiException; an answer without a thread throws DocCommentFormatError.
class DocumentCommentsService
{
public:
    static constexpr qint64 kWriteTimeoutMs = 45000;

    static DocumentCommentsService& of(AccountSession& session);
    explicit DocumentCommentsService(BackendJsonClient client);
    virtual ~DocumentCommentsService() = default;

    // Every page of 200 in order; stops at the last page, at a cursor already seen and after 50 pages.
    [[nodiscard]] virtual QCoro::Task<QList<DocCommentThread>> list(QString documentId);
    // `messageId` is the thread's first message id and its "Idempotency-Key". With kept writes
    // set, a create that gets no answer waits in the account's write queue and gives the thread
    // under its local id (localCommentId); later writes of it under that id go out after it.
    [[nodiscard]] virtual QCoro::Task<DocCommentThread> create(QString documentId, Json anchor, QString anchorText,
                                                               QString body, Json entityMentions, Json mentions,
                                                               QString messageId);
    // None: no answer came and the change waits in the account's write queue (with kept writes
    // set); so does a delete, which then returns as done.
    [[nodiscard]] virtual QCoro::Task<std::optional<DocCommentThread>> setResolved(QString documentId, QString threadId,
                                                                                   bool resolved);
    [[nodiscard]] virtual QCoro::Task<void> remove(QString documentId, QString threadId);

    // How writes are kept when no answer comes (unset: not kept), how the queue is read, and who
    // makes the threads (a waiting one's creator).
    void setKeptWrites(KeptWriteSend send, KeptWritesRead read = {}, QString authorId = {})
    {
        _keep = std::move(send);
        _read = std::move(read);
        _authorId = std::move(authorId);
    }
    // The document's threads made here that still wait in the write queue, under their local ids,
    // with the resolves and deletes queued after them applied (`now`: when a resolve is shown).
    [[nodiscard]] QCoro::Task<QList<DocCommentThread>> waitingThreads(QString documentId, Instant now);

    static QString localCommentId(const QString& messageId) { return QStringLiteral("local-") + messageId; }
    static bool isLocalCommentId(const QString& threadId) { return threadId.startsWith(QLatin1String("local-")); }

    // The paging over any page source (the cursor none for the first page).
    using PageFetch = std::function<QCoro::Task<Json>(std::optional<QString> cursor)>;
    [[nodiscard]] static QCoro::Task<QList<DocCommentThread>> collectCommentPages(PageFetch fetch);

private:
    BackendJsonClient _client;
    BackendJsonClient _writes; // the 45 s limit of creates and deletes
    KeptWriteSend _keep;
    KeptWritesRead _read;
    QString _authorId;
};

} // namespace tolvik
