#include "providers/documents/imported_file_loader.h"

#include "core/links/desktop_links.h"
#include "core/text/inline_links.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/documents/document_files.h"
#include "services/documents/document_service.h"

#include <QLoggingCategory>

namespace tolvik {

namespace {
Q_LOGGING_CATEGORY(lcImportedFileLoader, "tolvik.documents.files")
} // namespace

ImportedFileLoader::ImportedFileLoader(StateContainer& state, ImportedFileHost host)
    : _state(&state), _host(std::move(host))
{
}

bool ImportedFileLoader::showsPdf() const
{
    const std::optional<Document> document = _host.document();
    return document && document->fileUrl && !document->fileUrl->isEmpty()
           && document->fileExtension() == QLatin1String("pdf");
}

bool ImportedFileLoader::showsFile(const QString& fileUrl) const
{
    if (!_host.shown())
        return false;
    const std::optional<Document> document = _host.document();
    return document && document->fileUrl.value_or(QString()) == fileUrl;
}

bool ImportedFileLoader::online() const
{
    return _state->read(connectivityProvider).state();
}

QCoro::Task<void> ImportedFileLoader::resolveAndLoadImportedFile()
{
    if (showsPdf())
        co_return;
    const std::optional<Document> document = _host.document();
    if (!document)
        co_return;
    const QString fileUrl = document->fileUrl.value_or(QString());
    const AliveGuard alive = _alive.guard();
    DocumentService& service = _state->read(documentServiceProvider).service();
    try {
        const QString url = co_await service.getSignedUrlForDocumentFile(*document);
        if (!alive || !showsFile(fileUrl))
            co_return;
        if (isHttpUrl(url)) {
            _host.initializeWebView(url);
            co_return;
        }
    } catch (const std::exception& error) {
        qCDebug(lcImportedFileLoader) << "Document viewer: could not load a file:" << typeid(error).name();
    }
    // A stored path, an empty answer or a failure: the host shows its failed state.
    if (alive && showsFile(fileUrl))
        _host.resetLoad(true);
}

QCoro::Task<void> ImportedFileLoader::retryLoad()
{
    const std::optional<Document> document = _host.document();
    if (!document)
        co_return;
    if (document->type == DocumentType::imported) {
        _state->read(documentServiceProvider).service().forgetFileUrl(document->id);
        _host.resetLoad(false);
        co_await resolveAndLoadImportedFile();
    } else if (document->externalUrl && !document->externalUrl->isEmpty()) {
        _host.initializeWebView(*document->externalUrl);
    }
}

QCoro::Task<QString> ImportedFileLoader::pdfLink(bool renew)
{
    const std::optional<Document> document = _host.document();
    if (!document)
        throw DocumentFileException(QString::fromLatin1(kDocumentFileNotOpened), false);
    const AliveGuard alive = _alive.guard();
    DocumentService& service = _state->read(documentServiceProvider).service();
    if (renew)
        service.forgetFileUrl(document->id);
    std::exception_ptr failure;
    try {
        co_return co_await service.getSignedUrlForDocumentFile(*document, true);
    } catch (...) {
        failure = std::current_exception();
    }
    bool offline = isDocumentNetworkError(failure);
    if (!offline && alive && _host.shown())
        offline = !online();
    throw DocumentFileException(QString::fromLatin1(kDocumentFileNotOpened), offline);
}

QCoro::Task<bool> ImportedFileLoader::openFileWithSystemApp()
{
    const std::optional<Document> document = _host.document();
    if (!document)
        co_return false;
    const QString url = co_await _state->read(documentServiceProvider).service().getSignedUrlForDocumentFile(*document);
    // Only an http or https address leaves the app.
    co_return openWebLink(url);
}

} // namespace tolvik
