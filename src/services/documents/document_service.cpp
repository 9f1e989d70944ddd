#include "services/documents/document_service.h"

#include "core/documents/document_file_names.h"
#include "core/text/editor_js_serializer.h"
#include "core/documents/received_document_address.h"
#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/signed_upload.h"
#include "services/search/search_service.h"
#include "services/sharing/share_service.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

struct DocumentRows
{
    QList<Document> documents;
    std::optional<QString> nextCursor;
};

// A page's documents and its cursor, read and freed on the pool with the whole page: a long page
// mapped and torn down on the main thread held the window.
QCoro::Task<DocumentRows> documentRowsOnPool(Json page, Instant now)
{
    auto reading = runOnPool([page = std::move(page), now] {
        DocumentRows read;
        if (const Json* items = JsonRead::field(page, "items"); items && items->is_array()) {
            for (const Json& item : *items) {
                if (item.is_object())
                    read.documents.append(Document::fromJson(item, now));
            }
        }
        read.nextCursor = JsonRead::text(page, "next_cursor");
        return read;
    });
    co_return co_await std::move(reading);
}

constexpr qsizetype kDocumentsPage = 200;
// An entry without an expiry never expires.
constexpr qint64 kFileUrlNeverExpires = qint64(1) << 62;

QString documentsPath(const QString& id, const char* action = nullptr)
{
    QString path = QStringLiteral("/documents/") + BackendJsonClient::pathPart(id);
    if (action)
        path += QLatin1Char('/') + QLatin1String(action);
    return path;
}


// 409 {"error": {"code": "document_modified", ...}}: the save's base is stale.
std::optional<DocumentModifiedException> documentModified(int status, const Json& body)
{
    const Json* error = status == 409 ? JsonRead::object(body, "error") : nullptr;
    if (!error || JsonRead::text(*error, "code") != QLatin1String("document_modified"))
        return std::nullopt;
    std::optional<Instant> updatedAt;
    std::optional<QString> stored;
    if (const Json* details = JsonRead::object(*error, "details")) {
        if (const std::optional<QString> text = JsonRead::text(*details, "updated_at"))
            updatedAt = parseIsoLenient(*text);
        stored = JsonRead::text(*details, "content_sha256");
    }
    return DocumentModifiedException(JsonRead::text(*error, "message"), updatedAt, stored);
}

DocumentRequestException documentRefusal(int status, const Json& body)
{
    std::optional<QString> code;
    std::optional<Json> message;
    if (const Json* error = JsonRead::object(body, "error")) {
        code = JsonRead::text(*error, "code");
        if (const Json* text = JsonRead::field(*error, "message"))
            message = *text;
    } else if (const Json* detail = JsonRead::field(body, "detail")) {
        message = *detail;
    }
    return DocumentRequestException(status, std::move(code), std::move(message));
}


std::optional<QString> documentRoomId(const Json& data)
{
    std::optional<QString> roomId = JsonRead::text(data, "room_id");
    if (!roomId || roomId->isEmpty())
        return std::nullopt;
    return roomId;
}

} // namespace

struct DocumentService::RequestOptions
{
    QByteArray method = "POST";
    Json query;
    QList<int> gone;
    bool enveloped = true;
};

DocumentService::RequestOptions DocumentService::postOptions()
{
    return RequestOptions{};
}

DocumentService::DocumentService()
    : DocumentService([] { return std::optional<QString>(); }, [] { return std::optional<QString>(); },
                      Clock::instance())
{
}

DocumentService::DocumentService(std::function<std::optional<QString>()> tokens, UserIdSource userId,
                                 const Clock& clock, std::shared_ptr<DioService> grants)
    : _client(std::make_unique<BackendJsonClient>(std::move(tokens))), _userId(std::move(userId)), _clock(&clock),
      _grants(std::move(grants))
{
}

Document DocumentService::read(const Json& data) const
{
    return Document::fromJson(data, _clock->now());
}

DocumentService::~DocumentService() = default;

