#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/notifications/alert_frame.h"
#include "providers/notifications/notification_window.h"
#include "services/notifications/entry_trace.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class HostChannels;
struct CallEngine;

// What the routing may have replaced (tests); the defaults are the real thing.
struct NotificationHandlerOptions
{
    EntryTrace* trace = nullptr;      // none: EntryTrace::instance()
    HostChannels* channels = nullptr; // none: HostChannels::instance()
    // The app-ready gate's local readiness. Default: AppReadyGate.
    std::function<bool()> isLocalReady;
    std::function<QCoro::Task<void>()> localReady;
    // A local banner's payload tapped; (payload, action). Default: none, the tap is only traced.
    std::function<QCoro::Task<void>(QString payload, std::optional<QString> action)> localPayloadTap;
    // Opens the notification tray. Default: LocalNotificationService.
    std::function<void()> openTray;
    // Whether the hosted sign-in client is set up. Default: what start-up attached (attachSignIn),
    // else not yet.
    std::function<bool()> supabaseReady;
    // Default: the attached sign-in's user, else nobody.
    std::function<std::optional<QString>()> signedInUserId;
    // The call session ("status", ...); none when unknown. Default: the attached lookup over the
    // signed-in account's client, else none (the call is presented unchecked).
    std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupCall;
    // The call engine's parts. Default: CallEngine::installed().
    CallEngine* calls = nullptr;
};

// The verdict of the open check, four seconds after a chat navigation.
struct ChatOpenVerdict
{
    EntryOutcome outcome = EntryOutcome::opened;
    std::optional<EntryReason> reason;
    std::optional<QString> detail;
    bool verified = true;
    bool operator==(const ChatOpenVerdict&) const = default;
};

// The main window's one place that turns a tap (a banner, an opened push, an
// intent, an in-app alert, a tray row) into navigation. Every opening is an
// entry attempt, finished exactly once.
class NotificationHandlerService
{
public:
    static constexpr qint64 kDuplicateWindowMicros = 10'000'000;
    static constexpr qint64 kNavigatorWaitMs = 15000;
    static constexpr qint64 kNavigatorPollMs = 200;
    static constexpr qint64 kReadyWaitMs = 8000;
    static constexpr qint64 kThreadReadMs = 2000;
    static constexpr qint64 kHydrateWaitMs = 2000;
    static constexpr qint64 kOpenCheckMs = 4000;
    static constexpr int kNarrowWidth = 768;
    static constexpr const char* kChannel = "tolvik/notifications";

    static NotificationHandlerService& instance();

    explicit NotificationHandlerService(NotificationHandlerOptions options = {});
    ~NotificationHandlerService();
    NotificationHandlerService(const NotificationHandlerService&) = delete;
    NotificationHandlerService& operator=(const NotificationHandlerService&) = delete;

    // What start-up hands over of the sign-in; members the options gave are kept.
    void attachSignIn(std::function<bool()> ready, std::function<std::optional<QString>()> signedInUserId,
                      std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupCall);

    // The window taps navigate in; none until the main window installs it.
    void setWindow(NotificationWindow* window) { _window = window; }
    NotificationWindow* window() const { return _window; }
    EntryTrace& trace() const;

    // Registers the banner categories with the host; failures ignored.
    [[nodiscard]] QCoro::Task<void> initialize();
    // {"notification_data": map, "action": text} as the host reports a tap.
    [[nodiscard]] QCoro::Task<bool> handleNotificationTap(Json arguments);
    [[nodiscard]] QCoro::Task<bool> handleChatNotificationTap(Json data, EntryAttemptPtr attempt = nullptr,
                                                              EntryPoint point = EntryPoint::inApp);
    [[nodiscard]] QCoro::Task<bool> openChatRoom(QString roomId, EntryPoint point = EntryPoint::inApp);
    [[nodiscard]] QCoro::Task<bool> openAlert(AlertFrame alert);
    // Runs an opening under an entry attempt of its own.
    [[nodiscard]] QCoro::Task<bool> trackEntry(EntryPoint point, EntryTarget target,
                                               std::function<QCoro::Task<bool>()> open);
    struct SettingsAnchorTarget
    {
        QString anchor;
        QString section;
    };
    [[nodiscard]] QCoro::Task<bool> openTargetRoute(QString route, bool followsWorkspace, EntryPoint point,
                                                    std::optional<SettingsAnchorTarget> anchor,
                                                    std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<bool> handleMeetingReminderTap(QString meetingId);
    [[nodiscard]] QCoro::Task<bool> handleTeamInviteTap(QString invitationId, std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<bool> handleApprovalNotificationTap();
    // SendWithheldException passes through to the caller.
    [[nodiscard]] QCoro::Task<bool> handleMarkAsReadFromLocalNotifications(Json data, SendPermit permit);

    void openNotificationTray();

    // A tapped or answered call notification, an early answer replayed, or a
    // ring a listener found: dropped, stashed until sign-in, answered or
    // presented. True when answered or presented.
    [[nodiscard]] QCoro::Task<bool> handleCallNotificationTap(Json data);
    // Replays the call stashed before the app was up, once it is; none: instance().
    [[nodiscard]] static QCoro::Task<void> tryProcessPendingCall(NotificationHandlerService* service = nullptr);
    static std::optional<Json> pendingCall();
    static void clearPendingCallForTesting();

    static ChatOpenVerdict chatOpenVerdict(const QString& roomId, ChatLoadState loadState, int messageCount, bool seen,
                                           const std::optional<QString>& selectedRoomId, bool superseded);
    // None for null, a text as it is, any other value in its text form.
    static std::optional<QString> safeString(const Json& value);
    static std::optional<QString> safeString(const Json& map, const char* key);
    static std::optional<QString> nonEmpty(const Json& map, const char* key);
    // A failure's type as the entry trace's "detail" names it.
    static QString failureName(const std::exception_ptr& error);

    int navigationSequence() const { return _navigationSeq; }

private:
    struct ChatNavigation
    {
        QString roomId;
        std::optional<QString> teamHint;
        std::optional<QString> parentRoomId;
        std::optional<QString> rootRoomId;
        ChatTapMessage message;
    };
    struct ThreadLookup
    {
        ChatRoom room;
        bool placeholder = false;
    };

    [[nodiscard]] QCoro::Task<std::optional<NavigatorContext>> awaitNavigatorContext();
    [[nodiscard]] QCoro::Task<bool> navigateToChat(NavigatorContext context, ChatNavigation navigation,
                                                   EntryAttemptPtr attempt);
    [[nodiscard]] QCoro::Task<void> verifyChatOpen(EntryAttemptPtr attempt, QString roomId, int sequence);
    [[nodiscard]] QCoro::Task<void> applyServerThread(QString roomId, std::function<bool()> sameAccount);
    std::optional<ThreadLookup> threadFor(const ChatNavigation& navigation);
    // Finishes the attempt when the window lost its navigator or a newer navigation began.
    bool stillCurrent(const NavigatorContext& context, int sequence, EntryAttempt& attempt);
    bool isLocalReady() const;
    [[nodiscard]] QCoro::Task<bool> answerOrPresentCall(Json data, QString sessionId, bool* connectingShown);
    bool supabaseReady() const;
    std::optional<QString> signedInUserId() const;
    CallEngine& calls() const;

    NotificationHandlerOptions _options;
    NotificationWindow* _window = nullptr;
    // First tap time per "<room>:<message>", for the duplicate window.
    QHash<QString, qint64> _recentChatTaps;
    int _navigationSeq = 0;
    AliveToken _alive;
};

} // namespace tolvik
