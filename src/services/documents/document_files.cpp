#include "services/documents/document_files.h"

#include "services/backend/backend_api_exception.h"
#include "services/http/connection_loss.h"
#include "services/http/http_transport.h"
#include "utils/async/async_errors.h"

#include <QFile>
#include <QUrl>

namespace tolvik {

namespace {

HttpRequest documentFileRequest(const QString& url)
{
    HttpRequest request;
    request.url = QUrl(url.trimmed());
    request.receiveTimeoutMs = 30000;
    // The address may come from a file record: it never reaches a private host.
    request.publicHostsOnly = true;
    return request;
}

} // namespace

DownloadStatusError::DownloadStatusError(int status)
    : BackendApiException(BackendError::of(status, QStringLiteral("http_%1").arg(status), QString()),
                          "download answered " + std::to_string(status))
    , _status(status)
{
}

bool isDocumentNetworkError(const std::exception_ptr& error)
{
    if (const auto* transport = failureAs<TransportError>(error))
        return isConnectionLoss(transport->kind());
    if (const auto* backend = failureAs<BackendApiException>(error))
        return backend->kind() == BackendErrorKind::network || backend->kind() == BackendErrorKind::timeout;
    if (failureAs<TimeoutError>(error))
        return true;
    // Only tells a lost connection apart; the caller words and reports every failure.
    const auto* file = failureAs<DocumentFileException>(error);
    return file && file->offline();
}

DocumentFileException documentDownloadError(const std::exception_ptr& error)
{
    QString message = QString::fromLatin1(kDocumentFileNotDownloaded);
    std::optional<int> status;
    // Any other failure carries no status to name.
    if (const auto* backend = failureAs<BackendApiException>(error))
        status = backend->status();
    if (status)
        message += QStringLiteral(" (%1)").arg(*status);
    message += QLatin1Char('.');
    return DocumentFileException(message, isDocumentNetworkError(error));
}

bool isPdfSignature(QByteArrayView bytes)
{
    return bytes.size() >= 4 && bytes.first(4) == QByteArrayView("%PDF");
}

bool fileHasPdfSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isPdfSignature(file.read(4));
}

QCoro::Task<QByteArray> downloadDocumentFile(HttpTransport& transport, QString url)
{
    HttpResponse response;
    try {
        response = co_await transport.send(documentFileRequest(url));
        if (!response.isSuccess())
            throw DownloadStatusError(response.status);
    } catch (...) {
        throw documentDownloadError(std::current_exception());
    }
    if (response.body.isEmpty())
        throw DocumentFileException(QString::fromLatin1(kDocumentFileEmpty), false);
    co_return response.body;
}

QCoro::Task<void> checkUrlIsPdf(HttpTransport& transport, QString url)
{
    HttpRequest request = documentFileRequest(url);
    // Only the head is wanted; a server that honours ranges sends no more than this.
    request.setHeader("Range", "bytes=0-1023");
    HttpResponse response;
    try {
        response = co_await transport.send(std::move(request));
        if (!response.isSuccess())
            throw DownloadStatusError(response.status);
    } catch (...) {
        throw documentDownloadError(std::current_exception());
    }
    if (!isPdfSignature(response.body))
        throw DocumentFileException(QString::fromLatin1(kDocumentFileNotPdf), false);
}

} // namespace tolvik
