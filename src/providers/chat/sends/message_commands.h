#pragma once

#include "models/chat/messages/chat_message.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

// What the message bubble, menus, viewer and approval cards ask of the chat
// state about one or a few messages. Every command rewrites each held copy of
// the message (room stores, cached lists, the open list) at once and writes
// the chat cache without waiting for it. Made by ChatNotifier::messageCommands().
class MessageCommands
{
public:
    MessageCommands(ChatNotifier& holder, ChatSteps& steps);
    MessageCommands(const MessageCommands&) = delete;
    MessageCommands& operator=(const MessageCommands&) = delete;

    // The held message: a room's store, else its cached list (rooms in key
    // order), else the open list; none when nothing holds it.
    std::optional<ChatMessage> messageAnywhere(const QString& messageId);
    // Rewrites every held copy, each keeping its room's placement; answers the rewritten copies.
    QList<ChatMessage> patchMessageEverywhere(const QString& messageId,
                                              const std::function<ChatMessage(const ChatMessage&)>& rewrite);

    // Delete for everyone, from the message's own room: a message still only
    // queued here is cancelled and removed (nothing sent); a sent one becomes
    // a tombstone everywhere. AccountChangedException signed out,
    // OutboxEndedException when the outbox ended during the cancel.
    [[nodiscard]] QCoro::Task<void> deleteMessage(QString messageId);
    // Hidden for this user; rows come back when the backend refuses (except
    // those a partly refused batch already hid).
    [[nodiscard]] QCoro::Task<void> deleteMessagesForMe(QList<ChatMessage> messages);
    [[nodiscard]] QCoro::Task<void> deleteMessageForMe(QString messageId);
    [[nodiscard]] QCoro::Task<void> dismissMessage(ChatMessage message);
    // AccountChangedException when `userId` is not signed in.
    [[nodiscard]] QCoro::Task<void> restoreMessage(QString messageId, QString userId);
    // No optimistic change: the copies change when the backend answered.
    [[nodiscard]] QCoro::Task<void> editMessage(QString messageId, QString text);
    // True when the backend accepted; any failure answers false.
    [[nodiscard]] QCoro::Task<bool> pinMessage(QString messageId);
    [[nodiscard]] QCoro::Task<bool> unpinMessage(QString messageId);
    // Unpins held copies only (the backend already did).
    void clearPinsLocally(const QStringList& messageIds);
    // Optimistic; a refusal undoes it on the newest copy. Never fails.
    [[nodiscard]] QCoro::Task<void> toggleReaction(ChatMessage message, QString emoji);
    // Drops the message's actions of answered approvals.
    void clearApprovalActions(const QString& messageId, const QSet<QString>& approvalIds);

private:
    // `action` runs once the rows are hidden here.
    [[nodiscard]] QCoro::Task<void> hideForMe(QList<ChatMessage> messages, std::function<QCoro::Task<void>()> action);
    [[nodiscard]] QCoro::Task<bool> setPinned(QString messageId, bool pinned);
    void setReactions(const ChatMessage& message, const MessageReactions& reactions);
    void entombEverywhere(const QString& messageId, const std::optional<Instant>& updatedAt);
    void replaceEverywhere(const ChatMessage& replacement, const char* what);
    void applyPinned(const QString& messageId, bool pinned, const std::optional<QString>& userId);
    void rewindPreviews(const QStringList& roomIds, const QString& messageId);

    ChatNotifier* _holder;
    ChatSteps* _steps;
};

} // namespace tolvik