QCoro::Task<Json> DocumentService::request(QString path, Json body, RequestOptions options)
{
    if (!_client->currentToken())
        throw std::runtime_error("Not signed in");
    BackendExchange call;
    call.method = options.method;
    call.path = std::move(path);
    call.query = std::move(options.query);
    if (options.method != "GET")
        call.body = std::move(body);
    const AliveGuard alive = _alive.guard();
    BackendAnswer answer = co_await _client->exchange(std::move(call));
    // The service went meanwhile: nothing of it may be read, the caller hears no answer.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    const int status = answer.status;
    if (answer.failure && (!answer.failure->status || status >= 500))
        throw BackendApiException(*answer.failure);
    if (status == 204 || options.gone.contains(status))
        co_return Json::object();
    if (std::optional<DocumentModifiedException> modified = documentModified(status, answer.body))
        throw *std::move(modified);
    if (status < 200 || status > 299)
        throw documentRefusal(status, answer.body);
    // Unwrapped on the pool, where the rest of a long answer is freed.
    auto unwrapping = runOnPool([body = std::move(answer.body), enveloped = options.enveloped]() mutable {
        Json object = jsonObject(std::move(body));
        if (!enveloped)
            return object;
        // The stand-in and older routes answer bare; the envelope's object wins when it is there.
        const auto data = object.find("data");
        if (data != object.end() && data->is_object())
            return Json(std::move(*data));
        return object;
    });
    Json unwrapped = co_await std::move(unwrapping);
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return unwrapped;
}

QCoro::Task<std::optional<Document>> DocumentService::getDocument(QString id)
{
    const QString path = documentsPath(id);
    RequestOptions options{.method = "GET", .query = Json(), .gone = {404}, .enveloped = true};
    const Json data = co_await request(path, Json::object(), std::move(options));
    if (data.empty())
        co_return std::nullopt;
    co_return read(data);
}

QCoro::Task<QList<Document>> DocumentService::pagedList(int limit, std::optional<QString> teamId, QString order)
{
    const AliveGuard alive = _alive.guard();
    QList<Document> documents;
    std::optional<QString> cursor;
    while (documents.size() < limit) {
        Json query = Json::object();
        if (teamId)
            query["team_id"] = teamId->toStdString();
        query["order"] = order.toStdString();
        query["limit"] = std::min<qsizetype>(limit - documents.size(), kDocumentsPage);
        if (cursor)
            query["cursor"] = cursor->toStdString();
        RequestOptions options{.method = "GET", .query = std::move(query), .gone = {}, .enveloped = true};
        Json page = co_await request(QStringLiteral("/documents/"), Json::object(), std::move(options));
        DocumentRows read = co_await documentRowsOnPool(std::move(page), _clock->now());
        if (!alive)
            throw BackendApiException::notAuthenticated();
        documents.append(std::move(read.documents));
        cursor = std::move(read.nextCursor);
        if (!cursor)
            break;
    }
    co_return documents;
}

QCoro::Task<QList<Document>> DocumentService::getDocuments(int limit, std::optional<QString> teamId)
{
    co_return co_await pagedList(limit, std::move(teamId), QStringLiteral("updated"));
}

QCoro::Task<QList<Document>> DocumentService::getRecentDocuments(std::optional<QString> teamId)
{
    co_return co_await pagedList(10, std::move(teamId), QStringLiteral("accessed"));
}

QCoro::Task<QList<Document>> DocumentService::getDocumentsByIds(QStringList ids)
{
    ids.removeDuplicates();
    const AliveGuard alive = _alive.guard();
    QList<Document> documents;
    for (qsizetype start = 0; start < ids.size(); start += kDocumentsPage) {
        Json chunk = Json::array();
        for (const QString& id : ids.mid(start, kDocumentsPage))
            chunk.push_back(id.toStdString());
        Json body = Json::object();
        body["document_ids"] = std::move(chunk);
        Json page = co_await request(QStringLiteral("/documents/by-ids"), std::move(body), postOptions());
        DocumentRows read = co_await documentRowsOnPool(std::move(page), _clock->now());
        if (!alive)
            throw BackendApiException::notAuthenticated();
        documents.append(std::move(read.documents));
    }
    co_return documents;
}

