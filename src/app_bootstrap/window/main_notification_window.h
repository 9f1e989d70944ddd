#pragma once

#include "providers/notifications/container_notification_window.h"

#include <QPointer>

#include <functional>

namespace tolvik {

class AccountSession;
class RouterView;

// The main window as tap routing reaches it: its router is the navigator,
// chat pages go on the router's stack, dialogs open over the router.
class MainNotificationWindow final : public ContainerNotificationWindow
{
public:
    MainNotificationWindow(StateContainer& container, RouterView* router);

    std::optional<NavigatorContext> navigatorContext() override;
    int windowWidth() const override;
    void go(const QString& route) override;
    bool isChatDetailShowing(const QString& roomId) override;
    void openChatDetail(const NavigatorContext& context, const QString& roomId) override;
    [[nodiscard]] QCoro::Task<void> showTeamInvite(NavigatorContext context, QString invitationId,
                                                   std::optional<QString> teamId) override;
    [[nodiscard]] QCoro::Task<void> openMeetingDetails(NavigatorContext context, QString meetingId, bool asPage) override;

private:
    QPointer<RouterView> _router;
};

// A user bound again after the signed-in start, or a failed start: the whole push start, on the
// push service of `userId`'s session when it is the current one.
void reinitializePush(const std::function<AccountSession*()>& currentSession, const QString& userId);

} // namespace tolvik
