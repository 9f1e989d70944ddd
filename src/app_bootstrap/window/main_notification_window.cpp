#include "app_bootstrap/window/main_notification_window.h"

#include "services/auth/process_sign_in.h"
#include "services/session/account_session.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/notifications/fcm_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_notice.h"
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

QCoro::Task<void> MainNotificationWindow::openMeetingDetails(NavigatorContext context, QString meetingId, bool)
{
    const QPointer<RouterView> router = _router;
    std::optional<ScheduledCall> meeting;
    for (const ScheduledCall& upcoming : container().read(meetingsProvider).state().upcoming) {
        if (upcoming.id == meetingId)
            meeting = upcoming;
    }
    if (!meeting) {
        try {
            const ScheduledCallService meetings{BackendJsonClient(process_sign_in::tokenSource())};
            meeting = co_await meetings.getScheduledCallById(meetingId);
        } catch (...) {
            meeting.reset();
        }
    }
    if (!context.mounted() || !router)
        co_return;
    if (!meeting) {
        showSnackNotice(router.data(), {}, QStringLiteral("Could not open the meeting"), 4000);
        co_return;
    }
    // The details show beside the meeting's room, which opens first.
    MeetingDetailsEntry entry;
    entry.meeting = *meeting;
    if (meeting->chatRoomId) {
        if (const std::optional<ChatRoom> room = listedRoom(*meeting->chatRoomId))
            entry.chatRoom = *room;
        else
            entry.chatRoom.id = *meeting->chatRoomId;
        setActiveFeature(QStringLiteral("chats"));
        co_await ChatNotifier::of(container()).selectChat(*meeting->chatRoomId);
        if (!router)
            co_return;
        router->go(QStringLiteral("/chats"));
    }
    container().read(meetingDetailsProvider).setState(entry);
}

void reinitializePush(const std::function<AccountSession*()>& currentSession, const QString& userId)
{
    AccountSession* session = currentSession ? currentSession() : nullptr;
    if (session && session->userId() == userId)
        spawn(FCMService::of(*session).initializeFCM(userId), "push start");
}

} // namespace tolvik
