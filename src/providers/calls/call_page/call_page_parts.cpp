#include "providers/calls/call_page/call_page_parts.h"

#include "core/calls/call_handoff_rules.h"
#include "models/calls/call_deltas.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_state_sync.h"
#include "utils/async/spawn.h"

#include <utility>

namespace tolvik {

CallPageParts::CallPageParts(CallPageState& page, CallPagePartsDeps deps)
    : _page(page)
    , _callState(deps.callState)
    , _callSignals(deps.callSignals)
{
    _teardown = std::make_unique<CallPageTeardown>(page, std::move(deps.teardown));
    const auto leave = [this](CallEndCause cause, CallEndSurface surface) {
        return _teardown->leaveChannel(cause, surface);
    };
    if (!deps.ring.leaveChannel)
        deps.ring.leaveChannel = leave;
    if (!deps.participants.leaveChannel)
        deps.participants.leaveChannel = leave;
    _ring = std::make_unique<CallPageRing>(page, std::move(deps.ring));
    _participants = std::make_unique<CallPageParticipants>(page, std::move(deps.participants));
}

CallPageParts::~CallPageParts()
{
    disconnectSignals();
}

void CallPageParts::disconnectSignals()
{
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        QObject::disconnect(connection);
    _connections.clear();
}

void CallPageParts::start()
{
    if (_started || _disposed)
        return;
    _started = true;
    if (_page.record().callStartedAt)
        _teardown->track();
    _ring->start();
    spawn(_participants->fetchLocalUserProfile(), "call page profile");
    const bool outgoing = _page.args().isOutgoingCall;
    // An answered call's room came with its ring and may be named after the caller.
    if (!outgoing)
        spawn(_participants->resolveCallRoom(_page.args().chatRoom.id), "call page reads its room");
    if (_callState) {
        if (outgoing) {
            _connections.append(QObject::connect(_callState, &CallStateSyncService::ringingDeltas,
                                                 [this](const CallRingingDelta& d) { _ring->onCalleeRinging(d); }));
            _connections.append(QObject::connect(_callState, &CallStateSyncService::declinedDeltas,
                                                 [this](const CallDeclinedDelta& d) { _ring->onCallDeclined(d); }));
        }
        _connections.append(QObject::connect(_callState, &CallStateSyncService::holdDeltas,
                                             [this](const CallHoldDelta& d) { _ring->onHoldDelta(d); }));
    }
    if (_callSignals) {
        // The signals are the account's: every call of this user passes here, each handler compares ids.
        _connections.append(QObject::connect(_callSignals, &CallSignalListener::callSignals,
                                             [this, outgoing](const CallSignal& signal) {
                                                 if (signal.kind == CallSignalKind::end)
                                                     _ring->onCallEndedRemotely(signal.sessionId);
                                                 else if (signal.kind == CallSignalKind::busy && outgoing)
                                                     _ring->onCalleeBusy(signal.sessionId);
                                             }));
    }
}

void CallPageParts::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    disconnectSignals();
    _ring->dispose();
    _participants->dispose();
    _teardown->unregister();
    // A minimised call lives on in its pill; its page's state is taken over again on restore.
    if (!_page.record().minimized)
        _teardown->releaseOnDispose();
}

} // namespace tolvik
