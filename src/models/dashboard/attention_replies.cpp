#include "models/dashboard/attention_replies.h"

#include "core/chat/chat_preview_text.h"

#include <algorithm>

namespace tolvik {

namespace {

QString attentionReplyLineText(const QString& text)
{
    const QString preview = chatPreviewText(text);
    return (preview.isEmpty() ? text : preview).trimmed();
}

} // namespace

ReplyTarget replyTarget(const AttentionHome& home)
{
    if (home.threadId)
        return ReplyTarget{ReplyTargetKind::thread, *home.threadId, std::nullopt};
    if (home.inThread)
        return ReplyTarget{ReplyTargetKind::thread, home.roomId, std::nullopt};
    if (home.messageId)
        return ReplyTarget{ReplyTargetKind::underMessage, home.roomId, home.messageId};
    return ReplyTarget{ReplyTargetKind::room, home.roomId, std::nullopt};
}

QString replyDestination(const AttentionHome& home)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    if (home.isDirect) {
        if (!home.roomName)
            return QStringLiteral("Posts as you in this direct message") + dot + QStringLiteral("only the two of you");
        return QStringLiteral("Posts as you to ") + *home.roomName + dot + QStringLiteral("only the two of you");
    }
    const ReplyTarget target = replyTarget(home);
    const bool inPlace = target.id == home.roomId && target.kind != ReplyTargetKind::underMessage;
    const QString name = home.roomName.value_or(home.inThread ? QStringLiteral("this thread")
                                                              : QStringLiteral("this conversation"));
    const QString place = (inPlace ? QStringLiteral("in ") : QStringLiteral("in a thread in ")) + name;
    const QString posts = QStringLiteral("Posts as you ") + place;
    if (home.readerCount < 1)
        return posts;
    if (home.readerCount == 1)
        return posts + dot + QStringLiteral("only you can see it");
    return posts + dot + QString::number(home.readerCount) + QStringLiteral(" people can see it");
}

QString conversationName(const AttentionHome& home, const std::optional<QString>& otherName)
{
    if (home.roomName)
        return *home.roomName;
    if (home.isDirect)
        return QStringLiteral("Direct message");
    if (!home.inThread)
        return QStringLiteral("Conversation");
    if (!otherName || home.readerCount > 1)
        return QStringLiteral("Thread");
    return QStringLiteral("Private thread with ") + *otherName;
}

QList<ConversationLine> conversationLines(const AttentionItem& item, const QList<CardReply>& replies,
                                          const std::optional<ConversationMe>& me,
                                          const std::function<std::optional<MessageStatus>(const CardReply&)>& status)
{
    QList<ConversationLine> lines;
    for (const AttentionMessage& message : item.excerpt) {
        const QString text = attentionReplyLineText(message.text);
        if (text.isEmpty() && message.images.isEmpty())
            continue;
        lines.append(ConversationLine{message.id, message.actorId, message.actorName, message.avatarUrl,
                                      text.isEmpty() ? QStringLiteral("Sent an image.") : text, message.at, false, false,
                                      text.isEmpty()});
    }
    for (const CardReply& reply : replies) {
        const bool inExcerpt = std::any_of(item.excerpt.cbegin(), item.excerpt.cend(),
                                           [&](const AttentionMessage& m) { return m.id == reply.id; });
        if (inExcerpt)
            continue;
        const std::optional<MessageStatus> state = status ? status(reply) : std::nullopt;
        const QString name = me && !me->name.isEmpty() ? me->name : QStringLiteral("You");
        lines.append(ConversationLine{reply.id, me ? std::optional<QString>(me->id) : std::nullopt, name,
                                      me ? me->avatarUrl : std::nullopt, reply.text, reply.at,
                                      reply.sending || state == MessageStatus::pending, state == MessageStatus::failed,
                                      false});
    }
    return lines;
}

} // namespace tolvik
