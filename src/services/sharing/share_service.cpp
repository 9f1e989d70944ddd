#include "services/sharing/share_service.h"

#include "models/sharing/share_summary.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/async/cpu_pool.h"

#include <QDebug>
#include <QSet>
#include <QUrlQuery>

namespace tolvik {

namespace {

const QString kSharesPath = QStringLiteral("/api/v1/shares");

Json shareServiceDecode(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return Json(nullptr);
    std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        throw ShareFormatError("the answer is not JSON");
    return std::move(*json);
}

// Reads an answer with `reader`: a long one is parsed, read and freed on the CPU pool (a list of
// thousands of grants is mapped there too), a short one at once.
template<typename T>
[[nodiscard]] QCoro::Task<T> shareServiceRead(HttpResponse response, std::function<T(const Json&)> reader)
{
    if (response.body.size() < kLargeJsonBytes)
        co_return reader(shareServiceDecode(response.body));
    auto reading = runOnPool([body = std::move(response.body), reader = std::move(reader)] {
        const Json json = shareServiceDecode(body);
        return reader(json);
    });
    co_return co_await std::move(reading);
}

const Json& shareServiceObject(const Json& json)
{
    if (!json.is_object())
        throw ShareFormatError("expected a JSON object");
    return json;
}

QList<Share> shareServiceGrantList(const Json& list)
{
    if (list.is_null())
        return {};
    if (!list.is_array())
        throw ShareFormatError("expected a list of grants");
    QList<Share> shares;
    for (const Json& element : list)
        shares.append(Share::fromJson(element));
    return shares;
}

Json shareServiceResourceBody(ResourceType type, const QString& id)
{
    return Json{{"resource_type", wireValue(type).toStdString()}, {"resource_id", id.toStdString()}};
}

QList<QPair<QString, QString>> shareServiceResourceQuery(ResourceType type, const QString& id)
{
    return {{QStringLiteral("resource_type"), wireValue(type)}, {QStringLiteral("resource_id"), id}};
}

} // namespace

namespace {

QCoro::Task<void> shareServiceGrantView(ShareService& service, QString documentId, QString userId)
{
    co_await service.createShare(SharePermission::View, documentId, ResourceType::Document, userId, TargetType::User);
}

} // namespace

ShareService::ShareService(std::shared_ptr<DioService> dio)
    : _dio(dio ? std::move(dio) : std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::none()))
{
}

DioRequest ShareService::authorizedRequest(const QByteArray& method, const QString& path, const Query& query) const
{
    const std::optional<QString> token = _dio->currentToken();
    if (!token || token->isEmpty())
        throw BackendApiException(std::nullopt, QLatin1String(BackendApiException::kNotAuthenticated),
                                  QStringLiteral("Not authenticated"));
    DioRequest request;
    request.http.method = method;
    QUrl url(path);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto& [key, value] : query)
            urlQuery.addQueryItem(key, value);
        url.setQuery(urlQuery);
    }
    request.http.url = url;
    // The client puts the current, refreshed token in place of this one.
    request.http.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.http.setHeader("Content-Type", "application/json");
    return request;
}

QCoro::Task<Json> ShareService::send(DioRequest request)
{
    DioService& dio = *_dio;
    HttpResponse response = co_await dio.client().fetch(std::move(request));
    if (response.body.size() < kLargeJsonBytes)
        co_return shareServiceDecode(response.body);
    auto decoding = runOnPool([body = std::move(response.body)] { return shareServiceDecode(body); });
    co_return co_await std::move(decoding);
}

