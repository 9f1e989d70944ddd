#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class AccountSession;
class ChatNotifier;

// The signed-in account's session when asked (nullptr: none), for steps that run later than set up.
using CurrentAccountSession = std::function<AccountSession*()>;

// The notification stacks; this program starts the desktop one.
enum class NotificationStack { desktop };

// What the desktop stack starts; empty members are the process's own.
struct PlatformNotificationPorts
{
    std::function<QCoro::Task<void>()> initializeBanners;
    std::function<QCoro::Task<bool>()> requestPermissions;
    // Started, not awaited: it reports its own failures.
    std::function<void(QString userId)> registerForPush;
    std::function<QCoro::Task<void>(QString userId)> initializeRealtime;
    std::function<QCoro::Task<void>(QString userId)> initializeListener;
    std::function<QCoro::Task<void>()> initializeTapRouting;
    // Whose realtime services the empty members start: the session of the user being started
    // when they run; none, or another user's: those steps are skipped.
    CurrentAccountSession session;
};

// Banners, their permission, push registration (not awaited), then the
// realtime message service and the call-ring listener side by side. A failure
// of an awaited step fails the whole.
[[nodiscard]] QCoro::Task<void> initializePlatformNotifications(QString userId, PlatformNotificationPorts ports = {});

// The notification part of the signed-in start: the desktop stack beside the
// tap routing's set-up, then the full channel dispatcher. When the stack fails
// the early handler stays and push starts on its own for the user.
[[nodiscard]] QCoro::Task<bool> runSignedInNotifications(QString userId, ChatNotifier& chat,
                                                         std::function<QCoro::Task<void>()> checkSharedContent,
                                                         PlatformNotificationPorts ports = {});

// The realtime members of the call hand-offs (rebinding and teardown at
// sign-in changes) where the call engine left them empty, over the account
// session current when each runs.
void installNotificationHandoffs(CurrentAccountSession session);

} // namespace tolvik
