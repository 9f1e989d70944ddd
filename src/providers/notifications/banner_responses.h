#pragma once

#include "services/notifications/entry_trace.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class LocalNotificationService;
class NotificationHandlerService;
class Preferences;
struct DesktopNotificationResponse;

// The parts of a chat banner's payload "chat:<room>:<message>:<team>:<recipient>".
// The room of at least two parts with "chat" first; none when empty.
std::optional<QString> roomOfPayload(const std::optional<QString>& payload);
// Only a payload of exactly five parts names its recipient (in lower case).
std::optional<QString> recipientOfPayload(const std::optional<QString>& payload);

// What the responses reach; empty members are the process's own.
struct BannerResponsePorts
{
    NotificationHandlerService* handler = nullptr;
    LocalNotificationService* banners = nullptr;
    Preferences* prefs = nullptr;
    EntryTrace* trace = nullptr;
    // The signed-in session's token for swipe reports; none: no token, nothing is reported.
    std::function<std::optional<QString>()> currentToken;
    // The sign-in's token for swipes reported without the window (refreshed when expired); none:
    // no token, nothing is reported.
    std::function<QCoro::Task<std::optional<QString>>()> backgroundToken;
    // This device's id; none: FCMService.
    std::function<QCoro::Task<QString>()> deviceId;
    // Asks for a reply where the desktop cannot take one in the banner:
    // (payload, banner id). None: the "Reply" action does nothing.
    std::function<void(QString payload, int bannerId)> promptReply;
    // A meeting capture banner's tap, told to the signed-in account's capture: whether it was
    // handled. None: taken as handled, as nobody is signed in to tell.
    std::function<bool(const QString& payload)> meetingCaptureTap;
    // An incoming call's banner, told to the ring layer: whether it was one. None: no call banners.
    std::function<bool(const DesktopNotificationResponse& response)> callRing;
    // A banner's own tap brings the app's window back (from minimised or behind others) before it
    // opens what the banner tells of. None: the window stays where it is.
    std::function<void()> showWindow;
};

// What the user does with a banner: taps route to their screen (every path
// traced), card actions (reply, mark as read, mute) run for the banner's
// recipient, replies join the room's card lines, swipes are reported, and the
// tracker notice's answers go to the tracker.
class BannerResponses
{
public:
    static constexpr qint64 kCardDeadlineMs = 5000;

    BannerResponses() = delete;

    static void setPorts(BannerResponsePorts ports);
    // Makes it the process banner poster's response handler.
    static void attach(BannerResponsePorts ports = {});

    // A response while the window runs.
    [[nodiscard]] static QCoro::Task<void> onNotificationTapped(DesktopNotificationResponse response);
    // A response where no window runs: swipes and card actions only.
    [[nodiscard]] static QCoro::Task<void> handleBackgroundNotificationTapped(DesktopNotificationResponse response);
    // A payload the host's own channel reports tapped.
    [[nodiscard]] static QCoro::Task<bool> handlePayloadTap(QString payload);
    [[nodiscard]] static QCoro::Task<bool> handleNotificationPayload(std::optional<QString> payload,
                                                                     EntryPoint point = EntryPoint::localTap);
    [[nodiscard]] static QCoro::Task<bool> runCardAction(QString actionId, std::optional<QString> input,
                                                         std::optional<int> bannerId, QString payload);
    [[nodiscard]] static QCoro::Task<bool> replyFromCard(std::optional<QString> roomId, QString text,
                                                         std::optional<int> bannerId,
                                                         std::optional<QString> recipientId);
    [[nodiscard]] static QCoro::Task<int> drainSwipes();
    static bool isCardAction(const QString& actionId, const std::optional<QString>& input);
};

} // namespace tolvik
