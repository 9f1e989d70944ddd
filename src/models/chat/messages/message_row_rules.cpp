#include "models/chat/messages/message_row_rules.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/mention_tokens.h"
#include "core/notifications/chat_notification_display.h"
#include "models/chat/messages/chat_message.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvik {

bool isOwnMessage(const ChatMessage& message, const std::optional<QString>& viewerId)
{
    if (message.whatsappDirection && !message.whatsappDirection->isEmpty())
        return message.isWhatsAppOutbound();
    return viewerId && !viewerId->isEmpty() && message.senderId == *viewerId;
}

bool messageMentionsViewer(const ChatMessage& message, bool isOwn, const QString& currentUserName,
                           const std::optional<QString>& viewerId, const QStringList& viewerTeamIds)
{
    // One pass over the "@" of the text: every mention starts with one, and a
    // long paste is read once instead of once a rule.
    const QStringView text(message.content);
    const QString viewerToken =
        viewerId && !viewerId->isEmpty() ? QStringLiteral("[user:") + *viewerId + QLatin1Char(':') : QString();
    bool tokens = false;
    bool everyoneHint = false;
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        const QStringView rest = text.mid(at + 1);
        if (!currentUserName.isEmpty() && rest.startsWith(currentUserName))
            return true;
        if (rest.startsWith(u'[')) {
            tokens = true;
            if (!viewerToken.isEmpty() && rest.startsWith(viewerToken, Qt::CaseInsensitive))
                return true;
        } else if (!rest.isEmpty()) {
            const QChar first = rest.front().toLower();
            everyoneHint = everyoneHint || first == u'e' || first == u'a' || first == u'c';
        }
    }
    if (isOwn)
        return false;
    const QString& content = message.content;
    const QStringList teams = tokens ? teamIdsIn(content) : QStringList();
    if (std::any_of(teams.cbegin(), teams.cend(), [&](const QString& id) { return viewerTeamIds.contains(id); }))
        return true;
    return (tokens || everyoneHint) && mentionsEveryone(content);
}

RowHighlight rowHighlightOf(bool isHighlighted, bool isSelected, bool isOwn, bool isMail, bool mentionsViewer)
{
    if (isHighlighted)
        return RowHighlight::highlighted;
    if (isSelected)
        return RowHighlight::selected;
    if (!isOwn && !isMail && mentionsViewer)
        return RowHighlight::mention;
    return RowHighlight::none;
}

double rowHighlightAlpha(RowHighlight highlight)
{
    switch (highlight) {
    case RowHighlight::highlighted:
        return 0.15;
    case RowHighlight::selected:
        return 0.10;
    case RowHighlight::mention:
        return 0.08;
    case RowHighlight::none:
        break;
    }
    return 0;
}

RowMargins rowMarginOf(const ChatTranscriptSpacing& spacing, bool noticeAbove, bool tightContinuation,
                       bool startsGroup, bool isSelected)
{
    if (isSelected)
        return {4, 4};
    double top = spacing.rowGap;
    if (startsGroup)
        top = noticeAbove ? spacing.rowGap : spacing.rowGap + spacing.groupGap;
    else if (tightContinuation)
        top = 0;
    return {top, spacing.rowGap};
}

void SwipeToReply::update(double dx)
{
    _offset = _leftwards ? std::clamp(_offset + dx, -kMaxOffset, 0.0) : std::clamp(_offset + dx, 0.0, kMaxOffset);
}

bool SwipeToReply::release()
{
    const bool reply = std::abs(_offset) >= kReplyDistance;
    _offset = 0;
    _dragging = false;
    return reply;
}

bool rowDrawsNothing(const ChatMessage& message, bool approvalOutcomeRestated)
{
    return message.isDeleted || approvalOutcomeRestated;
}

bool isMediaRow(const ChatMessage& message)
{
    if (message.messageType == MessageType::image || message.messageType == MessageType::video)
        return true;
    if (message.messageType != MessageType::file || !message.fileName)
        return false;
    const qsizetype dot = message.fileName->lastIndexOf(u'.');
    return isVideoExtension(dot < 0 ? *message.fileName : message.fileName->mid(dot + 1));
}

bool isInlineTextRow(const ChatMessage& message)
{
    switch (message.messageType) {
    case MessageType::image:
    case MessageType::video:
    case MessageType::audio:
    case MessageType::file:
    case MessageType::poll:
        return false;
    default:
        break;
    }
    return !message.isMailMessage() && !message.isVideoNote();
}

bool shouldShowSendingClock(Instant createdAt, Instant now)
{
    const qint64 elapsedMicros = now.micros() - createdAt.micros();
    return elapsedMicros >= kSendingClockDelayMs * 1000;
}

StatusMark statusMarkOf(bool isOwn, bool countsInRoom, MessageStatus status, bool showSendingClock, TickState tick)
{
    if (!isOwn || !countsInRoom)
        return StatusMark::none;
    if (status == MessageStatus::pending)
        return showSendingClock ? StatusMark::clock : StatusMark::none;
    if (status == MessageStatus::failed)
        return StatusMark::failed;
    switch (tick) {
    case TickState::read:
        return StatusMark::read;
    case TickState::delivered:
        return StatusMark::delivered;
    case TickState::sent:
        return StatusMark::sent;
    case TickState::none:
        break;
    }
    return StatusMark::none;
}

