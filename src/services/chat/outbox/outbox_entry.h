#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace tolvik {

// One queued message of the outbox and its row in the account's queue file.
struct OutboxEntry
{
    QString id; // the message's client id
    ChatMessage message;
    qint64 retryCount = 0;
    bool failed = false;
    // Rebuilt from a damaged row: the creation time is the load time, so the
    // stuck watchdog never reports it.
    bool ageUnknown = false;
    // The "message" object as last read, so keys this client does not know survive a rewrite.
    std::optional<Json> rawMessage;
    // Only for text kept for its author; the entry expires once this is not after now.
    std::optional<Instant> lateUntil;

    bool isLive() const { return !failed; }
    bool hasExpired(Instant now) const { return lateUntil && *lateUntil <= now; }

    Json toJson() const;
    // Throws on a value of the wrong form.
    static OutboxEntry fromJson(const Json& row);
    // A row that did not read, rebuilt with `loadTime` as its creation time;
    // none when it has no id or still does not read.
    static std::optional<OutboxEntry> salvage(const Json& row, Instant loadTime);
};

// The "message" object of a row: `raw` (when given) with the known keys written over it.
Json outboxMessageJson(const ChatMessage& message, const std::optional<Json>& raw);

// The deadline of a row: none unless "late" is true; a missing or unparsable
// "lateUntil" then reads as the epoch, so the row counts as expired.
std::optional<Instant> outboxLateUntilOf(const Json& row);
bool outboxRowHasExpired(const Json& row, Instant now);

// Every complete top-level object of damaged text that decodes, in order; a
// cut-off last object is lost.
std::vector<Json> salvageOutboxRows(QStringView text);

// Plain text of its own author: the only kind of message ever kept for later.
bool isKeepableFor(const ChatMessage& message, const QString& userId);

} // namespace tolvik
