#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class StateContainer;

// One send from a room screen's composer: the author and origin taken when the
// send began, then the composer's named values, under the chat state's names.
using NodeSend = RoomSendOptions;

// What a room screen sends, refreshes, pages and retries through. The primary
// pane's works through the window's chat state; a thread or draft shown
// beside its room installs its own in a nested scope.
class ChatNodeSource
{
public:
    virtual ~ChatNodeSource() = default;

    // The source of the primary pane (the chat state's open room).
    virtual bool isPrimary() const { return false; }
    [[nodiscard]] virtual QCoro::Task<void> send(QString text, MessageType type, NodeSend values) = 0;
    [[nodiscard]] virtual QCoro::Task<void> replacePending(QString pendingId, QString fileUrl, QString fileName,
                                                           qint64 fileSize) = 0;
    [[nodiscard]] virtual QCoro::Task<void> refresh() = 0;
    // One older page; true: more may remain, false: the start was reached, none: nothing known.
    [[nodiscard]] virtual QCoro::Task<std::optional<bool>> loadOlder() = 0;
    // Retries a pending thread's failed first reply; none when the source offers none.
    virtual std::function<void(const ChatMessage& reply)> retryFirstReply() { return {}; }
    // Runs `send` with a real room id of the node (a draft's room is opened
    // first); false when the node has none to give, and `send` did not run.
    [[nodiscard]] virtual QCoro::Task<bool> sendThroughNode(std::function<QCoro::Task<void>(QString roomId)> send,
                                                            std::optional<QString> subject = std::nullopt);
};

// The primary pane's source over the window's chat state holder.
class PrimaryChatNodeSource final : public ChatNodeSource
{
public:
    explicit PrimaryChatNodeSource(ChatNotifier& holder);

    bool isPrimary() const override { return true; }
    QCoro::Task<void> send(QString text, MessageType type, NodeSend values) override;
    QCoro::Task<void> replacePending(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize) override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<std::optional<bool>> loadOlder() override;
    QCoro::Task<bool> sendThroughNode(std::function<QCoro::Task<void>(QString roomId)> send,
                                      std::optional<QString> subject = std::nullopt) override;

private:
    QPointer<ChatNotifier> _holder;
};

// The pane's node source; the primary one unless a scope overrides it.
extern const Provider<ValueNotifier<std::shared_ptr<ChatNodeSource>>> chatNodeSourceProvider;
// Why the pane's node could not be loaded; none while it could.
extern const Provider<ValueNotifier<std::optional<QString>>> chatNodeErrorProvider;

} // namespace tolvik
