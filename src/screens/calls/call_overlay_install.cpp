#include "screens/calls/call_overlay_install.h"

#include "providers/calls/account_calls.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "screens/calls/call_page.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/supabase_call_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

namespace {

CallPageArgs callPageArgsOf(const CallStart& call)
{
    CallPageArgs args;
    args.callId = call.sessionId;
    args.chatRoom = call.room;
    args.participants = call.participants;
    args.callType = call.video ? CallType::video : CallType::voice;
    if (call.mediaCredentials.is_object() && !call.mediaCredentials.empty())
        args.media = CallMediaCredentials::tryParse(call.mediaCredentials);
    args.isOutgoingCall = call.isOutgoingCall;
    return args;
}

} // namespace

CallOverlayWrapper* installCallOverlay(QWidget* content, StateContainer& state, CallPageHostPorts host,
                                       std::function<void()> resetCallScreenFlag)
{
    QPointer<StateContainer> container(&state);
    CallOverlayPorts ports;
    ports.joinCall = [container](QString sessionId) -> QCoro::Task<std::optional<Json>> {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        if (!session)
            co_return std::nullopt;
        co_return co_await accountCallsOf(*session).intents().joinCallV2(std::move(sessionId));
    };
    ports.resetCallScreenFlag = std::move(resetCallScreenFlag);
    ports.hasActiveSessions = [container] {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        return session && !accountCallsOf(*session).registry().sessions().isEmpty();
    };
    CallPageFactory pages = [container, host](const CallStart& call, CallOverlayController& controller) -> CallPage* {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        if (!session)
            return nullptr;
        QPointer<CallOverlayController> surface(&controller);
        const CallPageArgs args = callPageArgsOf(call);
        auto startCall = [surface](const CallAgainRequest& request) {
            if (!surface)
                return;
            CallStart next;
            next.video = request.callType == CallType::video;
            next.room = request.chatRoom;
            next.participants = request.participants;
            next.isOutgoingCall = true;
            surface->show(next);
        };
        CallPageDeps deps = accountCallPageDeps(
            *session, args, host,
            [surface] {
                if (surface)
                    surface->endCall();
            },
            std::move(startCall));
        auto page = std::make_unique<CallPageState>(args, std::move(deps));
        return new CallPage(std::move(page), session->process().scheduler);
    };
    auto* wrapper = new CallOverlayWrapper(content, std::move(ports), std::move(pages));
    if (SessionHost* sessions = state.sessionHost()) {
        QObject::connect(sessions, &SessionHost::sessionChanged, wrapper, [wrapper](AccountSession*) {
            if (wrapper->page())
                wrapper->dropCall();
        });
    }
    return wrapper;
}

} // namespace tolvik
