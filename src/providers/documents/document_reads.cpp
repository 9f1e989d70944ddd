#include "providers/documents/document_reads.h"

#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"

namespace tolvik {

DocumentReads::DocumentReads(StateContainer& container) : StateNotifier(0), _container(&container) {}

DocumentService& DocumentReads::service() const
{
    return _container->read(documentServiceProvider).service();
}

QCoro::Task<std::optional<Document>> DocumentReads::document(QString id)
{
    return service().getDocument(std::move(id));
}

QCoro::Task<QList<Document>> DocumentReads::recent(int limit, std::optional<QString> teamId)
{
    return service().getDocuments(limit, std::move(teamId));
}

QCoro::Task<QList<Document>> DocumentReads::byIds(QStringList ids)
{
    return service().getDocumentsByIds(std::move(ids));
}

QCoro::Task<QList<Document>> DocumentReads::search(QString query, std::optional<QString> teamId)
{
    return service().searchDocuments(std::move(query), std::move(teamId));
}

QCoro::Task<DocumentAccess> DocumentReads::access(QString documentId)
{
    return service().getAccess(std::move(documentId));
}

QCoro::Task<QString> DocumentReads::signedFileUrl(Document document, bool orThrow)
{
    return service().getSignedUrlForDocumentFile(std::move(document), orThrow);
}

void DocumentReads::forgetFileUrl(const QString& documentId)
{
    service().forgetFileUrl(documentId);
}

QCoro::Task<RawTranscript> DocumentReads::rawTranscript(QString documentId)
{
    return service().downloadRawTranscript(std::move(documentId));
}

const Provider<DocumentReads> documentReadsProvider{
    "documentReadsProvider", [](StateContainer& container) { return std::make_unique<DocumentReads>(container); }};

} // namespace tolvik
