#include "services/documents/document_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json_read.h"

#include <utility>

namespace tolvik {

namespace {

Document documentServiceRead(const Json& body)
{
    const Json object = jsonObject(body);
    Document document;
    document.id = JsonRead::text(object, "id").value_or(QString());
    if (document.id.isEmpty())
        throw JsonFormatError("document: no id");
    document.title = JsonRead::text(object, "title").value_or(QString());
    document.content = JsonRead::text(object, "content").value_or(QString());
    return document;
}

} // namespace

DocumentService::DocumentService() : _client(std::make_unique<BackendJsonClient>()) {}

DocumentService::~DocumentService() = default;

DocumentService& DocumentService::instance()
{
    static DocumentService service;
    return service;
}

QCoro::Task<std::optional<Document>> DocumentService::getDocument(QString id)
{
    try {
        const Json body = co_await _client->get(QStringLiteral("/documents/") + BackendJsonClient::pathPart(id));
        co_return documentServiceRead(body);
    } catch (const BackendApiException& error) {
        if (error.status() == 404)
            co_return std::nullopt;
        throw;
    }
}

QCoro::Task<Document> DocumentService::createDocument(QString content, QString teamId, QString title)
{
    Json body = Json::object();
    body["title"] = title.trimmed().toStdString();
    body["content"] = content.toStdString();
    body["team_id"] = teamId.toStdString();
    body["type"] = "markdown";
    const Json answer = co_await _client->post(QStringLiteral("/documents/"), body);
    co_return documentServiceRead(answer);
}

} // namespace tolvik