QCoro::Task<QList<Document>> DocumentService::searchDocuments(QString query, std::optional<QString> teamId)
{
    query = query.trimmed();
    if (query.isEmpty())
        co_return QList<Document>{};
    if (!_search)
        _search = std::make_unique<SearchService>(nullptr, _client->tokens());
    SearchOptions options;
    options.limit = 50;
    options.types = QStringList{QStringLiteral("document")};
    const AliveGuard alive = _alive.guard();
    auto found = _search->search(query, teamId, std::move(options));
    const QList<SearchResult> results = co_await std::move(found);
    if (!alive)
        throw BackendApiException::notAuthenticated();
    QStringList ids;
    for (const SearchResult& result : results) {
        if (result.rawType == QLatin1String("document") && !result.entityId.isEmpty())
            ids.append(result.entityId);
    }
    auto loading = getDocumentsByIds(ids);
    const QList<Document> loaded = co_await std::move(loading);
    QHash<QString, Document> byId;
    for (const Document& document : loaded)
        byId.insert(document.id, document);
    QList<Document> documents;
    for (const QString& id : ids) {
        if (const auto hit = byId.constFind(id); hit != byId.cend())
            documents.append(*hit);
    }
    co_return documents;
}

void DocumentService::dispose()
{
    if (_search)
        _search->close();
}

QCoro::Task<DocumentAccess> DocumentService::getAccess(QString documentId)
{
    using Outcome = DocumentAccess::Outcome;
    if (!_client->currentToken())
        co_return DocumentAccess{Outcome::unauthenticated};
    try {
        BackendExchange call;
        call.path = documentsPath(documentId, "access");
        const BackendAnswer answer = co_await _client->exchange(std::move(call));
        switch (answer.status) {
        case 200: {
            const Json* data = JsonRead::object(answer.body, "data");
            if (!data)
                co_return DocumentAccess{};
            const auto flag = [data](std::string_view key) { return JsonRead::boolean(*data, key) == true; };
            co_return DocumentAccess{Outcome::ok, flag("can_read"), flag("can_edit"), flag("can_manage")};
        }
        case 403:
            co_return DocumentAccess{Outcome::ok};
        case 404:
            co_return DocumentAccess{Outcome::missing};
        case 401:
            co_return DocumentAccess{Outcome::unauthenticated};
        default:
            co_return DocumentAccess{};
        }
    } catch (const std::exception&) {
        co_return DocumentAccess{};
    }
}

QString DocumentService::fileUrlKey(const QString& documentId) const
{
    return _userId().value_or(QString()) + QLatin1Char('\n') + documentId;
}

QCoro::Task<QString> DocumentService::getSignedUrlForDocumentFile(Document document, bool orThrow)
{
    const QString stored = document.fileUrl.value_or(QString());
    if (stored.isEmpty())
        co_return stored;
    // The user is read once: an answer that lands after a switch is filed under the asker.
    const QString key = fileUrlKey(document.id);
    const qint64 now = _clock->now().millis();
    if (const auto cached = _fileUrls.constFind(key);
        cached != _fileUrls.cend() && cached->source == stored && now < cached->expiryMs)
        co_return cached->url;
    try {
        RequestOptions options{.method = "GET", .query = Json(), .gone = {}, .enveloped = false};
        const Json answer = co_await request(documentsPath(document.id, "file-url"), Json::object(), std::move(options));
        const std::optional<QString> url = JsonRead::text(answer, "url");
        const std::optional<QString> signedUrl = url ? receivedDocumentAddress(*url) : std::nullopt;
        if (!signedUrl)
            co_return orThrow ? QString() : stored;
        const std::optional<qint64> expiresIn = JsonRead::integer(answer, "expires_in");
        const qint64 expiry = expiresIn ? now + (*expiresIn - 300) * 1000 : kFileUrlNeverExpires;
        _fileUrls.insert(key, FileUrlEntry{expiry, stored, *signedUrl});
        co_return *signedUrl;
    } catch (const std::exception&) {
        if (orThrow)
            throw;
        co_return stored;
    }
}

