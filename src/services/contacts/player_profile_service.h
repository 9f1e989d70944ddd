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
    // `currentUserId`: none = the hosted sign-in session's user.
    explicit PlayerProfileService(std::function<std::optional<QString>()> currentUserId = nullptr);
    virtual ~PlayerProfileService() = default;

    // The signed-in user's profile; none without a session (nothing is sent).
    // Failures reach the caller.
    [[nodiscard]] virtual QCoro::Task<std::optional<PlayerProfile>> getMyProfile();
    // None on any failure, an id that cannot be a path segment included.
    [[nodiscard]] virtual QCoro::Task<std::optional<PlayerProfile>> getPlayerProfile(QString userId);

private:
    [[nodiscard]] QCoro::Task<PlayerProfile> fetch(QString userId);
    std::function<std::optional<QString>()> _currentUserId;
};

} // namespace tolvik
