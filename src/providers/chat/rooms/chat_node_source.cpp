#include "providers/chat/rooms/chat_node_source.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"

namespace tolvik {

PrimaryChatNodeSource::PrimaryChatNodeSource(ChatNotifier& holder) : _holder(&holder) {}

QCoro::Task<void> PrimaryChatNodeSource::send(QString text, MessageType type, NodeSend values)
{
    QPointer<ChatNotifier> holder = _holder;
    if (!holder)
        co_return;
    co_await holder->actions().sends().sendMessage(std::move(text), type, std::move(values));
}

QCoro::Task<void> PrimaryChatNodeSource::replacePending(QString pendingId, QString fileUrl, QString fileName,
                                                        qint64 fileSize)
{
    QPointer<ChatNotifier> holder = _holder;
    if (!holder)
        co_return;
    co_await holder->actions().sends().replacePendingMessageAndSend(std::move(pendingId), std::move(fileUrl),
                                                          std::move(fileName), fileSize);
}

QCoro::Task<void> PrimaryChatNodeSource::refresh()
{
    QPointer<ChatNotifier> holder = _holder;
    if (!holder)
        co_return;
    const std::optional<QString> roomId = holder->openRoomId();
    if (roomId)
        co_await holder->opening().selectChat(*roomId);
}

QCoro::Task<std::optional<bool>> PrimaryChatNodeSource::loadOlder()
{
    QPointer<ChatNotifier> holder = _holder;
    if (!holder)
        co_return std::nullopt;
    co_await holder->olderPages().loadOlderMessages();
    if (!holder)
        co_return std::nullopt;
    co_return holder->olderPages().hasMoreOlder();
}

QCoro::Task<bool> ChatNodeSource::sendThroughNode(std::function<QCoro::Task<void>(QString roomId)>,
                                                  std::optional<QString>)
{
    co_return false;
}

QCoro::Task<bool> PrimaryChatNodeSource::sendThroughNode(std::function<QCoro::Task<void>(QString roomId)> send,
                                                         std::optional<QString>)
{
    QPointer<ChatNotifier> holder = _holder;
    const std::optional<QString> roomId = holder ? holder->openRoomId() : std::nullopt;
    if (!roomId || !send)
        co_return false;
    co_await send(*roomId);
    co_return true;
}

const Provider<ValueNotifier<std::shared_ptr<ChatNodeSource>>> chatNodeSourceProvider{
    "chatNodeSourceProvider", [](StateContainer& container) {
        std::shared_ptr<ChatNodeSource> source = std::make_shared<PrimaryChatNodeSource>(ChatNotifier::of(container));
        return std::make_unique<ValueNotifier<std::shared_ptr<ChatNodeSource>>>(std::move(source));
    }};

const Provider<ValueNotifier<std::optional<QString>>> chatNodeErrorProvider{
    "chatNodeErrorProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

} // namespace tolvik