void DocumentService::forgetFileUrl(const QString& documentId)
{
    _fileUrls.remove(fileUrlKey(documentId));
}

void DocumentService::clearFileUrlCache()
{
    _fileUrls.clear();
}

QCoro::Task<QList<QaEvidenceScreenshot>> DocumentService::getQaEvidence(QString documentId)
{
    if (!_client->currentToken())
        throw std::runtime_error("Not signed in");
    const Json body = co_await _client->get(documentsPath(documentId, "qa-evidence"));
    QList<QaEvidenceScreenshot> screenshots;
    const Json* data = JsonRead::object(body, "data");
    const Json* list = data ? JsonRead::field(*data, "screenshots") : nullptr;
    if (!list || !list->is_array())
        co_return screenshots;
    for (const Json& item : *list) {
        if (std::optional<QaEvidenceScreenshot> shot = QaEvidenceScreenshot::tryParse(item))
            screenshots.append(*std::move(shot));
    }
    co_return screenshots;
}

QCoro::Task<RawTranscript> DocumentService::downloadRawTranscript(QString documentId)
{
    if (!_client->currentToken())
        throw std::runtime_error("Not signed in");
    BackendExchange call;
    call.path = documentsPath(documentId, "raw-transcript");
    const BackendAnswer answer = co_await _client->exchange(std::move(call));
    if (answer.failure)
        throw BackendApiException(*answer.failure);
    RawTranscript transcript;
    if (answer.body.is_string())
        transcript.bytes = QByteArray::fromStdString(answer.body.get<std::string>());
    else if (!answer.body.is_null())
        transcript.bytes = QByteArray::fromStdString(answer.body.dump());
    static const QRegularExpression named(QStringLiteral("filename=\"([^\"]+)\""));
    const QRegularExpressionMatch match = named.match(QString::fromUtf8(answer.header("content-disposition")));
    transcript.fileName = match.hasMatch() ? match.captured(1)
                                           : QStringLiteral("claude-session-") + documentId + QStringLiteral(".jsonl");
    QByteArray truncated = answer.header("x-tolvik-truncated");
    if (truncated.isNull())
        truncated = answer.header("x-brisko-truncated");
    transcript.truncated = truncated == "true";
    co_return transcript;
}

QCoro::Task<Json> DocumentService::linkedWork(QString documentId)
{
    RequestOptions options{.method = "GET", .query = Json(), .gone = {}, .enveloped = true};
    co_return co_await request(documentsPath(documentId, "linked-work"), Json::object(), std::move(options));
}

QCoro::Task<Json> DocumentService::roomLinkedWork(QString roomId, QString kind)
{
    Json query = Json::object();
    query["limit"] = 8;
    query["kind"] = kind.toStdString();
    RequestOptions options{.method = "GET", .query = std::move(query), .gone = {}, .enveloped = false};
    const QString path = QStringLiteral("/chat/rooms/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/linked-work");
    co_return co_await request(path, Json::object(), std::move(options));
}

QCoro::Task<Document> DocumentService::createDocument(std::optional<QString> content, std::optional<QString> teamId,
                                                      QString title, DocumentCreateOptions options)
{
    QString text = content.value_or(QString());
    if (!text.isEmpty() && EditorJSSerializer::isValidDocumentJson(text))
        text = EditorJSSerializer::extractMarkdownFromJson(text);
    Json body = Json::object();
    if (options.id)
        body["id"] = options.id->toStdString();
    body["title"] = title.trimmed().toStdString();
    body["team_id"] = record_json::textOrNull(teamId);
    body["type"] = "markdown";
    body["content"] = text.toStdString();
    for (const auto& [key, value] : {std::pair{"parent_id", &options.parentId}, std::pair{"kind", &options.kind},
                                     std::pair{"role", &options.role}, std::pair{"lifecycle", &options.lifecycle}}) {
        if (*value)
            body[key] = (*value)->toStdString();
    }
    const Json data = co_await request(QStringLiteral("/documents/"), std::move(body), postOptions());
    co_return read(data);
}

