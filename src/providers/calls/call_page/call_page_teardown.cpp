#include "providers/calls/call_page/call_page_teardown.h"

#include "core/calls/call_id.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_ring_watchers.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"

#include <QUrl>

#include <exception>
#include <optional>
#include <utility>

namespace tolvik {

namespace {

QCoro::Task<void> waitTurn(Scheduler& scheduler, qint64 ms = 0)
{
    Completer<void> done;
    const TimerHandle timer = scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

// Runs one step whose failure changes nothing for the end of the call.
QCoro::Task<void> quietly(std::function<QCoro::Task<void>()> step)
{
    if (!step)
        co_return;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (const std::exception&) {
        // The end goes on; each intent and release reports its own failures.
    }
}

void startQuietly(std::function<QCoro::Task<void>()> step, const char* what)
{
    spawn(quietly(std::move(step)), what);
}

// The link page of a call ("/call/<id>?..."): which call it is for, none for another page.
std::optional<QString> teardownLinkedCall(const QString& location)
{
    const QString path = QUrl(location).path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1String("/call/")))
        return std::nullopt;
    const QStringView rest = QStringView(path).mid(6);
    return CallId::canonical(decodeRouteId(rest.left(rest.indexOf(u'/'))));
}

// The window stands on a link page this call may leave: its own, or any when the call has no id.
bool teardownOnOwnLink(const QString& location, const QString& callId)
{
    const std::optional<QString> linked = teardownLinkedCall(location);
    return linked && (callId.isEmpty() || *linked == callId);
}

QCoro::Task<void> redirectAfterMeeting(std::function<QCoro::Task<bool>(QString)> isScheduledMeeting, QString callId,
                                       std::function<bool()> hasWindow,
                                       std::function<QCoro::Task<void>()> refreshRoomMessages,
                                       std::function<QString()> currentPath,
                                       std::function<void(const QString&)> navigate)
{
    if (!isScheduledMeeting || callId.isEmpty())
        co_return;
    bool meeting = false;
    try {
        auto asking = isScheduledMeeting(callId);
        meeting = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return; // not known to be a meeting: stay where the call left the user
    }
    if (!meeting || !hasWindow || !hasWindow())
        co_return;
    co_await quietly(refreshRoomMessages);
    // Another call's link opened meanwhile keeps its page.
    const std::optional<QString> linked = currentPath ? teardownLinkedCall(currentPath()) : std::nullopt;
    if (linked && *linked != callId)
        co_return;
    if (navigate)
        navigate(QStringLiteral("/chats"));
}

} // namespace

// The page's releases as the coordinator keeps them: the coordinator may outlive the page.
class CallPageTeardown::Resources final : public CallResources
{
public:
    explicit Resources(CallPageTeardown* owner) : owner(owner) {}

    void releaseNow() override
    {
        if (owner)
            owner->releaseNow();
    }
    QCoro::Task<void> releaseMedia() override
    {
        if (owner)
            co_await owner->releaseMedia();
    }
    QCoro::Task<void> runFollowUp() override
    {
        if (owner)
            co_await owner->runFollowUp();
    }

    CallPageTeardown* owner;
};

CallPageTeardown::CallPageTeardown(CallPageState& page, CallPageTeardownDeps deps)
    : _page(page)
    , _deps(std::move(deps))
    , _resources(std::make_shared<Resources>(this))
{
}

CallPageTeardown::~CallPageTeardown()
{
    _resources->owner = nullptr;
}

std::shared_ptr<CallResources> CallPageTeardown::resources() const
{
    return _resources;
}

QString CallPageTeardown::callId() const
{
    return CallId::canonical(_page.record().sessionId);
}

qint64 CallPageTeardown::secondsSinceStart() const
{
    const auto& startedAt = _page.record().callStartedAt;
    if (!startedAt)
        return 0;
    return std::max<qint64>(0, _deps.clock.now().millisSince(*startedAt) / 1000);
}

void CallPageTeardown::track()
{
    if (_deps.coordinator && !callId().isEmpty())
        _deps.coordinator->track(callId(), _resources);
}

void CallPageTeardown::unregister()
{
    if (_deps.coordinator && !callId().isEmpty())
        _deps.coordinator->unregisterIfCurrent(callId(), _resources.get());
}

void CallPageTeardown::traceLine(const QString& feature, const QString& message, const Json& fields)
{
    if (_deps.trace)
        _deps.trace(feature, message, fields);
}

