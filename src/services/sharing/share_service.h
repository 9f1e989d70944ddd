#pragma once

#include "models/sharing/share.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DioService;
struct DioRequest;
struct HttpResponse;
struct ShareSummary;

// What one grant per id came to; the loop never stops early.
struct ShareGrantTally
{
    int granted = 0;
    int alreadyShared = 0; // answered 409
    QStringList failed;    // in order
};

// The client of the backend's grant endpoints. Holds nothing between calls.
// Requests go through the shared authenticated client with the session's
// bearer token; without a session every call fails "Not authenticated" before
// anything is sent. Refusals and network failures arrive as the client's
// DioException; a wrongly shaped answer as ShareFormatError.
class ShareService
{
public:
    // `dio`: the account's signed client; none: nobody's (every call "Not authenticated").
    explicit ShareService(std::shared_ptr<DioService> dio);

    [[nodiscard]] QCoro::Task<QList<Share>> getSharesForResource(ResourceType resourceType, QString resourceId);
    // No grant (nullopt) when the answer has no "id".
    [[nodiscard]] QCoro::Task<std::optional<Share>> createShare(SharePermission permission, QString resourceId,
                                                                ResourceType resourceType, QString targetId,
                                                                TargetType targetType,
                                                                std::optional<TeamScope> targetScope = std::nullopt,
                                                                bool cascadePlanning = false,
                                                                std::optional<QString> tiedTo = std::nullopt);
    [[nodiscard]] QCoro::Task<Share> updateShare(QString shareId, SharePermission permission);
    // With asUserId the request is withheld (SendWithheldException inside the
    // client's error, nothing sent) unless that user is still signed in.
    [[nodiscard]] QCoro::Task<void> deleteShare(QString shareId, std::optional<QString> asUserId = std::nullopt);
    // The grants that were removed.
    [[nodiscard]] QCoro::Task<QList<Share>> clearShares(ResourceType resourceType, QString resourceId);
    [[nodiscard]] QCoro::Task<ShareSummary> getShareSummary(ResourceType resourceType, QString resourceId);
    [[nodiscard]] QCoro::Task<QList<Share>> getSharedWithMe(std::optional<ResourceType> resourceType = std::nullopt);
    [[nodiscard]] QCoro::Task<QList<AboveItem>> getWorkAbove(ResourceType resourceType, QString resourceId,
                                                             QStringList teamIds,
                                                             std::optional<TeamScope> teamScope = std::nullopt,
                                                             QStringList userIds = {});
    [[nodiscard]] QCoro::Task<LinkShareState> toggleLinkShare(bool enabled, SharePermission permission,
                                                              bool requiresAuth, QString resourceId,
                                                              ResourceType resourceType);
    // Tries with the session's token, then once more without any; the answer as it came.
    [[nodiscard]] QCoro::Task<Json> resolveShareLink(QString linkToken);
    // `messageId`: a fresh v4 UUID from the caller, so an undo can delete the message.
    [[nodiscard]] QCoro::Task<RoomShareResult> shareToRoom(QString messageId, QString resourceId,
                                                           ResourceType resourceType, QString roomId);
    [[nodiscard]] QCoro::Task<AccessSuggestionResult> suggestAccess(QString resourceId, ResourceType resourceType,
                                                                    std::optional<QString> roomId = std::nullopt);
    // A view grant of the document for each user, one after another.
    [[nodiscard]] QCoro::Task<ShareGrantTally> shareWithUsers(QString documentId, QStringList userIds);

    using GrantOperation = std::function<QCoro::Task<void>(QString id)>;
    // Runs `grant` once per distinct id in order and tallies the outcomes.
    [[nodiscard]] static QCoro::Task<ShareGrantTally> grantEach(QStringList ids, GrantOperation grant);

private:
    using Query = QList<QPair<QString, QString>>;
    // Throws BackendApiException "Not authenticated" without a session.
    DioRequest authorizedRequest(const QByteArray& method, const QString& path, const Query& query = {}) const;
    [[nodiscard]] QCoro::Task<Json> send(DioRequest request);
    [[nodiscard]] QCoro::Task<Json> sendJson(const QByteArray& method, QString path, Json body);

    // Kept alive while a call is in flight; its tokens are the account's that made the service.
    std::shared_ptr<DioService> _dio;
};

} // namespace tolvik
