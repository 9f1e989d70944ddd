#include "app_bootstrap/startup/startup_hooks.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/calls/last_left_session_store.h"
#include "services/notifications/local_notification_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

StartupHooks& StartupHooks::instance()
{
    static StartupHooks hooks = [] {
        StartupHooks builtIn;
        builtIn.loadLastLeftSessions = [] { return LastLeftSessionStore::init(); };
        builtIn.startBrowserBridge = [] { spawn(BrowserBridgeLocalServer::instance().start(), "browser bridge start"); };
        // The chat state boots from its cache and registers its sync domain before the first frame.
        // Signed out there is no account's chat to boot; each new session's holder gets it again.
        builtIn.hydrateEarlyState = [](StateContainer& state) {
            if (!sessionOf(state))
                return;
            ChatNotifier& chat = state.read(chatProvider);
            // Reading a room takes its banners down, also those of earlier runs.
            chat.reads().hooks().clearBannersForRoom = [](QString roomId) {
                return LocalNotificationService::instance().clearForRoom(std::move(roomId));
            };
            chat.reads().hooks().roomsWithDeliveredBanners = [] {
                return LocalNotificationService::instance().roomsWithDeliveredBanners();
            };
        };
        return builtIn;
    }();
    return hooks;
}

void StartupHooks::resetForTesting()
{
    instance() = StartupHooks{};
}

} // namespace tolvik