void CallPageTeardown::afterNextFrame(std::function<void()> work)
{
    // Not tied to the page: route changes and refreshes run after the call surface has gone.
    const TimerHandle timer = _deps.scheduler.singleShot(0, std::move(work));
    Q_UNUSED(timer);
}

QCoro::Task<void> CallPageTeardown::leaveChannel(CallEndCause cause, CallEndSurface surface)
{
    if (_page.record().ended)
        co_return;
    _page.update([](CallPageRecord& r) {
        r.ended = true;
        r.durationText = QStringLiteral("00:00");
    });
    const QString id = callId();
    CallTeardownCoordinator* coordinator = _deps.coordinator;
    if (coordinator && !id.isEmpty() && coordinator->isTracked(id)) {
        const bool owner = coordinator->isOwnedBy(id, _resources.get());
        auto teardown = coordinator->tearDown(cause, id, surface);
        // The coordinator releases only its recorded owner.
        if (!owner)
            releaseNow();
        co_await std::move(teardown);
        co_return;
    }
    const CallPageRecord& r = _page.record();
    const bool settled = r.outcome.has_value() || r.callStartedAt.has_value();
    const bool owesCancel = owesCancelOnEnd(cause, _page.args().isOutgoingCall, id, settled);
    if (_deps.setInCall)
        _deps.setInCall(false);
    capturePostHogEnd();
    if (_page.isMounted() && _deps.optimisticLeave)
        _deps.optimisticLeave(id, static_cast<int>(r.remotes.size()));
    const std::function<void()> closeSurfaces = surfaceCloser();
    // Started before the surfaces close: ending the overlay may take the page with it, and the
    // intents must not depend on the page still being there.
    spawn(endCallInBackground(owesCancel, cause == CallEndCause::hungUp), "call page end");
    closeSurfaces();
}

QCoro::Task<void> CallPageTeardown::endCallInBackground(bool owesCancel, bool hangUp)
{
    const AliveGuard alive = _alive.guard();
    const QString id = callId();
    const QString sessionId = _page.record().sessionId;
    // Steps after the intents run even when the page went meanwhile.
    const auto afterCallCheck = _deps.afterCallCheck;
    const auto clearPersistedCall = _deps.clearPersistedCall;
    if (owesCancel) {
        traceLine(QStringLiteral("cancel"), QStringLiteral("caller hung up before anyone answered"));
        if (_deps.flushTrace)
            _deps.flushTrace();
        if (_deps.cancelCall)
            startQuietly([cancel = _deps.cancelCall, id] { return cancel(id); }, "call page cancel");
    }
    reportCallQuality();
    if (!id.isEmpty() && !_page.record().kickedElsewhere) {
        auto intent = hangUp ? _deps.hangUpCall : _deps.leaveCall;
        if (intent) {
            auto sending = quietly([intent, id] { return intent(id); });
            co_await std::move(sending);
        }
    }
    if (alive) {
        std::shared_ptr<CallMediaEngine> engine = _page.engineBinding().engine();
        _page.engineBinding().stop();
        if (engine && _deps.releaseEngine) {
            auto release = _deps.releaseEngine;
            auto releasing = quietly([release, engine] { return release(engine); });
            co_await std::move(releasing);
        }
    }
    if (alive) {
        _deps.registry.sessions().remove(sessionId);
        _deps.registry.setEngine(sessionId, nullptr);
    }
    if (afterCallCheck && !id.isEmpty())
        startQuietly([afterCallCheck, id] { return afterCallCheck(id); }, "call page after-call check");
    if (clearPersistedCall)
        clearPersistedCall();
    if (!alive)
        co_return;
    afterNextFrame([this, alive] {
        if (alive && _page.isMounted() && _deps.refreshProviders)
            _deps.refreshProviders();
    });
}

void CallPageTeardown::reportCallQuality()
{
    const CallPageRecord& r = _page.record();
    const QString id = callId();
    if (id.isEmpty() || !r.callStartedAt || !_deps.reportQuality)
        return;
    CallQualityReport report;
    report.callId = id;
    report.connectionDrops = r.connectionDrops;
    report.durationSeconds = secondsSinceStart();
    if (r.worstQuality)
        report.worstQuality = callNetworkQualityName(*r.worstQuality);
    std::optional<CallQualityFigures> measured;
    if (_page.engineBinding().engine() && _deps.measuredQuality)
        measured = _deps.measuredQuality();
    startQuietly([send = _deps.reportQuality, report, measured] { return send(report, measured); },
                 "call quality report");
}