QCoro::Task<Document> DocumentService::registerImportedFile(ImportedFileRegistration file)
{
    Json body = Json::object();
    body["title"] = record_json::textOrNull(file.title);
    body["type"] = "imported";
    body["file_url"] = file.fileUrl.toStdString();
    body["file_name"] = file.fileName.toStdString();
    if (file.fileSize)
        body["file_size"] = *file.fileSize;
    body["mime_type"] = file.mimeType.toStdString();
    body["team_id"] = file.teamId.toStdString();
    if (file.sourceRoomId)
        body["source_room_id"] = file.sourceRoomId->toStdString();
    const Json data = co_await request(QStringLiteral("/documents/"), std::move(body), postOptions());
    co_return read(data);
}

QCoro::Task<Document> DocumentService::createImportedDocument(QString filePath, QString teamId, QString title)
{
    const QFileInfo info(filePath);
    const QString name = info.fileName();
    const QString mime = guessDocumentMimeType(name);
    Json ask = Json::object();
    ask["file_name"] = name.toStdString();
    RequestOptions options{.method = "POST", .query = Json(), .gone = {}, .enveloped = false};
    const Json grant = co_await request(QStringLiteral("/documents/uploads"), std::move(ask), std::move(options));
    co_await uploadToSignedLink(grant, filePath, mime);
    const std::optional<QString> url = JsonRead::text(grant, "url");
    if (!url)
        throw JsonFormatError("document upload: no url");
    ImportedFileRegistration file;
    file.fileName = name;
    file.fileSize = info.size();
    file.fileUrl = *url;
    file.mimeType = mime;
    file.teamId = std::move(teamId);
    file.title = std::move(title);
    co_return co_await registerImportedFile(std::move(file));
}

