#include "galleries/chat/chat_transcript_fixture.h"

#include "galleries/kit/gallery_sample_records.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/chat/transcript/message_transcript_delegate.h"
#include "widgets/common/keyed_list.h"

#include <QHash>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Instant transcriptFixtureTime(int minute)
{
    // 2025-03-07 09:00 UTC onwards.
    return Instant::fromSeconds(1741338000 + qint64(minute) * 60);
}

ChatMessage transcriptFixtureMessage(const QString& id, const QString& sender, const QString& content, int minute)
{
    ChatMessage m;
    m.id = id;
    m.roomId = QStringLiteral("fixture-room");
    m.senderId = sender;
    m.senderName = sender == QLatin1String("me")   ? QStringLiteral("Sam Hill")
        : sender == QLatin1String("u-ann")         ? QStringLiteral("Ann Lee")
        : sender == QLatin1String("u-bo")          ? QStringLiteral("Bo Chen")
                                                   : QStringLiteral("Wendo");
    m.content = content;
    m.createdAt = transcriptFixtureTime(minute);
    m.status = MessageStatus::read;
    m.isRead = true;
    return m;
}

} // namespace

std::shared_ptr<MessageBubbleContext> chatTranscriptFixtureContext()
{
    auto context = std::make_shared<MessageBubbleContext>();
    // As the room's list has: rows share their shaped one-line texts.
    context->textLines = std::make_shared<RowTextLines>();
    context->viewerId = QStringLiteral("me");
    context->currentUserName = QStringLiteral("Sam Hill");
    context->viewerTeamIds = {QStringLiteral("team-design")};
    context->roomDefaultAudience = ComposerAudience::internal;
    context->viewerIsInternal = true;
    context->isGroupChat = false;
    context->tickOf = [](const ChatMessage& m) {
        if (m.isRead)
            return TickState::read;
        return m.isDelivered ? TickState::delivered : TickState::sent;
    };
    return context;
}

QList<MessageBubbleInputs> chatTranscriptFixtureRows()
{
    QList<MessageBubbleInputs> rows;
    const auto add = [&rows](ChatMessage m, bool head) {
        MessageBubbleInputs in;
        in.message = std::move(m);
        in.showAvatar = head;
        rows.append(in);
    };
    add(transcriptFixtureMessage("f1", "u-ann", "Morning! Shall we go over the launch checklist before standup?", 0), true);
    add(transcriptFixtureMessage("f2", "u-ann",
                                 "I moved the pricing review to Thursday so design has a day to finish the new "
                                 "onboarding screens; legal still wants one more pass over the terms.",
                                 1),
        false);
    {
        ChatMessage m = transcriptFixtureMessage("f3", "me", "Yes, let's. I'll share my screen.", 2);
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f4", "me", "Edited: bringing the draft numbers too", 2);
        m.isEdited = true;
        m.isRead = false;
        m.isDelivered = true;
        add(m, false);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f5", "u-bo", "@Sam Hill can you check the release notes?", 3);
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f6", "u-bo", "Sure, they are in the doc 👍", 4);
        m.replyToId = QStringLiteral("f3");
        add(m, false);
        rows.last().repliedMessage = transcriptFixtureMessage("f3", "me", "Yes, let's. I'll share my screen.", 2);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f7", "u-ann", "Forwarding the vendor's answer", 5);
        m.isForwarded = true;
        m.audience = QStringLiteral("external");
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f8", "u-ann", "Just between us: the budget is tight.", 6);
        m.audience = QStringLiteral("private");
        m.privateTo = QStringList{QStringLiteral("me"), QStringLiteral("u-ann"), QStringLiteral("u-bo")};
        add(m, false);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f9", "u-mail", "Thanks for the proposal, we will get back to you next week.", 7);
        m.senderName = QStringLiteral("Dana Ortiz");
        m.mailSource = QStringLiteral("received");
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f10", "me", "Sounds good, talk soon.", 8);
        m.mailSource = QStringLiteral("sent");
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f11", "u-ann", "📄 Document", 9);
        m.messageType = MessageType::file;
        // No address: a fixture screen never reaches the network (a lookup of a made-up host
        // can hang for many seconds and outlive the screen).
        m.fileName = QStringLiteral("launch-checklist.pdf");
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f12", "agent-1", "Here is the summary you asked for: three open items, "
                                                               "two owners, one date to confirm.", 10);
        m.actorKind = QStringLiteral("agent");
        m.messageType = MessageType::aiResponse;
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f13", "me", "This one did not go through", 11);
        m.status = MessageStatus::failed;
        m.isRead = false;
        add(m, true);
    }
    {
        ChatMessage m = transcriptFixtureMessage("f14", "u-bo", "removed", 12);
        m.isDeleted = true;
        add(m, true);
    }
    return rows;
}

ChatTranscriptFixture::ChatTranscriptFixture(int width, const std::optional<QString>& editingId)
{
    setObjectName(QStringLiteral("chat_transcript_fixture"));
    resize(width, 900);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new ChatCanvas(this);
    layout->addWidget(canvas);
    auto* inner = new QVBoxLayout(canvas);
    inner->setContentsMargins(0, 0, 0, 0);
    _list = new KeyedList(canvas);
    _list->viewport()->setAutoFillBackground(false);
    _list->setFrameShape(QFrame::NoFrame);
    inner->addWidget(_list);

    auto rows = std::make_shared<QHash<QString, MessageBubbleInputs>>();
    QStringList keys;
    for (const MessageBubbleInputs& row : chatTranscriptFixtureRows()) {
        keys.append(row.message.id);
        rows->insert(row.message.id, row);
    }
    if (editingId && rows->contains(*editingId))
        (*rows)[*editingId].editing = true;
    _list->setDelegate(std::make_unique<MessageTranscriptDelegate>(
        _list, chatTranscriptFixtureContext(), [rows](const QString& key) { return rows->value(key); }));
    _list->setStickToBottom(true);
    _list->setKeys(keys);
    _list->scrollToBottom();
}

ChatRoom chatFixtureGroupRoom(const QString& id, const QString& name, std::optional<QString> parent)
{
    ChatRoom room = gallerySampleRoom(id, name, std::nullopt);
    room.parentRoomId = std::move(parent);
    return room;
}

} // namespace tolvik