TickState bubbleTickState(const QSet<QString>& deliveredTo, bool isGroupChat, const ChatMessage& message,
                          const std::optional<QList<ChatParticipant>>& participants, const QSet<QString>& readBy)
{
    return resolveTick(deliveredTo, !isGroupChat, message, participants, readBy);
}

bool hasInlineMarks(const ChatMessage& message, const MetaFlags& flags, StatusMark mark, bool showEdited,
                    bool withTick)
{
    return flags.queuedForAgent || flags.starred || (showEdited && message.isEdited) || message.isMailMessage()
        || (showEdited && message.spokenMessageLabel()) || (withTick && mark != StatusMark::none);
}

QString cutSenderName(const QString& name)
{
    if (name.size() <= 30)
        return name;
    // Never cut an emoji or other character outside the BMP in half.
    const qsizetype cut = name.at(29).isHighSurrogate() ? 29 : 30;
    return name.left(cut) + QChar(0x2026);
}

std::optional<QString> senderViaNote(const ChatMessage& message)
{
    if (message.senderVendor == QLatin1String("slack"))
        return QStringLiteral("via Slack");
    if (message.embedAuthor()) {
        if (message.senderExternalIdentityId && !message.senderExternalIdentityId->isEmpty())
            return QStringLiteral("via email");
        return std::nullopt;
    }
    if (message.hasSenderAuthority())
        return QStringLiteral("via ") + message.senderName;
    return std::nullopt;
}

QString drawnSenderName(const ChatMessage& message, const std::optional<QString>& liveName,
                        const std::function<QString(const QString&, const QString&, const std::optional<QString>&)>&
                            agentNaming)
{
    if (const auto author = message.embedAuthor())
        return author->line(message.senderName).value_or(message.senderName);
    if (liveName && !liveName->isEmpty())
        return *liveName;
    if (message.isAgentSender() && !message.hasSenderAuthority()) {
        QString name = message.senderName.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Wendo");
        return agentNaming ? agentNaming(message.senderId, name, message.senderOwnerUserId) : name;
    }
    return message.attributedSenderName();
}

std::optional<int> privateRecipientCountOf(const ChatMessage& message)
{
    if (message.audience != QLatin1String("private"))
        return std::nullopt;
    return message.privateTo ? int(message.privateTo->size()) : 1;
}

QString privateAudienceLabel(int count)
{
    if (count < 2)
        return QStringLiteral("Only visible to you");
    const int others = count - 1;
    return QStringLiteral("Visible to you and %1 %2")
        .arg(others)
        .arg(count == 2 ? QStringLiteral("other") : QStringLiteral("others"));
}

QString privateReplyLabel(int count)
{
    QString label = privateAudienceLabel(count);
    label[0] = label[0].toLower();
    return QStringLiteral("Replying privately · ") + label;
}

bool shouldShowInternalBanner(const ChatMessage& message, ComposerAudience roomDefault, bool viewerIsInternal)
{
    return viewerIsInternal && message.isInternalAudience() && showsAudienceLabel(message.audience, roomDefault);
}

bool shouldShowExternalBanner(const ChatMessage& message, ComposerAudience roomDefault, bool viewerIsInternal)
{
    return viewerIsInternal && message.audience == QLatin1String("external")
        && showsAudienceLabel(message.audience, roomDefault);
}

QString humanizeReplyTokens(const QString& text)
{
    static const QRegularExpression userToken(QStringLiteral(R"(@\[user:[^:\]]+:([^\]]+)\])"));
    static const QRegularExpression entityToken(QStringLiteral(R"(@\[[^:\]]+:[^:\]]+:([^\]]+)\])"));
    static const QRegularExpression markdownLink(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"));
    QString out = text;
    out.replace(userToken, QStringLiteral("@\\1"));
    out.replace(entityToken, QStringLiteral("\\1"));
    out.replace(markdownLink, QStringLiteral("\\1"));
    return out;
}

QString composerReplyHeading(const ChatMessage& message)
{
    if (message.audience == QLatin1String("private")) {
        const int count = message.privateTo && !message.privateTo->isEmpty() ? int(message.privateTo->size()) : 1;
        return privateReplyLabel(count);
    }
    return QStringLiteral("Replying to ") + message.senderName;
}

QString composerReplyPreview(const ChatMessage& message)
{
    const QString text = humanizeReplyTokens(message.content).trimmed();
    if (!text.isEmpty())
        return text;
    if (message.messageType == MessageType::file) {
        const QString name = message.fileName.value_or(QString());
        return QStringLiteral("📎 ") + (name.isEmpty() ? QStringLiteral("File") : name);
    }
    return ChatNotificationDisplay::mediaLabel(messageTypeName(message.messageType));
}

} // namespace tolvik
