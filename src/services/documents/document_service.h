#pragma once

#include "models/documents/document.h"
#include "models/documents/qa_evidence_screenshot.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class BackendJsonClient;

// A file already stored somewhere, registered as an imported document.
struct ImportedFileRegistration
{
    QString fileName;
    std::optional<qint64> fileSize;
    QString fileUrl;
    QString mimeType;
    QString teamId;
    std::optional<QString> title;
    // The room whose message the file came from.
    std::optional<QString> sourceRoomId;
};

// Reads and creates documents over the backend's documents API. Holds
// nothing between calls; refusals arrive as BackendApiException.
class DocumentService
{
public:
    DocumentService();
    virtual ~DocumentService();

    // The document, or none when the backend does not know it (404).
    [[nodiscard]] virtual QCoro::Task<std::optional<Document>> getDocument(QString id);
    // The screenshots saved with a browser test report, unreadable ones
    // dropped; empty when the answer holds no list. Fails with "Not signed in"
    // without a session.
    [[nodiscard]] virtual QCoro::Task<QList<QaEvidenceScreenshot>> getQaEvidence(QString documentId);
    // The document's discussion room id (made on first use); throws on failure,
    // JsonFormatError "No discussion room returned" for an answer without one.
    [[nodiscard]] virtual QCoro::Task<QString> openDiscussionRoom(QString id);
    // A Markdown document in the team with the trimmed title; throws on failure.
    [[nodiscard]] virtual QCoro::Task<Document> createDocument(QString content, QString teamId, QString title);

    // The documents of those ids the user may read (duplicates asked once), sent in chunks of 200
    // one after the other; unknown ids are simply absent. No ids: no request.
    [[nodiscard]] virtual QCoro::Task<QList<Document>> getDocumentsByIds(QStringList ids);

    // Imported files.
    // The team's documents (every team's without one), at most `limit`, read
    // in pages of up to 200.
    [[nodiscard]] virtual QCoro::Task<QList<Document>> getDocuments(int limit, std::optional<QString> teamId);
    // A document that refers to the file where it already is; nothing is uploaded.
    [[nodiscard]] virtual QCoro::Task<Document> registerImportedFile(ImportedFileRegistration file);
    // Uploads a local file through an upload grant, then registers it.
    [[nodiscard]] virtual QCoro::Task<Document> createImportedDocument(QString filePath, QString teamId, QString title);

private:
    std::unique_ptr<BackendJsonClient> _client;
};

} // namespace tolvik
