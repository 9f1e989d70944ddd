#include "app_bootstrap/window/main_notification_window.h"

#include "services/session/account_session.h"

#include "providers/notifications/notification_handler_service.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "screens/meetings/meeting_details_panel.h"
#include "services/notifications/fcm_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"
#include "screens/teams/team_invite_dialog.h"

namespace tolvik {

MainNotificationWindow::MainNotificationWindow(StateContainer& container, RouterView* router)
    : ContainerNotificationWindow(container)
    , _router(router)
{
}

std::optional<NavigatorContext> MainNotificationWindow::navigatorContext()
{
    if (!_router)
        return std::nullopt;
    return NavigatorContext{QPointer<QObject>(_router.data())};
}

int MainNotificationWindow::windowWidth() const
{
    if (!_router)
        return 0;
    const QWidget* window = _router->window();
    return window ? window->width() : _router->width();
}

void MainNotificationWindow::go(const QString& route)
{
    if (_router)
        _router->go(route);
}

bool MainNotificationWindow::isChatDetailShowing(const QString& roomId)
{
    return ChatDetailPage::isShowing(roomId);
}

void MainNotificationWindow::openChatDetail(const NavigatorContext& context, const QString& roomId)
{
    if (context.mounted() && _router)
        ChatDetailPage::open(*_router, container(), roomId);
}

QCoro::Task<void> MainNotificationWindow::showTeamInvite(NavigatorContext context, QString invitationId,
                                                         std::optional<QString> teamId)
{
    if (!context.mounted() || !_router)
        co_return;
    co_await TeamInviteDialog::show(_router.data(), container(), std::move(invitationId), std::move(teamId));
}

QCoro::Task<void> MainNotificationWindow::openMeetingDetails(NavigatorContext context, QString meetingId, bool asPage)
{
    const QPointer<RouterView> router = _router;
    if (!context.mounted() || !router)
        co_return;
    // The reminder names no room: the details open as a page and read through the window's account.
    MeetingDetailsOpening opening;
    opening.asPage = asPage;
    co_await openMeetingDetailsById(router.data(), container(), std::move(meetingId), std::move(opening));
}

void reinitializePush(const std::function<AccountSession*()>& currentSession, const QString& userId)
{
    AccountSession* session = currentSession ? currentSession() : nullptr;
    if (session && session->userId() == userId)
        spawn(FCMService::of(*session).initializeFCM(userId), "push start");
}

} // namespace tolvik
