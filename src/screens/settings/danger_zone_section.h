#pragma once

#include "providers/auth/account_deletion.h"
#include "screens/settings/account_parts.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// The settings page to sign out of this device or delete the account for
// good. Both ask first, run behind a progress dialog and end on "/auth".
class DangerZoneSection : public QWidget
{
public:
    struct Options
    {
        std::function<void(const QString& location)> go;
        AccountNote note;             // empty: the window's snack bar
        std::optional<SessionStops> stops; // none: the process's
        DeletedAccountStores stores;
        // The identity provider's current sign-in; empty: the window's sign-in service.
        std::function<std::optional<AuthSession>()> currentSignIn;
    };

    explicit DangerZoneSection(StateContainer& state, Options options, QWidget* parent = nullptr);

    void showLogoutConfirmation();
    void showDeleteAccountConfirmation();

private:
    StateContainer& _state;
    Options _options;
};

} // namespace tolvik
