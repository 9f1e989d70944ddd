#include "services/documents/document_service.h"

#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "core/documents/document_file_names.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/signed_upload.h"
#include "utils/json/json_read.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

Document documentServiceRead(const Json& body)
{
    std::optional<Document> document = Document::fromJson(jsonObject(body));
    if (!document)
        throw JsonFormatError("document: no id");
    return *std::move(document);
}

} // namespace

DocumentService::DocumentService() : _client(std::make_unique<BackendJsonClient>(process_sign_in::tokenSource())) {}

DocumentService::~DocumentService() = default;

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

QCoro::Task<QList<QaEvidenceScreenshot>> DocumentService::getQaEvidence(QString documentId)
{
    if (!process_sign_in::currentToken())
        throw std::runtime_error("Not signed in");
    const Json body = co_await _client->get(QStringLiteral("/documents/") + BackendJsonClient::pathPart(documentId)
                                            + QStringLiteral("/qa-evidence"));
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

QCoro::Task<QString> DocumentService::openDiscussionRoom(QString id)
{
    const Json body =
        co_await _client->post(QStringLiteral("/documents/") + BackendJsonClient::pathPart(id) + QStringLiteral("/room"),
                               Json::object());
    const std::optional<QString> roomId = JsonRead::text(body, "room_id");
    if (!roomId || roomId->isEmpty())
        throw JsonFormatError("No discussion room returned");
    co_return *roomId;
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

QCoro::Task<QList<Document>> DocumentService::getDocumentsByIds(QStringList ids)
{
    ids.removeDuplicates();
    QList<Document> documents;
    for (qsizetype start = 0; start < ids.size(); start += 200) {
        Json chunk = Json::array();
        for (const QString& id : ids.mid(start, 200))
            chunk.push_back(id.toStdString());
        Json body = Json::object();
        body["document_ids"] = std::move(chunk);
        const Json page = jsonObject(co_await _client->post(QStringLiteral("/documents/by-ids"), std::move(body)));
        for (const Json& item : JsonRead::objectList(page, "items"))
            documents.append(documentServiceRead(item));
    }
    co_return documents;
}

QCoro::Task<QList<Document>> DocumentService::getDocuments(int limit, std::optional<QString> teamId)
{
    QList<Document> documents;
    std::optional<QString> cursor;
    while (documents.size() < limit) {
        Json query = Json::object();
        if (teamId)
            query["team_id"] = teamId->toStdString();
        query["order"] = "updated";
        query["limit"] = std::min<qsizetype>(limit - documents.size(), 200);
        if (cursor)
            query["cursor"] = cursor->toStdString();
        const Json page = jsonObject(co_await _client->get(QStringLiteral("/documents/"), query));
        const auto items = page.find("items");
        if (items != page.end() && items->is_array()) {
            for (const Json& item : *items) {
                if (item.is_object())
                    documents.append(documentServiceRead(item));
            }
        }
        cursor = JsonRead::text(page, "next_cursor");
        if (!cursor)
            break;
    }
    co_return documents;
}

QCoro::Task<Document> DocumentService::registerImportedFile(ImportedFileRegistration file)
{
    Json body = Json::object();
    body["title"] = file.title ? Json(file.title->toStdString()) : Json();
    body["type"] = "imported";
    body["file_url"] = file.fileUrl.toStdString();
    body["file_name"] = file.fileName.toStdString();
    if (file.fileSize)
        body["file_size"] = *file.fileSize;
    body["mime_type"] = file.mimeType.toStdString();
    body["team_id"] = file.teamId.toStdString();
    if (file.sourceRoomId)
        body["source_room_id"] = file.sourceRoomId->toStdString();
    const Json answer = co_await _client->post(QStringLiteral("/documents/"), body);
    co_return documentServiceRead(answer);
}

QCoro::Task<Document> DocumentService::createImportedDocument(QString filePath, QString teamId, QString title)
{
    const QFileInfo info(filePath);
    const QString name = info.fileName();
    const QString mime = guessDocumentMimeType(name);
    Json ask = Json::object();
    ask["file_name"] = name.toStdString();
    const Json grant = jsonObject(co_await _client->post(QStringLiteral("/documents/uploads"), std::move(ask)));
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

} // namespace tolvik
