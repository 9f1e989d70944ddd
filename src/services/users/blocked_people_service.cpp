#include "services/users/blocked_people_service.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include <utility>

namespace tolvik {

namespace {

QList<BlockedPerson> blockedPeopleFromList(const std::vector<Json>& entries)
{
    QList<BlockedPerson> people;
    for (const Json& entry : entries)
        people.append(BlockedPerson::fromJson(entry));
    return people;
}

} // namespace

BlockedPeopleService::BlockedPeopleService(std::function<std::optional<QString>()> tokens, Preferences* cache)
    : _tokens(std::move(tokens)), _cache(cache)
{
}

Preferences& BlockedPeopleService::cache() const
{
    return _cache ? *_cache : Preferences::instance();
}

QCoro::Task<QList<BlockedPerson>> BlockedPeopleService::listBlocked()
{
    const BackendJsonClient client(_tokens);
    const Json reply = co_await client.get(QStringLiteral("/users/me/blocked"));
    co_return blockedPeopleFromList(JsonRead::objectList(reply, "people"));
}

QCoro::Task<void> BlockedPeopleService::unblock(QString userId)
{
    const BackendJsonClient client(_tokens);
    co_await client.del(QStringLiteral("/users/") + BackendJsonClient::pathPart(userId) + QStringLiteral("/block"));
}

QString BlockedPeopleService::cacheKey(const QString& ownerId)
{
    return QStringLiteral("blocked_people_v1_") + ownerId;
}

std::optional<QList<BlockedPerson>> BlockedPeopleService::readCache(const QString& ownerId) const
{
    const std::optional<QString> text = cache().getString(cacheKey(ownerId));
    const std::optional<Json> decoded = text ? parseJson(*text) : std::nullopt;
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    try {
        return blockedPeopleFromList(JsonRead::objectList(*decoded));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void BlockedPeopleService::writeCache(const QString& ownerId, const QList<BlockedPerson>& people)
{
    if (ownerId.isEmpty())
        return;
    Json list = Json::array();
    for (const BlockedPerson& person : people)
        list.push_back(person.toJson());
    cache().setString(cacheKey(ownerId), toJsonString(list));
}

} // namespace tolvik
