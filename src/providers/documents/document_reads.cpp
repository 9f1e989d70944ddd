#include "providers/documents/document_reads.h"

#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "providers/session/account_session_provider.h"
#include "providers/documents/open_documents.h"
#include "models/documents/document_file_error.h"
#include "services/documents/document_files.h"
#include "services/media/download_save_service.h"
#include "services/session/process_context.h"

#include <QPointer>

#include <stdexcept>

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

QCoro::Task<QByteArray> DocumentReads::fileBytes(Document document)
{
    QPointer<StateContainer> window(_container);
    const auto hasText = [](const std::optional<QString>& value) { return value && !value->isEmpty(); };
    if (!window->process())
        throw std::runtime_error("the window is gone");
    QString url;
    if (document.type == DocumentType::linked && hasText(document.externalUrl)) {
        url = *document.externalUrl;
    } else {
        QCoro::Task<QString> signing = signedFileUrl(document, true);
        url = co_await std::move(signing);
        if (url.isEmpty())
            throw DocumentFileException(QStringLiteral("The file could not be found"), false);
    }
    if (!window)
        throw std::runtime_error("the window is gone");
    QCoro::Task<QByteArray> loading = window->read(documentReadsProvider).downloadBytes(std::move(url));
    co_return co_await std::move(loading);
}

QCoro::Task<QByteArray> DocumentReads::downloadBytes(QString url)
{
    ProcessContext* process = _container->process();
    if (!process)
        throw std::runtime_error("the window is gone");
    return downloadDocumentFile(process->transport, std::move(url));
}

QCoro::Task<DocumentOpenOutcome> DocumentReads::openOutcome(QString id, std::optional<Document> cached,
                                                           bool trustCached)
{
    QPointer<StateContainer> state(_container);
    DocumentOpenInputs inputs;
    inputs.cached = std::move(cached);
    inputs.trustCached = trustCached;
    inputs.checkAccess = [state, id]() -> QCoro::Task<DocumentAccess> {
        if (!state)
            return []() -> QCoro::Task<DocumentAccess> { co_return DocumentAccess{}; }();
        return state->read(documentReadsProvider).access(id);
    };
    inputs.fetch = [state, id]() -> QCoro::Task<std::optional<Document>> {
        if (!state)
            return []() -> QCoro::Task<std::optional<Document>> { co_return std::nullopt; }();
        return state->read(documentProvider).read(id);
    };
    if (AccountSession* session = sessionOf(*_container))
        inputs.wait = waitOn(session->process().scheduler);
    QCoro::Task<DocumentOpenOutcome> resolving = resolveDocumentOpen(std::move(inputs));
    co_return co_await std::move(resolving);
}

QString DocumentReads::downloadFailureText(const std::exception_ptr& failure)
{
    return documentDownloadError(failure).message();
}

SavedFile saveDownloadedFile(const QByteArray& bytes, const QString& fileName,
                             const std::optional<DownloadSaveServiceOptions>& options)
{
    const DownloadSaveService saves = options ? DownloadSaveService(*options) : DownloadSaveService();
    return saves.saveBytes(bytes, fileName);
}

} // namespace tolvik
