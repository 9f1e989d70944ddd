#pragma once

#include "utils/json/json.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// What the root view does with the call-routing services when the signed-in user changes.
enum class CallRoutingAction { none, bind, rebind, teardown };

QString callRoutingActionName(CallRoutingAction action);

struct CallRoutingRebind
{
    // bound none, next none: none; some, none: teardown; none, some: bind
    // before the signed-in bootstrap first succeeded, rebind after; the same
    // user: none; another user: rebind.
    static CallRoutingAction decide(bool bootstrapSucceeded, const std::optional<QString>& bound,
                                    const std::optional<QString>& next);
};

// What may stop a sweep of abandoned call participations: a call live on this device.
enum class CallSweepBlock { answerInFlight, trackedSession, callPage, voiceCallKit };

QString callSweepBlockName(CallSweepBlock block);

struct CallSweepSignals
{
    std::optional<QString> trackedSession; // the call session the call state tracks
    bool callPageActive = false;
    bool voiceCallActive = false; // the system call integration has a voice call
    QSet<QString> answeredRecently; // answered on this device within the last 60 s
};

// The kinds of call signal the call listener hears.
enum class CallSignalKind { invite, accept, decline, end, busy, ring };

struct CallSignal
{
    CallSignalKind kind = CallSignalKind::invite;
    QString sessionId;
    QString signalId;
    qint64 sessionSeq = 0;
};

struct CallOrphanSweep
{
    // The first that applies: answerInFlight, trackedSession, callPage, voiceCallKit.
    static std::optional<CallSweepBlock> blocks(const CallSweepSignals& signals);

    // The session whose join offer an inbox call event settles: "calls.ended",
    // or "calls.session" for a session that is over (by "status" or
    // "ended_at") or whose "participants" hold no entry of `userId` without a
    // "left_at". None for anything else.
    static std::optional<QString> settledJoinOffer(const QString& kind, const Json& data, const QString& userId);
};

// A call session record that is over: a final "status" or an "ended_at".
bool isCallSessionOver(const Json& session);

} // namespace tolvik
