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
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        return isConnectionLoss(transport.kind());
    } catch (const BackendApiException& backend) {
        return backend.kind() == BackendErrorKind::network || backend.kind() == BackendErrorKind::timeout;
    } catch (const TimeoutError&) {
        return true;
    } catch (const DocumentFileException& file) {
        return file.offline();
    } catch (...) {
        // Only tells a lost connection apart; the caller words and reports every failure.
        return false;
    }
}

DocumentFileException documentDownloadError(const std::exception_ptr& error)
{
    QString message = QString::fromLatin1(kDocumentFileNotDownloaded);
    std::optional<int> status;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const BackendApiException& backend) {
            status = backend.status();
        } catch (...) {
            status.reset(); // any other failure carries no status to name
        }
    }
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

QString codeViewerHtml(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // One pass replaces each character once, so an ampersand of an entity is escaped too.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        case '\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
               "<title>Code Viewer</title>\n<style>\n"
               "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
               "body { font-family: 'Monaco', 'Menlo', 'Ubuntu Mono', 'Consolas', 'source-code-pro', monospace; "
               "font-size: 14px; line-height: 1.6; background-color: #1e1e1e; color: #d4d4d4; padding: 20px; "
               "overflow-x: auto; }\n"
               ".code-container { background-color: #252526; border: 1px solid #3e3e3e; border-radius: 6px; "
               "padding: 16px; overflow-x: auto; }\n"
               "pre { margin: 0; white-space: pre-wrap; word-wrap: break-word; overflow-wrap: break-word; }\n"
               "code { font-family: inherit; font-size: inherit; color: inherit; }\n"
               "</style>\n</head>\n<body>\n<div class=\"code-container\"><pre><code>")
           + escaped + QStringLiteral("</code></pre></div>\n</body>\n</html>\n");
}

} // namespace tolvik
