#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <optional>

namespace tolvik {

class HostedAuthClient;

// Who is signed in, as the teams and workspace holders follow it: the user id,
// none while signed out. By default it follows the hosted sign-in client's
// session; the sign-in state may set it instead (setUserId).
class TeamsUserSource final : public StateNotifier<std::optional<QString>>
{
public:
    // `client`: follow that client's session; none = start signed out and wait
    // for setUserId.
    explicit TeamsUserSource(HostedAuthClient* client = nullptr);

    void setUserId(std::optional<QString> userId);
    const std::optional<QString>& userId() const { return state(); }
};

// Follows HostedAuthClient::instance() when one exists at creation.
extern const Provider<TeamsUserSource> teamsUserProvider;

} // namespace tolvik
