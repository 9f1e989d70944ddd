#include "services/preferences/data_sharing_service.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

DataSharingService::DataSharingService(Preferences* cache, TokenSource tokens)
    : _cache(cache), _tokens(std::move(tokens))
{
}

Preferences& DataSharingService::cache() const
{
    return _cache ? *_cache : Preferences::instance();
}

QCoro::Task<DataSharingSummary> DataSharingService::fetch()
{
    const BackendJsonClient client(_tokens);
    const Json reply = co_await client.get(QStringLiteral("/users/me/analytics-sharing"));
    if (!reply.is_object())
        throw BackendApiException(std::nullopt, QStringLiteral("bad_response"),
                                  QStringLiteral("Unexpected analytics sharing reply."), Json::object());
    co_return DataSharingSummary::fromJson(reply);
}

QString DataSharingService::cacheKey(const QString& userId)
{
    return QStringLiteral("data_sharing_v1_") + userId;
}

std::optional<DataSharingSummary> DataSharingService::readCache(const QString& userId) const
{
    const std::optional<QString> text = cache().getString(cacheKey(userId));
    if (!text)
        return std::nullopt;
    const std::optional<Json> decoded = parseJson(*text);
    if (!decoded)
        return std::nullopt;
    try {
        return DataSharingSummary::fromJson(*decoded);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DataSharingService::writeCache(const QString& userId, const DataSharingSummary& summary)
{
    if (userId.isEmpty())
        return;
    cache().setString(cacheKey(userId), toJsonString(summary.toJson()));
}

} // namespace tolvik
