#include "services/editor/editor_host_service.h"

#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_json_client.h"
#include "services/search/search_service.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"

#include <QUrl>

namespace tolvik {

namespace {

const char* const kEditorImageTypes[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/avif"};

} // namespace

Json LinkableEntity::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["kind"] = kind;
    json["title"] = title;
    json["subtitle"] = subtitle ? Json(*subtitle) : Json(nullptr);
    json["matchReason"] = matchReason ? Json(*matchReason) : Json(nullptr);
    return json;
}

EditorUploadError::EditorUploadError(const QString& message)
    : std::runtime_error(message.toStdString()), _message(message)
{
}

std::optional<QString> editorImageRejection(const QString& mimeType, qint64 byteCount)
{
    const QString type = mimeType.toLower();
    bool known = false;
    for (const char* allowed : kEditorImageTypes)
        known = known || type == QLatin1String(allowed);
    if (!known)
        return QStringLiteral("That file type is not supported");
    if (byteCount == 0)
        return QStringLiteral("That file is empty");
    if (byteCount > EditorHostService::kMaxImageBytes)
        return QStringLiteral("Images must be 10 MB or smaller");
    return std::nullopt;
}

EditorHostService::EditorHostService(std::function<std::optional<QString>()> tokens)
    : EditorHostService(std::move(tokens), nullptr, nullptr)
{
}

EditorHostService::EditorHostService(std::function<std::optional<QString>()> tokens,
                                     std::unique_ptr<SearchService> search, std::unique_ptr<DioClient> uploads)
    : _tokens(std::move(tokens))
    , _search(search ? std::move(search) : std::make_unique<SearchService>(nullptr, _tokens))
    , _uploads(std::move(uploads))
{
    if (!_uploads) {
        DioOptions options;
        options.sendTimeoutMs = kUploadTimeoutMs;
        options.receiveTimeoutMs = kUploadTimeoutMs;
        _uploads = std::make_unique<DioClient>(options);
    }
}

EditorHostService::~EditorHostService() = default;

QCoro::Task<QString> EditorHostService::uploadDocumentImage(QByteArray bytes, QString documentId, QString mimeType,
                                                            QString fileName)
{
    co_return co_await upload(std::move(bytes),
                              QStringLiteral("/api/v1/documents/") + pathPart(documentId) + QStringLiteral("/images"),
                              std::move(mimeType), std::move(fileName));
}

QCoro::Task<QString> EditorHostService::uploadTaskImage(QByteArray bytes, QString mimeType, QString fileName,
                                                        QString taskId)
{
    co_return co_await upload(std::move(bytes),
                              QStringLiteral("/api/v1/tasks/") + pathPart(taskId) + QStringLiteral("/attachments"),
                              std::move(mimeType), std::move(fileName));
}

QCoro::Task<QString> EditorHostService::upload(QByteArray bytes, QString path, QString mimeType, QString fileName)
{
    if (const std::optional<QString> refusal = editorImageRejection(mimeType, bytes.size()))
        throw EditorUploadError(*refusal);
    const std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    if (!token || token->isEmpty())
        throw EditorUploadError(QStringLiteral("Not signed in"));

    DioRequest request;
    request.http.method = "POST";
    request.http.url = QUrl(path);
    // The transport puts the token only on requests to the backend's own hosts.
    request.http.bearerToken = *token;
    HttpMultipartPart part;
    part.name = QStringLiteral("file");
    part.fileName = fileName.isEmpty() ? QStringLiteral("image") : fileName;
    part.contentType = mimeType;
    part.data = std::move(bytes);
    request.http.multipart.append(std::move(part));

    const HttpResponse response = co_await _uploads->fetch(std::move(request));
    const std::optional<Json> answer = parseJson(QByteArrayView(response.body));
    const Json* data = answer ? JsonRead::object(*answer, "data") : nullptr;
    const std::optional<QString> url = data ? JsonRead::text(*data, "url") : std::nullopt;
    if (!url || !(url->startsWith(QLatin1String("https://")) || url->startsWith(QLatin1String("http://"))))
        throw EditorUploadError(QStringLiteral("Upload returned no image URL"));
    co_return *url;
}

QCoro::Task<QList<LinkableEntity>> EditorHostService::searchLinkable(QString query, QStringList kinds,
                                                                     std::optional<QString> workspaceId)
{
    QStringList types;
    for (const QString& kind : kinds) {
        if (kind == QLatin1String("document")) {
            types.append(QStringLiteral("document"));
        } else if (kind == QLatin1String("task")) {
            types.append(QStringLiteral("task"));
            types.append(QStringLiteral("subtask"));
        }
    }
    SearchOptions options;
    options.limit = kLinkSearchLimit;
    options.surface = QStringLiteral("link");
    if (!types.isEmpty())
        options.types = types;
    const QList<SearchResult> results = co_await _search->search(query, std::move(workspaceId), std::move(options));
    QList<LinkableEntity> linkable;
    for (const SearchResult& result : results) {
        const bool document = result.type == SearchResultType::document;
        if ((!document && result.type != SearchResultType::task) || !result.navigationId
            || result.navigationId->isEmpty())
            continue;
        LinkableEntity entity;
        entity.id = *result.navigationId;
        entity.kind = document ? QStringLiteral("document") : QStringLiteral("task");
        entity.title = result.title;
        entity.subtitle = result.subtitle ? result.subtitle : result.snippet;
        if (!result.matchReason.isEmpty())
            entity.matchReason = result.matchReason;
        linkable.append(std::move(entity));
    }
    co_return linkable;
}

} // namespace tolvik
