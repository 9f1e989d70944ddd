#pragma once

#include "providers/calls/call_page/call_page_media_controls.h"

namespace tolvik {

class AccountSession;

// The media controls' ports over a signed-in account: the backend's mute record and the user's
// remembered devices. The permission question answers granted (the desktop asks no one) and the
// host's effects are unsupported; the synced preferences, screen sharing, the snack bar and the
// system settings are the window's to add. The session must outlive the page.
CallPageMediaDeps accountCallMediaDeps(AccountSession& session);

} // namespace tolvik
