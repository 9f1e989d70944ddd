#include "providers/meetings/call_live_provider.h"

#include "providers/meetings/meeting_capture_api_provider.h"
#include "providers/preferences/call_captions_shown.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/meetings/meeting_capture_api.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

const FamilyProvider<CallLiveNotifier, QString> callLiveProvider{
    "callLiveProvider",
    [](StateContainer& container, const QString& key) {
        CallLiveNotifier::Deps deps;
        deps.transport = container.read(callCaptionsTransportProvider).state();
        std::shared_ptr<const MeetingCaptureApi> api = container.read(meetingCaptureApiProvider).state();
        deps.send = [api](bool on, QString callId) { return api->setListening(on, std::move(callId)); };
        auto& own = container.read(ownUserIdProvider);
        QPointer<StateNotifierBase> ownGuard(&own);
        deps.currentUser = [ownGuard, &own]() -> std::optional<QString> {
            if (!ownGuard || ownGuard->isDisposed())
                return std::nullopt;
            return own.state();
        };
        auto& shown = container.read(callCaptionsShownProvider);
        deps.captionsShown = shown.state();
        auto live = std::make_unique<CallLiveNotifier>(key, windowClock(container), windowScheduler(container),
                                                       std::move(deps));
        CallLiveNotifier* made = live.get();
        listen(shown, made, [made](bool value) { made->setCaptionsShown(value); });
        return live;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