QCoro::Task<Document> DocumentService::createLinkedDocument(QString url, QString teamId, QString title)
{
    // Made once per call: the transport's repeats send this same body.
    Json body = Json::object();
    body["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    body["title"] = title.toStdString();
    body["type"] = "linked";
    body["external_url"] = url.toStdString();
    body["team_id"] = teamId.toStdString();
    const Json data = co_await request(QStringLiteral("/documents/"), std::move(body), postOptions());
    co_return read(data);
}

QCoro::Task<Document> DocumentService::updateDocument(QString id, Json updates, std::optional<QString> baseContentSha256)
{
    if (!updates.is_object())
        throw std::invalid_argument("updates: must be an object");
    QStringList refused;
    for (const auto& [key, value] : updates.items()) {
        if (key != "title" && key != "content" && key != "is_pinned")
            refused.append(QString::fromStdString(key));
    }
    if (!refused.isEmpty())
        throw std::invalid_argument(
            "Invalid argument(s) (updates): not editable here; use setVisibility for the audience: "
            + refused.join(QStringLiteral(", ")).toStdString());
    Json body = std::move(updates);
    if (baseContentSha256)
        body["base_content_sha256"] = baseContentSha256->toStdString();
    const QString path = documentsPath(id);
    Json data;
    try {
        RequestOptions options{.method = "PATCH", .query = Json(), .gone = {}, .enveloped = true};
        data = co_await request(path, std::move(body), std::move(options));
    } catch (const DocumentRequestException&) {
        throw; // a refusal: nothing to send again
    } catch (const BackendApiException& error) {
        // No answer, or a 5xx after the client's repeats: the edit waits to be sent again.
        QString message = error.error().message;
        if (message.isEmpty())
            message = QString::fromLatin1(backendErrorKindName(error.kind()));
        throw DocumentSaveUnreachableException(message);
    }
    co_return read(data);
}

QCoro::Task<void> DocumentService::updateLastAccessed(QString id)
{
    try {
        co_await request(documentsPath(id, "opened"), Json::object(), postOptions());
    } catch (const std::exception&) {
        // Only a recency hint; the next opening tells it again.
    }
}

QCoro::Task<void> DocumentService::trashDocument(QString id)
{
    RequestOptions options{.method = "POST", .query = Json(), .gone = {404}, .enveloped = true};
    co_await request(documentsPath(id, "trash"), Json::object(), std::move(options));
}

QCoro::Task<RestoredDocument> DocumentService::restoreDocument(QString id)
{
    const Json data = co_await request(documentsPath(id, "restore"), Json::object(), postOptions());
    const Json* document = JsonRead::object(data, "document");
    co_return RestoredDocument{read(document ? *document : data),
                               JsonRead::boolean(data, "was_trashed") == true};
}

QCoro::Task<Document> DocumentService::duplicateDocument(QString id)
{
    const Json data = co_await request(documentsPath(id, "duplicate"), Json::object(), postOptions());
    co_return read(data);
}

QCoro::Task<SavedDocumentCopy> DocumentService::saveSharedDocumentCopy(QString id, QString teamId)
{
    Json body = Json::object();
    body["team_id"] = teamId.toStdString();
    const Json data = co_await request(documentsPath(id, "save-copy"), std::move(body), postOptions());
    const Json* doc = JsonRead::object(data, "doc");
    co_return SavedDocumentCopy{JsonRead::boolean(data, "already_saved") == true,
                                read(doc ? *doc : data)};
}

QCoro::Task<SourceRefresh> DocumentService::refreshFromSource(QString id)
{
    const QString path = QStringLiteral("/imports/documents/") + BackendJsonClient::pathPart(id) + QStringLiteral("/refresh");
    RequestOptions options{.method = "POST", .query = Json(), .gone = {}, .enveloped = false};
    const Json answer = co_await request(path, Json::object(), std::move(options));
    SourceRefresh refresh;
    refresh.content = record_json::optionalText(answer, "content", "SourceRefresh");
    refresh.title = record_json::optionalText(answer, "title", "SourceRefresh");
    refresh.removed = JsonRead::boolean(answer, "removed") == true;
    co_return refresh;
}

QCoro::Task<QString> DocumentService::openDiscussionRoom(QString id)
{
    const Json data = co_await request(documentsPath(id, "room"), Json::object(), postOptions());
    const std::optional<QString> roomId = documentRoomId(data);
    if (!roomId)
        throw JsonFormatError("No discussion room returned");
    co_return *roomId;
}

QCoro::Task<std::optional<QString>> DocumentService::followDocument(QString id)
{
    const Json data = co_await request(documentsPath(id, "follow"), Json::object(), postOptions());
    co_return documentRoomId(data);
}

QCoro::Task<void> DocumentService::unfollowDocument(QString id)
{
    co_await request(documentsPath(id, "unfollow"), Json::object(), postOptions());
}

ShareService& DocumentService::shares()
{
    if (!_shares)
        _shares = std::make_unique<ShareService>(_grants);
    return *_shares;
}

QCoro::Task<void> DocumentService::shareDocumentWithUsers(QString id, QStringList userIds)
{
    const std::optional<QString> me = _userId();
    if (!me || me->isEmpty())
        throw std::runtime_error("User not authenticated");
    userIds.removeAll(*me);
    userIds.removeDuplicates();
    if (userIds.isEmpty())
        co_return;
    const qsizetype asked = userIds.size();
    auto grant = shares().shareWithUsers(id, std::move(userIds));
    const ShareGrantTally tally = co_await std::move(grant);
    if (!tally.failed.isEmpty())
        throw std::runtime_error(QStringLiteral("Could not give %1 of %2 people access to the document")
                                     .arg(tally.failed.size())
                                     .arg(asked)
                                     .toStdString());
}

bool shouldShowSaveToLibrary(const std::optional<QString>& userId, const QString& ownerId)
{
    return userId && !userId->isEmpty() && *userId != ownerId;
}

} // namespace tolvik
