#pragma once

#include "providers/calls/call_page/call_page_media_controls.h"

namespace tolvik {

class AccountSession;
class SyncedPreferencesNotifier;

// The media controls' ports over a signed-in account: the backend's mute record, the user's
// remembered devices and, when given, the window's synced preferences. The permission question
// answers granted here (the desktop asks no one); the host's effects are unsupported; screen
// sharing, the snack bar and the system settings are the window's to add. The session and the
// preferences store must outlive the page.
CallPageMediaDeps accountCallMediaDeps(AccountSession& session, SyncedPreferencesNotifier* synced);

} // namespace tolvik
