#pragma once

#include <functional>

class QObject;
class QString;

namespace tolvik {

class AccountSession;
class AccountSlots;
class BannerReplyWindow;
class InAppAlerts;
class StateContainer;

// At launch of the main window, before anything can arrive: quick actions
// through this window's chat services, banner responses (with the reply
// window where banners take no text), the presenter's in-app slot and its
// clears from other devices, and the message sound. `session` answers the
// signed-in account's session whenever a later step asks (nullptr: none).
void attachNotificationBridges(std::function<AccountSession*()> session);

// The reply window of a chat banner's payload: its reply goes out as "handleInlineReply" for the
// banner's room and recipient, and a sent one takes the banner (`bannerId`, 0: none) away.
BannerReplyWindow* openBannerReply(const QString& payload, int bannerId);

// Resets `alerts` (the frame and the leaving user's tap listeners) at sign-out and account
// switch; the returned function takes the hook back.
std::function<void()> resetInAppAlertsAtSignOut(InAppAlerts& alerts, AccountSlots& slots);

// Once a user is signed in: the alert presenter for that user, and the icon
// badge following the app's count from now on (`owner` ends the listening).
void startSignedInAlerts(const QString& userId, StateContainer& state, QObject* owner);

// The dashboard's open items into the navigation badges' count, from now on (`owner` ends it).
// Reading them loads and follows the dashboard's list before the dashboard is first opened.
void feedDashboardBadge(StateContainer& state, QObject* owner);

} // namespace tolvik
