#pragma once

#include "models/chat/agents/call_facts.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One participant row of a session snapshot.
struct CallSnapshotRow
{
    QString userId;
    QString joinedAt; // the text as sent ("" when missing or unreadable): rows compare by text
    std::optional<QString> leftAt;

    bool operator==(const CallSnapshotRow&) const = default;
};

// A call session's snapshot, as the call-state read answers and "calls.session" events carry it.
// Never fails: a value of the wrong kind reads as absent, a time that does not parse as absent.
struct CallSessionSnapshot
{
    std::optional<QString> sessionId;
    std::optional<QString> sessionKey; // "session_pk", a text or a number's text
    std::optional<QString> status;     // only when a text
    std::optional<Instant> startedAt;
    std::optional<QString> endedAt;
    std::optional<Instant> serverTime;
    QList<CallSnapshotRow> participants;

    static CallSessionSnapshot read(const Json& data);
    // How many distinct users the rows name.
    int distinctUsers() const;

    bool operator==(const CallSessionSnapshot&) const = default;
};

// What a call card knows of its session beyond its message.
struct CallRowLive
{
    std::optional<QString> sessionId; // the message's "call_session_id"
    std::optional<QString> sessionKey;
    std::optional<QString> status;
    std::optional<Instant> startedAt;
    std::optional<Instant> serverTime;
    std::optional<bool> ended; // undecided until the first answer
    bool groupRule = false;    // a group call goes on while anyone is in it
    bool seeded = false;       // seeded from a call the user just left
    // Who is in the session.
    bool active = false;
    bool viewerIn = false;
    QStringList others;

    // The card's live view while the session rings or runs; none otherwise.
    std::optional<CallLiveView> liveView(const std::optional<QString>& viewerId) const;
    // False only while the card has a session and has not learned whether it ended.
    bool stateKnown() const { return !sessionId || ended.has_value(); }

    bool operator==(const CallRowLive&) const = default;
};

// Applies one snapshot to a card's state for the signed-in `viewerId`. A snapshot older than
// the last applied (by "server_time") changes nothing. `hydration` is the first read's answer.
CallRowLive applyCallSnapshot(CallRowLive state, const CallSessionSnapshot& snapshot, const QString& viewerId,
                              bool hydration);
// The state of a card whose session is known to be over.
CallRowLive markCallRowEnded(CallRowLive state);
// The state seeded from a call the user just left with `otherActiveCount` others still in it;
// none when that does not make the card live (nobody stayed and it is no meeting).
std::optional<CallRowLive> seedCallRowLive(CallRowLive state, int otherActiveCount, bool meeting);

} // namespace tolvik
