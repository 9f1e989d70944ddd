#pragma once

#include "models/documents/document.h"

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

} // namespace tolvik
