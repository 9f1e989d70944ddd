#pragma once

#include "models/contacts/player_profile.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Player profiles on the backend: GET "/users/<id>/profile".
class PlayerProfileService
{
public:
    // Asks with `tokens` as `currentUserId`, its account's (none: nobody, so there is no own profile).
    PlayerProfileService(std::function<std::optional<QString>()> tokens,
                         std::function<std::optional<QString>()> currentUserId);
    virtual ~PlayerProfileService() = default;

    // The signed-in user's profile; none without a session (nothing is sent).
    // Failures reach the caller.
    [[nodiscard]] virtual QCoro::Task<std::optional<PlayerProfile>> getMyProfile();
    // None on any failure, an id that cannot be a path segment included.
    [[nodiscard]] virtual QCoro::Task<std::optional<PlayerProfile>> getPlayerProfile(QString userId);

private:
    [[nodiscard]] QCoro::Task<PlayerProfile> fetch(QString userId);
    std::function<std::optional<QString>()> _tokens;
    std::function<std::optional<QString>()> _currentUserId;
};

} // namespace tolvik