void CallPageTeardown::capturePostHogEnd()
{
    if (!_deps.analytics)
        return;
    const ChatRoom& room = _page.args().chatRoom;
    Json props = {{"call_type", chatRoomTypeName(room.type).toStdString()},
                  {"is_video", _page.args().callType == CallType::video},
                  {"duration_seconds", secondsSinceStart()}};
    _deps.analytics(QStringLiteral("call_ended"), props);
}

std::function<void()> CallPageTeardown::surfaceCloser() const
{
    // Copies only: ending the overlay may destroy the page and this part with it.
    return [scheduler = &_deps.scheduler, endOverlay = _deps.endOverlayCall, refresh = _deps.refreshRoomMessages,
            currentPath = _deps.currentPath, popRoute = _deps.popRoute, navigate = _deps.navigate,
            isMeeting = _deps.isScheduledMeeting, hasWindow = _deps.hasWindow, holdController = _deps.holdController,
            showNotice = _deps.showNotice, id = callId()] {
        // After the next frame, so that they follow the surface's going.
        const TimerHandle refreshing
            = scheduler->singleShot(0, [refresh] { startQuietly(refresh, "call page room refresh"); });
        // Only this call's own link page is left: a link to another call opened while this one was
        // ending keeps its page.
        const TimerHandle landing = scheduler->singleShot(0, [currentPath, popRoute, navigate, id] {
            if (!currentPath || !teardownOnOwnLink(currentPath(), id))
                return;
            // Back to where the link was opened from (no further), at most 20 routes, then the chats.
            for (int i = 0; i < kMaxRoutePops && teardownOnOwnLink(currentPath(), id) && popRoute && popRoute(); ++i) {
            }
            if (teardownOnOwnLink(currentPath(), id) && navigate)
                navigate(QStringLiteral("/chats"));
        });
        Q_UNUSED(refreshing);
        Q_UNUSED(landing);
        if (endOverlay)
            endOverlay();
        spawn(redirectAfterMeeting(isMeeting, id, hasWindow, refresh, currentPath, navigate), "call page meeting redirect");
        CallHoldController* hold = holdController ? holdController() : nullptr;
        if (hold && hold->resumeStore().heldSessionId)
            spawn(offerResume(*scheduler, hasWindow, holdController, showNotice), "call page resume offer");
    };
}

QCoro::Task<void> CallPageTeardown::offerResume(Scheduler& scheduler, std::function<bool()> hasWindow,
                                                std::function<CallHoldController*()> holdController,
                                                std::function<QCoro::Task<CallNoticeClose>(CallNotice)> showNotice)
{
    co_await waitTurn(scheduler);
    while (true) {
        if (!hasWindow || !hasWindow() || !holdController || !showNotice)
            co_return;
        CallHoldController* hold = holdController();
        if (!hold)
            co_return;
        const std::optional<QString> held = hold->resumeStore().heldSessionId;
        if (!held)
            co_return;
        if (!hold->isHeld(*held)) {
            hold->resumeStore().clearHeld();
            co_return;
        }
        CallNotice notice;
        notice.message = QStringLiteral("Your held call is waiting");
        notice.actionLabel = QStringLiteral("Resume");
        CallNoticeClose closed = CallNoticeClose::hidden;
        try {
            auto showing = showNotice(notice);
            closed = co_await std::move(showing);
        } catch (const std::exception&) {
            co_return; // no notice could be shown: the call stays held
        }
        // The account may have gone, or another surface taken the held call, meanwhile.
        hold = holdController();
        if (!hold || hold->resumeStore().heldSessionId != held)
            co_return;
        switch (closed) {
        case CallNoticeClose::action: {
            hold->resumeStore().consumeHeld();
            auto resuming = quietly([hold, id = *held]() -> QCoro::Task<void> { co_await hold->resume(id); });
            co_await std::move(resuming);
            co_return;
        }
        case CallNoticeClose::dismissed: {
            hold->resumeStore().consumeHeld();
            auto tearing = quietly([hold, id = *held] { return hold->tearDownHeld(id); });
            co_await std::move(tearing);
            co_return;
        }
        case CallNoticeClose::replaced:
            // Only the user's own dismiss ends a held call: a notice pushed away comes back.
            co_await waitTurn(scheduler);
            break;
        case CallNoticeClose::hidden:
            co_await waitTurn(scheduler, 1000);
            break;
        }
    }
}

