#pragma once

#include "models/chat/messages/chat_enums.h"
#include "services/calls/call_teardown_coordinator.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallHoldController;
class CallMediaEngine;
class CallPageState;
class CallSessionRegistry;
class Clock;
class Scheduler;
struct CallQualityFigures;

// How a floating notice went away.
enum class CallNoticeClose {
    action,    // its action button
    dismissed, // the user closed it
    replaced,  // another notice pushed it away
    hidden,    // its window went away or hid it
};

// A floating notice that stays until it is closed.
struct CallNotice
{
    QString message;
    QString actionLabel;
    qint64 nominalMs = 12000;
};

// What the quality report of a call's end carries.
struct CallQualityReport
{
    QString callId;
    int connectionDrops = 0;
    qint64 durationSeconds = 0;
    std::optional<QString> worstQuality; // the quality's name
};

// What the page's end asks of the account and the window. Empty functions are steps with
// nothing to do here.
struct CallPageTeardownDeps
{
    Clock& clock;
    Scheduler& scheduler;
    CallSessionRegistry& registry;
    // None: every call counts as untracked.
    CallTeardownCoordinator* coordinator = nullptr;

    std::function<QCoro::Task<void>(QString callId)> cancelCall;
    std::function<QCoro::Task<void>(QString callId)> hangUpCall;
    std::function<QCoro::Task<void>(QString callId)> leaveCall;
    // The end's quality report (POST "/calls/report-quality").
    std::function<QCoro::Task<void>(CallQualityReport report, std::optional<CallQualityFigures> measured)>
        reportQuality;
    std::function<std::optional<CallQualityFigures>()> measuredQuality;
    std::function<void(const QString& event, const Json& properties)> analytics;
    std::function<void(bool inCall)> setInCall;
    std::function<void()> stopRingback;
    // Remembers the call as just left, with the number of others still in it.
    std::function<void(const QString& callId, int othersInCall)> optimisticLeave;
    // The overlay's end of the call.
    std::function<void()> endOverlayCall;
    std::function<QCoro::Task<void>()> refreshRoomMessages;
    // The router: the current path, one pop (false: nothing to pop), a navigation.
    std::function<QString()> currentPath;
    std::function<bool()> popRoute;
    std::function<void(const QString& path)> navigate;
    // A root navigator exists (a window is up to show routes and notices).
    std::function<bool()> hasWindow;
    std::function<QCoro::Task<bool>(QString callId)> isScheduledMeeting;
    // The account's hold controller now; none after sign-out.
    std::function<CallHoldController*()> holdController;
    // Shows a notice that stays until closed and answers how it closed.
    std::function<QCoro::Task<CallNoticeClose>(CallNotice notice)> showNotice;
    std::function<void()> clearPersistedCall;
    std::function<void(const QString& callType, const QString& roomId, const QString& sessionId)> persistActiveCall;
    // The after-call check of the call's state.
    std::function<QCoro::Task<void>(QString callId)> afterCallCheck;
    // Refreshes the documents list and invalidates the task lists.
    std::function<void()> refreshProviders;
    // Releases an engine: forgets it in the voice registry, then leaves its media room.
    std::function<QCoro::Task<void>(std::shared_ptr<CallMediaEngine> engine)> releaseEngine;
    std::function<void(const QString& feature, const QString& message, const Json& fields)> trace;
    std::function<void()> flushTrace;
};

// The end of a call page's call: the one leave entry point, the hand-over to the teardown
// coordinator or the page's own end sequence, the releases the coordinator asks for, the quality
// report, the routes after a call, saving the call for a rejoin and the held call's resume offer.
class CallPageTeardown
{
public:
    static constexpr int kMaxRoutePops = 20;

    CallPageTeardown(CallPageState& page, CallPageTeardownDeps deps);
    ~CallPageTeardown();
    CallPageTeardown(const CallPageTeardown&) = delete;
    CallPageTeardown& operator=(const CallPageTeardown&) = delete;

    // The page's resources as the coordinator keeps them; they do nothing once the page is gone.
    std::shared_ptr<CallResources> resources() const;
    // Records this page as the call's owner with the coordinator.
    void track();
    // Drops the ownership when this page still holds it.
    void unregister();

    // Ends or leaves the call once per page; a later call does nothing.
    [[nodiscard]] QCoro::Task<void> leaveChannel(CallEndCause cause = CallEndCause::leaving,
                                                 CallEndSurface surface = CallEndSurface::callScreen);

    // The coordinator's release steps.
    void releaseNow();
    [[nodiscard]] QCoro::Task<void> releaseMedia();
    [[nodiscard]] QCoro::Task<void> runFollowUp();

    // What the page's disposal releases when the page was not minimised.
    void releaseOnDispose();

    void persistForRejoin();
    bool canSwapHeld() const;
    // Holds this call, parks it in the held slot and resumes the other one.
    [[nodiscard]] QCoro::Task<void> swapHeldAndActive();

    // Shows "Your held call is waiting" until the user resumes or dismisses it; a notice pushed
    // away by another or hidden with its window comes back while the call is still held.
    static QCoro::Task<void> offerResume(Scheduler& scheduler, std::function<bool()> hasWindow,
                                         std::function<CallHoldController*()> holdController,
                                         std::function<QCoro::Task<CallNoticeClose>(CallNotice)> showNotice);

private:
    class Resources;

    [[nodiscard]] QCoro::Task<void> endCallInBackground(bool owesCancel, bool hangUp);
    void reportCallQuality();
    void capturePostHogEnd();
    // Closes the overlay, lands the routes after a call link, leaves a scheduled meeting's call for
    // the chats and offers the held call; made of copies, so it runs on when the page goes.
    std::function<void()> surfaceCloser() const;
    void afterNextFrame(std::function<void()> work);
    void traceLine(const QString& feature, const QString& message, const Json& fields = Json::object());
    QString callId() const;
    qint64 secondsSinceStart() const;

    CallPageState& _page;
    CallPageTeardownDeps _deps;
    std::shared_ptr<Resources> _resources;
    AliveToken _alive;
};

} // namespace tolvik
