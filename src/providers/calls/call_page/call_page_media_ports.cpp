#include "providers/calls/call_page/call_page_media_ports.h"

#include "providers/calls/account_call_media.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/media/call_media_engine.h"
#include "services/session/account_session.h"

#include <utility>

namespace tolvik {

CallPageMediaDeps accountCallMediaDeps(AccountSession& session)
{
    CallPageMediaDeps deps;
    auto currentToken = session.credentials().currentToken;
    deps.recordMute = [currentToken](QString callId, bool muted) -> QCoro::Task<void> {
        co_await CallBackendClient(currentToken).setMuted(std::move(callId), muted);
    };
    CallDevicePreferences* devices = &accountCallMediaOf(session).devicePreferences();
    const QString userId = session.userId();
    deps.loadDevicePrefs = [devices, userId]() { return devices->load(userId); };
    deps.updateDevicePrefs = [devices, userId](std::function<CallDevicePrefs(CallDevicePrefs)> change) {
        return devices->update(userId, std::move(change));
    };
    // Screen sharing goes through the call's own engine.
    deps.requestScreenCapturePermission = [](CallMediaEngine& engine) { return engine.requestScreenCapturePermission(); };
    deps.screenShareSources = [](CallMediaEngine& engine) { return engine.screenShareSources(); };
    deps.startScreenShare = [](CallMediaEngine& engine, ScreenShareSource source) {
        return engine.startScreenShare(std::move(source));
    };
    deps.stopScreenShare = [](CallMediaEngine& engine) { return engine.stopScreenShare(); };
    // The switches follow what the engine's join learnt of the host's effects.
    deps.noiseCancellationSupported = [](const CallMediaEngine& engine) { return engine.effects().noiseCancellation; };
    deps.backgroundBlurSupported = [](const CallMediaEngine& engine) { return engine.effects().backgroundBlur; };
    return deps;
}

} // namespace tolvik
