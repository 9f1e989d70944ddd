#pragma once

#include <QString>

#include <optional>

namespace tolvik {

class HostChannels;

// The host channels Linux answers today. Each later platform feature adds its
// own channel here; whatever is not installed answers "not implemented".
class LinuxHost
{
public:
    static constexpr const char* kQuitControlChannel = "tolvik/quit_control";
    static constexpr const char* kUpdatesChannel = "tolvik/updates";
    static constexpr const char* kSilentModeChannel = "tolvik/silent_mode";

    static constexpr const char* kNotificationsChannel = "tolvik/notifications";
    static constexpr const char* kNotificationLedgerChannel = "tolvik/notification_ledger";
    static constexpr const char* kComposerKeyboardChannel = "tolvik/composer_keyboard";
    static constexpr const char* kApnsEnvironmentChannel = "tolvik/apns_environment";
    // No system call interface here: a held call is acknowledged and nothing else.
    static constexpr const char* kCallHoldChannel = "tolvik/callkit_hold";

    static void install(HostChannels& channels);
    // The chat the primary pane shows, as last told by "setActiveChatId"; the
    // desktop banners leave that chat out.
    static std::optional<QString> activeChatId();
};

} // namespace tolvik
