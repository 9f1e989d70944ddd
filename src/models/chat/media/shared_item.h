#pragma once

#include "models/chat/threads/thread_row.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace tolvik {

struct ChatMessage;

// A task, document or meeting shared into a room: the item's facts as the
// server gives them, the reference a message carries, and the row drawn for it.

enum class SharedItemType { task, document, meeting };
enum class SharedDocumentKind { doc, folder, process };

// "task", "document", "meeting" (the wire names).
QString sharedItemTypeName(SharedItemType type);

struct SharedItemBase
{
    QString id; // never empty
    QString title;
    std::optional<QString> roomId;

    bool operator==(const SharedItemBase&) const = default;
};

struct SharedTask : SharedItemBase
{
    bool isGoal = false;
    std::optional<QString> status;
    std::optional<Instant> dueDate;
    bool blocked = false;
    qint64 subtasksDone = 0;
    qint64 subtasksTotal = 0;

    bool operator==(const SharedTask&) const = default;
};

struct SharedDocument : SharedItemBase
{
    SharedDocumentKind kind = SharedDocumentKind::doc;
    std::optional<Instant> updatedAt;
    qint64 openComments = 0;
    std::optional<qint64> docsCount;
    std::optional<QString> description;

    bool operator==(const SharedDocument&) const = default;
};

struct SharedMeeting : SharedItemBase
{
    std::optional<QString> rowId;
    std::optional<Instant> scheduledStartAt;
    std::optional<Instant> scheduledEndAt;
    std::optional<QString> status;
    std::optional<QString> meetingLink;
    std::optional<QString> meetingCode;
    std::optional<QString> organizerId;
    QStringList inviteeIds;
    std::optional<QString> externalLink;
    std::optional<QString> service;
    qint64 emailInviteeCount = 0;
    std::optional<qint64> bouncedInviteCount;

    bool operator==(const SharedMeeting&) const = default;
};

using SharedItem = std::variant<SharedTask, SharedDocument, SharedMeeting>;

const SharedItemBase& sharedItemBase(const SharedItem& item);

// None unless an object with a non-empty text "id" and a known "type".
std::optional<SharedItem> parseSharedItem(const Json& value);

// What a message names under "shared_item".
struct SharedItemRef
{
    QString id;
    SharedItemType type = SharedItemType::task;

    bool operator==(const SharedItemRef&) const = default;
};

std::optional<SharedItemRef> sharedItemOf(const ChatMessage& message);
// "<type>:<id>", the key items are cached under.
QString sharedItemKey(const SharedItemRef& ref);
// Whether the message is nothing but the item: no text, or one link to it.
// None where the rule has no answer (callers read it as false).
std::optional<bool> sharedItemStandsAlone(const ChatMessage& message, const SharedItemRef& ref);

struct SharedItemRow
{
    std::optional<ThreadRowChip> chip;
    QStringList lines;
    ThreadRowKind kind = ThreadRowKind::task;
    std::optional<ThreadRowRing> ring;

    bool operator==(const SharedItemRow&) const = default;
};

// The words for how long ago (or ahead) an instant is, seen from a reference instant.
using TimeDistanceText = std::function<QString(Instant instant, Instant reference)>;

// Chips, detail lines, glyph and ring of an item's row; days in local time.
SharedItemRow sharedItemRow(const SharedItem& item, Instant now, const TimeDistanceText& timeDistance);

// A call message that lets a shared meeting draw as a call card.
ChatMessage meetingRowMessage(const SharedMeeting& meeting);

} // namespace tolvik
