#pragma once

#include "models/documents/document.h"
#include "providers/teams/team_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class BackendJsonClient;

// Reads and creates documents over the backend's documents API. Holds
// nothing between calls; refusals arrive as BackendApiException.
class DocumentService
{
public:
    DocumentService();
    virtual ~DocumentService();

    // Created on first use.
    static DocumentService& instance();

    // The document, or none when the backend does not know it (404).
    [[nodiscard]] virtual QCoro::Task<std::optional<Document>> getDocument(QString id);
    // A Markdown document in the team with the trimmed title; throws on failure.
    [[nodiscard]] virtual QCoro::Task<Document> createDocument(QString content, QString teamId, QString title);

private:
    std::unique_ptr<BackendJsonClient> _client;
};

// Makes team mission documents through a DocumentService (none: the process one).
class DocumentMissionCreator final : public MissionDocumentCreator
{
public:
    explicit DocumentMissionCreator(DocumentService* service = nullptr) : _service(service) {}
    [[nodiscard]] QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) override;

private:
    DocumentService* _service;
};

} // namespace tolvik