QCoro::Task<Json> ShareService::sendJson(const QByteArray& method, QString path, Json body)
{
    DioRequest request = authorizedRequest(method, path);
    request.http.body = toJsonBytes(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<QList<Share>> ShareService::getSharesForResource(ResourceType resourceType, QString resourceId)
{
    const Query query = shareServiceResourceQuery(resourceType, resourceId);
    DioRequest request = authorizedRequest(QByteArrayLiteral("GET"), kSharesPath, query);
    HttpResponse response = co_await _dio->client().fetch(std::move(request));
    co_return co_await shareServiceRead<QList<Share>>(std::move(response), [](const Json& answer) {
        if (!answer.is_array())
            throw ShareFormatError("expected a list of grants");
        return shareServiceGrantList(answer);
    });
}

QCoro::Task<std::optional<Share>> ShareService::createShare(SharePermission permission, QString resourceId,
                                                            ResourceType resourceType, QString targetId,
                                                            TargetType targetType, std::optional<TeamScope> targetScope,
                                                            bool cascadePlanning, std::optional<QString> tiedTo)
{
    Json body = shareServiceResourceBody(resourceType, resourceId);
    body["target_type"] = wireValue(targetType).toStdString();
    body["target_id"] = targetId.toStdString();
    if (targetScope)
        body["target_scope"] = wireValue(*targetScope).toStdString();
    body["permission"] = wireValue(permission).toStdString();
    if (cascadePlanning)
        body["cascade_planning"] = true;
    if (tiedTo)
        body["tied_to"] = tiedTo->toStdString();
    const Json answer = co_await sendJson(QByteArrayLiteral("POST"), kSharesPath, std::move(body));
    // An answer without an id means nothing was granted, not a failure.
    if (!JsonRead::has(shareServiceObject(answer), "id"))
        co_return std::nullopt;
    co_return Share::fromJson(answer);
}

QCoro::Task<Share> ShareService::updateShare(QString shareId, SharePermission permission)
{
    const QString path = kSharesPath + QLatin1Char('/') + BackendJsonClient::pathPart(shareId);
    Json body = Json::object();
    body["permission"] = wireValue(permission).toStdString();
    const Json answer = co_await sendJson(QByteArrayLiteral("PATCH"), path, std::move(body));
    co_return Share::fromJson(shareServiceObject(answer));
}

QCoro::Task<void> ShareService::deleteShare(QString shareId, std::optional<QString> asUserId)
{
    DioRequest request = authorizedRequest(QByteArrayLiteral("DELETE"), kSharesPath + QLatin1Char('/') + BackendJsonClient::pathPart(shareId));
    if (asUserId)
        request.extra.insert(QLatin1String(kSignedAsUserKey), *asUserId);
    co_await send(std::move(request));
}

QCoro::Task<QList<Share>> ShareService::clearShares(ResourceType resourceType, QString resourceId)
{
    const Json answer =
        co_await sendJson(QByteArrayLiteral("POST"), kSharesPath + QStringLiteral("/clear"), shareServiceResourceBody(resourceType, resourceId));
    const Json* removed = JsonRead::field(shareServiceObject(answer), "removed");
    co_return removed ? shareServiceGrantList(*removed) : QList<Share>();
}

QCoro::Task<ShareSummary> ShareService::getShareSummary(ResourceType resourceType, QString resourceId)
{
    const Query query = shareServiceResourceQuery(resourceType, resourceId);
    DioRequest request = authorizedRequest(QByteArrayLiteral("GET"), kSharesPath + QStringLiteral("/summary"), query);
    HttpResponse response = co_await _dio->client().fetch(std::move(request));
    co_return co_await shareServiceRead<ShareSummary>(
        std::move(response), [](const Json& answer) { return ShareSummary::fromJson(shareServiceObject(answer)); });
}

QCoro::Task<QList<Share>> ShareService::getSharedWithMe(std::optional<ResourceType> resourceType)
{
    Query query;
    if (resourceType)
        query.append({QStringLiteral("resource_type"), wireValue(*resourceType)});
    DioRequest request = authorizedRequest(QByteArrayLiteral("GET"), kSharesPath + QStringLiteral("/shared-with-me"), query);
    HttpResponse response = co_await _dio->client().fetch(std::move(request));
    co_return co_await shareServiceRead<QList<Share>>(std::move(response), [](const Json& answer) {
        if (!answer.is_array())
            throw ShareFormatError("expected a list of grants");
        return shareServiceGrantList(answer);
    });
}

QCoro::Task<QList<AboveItem>> ShareService::getWorkAbove(ResourceType resourceType, QString resourceId,
                                                         QStringList teamIds, std::optional<TeamScope> teamScope,
                                                         QStringList userIds)
{
    Query query = shareServiceResourceQuery(resourceType, resourceId);
    // Lists go as the key repeated once per element.
    for (const QString& userId : userIds)
        query.append({QStringLiteral("user_ids"), userId});
    for (const QString& teamId : teamIds)
        query.append({QStringLiteral("team_ids"), teamId});
    if (teamScope)
        query.append({QStringLiteral("team_scope"), wireValue(*teamScope)});
    DioRequest request = authorizedRequest(QByteArrayLiteral("GET"), kSharesPath + QStringLiteral("/above"), query);
    HttpResponse response = co_await _dio->client().fetch(std::move(request));
    co_return co_await shareServiceRead<QList<AboveItem>>(std::move(response), [](const Json& answer) {
        QList<AboveItem> items;
        const Json* list = JsonRead::field(shareServiceObject(answer), "items");
        if (list && !list->is_array())
            throw ShareFormatError("items: expected a list");
        if (list) {
            for (const Json& item : *list)
                items.append(AboveItem::fromJson(item));
        }
        return items;
    });
}

QCoro::Task<LinkShareState> ShareService::toggleLinkShare(bool enabled, SharePermission permission, bool requiresAuth,
                                                          QString resourceId, ResourceType resourceType)
{
    Json body = shareServiceResourceBody(resourceType, resourceId);
    body["enabled"] = enabled;
    body["permission"] = wireValue(permission).toStdString();
    body["requires_auth"] = requiresAuth;
    const Json answer = co_await sendJson(QByteArrayLiteral("POST"), kSharesPath + QStringLiteral("/link"), std::move(body));
    co_return LinkShareState::fromJson(shareServiceObject(answer));
}

QCoro::Task<Json> ShareService::resolveShareLink(QString linkToken)
{
    const QString path = kSharesPath + QStringLiteral("/link/") + BackendJsonClient::pathPart(linkToken);
    bool firstFailed = false;
    Json answer;
    try {
        answer = co_await send(authorizedRequest(QByteArrayLiteral("GET"), path));
    } catch (const std::exception&) {
        firstFailed = true;
    }
    if (!firstFailed)
        co_return answer;
    // Open links work signed out: the second try carries no token at all.
    DioRequest open;
    open.http.method = "GET";
    open.http.url = QUrl(path);
    co_return co_await send(std::move(open));
}

QCoro::Task<RoomShareResult> ShareService::shareToRoom(QString messageId, QString resourceId, ResourceType resourceType,
                                                       QString roomId)
{
    Json body = shareServiceResourceBody(resourceType, resourceId);
    body["room_id"] = roomId.toStdString();
    body["message_id"] = messageId.toStdString();
    const Json answer = co_await sendJson(QByteArrayLiteral("POST"), kSharesPath + QStringLiteral("/room"), std::move(body));
    const Json& object = shareServiceObject(answer);
    co_return RoomShareResult{JsonRead::text(object, "message_id").value_or(messageId), JsonRead::text(object, "share_id")};
}

QCoro::Task<AccessSuggestionResult> ShareService::suggestAccess(QString resourceId, ResourceType resourceType,
                                                                std::optional<QString> roomId)
{
    Json body = shareServiceResourceBody(resourceType, resourceId);
    if (roomId)
        body["room_id"] = roomId->toStdString();
    const Json answer = co_await sendJson(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/access/suggestions"), std::move(body));
    co_return AccessSuggestionResult::fromJson(shareServiceObject(answer));
}

QCoro::Task<ShareGrantTally> ShareService::shareWithUsers(QString documentId, QStringList userIds)
{
    // Not a coroutine itself: the operation is built here and the tally awaited by the caller.
    GrantOperation grant = [this, documentId](QString userId) -> QCoro::Task<void> {
        return shareServiceGrantView(*this, documentId, std::move(userId));
    };
    return grantEach(std::move(userIds), std::move(grant));
}

QCoro::Task<ShareGrantTally> ShareService::grantEach(QStringList ids, GrantOperation grant)
{
    ShareGrantTally tally;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        QString failure;
        std::optional<int> status;
        try {
            co_await grant(id);
            ++tally.granted;
            continue;
        } catch (const DioException& error) {
            if (error.response())
                status = error.response()->status;
            failure = status ? QString::number(*status) : error.message();
        } catch (const BackendApiException& error) {
            status = error.status();
            failure = status ? QString::number(*status) : error.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (status == 409) {
            ++tally.alreadyShared;
            continue;
        }
        tally.failed.append(id);
        qWarning().noquote() << "share with " + id + " failed: " + failure;
    }
    co_return tally;
}

} // namespace tolvik
