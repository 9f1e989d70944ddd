#include "services/documents/document_comments_service.h"

#include <QSet>

#include <utility>

namespace tolvik {

namespace {

QString documentCommentsPath(const QString& documentId)
{
    return QStringLiteral("/documents/") + BackendJsonClient::pathPart(documentId) + QStringLiteral("/comments");
}

QString commentThreadPath(const QString& documentId, const QString& threadId)
{
    return documentCommentsPath(documentId) + QLatin1Char('/') + BackendJsonClient::pathPart(threadId);
}

// The thread a create waiting in the queue stands for, as its body says.
DocCommentThread commentWaitingThread(const QString& documentId, const QString& localId, const Json& body,
                                      const QString& authorId)
{
    DocCommentThread thread;
    thread.id = localId;
    thread.documentId = documentId;
    thread.createdBy = authorId;
    if (const auto anchor = body.find("anchor"); anchor != body.end() && anchor->is_object())
        thread.anchor = *anchor;
    if (const auto text = body.find("anchor_text"); text != body.end() && text->is_string())
        thread.info.anchorText = QString::fromStdString(text->get<std::string>());
    return thread;
}

BackendJsonClient commentsWithWriteTimeout(const BackendJsonClient& client)
{
    return BackendJsonClient(client.tokens(), client.basePath(), DocumentCommentsService::kWriteTimeoutMs,
                             DocumentCommentsService::kWriteTimeoutMs);
}

} // namespace

DocumentCommentsService::DocumentCommentsService(BackendJsonClient client)
    : _client(std::move(client))
    , _writes(commentsWithWriteTimeout(_client))
{
}

QCoro::Task<QList<DocCommentThread>> DocumentCommentsService::collectCommentPages(PageFetch fetch)
{
    QList<DocCommentThread> threads;
    QSet<QString> seen;
    std::optional<QString> cursor;
    // A server that repeats a cursor would page for ever: stop at one already followed, and at 50 pages.
    for (int page = 0; page < kDocCommentMaxPages; ++page) {
        const Json body = co_await fetch(cursor);
        DocCommentPage read = parseDocCommentPage(body);
        threads.append(std::move(read.threads));
        if (!read.nextCursor || seen.contains(*read.nextCursor))
            break;
        seen.insert(*read.nextCursor);
        cursor = std::move(read.nextCursor);
    }
    co_return threads;
}

QCoro::Task<QList<DocCommentThread>> DocumentCommentsService::list(QString documentId)
{
    const QString path = documentCommentsPath(documentId);
    BackendJsonClient client = _client;
    PageFetch fetch = [client, path](std::optional<QString> cursor) -> QCoro::Task<Json> {
        Json query = Json{{"limit", kDocCommentPageLimit}};
        if (cursor)
            query["cursor"] = cursor->toStdString();
        co_return co_await client.get(path, std::move(query));
    };
    QCoro::Task<QList<DocCommentThread>> collecting = collectCommentPages(std::move(fetch));
    co_return co_await std::move(collecting);
}

QCoro::Task<DocCommentThread> DocumentCommentsService::create(QString documentId, Json anchor, QString anchorText,
                                                              QString body, Json entityMentions, Json mentions,
                                                              QString messageId)
{
    Json payload = Json::object();
    payload["body"] = body.toStdString();
    payload["anchor"] = std::move(anchor);
    payload["anchor_text"] = anchorText.toStdString();
    payload["message_id"] = messageId.toStdString();
    payload["mentions"] = mentions.is_array() ? std::move(mentions) : Json::array();
    payload["entity_mentions"] = entityMentions.is_array() ? std::move(entityMentions) : Json::array();
    if (_keep && _writes.currentToken()) {
        // Read before the wait: a sign-out while the write is out ends this service with its session.
        const QString authorId = _authorId;
        KeptWrite write;
        const QString localId = localCommentId(messageId);
        write.entity = QStringLiteral("comment:") + localId;
        write.method = "POST";
        write.path = documentCommentsPath(documentId);
        write.body = payload;
        write.idempotencyKey = messageId;
        write.localId = localId;
        const std::optional<Json> answer = co_await sendKeptWrite(_keep, _writes, std::move(write));
        if (answer)
            co_return parseDocCommentAnswer(*answer);
        co_return commentWaitingThread(documentId, localId, payload, authorId);
    }
    BackendExchange call;
    call.method = "POST";
    call.path = documentCommentsPath(documentId);
    call.body = std::move(payload);
    call.headers.append({QByteArrayLiteral("Idempotency-Key"), messageId.toUtf8()});
    const BackendAnswer answer = co_await _writes.exchange(std::move(call));
    if (answer.failure)
        throw BackendApiException(*answer.failure);
    co_return parseDocCommentAnswer(answer.body);
}

QCoro::Task<std::optional<DocCommentThread>> DocumentCommentsService::setResolved(QString documentId, QString threadId,
                                                                                  bool resolved)
{
    KeptWrite write;
    write.entity = QStringLiteral("comment:") + threadId;
    write.method = "PATCH";
    write.path = commentThreadPath(documentId, threadId);
    write.body = Json{{"resolved", resolved}};
    const std::optional<Json> answer = co_await sendKeptWrite(_keep, _client, std::move(write));
    if (!answer)
        co_return std::nullopt;
    co_return parseDocCommentAnswer(*answer);
}

QCoro::Task<void> DocumentCommentsService::remove(QString documentId, QString threadId)
{
    KeptWrite write;
    write.entity = QStringLiteral("comment:") + threadId;
    write.method = "DELETE";
    write.path = commentThreadPath(documentId, threadId);
    static_cast<void>(co_await sendKeptWrite(_keep, _writes, std::move(write)));
}

} // namespace tolvik

namespace tolvik {

QCoro::Task<QList<DocCommentThread>> DocumentCommentsService::waitingThreads(QString documentId, Instant now)
{
    QList<DocCommentThread> out;
    if (!_read)
        co_return out;
    const QString authorId = _authorId; // the service may end with its session during the read
    const QList<KeptWrite> writes = co_await _read();
    const QString threads = documentCommentsPath(documentId);
    for (const KeptWrite& write : writes) {
        if (write.localId && write.method == "POST" && write.path == threads) {
            out.append(commentWaitingThread(documentId, *write.localId, write.body.value_or(Json::object()), authorId));
            continue;
        }
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (write.path != commentThreadPath(documentId, out[i].id))
                continue;
            if (write.method == "DELETE") {
                out.removeAt(i);
            } else if (write.body && write.body->is_object() && write.body->contains("resolved")) {
                out[i] = out[i].withResolved(write.body->value("resolved", false) == true, now);
            }
            break;
        }
    }
    co_return out;
}

} // namespace tolvik