void CallPageTeardown::releaseNow()
{
    if (_page.record().outgoingRinging) {
        if (_deps.stopRingback)
            _deps.stopRingback();
        _page.update([](CallPageRecord& r) {
            r.outgoingRinging = false;
            r.calleeAlerting = false;
        });
    }
    capturePostHogEnd();
    if (_page.isMounted() && _deps.optimisticLeave)
        _deps.optimisticLeave(callId(), static_cast<int>(_page.record().remotes.size()));
    const std::function<void()> closeSurfaces = surfaceCloser();
    const auto clearPersistedCall = _deps.clearPersistedCall;
    CallSessionRegistry& registry = _deps.registry;
    const QString sessionId = _page.record().sessionId;
    closeSurfaces();
    if (clearPersistedCall)
        clearPersistedCall();
    registry.clearSession(sessionId);
}

QCoro::Task<void> CallPageTeardown::releaseMedia()
{
    std::shared_ptr<CallMediaEngine> engine = _page.engineBinding().engine();
    _page.engineBinding().stop();
    if (engine && _deps.releaseEngine) {
        auto release = _deps.releaseEngine;
        auto releasing = quietly([release, engine] { return release(engine); });
        co_await std::move(releasing);
    }
}

QCoro::Task<void> CallPageTeardown::runFollowUp()
{
    const QString id = callId();
    if (_deps.afterCallCheck && !id.isEmpty())
        startQuietly([check = _deps.afterCallCheck, id] { return check(id); }, "call page after-call check");
    const AliveGuard alive = _alive.guard();
    afterNextFrame([this, alive] {
        if (alive && _page.isMounted() && _deps.refreshProviders)
            _deps.refreshProviders();
    });
    co_return;
}

void CallPageTeardown::releaseOnDispose()
{
    const QString id = callId();
    const bool anotherOwns = _deps.coordinator && !id.isEmpty() && _deps.coordinator->isTracked(id)
        && !_deps.coordinator->isOwnedBy(id, _resources.get());
    const QString sessionId = _page.record().sessionId;
    std::shared_ptr<CallMediaEngine> own = _page.engineBinding().engine();
    std::shared_ptr<CallMediaEngine> stranded = registryEngine(_deps.registry, sessionId);
    const CallDisposeRelease release = callDisposeRelease(anotherOwns, own != nullptr, stranded != nullptr);
    if (release == CallDisposeRelease::nothing && anotherOwns)
        return;
    // The call's entries go with its last page, engine or not.
    _deps.registry.clearSession(sessionId);
    std::shared_ptr<CallMediaEngine> engine;
    if (release == CallDisposeRelease::ownEngine) {
        _page.engineBinding().stop();
        engine = own;
    } else if (release == CallDisposeRelease::strandedEngine) {
        engine = stranded;
    }
    if (engine && _deps.releaseEngine)
        startQuietly([releaseEngine = _deps.releaseEngine, engine] { return releaseEngine(engine); },
                     "call page engine release");
}

void CallPageTeardown::persistForRejoin()
{
    const QString sessionId = _page.record().sessionId;
    if (sessionId.isEmpty() || !_deps.persistActiveCall)
        return;
    const QString roomId = _page.record().callChatRoomId.value_or(_page.args().chatRoom.id);
    _deps.persistActiveCall(_page.args().callType == CallType::video ? QStringLiteral("video") : QStringLiteral("voice"),
                            roomId, sessionId);
}

bool CallPageTeardown::canSwapHeld() const
{
    CallHoldController* hold = _deps.holdController ? _deps.holdController() : nullptr;
    if (!hold)
        return false;
    const auto& held = hold->resumeStore().heldSessionId;
    return held && *held != _page.record().sessionId && hold->isHeld(*held);
}

QCoro::Task<void> CallPageTeardown::swapHeldAndActive()
{
    CallHoldController* hold = _deps.holdController ? _deps.holdController() : nullptr;
    if (!hold)
        co_return;
    const std::optional<QString> other = hold->resumeStore().heldSessionId;
    const QString own = _page.record().sessionId;
    if (!other || *other == own || own.isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    const bool heldNow = co_await hold->hold(own);
    // A call that could not be held stays the active one; the other keeps waiting.
    if (!heldNow || !alive)
        co_return;
    hold = _deps.holdController();
    if (!hold)
        co_return;
    hold->resumeStore().heldSessionId = own;
    co_await hold->resume(*other);
}

} // namespace tolvik
