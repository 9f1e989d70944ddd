#include "providers/chat/sends/forward_rooms.h"

#include "models/chat/messages/chat_message.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"

#include <QPointer>
#include <QUuid>

namespace tolvik {

// Used by the coroutine below; kept out of an anonymous namespace so its frame holds no
// internal-linkage types.
namespace forward_rooms_detail {

std::exception_ptr forwardRoomsAccountChanged()
{
    return std::make_exception_ptr(AccountChangedException());
}

// Through the chat of the window's account when the forward starts.
QCoro::Task<QStringList> forwardRoomsAsWindow(QPointer<StateContainer> guard, ChatNotifier& chat,
                                              QList<ChatMessage> messages, std::optional<QString> note,
                                              QString userId, QList<ChatRoom> targets)
{
    AccountSession* session = guard ? sessionOf(*guard) : nullptr;
    if (!session)
        throw AccountChangedException();
    co_return co_await forwardToRooms(chat, std::move(messages), std::move(note), std::move(userId),
                                      std::move(targets), session->chat());
}

} // namespace forward_rooms_detail

using forward_rooms_detail::forwardRoomsAccountChanged;

ForwardIncomplete::ForwardIncomplete(QStringList posted, std::exception_ptr cause)
    : _posted(std::move(posted)), _cause(std::move(cause))
{
    const QString text = QStringLiteral("ForwardIncomplete(%1 posted): ").arg(_posted.size()) + exceptionText(_cause);
    _what = text.toStdString();
}

bool isForwardable(const ChatMessage& message)
{
    if (message.isDeleted || message.isOptimistic || message.callType)
        return false;
    if (message.status == MessageStatus::pending || message.status == MessageStatus::failed)
        return false;
    return message.messageType != MessageType::system && message.messageType != MessageType::call
           && message.messageType != MessageType::poll;
}

QCoro::Task<QStringList> forwardToRooms(ChatNotifier& chat, QList<ChatMessage> messages, std::optional<QString> note,
                                        QString userId, QList<ChatRoom> targets, ChatService& chatService)
{
    QList<ChatMessage> forwardable;
    for (const ChatMessage& message : std::as_const(messages)) {
        if (isForwardable(message))
            forwardable.append(message);
    }
    if (forwardable.isEmpty())
        throw RoomCommandException(409, QStringLiteral("These messages can't be forwarded yet."));
    if (chat.signedInUserId() != userId)
        throw AccountChangedException();
    const QPointer<ChatNotifier> alive(&chat);
    ChatService* service = &chatService;
    const QString text = note ? note->trimmed() : QString();
    // Taken before anything is sent: a note goes out only under the account that forwarded.
    QList<std::optional<SendOrigin>> origins;
    if (!text.isEmpty()) {
        for (const ChatRoom& target : std::as_const(targets))
            origins.append(chat.actions().sends().originIn(target.id, userId));
    }
    QStringList roomIds;
    for (const ChatRoom& target : std::as_const(targets))
        roomIds.append(target.id);

    QStringList posted;
    std::exception_ptr failure;
    try {
        for (const ChatMessage& message : std::as_const(forwardable)) {
            if (!service->isSignedInAs(userId))
                std::rethrow_exception(forwardRoomsAccountChanged());
            const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            try {
                posted.append(co_await service->forwardMessage(message.id, requestId, roomIds));
            } catch (const BatchCommandRefused& refused) {
                // The slices before the refused one were copied: they count.
                posted.append(refused.doneIds());
                throw;
            }
        }
        for (const std::optional<SendOrigin>& origin : std::as_const(origins)) {
            if (!origin || !alive)
                std::rethrow_exception(forwardRoomsAccountChanged());
            RoomPostOptions options;
            const DirectSend<ChatMessage> sent =
                co_await chat.actions().sends().postWritten(*origin, text, std::move(options));
            if (sent.result) {
                posted.append(sent.result->id);
                continue;
            }
            if (sent.keepResult == KeepResult::saved || sent.keepResult == KeepResult::alreadySent)
                continue;
            std::rethrow_exception(forwardRoomsAccountChanged());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (posted.isEmpty())
            std::rethrow_exception(failure);
        throw ForwardIncomplete(posted, failure);
    }
    co_return posted;
}

ForwardSend forwardSendOf(StateContainer& state, ChatService* service)
{
    if (service) {
        return [service](ChatNotifier& chat, QList<ChatMessage> messages, std::optional<QString> note, QString userId,
                         QList<ChatRoom> targets) {
            return forwardToRooms(chat, std::move(messages), std::move(note), std::move(userId), std::move(targets),
                                  *service);
        };
    }
    if (!sessionOf(state))
        return {};
    QPointer<StateContainer> guard(&state);
    return [guard](ChatNotifier& chat, QList<ChatMessage> messages, std::optional<QString> note, QString userId,
                   QList<ChatRoom> targets) {
        return forward_rooms_detail::forwardRoomsAsWindow(guard, chat, std::move(messages), std::move(note),
                                                          std::move(userId), std::move(targets));
    };
}

} // namespace tolvik
