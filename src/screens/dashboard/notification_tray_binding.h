#pragma once

#include "providers/state/team_load_state.h"
#include "widgets/notifications/notification_tray.h"

namespace tolvik {

class StateContainer;

// The tray's options over the window: the account's task inbox, invitations and team answers,
// the notification openers, the room cache and the restores; its inbox router and reconnects
// come from the window's account at the time (none signed out). What `given` holds stays.
NotificationTrayOptions notificationTrayOptionsFor(StateContainer& state, NotificationTrayOptions given = {});

// The invitations `holder` loads (the window's myInvitesProvider, or a gallery's), as the tray
// takes them: none while it is gone.
NotificationTrayInvites notificationTrayInvitesOf(StateNotifier<TeamLoadState<QList<Json>>>& holder);

} // namespace tolvik
