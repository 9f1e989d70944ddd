#include "app_bootstrap/call_link_page.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/calls/call_deep_link_screen.h"
#include "providers/calls/call_overlay_controller.h"
#include "services/calls/call_surfaces.h"
#include "widgets/routing/router_view.h"

#include <memory>
#include <utility>

namespace tolvik {
namespace {

CallOverlayController* callDeepLinkOverlay()
{
    return dynamic_cast<CallOverlayController*>(CallSurfaces::installed());
}

} // namespace

QWidget* buildCallDeepLinkPage(StateContainer& state, QPointer<RouterView> router, CallDeepLinkArgs args)
{
    const CallEngine& engine = CallEngine::installed();
    if (!engine.answers || !engine.systemCalls || !engine.navigator)
        return nullptr;
    auto screen = std::make_shared<QPointer<QWidget>>();
    QPointer<StateContainer> states(&state);
    std::shared_ptr<CallOverlayPresenter> overlay = engine.overlay;
    CallDeepLinkPorts ports{
        Scheduler::instance(),
        *engine.answers,
        *engine.systemCalls,
        *engine.navigator,
        [](const QString& sessionId) {
            const CallOverlayController* calls = callDeepLinkOverlay();
            if (!calls)
                return false;
            const bool shown = calls->state() != CallOverlayState::none && calls->call()
                               && calls->call()->sessionId == sessionId;
            return shown || calls->holdsMinimized({sessionId});
        },
        [router] { return router && router->canPop() && router->pop(); },
        [states]() -> std::optional<QString> {
            return states ? states->read(authProvider).state().signedInUserId() : std::nullopt;
        },
        [router](const QString& location) {
            if (router)
                router->go(location);
        },
        [screen]() -> QCoro::Task<void> {
            if (QPointer<QWidget> context = *screen)
                co_await showCallUnavailableDialog(context);
        },
        [overlay](const QString& errorCode) {
            if (overlay)
                overlay->showAcceptFailureToast(errorCode);
        }};
    auto* page = new CallDeepLinkScreen(std::move(args), std::move(ports));
    *screen = page;
    listen(state.read(authProvider), page, [page](const auto&) { page->signInChanged(); });
    return page;
}

} // namespace tolvik
