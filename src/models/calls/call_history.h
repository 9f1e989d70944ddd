#pragma once

#include "models/chat/agents/call_facts.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

// One entry of the call history: a past, ongoing or scheduled call or meeting, as one row of
// "/call_history/list" gives it. Immutable; made only by fromSessionRow.
struct CallHistory
{
    QString id; // the session key ("session_pk" of realtime events)
    QString callerId;
    QString callerName = QStringLiteral("Unknown");
    QString callType = QStringLiteral("voice");
    QString status = QStringLiteral("ended");
    Instant createdAt;
    std::optional<Instant> startedAt;
    std::optional<Instant> endedAt;
    std::optional<qint64> durationSeconds;
    std::optional<QString> title;
    std::optional<QString> chatRoomId;
    QStringList participantIds;
    std::optional<QString> sessionId;
    std::optional<QString> chatRoomName;
    std::optional<QString> chatRoomType; // "direct", "group", ...
    std::optional<QString> analysisStatus; // "no_speech", "no_audio", "dead", ...
    std::optional<QString> transcriptDocId;
    bool analysisStarted = false;
    std::optional<QString> analysisDocId;
    std::optional<MeetingFacts> meeting;
    bool isActive = false;
    bool canDeleteForEveryone = false;

    // Lenient with optional fields; none (with the reason in `why`) when "created_at" is missing or
    // not a time, or when a field holds a value of the wrong kind.
    static std::optional<CallHistory> fromSessionRow(const Json& row, QString* why = nullptr);

    // The entry as a call card reads a call, so rows and cards share one reading.
    CallFacts facts() const;

    bool operator==(const CallHistory&) const = default;
};

// The entries of a page's rows, in order. A row the reader refuses is left out and handed to
// `dropped` with the reason, so one bad row never hides the rest of the history.
std::vector<CallHistory> callHistoryEntries(const std::vector<Json>& rows,
                                            const std::function<void(const Json& row, const QString& why)>& dropped = {});

// Whether the user placed the call or took part in it.
bool callInvolves(const CallHistory& entry, const QString& userId);

} // namespace tolvik
