#pragma once

#include "models/calls/call_engine.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class CallRingWindow;
class DesktopNotifications;
class Preferences;
struct DesktopNotificationResponse;

// The ring layer of this desktop, where other systems have a system call interface: a ring
// shows our own ring window and one desktop notification with "accept" and "decline"; hiding
// the ring closes both, and after 45 s the ring goes by itself. What the user chooses comes
// back as the system call interface's actions ("answer", "end").
class RingWindowCallKit final : public CallKitService
{
public:
    static constexpr qint64 kRingDurationMs = 45'000;
    static constexpr const char* kPayloadPrefix = "call.incoming:";

    struct Ports
    {
        Clock& clock;
        Scheduler& scheduler;
        Preferences& preferences;
        // None: the ring window only.
        DesktopNotifications* notifications = nullptr;
        // CallKitEndRouter.noteRingShown of the signed-in account.
        std::function<void(QString callKey)> noteRingShown;
        // The decline intent (SupabaseCallService.declineCallSession); may throw.
        std::function<QCoro::Task<void>(QString callId)> sendDecline;
        // The user's choice as a system call interface action: {"action": "answer" | "end", "uuid", ...}.
        std::function<void(Json action)> onAction;
        // A plain tap on the notification: brings the main window forward.
        std::function<void()> wakeWindow;
    };

    explicit RingWindowCallKit(Ports ports);
    ~RingWindowCallKit() override;

    [[nodiscard]] QCoro::Task<void> initialize() override;
    [[nodiscard]] QCoro::Task<void> showIncomingCall(QString callerAvatar, QString callTitle, QString callerName,
                                                     Json data, bool video, QString callKey,
                                                     std::optional<QString> workspaceLabel) override;
    [[nodiscard]] QCoro::Task<void> applyCallKitMute(QString callKitId, bool muted) override;
    [[nodiscard]] QCoro::Task<void> dismissLocally(QString callKey) override;
    [[nodiscard]] QCoro::Task<void> declineFromSystemUi(QString callId) override;
    bool handleChannelEvent(const QString& method, const Json& arguments) override;

    // A response to one of our call notifications; false for any other notification.
    bool handleNotificationResponse(const DesktopNotificationResponse& response);

    // The ring shown now: the window and the key it rings for.
    CallRingWindow* window() const;
    std::optional<QString> ringingKey() const;
    std::optional<bool> muteMark(const QString& callKitId) const;

    // The notification id of a call: stable per canonical id.
    static int notificationIdFor(const QString& callKey);
    // The system call interface's id form: trimmed, lower-cased, one "call_" dropped.
    static QString canonicalKey(const QString& callKey);

private:
    struct Ring
    {
        QString key;
        QString canonical;
        Json data;
        bool video = false;
        QString callerName;
        QString callerId;
        QString avatar;
    };
    void act(const QString& verb, bool withVideo);
    void hideRing();

    Ports _ports;
    std::optional<Ring> _ring;
    QPointer<CallRingWindow> _window;
    TimerHandle _timeout;
    QHash<QString, bool> _muteMarks;
    std::optional<QString> _videoRequest;
};

} // namespace tolvik
