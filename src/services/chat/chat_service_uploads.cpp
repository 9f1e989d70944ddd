// ChatService: files attached to chat messages go to storage through an
// upload link the backend hands out per room.
#include "services/chat/chat_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "services/chat/chat_media_send.h"
#include "services/chat/signed_upload.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QFileInfo>

#include <stdexcept>

namespace tolvik {

QCoro::Task<QString> ChatService::uploadChatFileOnce(QString roomId, QString filePath, QString fileName,
                                                     QString contentType, std::function<void(double)> onProgress) const
{
    const QFileInfo file(filePath);
    if (!file.isFile())
        throw std::invalid_argument("no file to upload: " + filePath.toStdString());
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/uploads"));
    const Json body{{"file_name", fileName}, {"size_bytes", file.size()}};
    const AliveGuard alive = _alive.guard();
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpPost(url, std::move(headers), toJsonBytes(body));
    if (!response.isSuccess()) {
        throw BackendApiException(response.status,
                                  response.status == 413 ? QStringLiteral("file_too_large")
                                                         : QStringLiteral("upload_link_refused"),
                                  QStringLiteral("POST %1 failed: %2").arg(url.path()).arg(response.status));
    }
    const Json link = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
    // The link came back after the session ended: nothing goes to storage for it.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_await uploadToSignedLink(link, filePath, contentType, std::move(onProgress), _options.transport);
    const std::optional<QString> path = JsonRead::text(link, "path");
    if (!path)
        throw std::invalid_argument("the upload link has no text \"path\"");
    co_return *path;
}

QCoro::Task<QString> ChatService::uploadChatFile(QString roomId, QString filePath, QString fileName,
                                                 QString contentType, std::function<void(double)> onProgress) const
{
    const AliveGuard alive = _alive.guard();
    try {
        co_return co_await uploadChatFileOnce(roomId, filePath, fileName, contentType, onProgress);
    } catch (const BackendApiException& error) {
        // A service that ended meanwhile has no second try to make.
        if (error.status() == 413 || !alive)
            throw;
        logWarning("chat.upload", QStringLiteral("upload failed, trying once more: ") + error.message());
    } catch (const std::exception& error) {
        if (isTooLargeUploadError(error) || !alive)
            throw;
        logWarning("chat.upload", QStringLiteral("upload failed, trying once more: ") + QString::fromUtf8(error.what()));
    }
    co_return co_await uploadChatFileOnce(std::move(roomId), std::move(filePath), std::move(fileName),
                                          std::move(contentType), std::move(onProgress));
}

QCoro::Task<std::optional<qint64>> ChatService::maxUploadBytes()
{
    if (_maxUploadBytes)
        co_return _maxUploadBytes;
    const AliveGuard alive = _alive.guard();
    try {
        const Json answer = co_await getBackendJson(backendUrl(QStringLiteral("/api/v1/chat/uploads/limits")));
        if (!alive)
            co_return std::nullopt;
        const auto it = answer.find("max_file_bytes");
        if (it != answer.end() && it->is_number_integer() && it->get<qint64>() > 0)
            _maxUploadBytes = it->get<qint64>();
    } catch (const std::exception& error) {
        logWarning("chat.upload", QStringLiteral("upload limits unavailable: ") + QString::fromUtf8(error.what()));
    }
    if (!alive)
        co_return std::nullopt;
    co_return _maxUploadBytes;
}

} // namespace tolvik
