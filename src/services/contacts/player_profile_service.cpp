#include "services/contacts/player_profile_service.h"

#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <exception>
#include <utility>

namespace tolvik {

namespace {

void playerProfileServiceNote(const char* what)
{
    qCDebug(logCategory("contacts.profile")).noquote() << "profile fetch failed:" << what;
}

} // namespace

PlayerProfileService::PlayerProfileService(std::function<std::optional<QString>()> tokens,
                                           std::function<std::optional<QString>()> currentUserId)
    : _tokens(std::move(tokens)), _currentUserId(std::move(currentUserId))
{
}

QCoro::Task<PlayerProfile> PlayerProfileService::fetch(QString userId)
{
    const QString path
        = QStringLiteral("/users/") + BackendJsonClient::pathPart(userId) + QStringLiteral("/profile");
    const BackendJsonClient client(_tokens);
    const Json answered = co_await client.get(path);
    co_return PlayerProfile::fromPersonProfile(jsonObject(answered));
}

QCoro::Task<std::optional<PlayerProfile>> PlayerProfileService::getMyProfile()
{
    const std::optional<QString> userId = _currentUserId ? _currentUserId() : std::nullopt;
    if (!userId)
        co_return std::nullopt;
    co_return co_await fetch(*userId);
}

QCoro::Task<std::optional<PlayerProfile>> PlayerProfileService::getPlayerProfile(QString userId)
{
    try {
        co_return co_await fetch(userId);
    } catch (const std::exception& error) {
        playerProfileServiceNote(error.what());
    }
    co_return std::nullopt;
}

} // namespace tolvik
