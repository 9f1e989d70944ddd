#pragma once

#include "core/calls/call_handoff_rules.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A call participation the sweep found: one it left, or one held on another device.
struct OrphanedCallInfo
{
    QString callId;
    std::optional<QString> chatRoomId;
    int otherActiveParticipants = 0;
    QString status; // e.g. "ongoing"
    std::optional<Instant> endedAt;
    QString heldByDevice;
};

struct OrphanSweepOutcome
{
    QList<OrphanedCallInfo> left;
    QList<OrphanedCallInfo> heldElsewhere;
};

// What the root view's call hand-offs need of the call engine, the realtime
// services and push. The call engine installs them; every member may be left
// empty and its step is then skipped (push registration stays empty on Linux).
struct CallHandoffPorts
{
    // Teardown, in this order.
    std::function<QCoro::Task<void>()> unsubscribeNotificationChannels;
    std::function<QCoro::Task<void>()> disposeRealtimeListener;
    std::function<QCoro::Task<void>()> stopCallListener;
    // Rebind: the first two in parallel, then push registration.
    std::function<QCoro::Task<void>(QString userId)> initNotificationChannels;
    std::function<QCoro::Task<void>(QString userId)> initRealtimeListener;
    std::function<QCoro::Task<void>(QString userId)> registerForPush;

    // What can block a sweep.
    std::function<std::optional<QString>()> trackedSession;
    std::function<bool()> callPageActive;
    std::function<bool()> voiceCallActive;
    // Sessions answered on this device and when (the last minute's count).
    std::function<QHash<QString, Instant>()> answeredAt;

    // Whether the hosted sign-in client has a signed-in user.
    std::function<bool()> signedIn;
    // Leaves the abandoned participations; asks `signals` again before each leave.
    std::function<QCoro::Task<OrphanSweepOutcome>(std::function<CallSweepSignals()> signals)> cleanupOrphanedCallParticipation;
    // The recently-left store (entries count for 180 s).
    std::function<void(const QString& callId, int otherActive, Instant at)> rememberLastLeft;
    // Releases a left call's local artifacts (the engine canonicalises the id).
    std::function<QCoro::Task<void>(QString callId)> releaseCallArtifacts;
    // The call this device was in when the app last stopped, once: {"session_id", "chat_room_id"}.
    std::function<std::optional<Json>()> consumePendingRejoin;
    // Publishes a busy answer to the call surfaces.
    std::function<QCoro::Task<void>(QString sessionId)> signalCallBusy;

    // The ports the call engine installed (empty until then).
    static CallHandoffPorts& installed();
};

} // namespace tolvik
