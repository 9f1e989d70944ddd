#pragma once

#include "models/documents/doc_comment_thread.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/kept_write.h"
#include "utils/json/json.h"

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
    // `messageId` is the thread's first message id and its "Idempotency-Key".
    [[nodiscard]] virtual QCoro::Task<DocCommentThread> create(QString documentId, Json anchor, QString anchorText,
                                                               QString body, Json entityMentions, Json mentions,
                                                               QString messageId);
    // None: no answer came and the change waits in the account's write queue (with kept writes
    // set); so does a delete, which then returns as done.
    [[nodiscard]] virtual QCoro::Task<std::optional<DocCommentThread>> setResolved(QString documentId, QString threadId,
                                                                                   bool resolved);
    [[nodiscard]] virtual QCoro::Task<void> remove(QString documentId, QString threadId);

    // How resolves and deletes are kept when no answer comes; unset: not kept.
    void setKeptWrites(KeptWriteSend send) { _keep = std::move(send); }

    // The paging over any page source (the cursor none for the first page).
    using PageFetch = std::function<QCoro::Task<Json>(std::optional<QString> cursor)>;
    [[nodiscard]] static QCoro::Task<QList<DocCommentThread>> collectCommentPages(PageFetch fetch);

private:
    BackendJsonClient _client;
    BackendJsonClient _writes; // the 45 s limit of creates and deletes
    KeptWriteSend _keep;
};

} // namespace tolvik
