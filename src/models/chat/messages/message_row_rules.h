#pragma once

#include "core/layout/chat_transcript_spacing.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/composer/composer_audience.h"
#include "models/chat/rooms/tick_calculator.h"
#include "utils/time/instant.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;

// The facts a transcript row derives from its message before it draws. Pure.

// Own: outbound when bridged from WhatsApp, else sent by the viewer.
bool isOwnMessage(const ChatMessage& message, const std::optional<QString>& viewerId);

// Whether the message calls out the viewer: by "@" + name, by a user token in
// any case, through one of the viewer's teams (others' rows), else through an
// everyone mention (others' rows).
bool messageMentionsViewer(const ChatMessage& message, bool isOwn, const QString& currentUserName,
                           const std::optional<QString>& viewerId, const QStringList& viewerTeamIds);

// The row's tint, strongest first.
enum class RowHighlight { none, mention, selected, highlighted };
RowHighlight rowHighlightOf(bool isHighlighted, bool isSelected, bool isOwn, bool isMail, bool mentionsViewer);
// Alpha of the primary colour for the tint; 0 for none.
double rowHighlightAlpha(RowHighlight highlight);

// The row's margins (top, bottom); the row has no horizontal margin.
struct RowMargins
{
    double top = 0;
    double bottom = 0;
    bool operator==(const RowMargins&) const = default;
};
RowMargins rowMarginOf(const ChatTranscriptSpacing& spacing, bool noticeAbove, bool tightContinuation,
                       bool startsGroup, bool isSelected);

// Swipe to reply: the body follows the drag within 80 points, leftwards only
// for own rows of the compact layout; a release from 56 points replies.
class SwipeToReply
{
public:
    static constexpr double kMaxOffset = 80;
    static constexpr double kReplyDistance = 56;

    SwipeToReply(bool compact, bool isOwn) : _leftwards(compact && isOwn) {}

    void start() { _dragging = true; }
    void update(double dx);
    // Ends the drag; true when it should reply.
    bool release();

    double offset() const { return _offset; }
    bool dragging() const { return _dragging; }
    bool leftwards() const { return _leftwards; }

private:
    bool _leftwards;
    bool _dragging = false;
    double _offset = 0;
};

// Rows that draw nothing at all.
bool rowDrawsNothing(const ChatMessage& message, bool approvalOutcomeRestated);

// A media row: images, videos, and files whose extension is a video one.
bool isMediaRow(const ChatMessage& message);
// A row whose content is text that the sender line and time flow with.
bool isInlineTextRow(const ChatMessage& message);

// --- meta ---

// A send shows its clock only once it has been pending for 800 ms.
inline constexpr qint64 kSendingClockDelayMs = 800;
bool shouldShowSendingClock(Instant createdAt, Instant now);

// The delivery mark of a row.
enum class StatusMark { none, clock, failed, sent, delivered, read };
StatusMark statusMarkOf(bool isOwn, bool countsInRoom, MessageStatus status, bool showSendingClock, TickState tick);
// The tick of a delivered own message: group receipts in group rooms, the
// message's own fields in direct rooms.
TickState bubbleTickState(const QSet<QString>& deliveredTo, bool isGroupChat, const ChatMessage& message,
                          const std::optional<QList<ChatParticipant>>& participants, const QSet<QString>& readBy);

// The marks a row's inline timestamp shows besides the time.
struct MetaFlags
{
    bool queuedForAgent = false;
    bool starred = false;
};
bool hasInlineMarks(const ChatMessage& message, const MetaFlags& flags, StatusMark mark, bool showEdited,
                    bool withTick);

// --- sender line ---

// A sender name over 30 characters is cut to 30 and "…".
QString cutSenderName(const QString& name);
// "via Slack", "via email", "via <acting sender>", or none.
std::optional<QString> senderViaNote(const ChatMessage& message);
// The name the sender line draws: the embed author's line, the live cached
// name, the agent's name, then the attributed sender name. `agentNaming`
// renames an agent (sender id, name, owner id) when the viewer has a rule.
QString drawnSenderName(const ChatMessage& message, const std::optional<QString>& liveName,
                        const std::function<QString(const QString&, const QString&, const std::optional<QString>&)>&
                            agentNaming = {});

// --- audience labels ---

std::optional<int> privateRecipientCountOf(const ChatMessage& message);
// "Only visible to you", "Visible to you and 1 other", "Visible to you and 2 others".
QString privateAudienceLabel(int count);
// "Replying privately · only visible to you".
QString privateReplyLabel(int count);
bool shouldShowInternalBanner(const ChatMessage& message, ComposerAudience roomDefault, bool viewerIsInternal);
bool shouldShowExternalBanner(const ChatMessage& message, ComposerAudience roomDefault, bool viewerIsInternal);

// --- reply quote ---

// Quoted text made readable: "@label" for people, the label for other tokens
// and for Markdown links.
QString humanizeReplyTokens(const QString& text);

// --- composer reply bar ---

// "Replying privately · visible to you and 1 other" for a private target
// (one recipient when none are listed), else "Replying to <sender>".
QString composerReplyHeading(const ChatMessage& message);
// The target's readable text; when empty "📎 <file name>" (or "📎 File") for a
// file, else the media label of its type ("📷 Photo", "📊 Poll", ...).
QString composerReplyPreview(const ChatMessage& message);

} // namespace tolvik
