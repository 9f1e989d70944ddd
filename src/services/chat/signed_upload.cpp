#include "services/chat/signed_upload.h"

#include "services/auth_http/dio_client.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace tolvik {
namespace {

void signedUploadCheckContentType(const QString& contentType)
{
    // type "/" subtype, optionally followed by parameters.
    static const QRegularExpression mediaType(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([A-Za-z0-9!#$&^_.+\-]+/[A-Za-z0-9!#$&^_.+\-]+(?:\s*;[^\r\n]*)?)")));
    if (!mediaType.match(contentType).hasMatch())
        throw std::invalid_argument("not a media type: " + contentType.toStdString());
}

DioClient signedUploadClient(HttpTransport* transport)
{
    DioOptions options;
    options.receiveTimeoutMs = kSignedUploadTimeoutMs;
    options.sendTimeoutMs = kSignedUploadTimeoutMs;
    return DioClient(options, transport);
}

QCoro::Task<void> signedUploadSend(DioRequest request, HttpTransport* transport)
{
    DioClient client = signedUploadClient(transport);
    try {
        co_await client.fetch(std::move(request));
    } catch (const DioException& error) {
        logWarning("chat.upload", QStringLiteral("signed upload failed: ") + error.message());
        throw;
    }
}

} // namespace

QCoro::Task<void> uploadToSignedLink(Json link, QString filePath, QString contentType,
                                     std::function<void(double)> onProgress, HttpTransport* transport)
{
    const std::optional<QString> path = JsonRead::text(link, "path");
    const std::optional<QString> uploadUrl = JsonRead::text(link, "upload_url");
    if (!path || !uploadUrl)
        throw std::invalid_argument("a signed link needs a text \"path\" and \"upload_url\"");
    signedUploadCheckContentType(contentType);

    DioRequest request;
    request.http.method = "PUT";
    request.http.url = QUrl(*uploadUrl);
    request.http.setHeader("x-upsert", "false");
    request.http.receiveTimeoutMs = kSignedUploadTimeoutMs;
    request.http.multipart = {
        HttpMultipartPart{QStringLiteral("cacheControl"), {}, {}, QByteArray("31536000"), {}},
        HttpMultipartPart{QString(), path->section(QLatin1Char('/'), -1), contentType, {}, filePath},
    };
    if (onProgress) {
        request.http.onUploadProgress = [onProgress](qint64 sent, qint64 total) {
            if (total > 0)
                onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0));
        };
    }
    co_await signedUploadSend(std::move(request), transport);
}

QCoro::Task<void> uploadFileToSignedUrl(QUrl url, QString filePath, QString contentType, HttpTransport* transport)
{
    const QFileInfo file(filePath);
    if (!file.isFile())
        throw std::invalid_argument("no file to upload: " + filePath.toStdString());
    DioRequest request;
    request.http.method = "PUT";
    request.http.url = std::move(url);
    request.http.setHeader("content-length", QByteArray::number(file.size()));
    request.http.setHeader("content-type", contentType.toUtf8());
    request.http.receiveTimeoutMs = kSignedUploadTimeoutMs;
    request.http.bodyFilePath = filePath;
    co_await signedUploadSend(std::move(request), transport);
}

} // namespace tolvik
