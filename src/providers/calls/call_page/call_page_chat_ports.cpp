#include "providers/calls/call_page/call_page_chat_ports.h"

#include "models/chat/media/chat_media_url.h"
#include "providers/calls/call_page/call_page_ports.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_media_send.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

// A coroutine of its own, not a lambda's body: what it reads after a wait is its own copy.
QCoro::Task<void> sendCallVoiceMessage(QPointer<StateContainer> state, CallVoiceMessage message)
{
    AccountSession* session = state ? sessionOf(*state) : nullptr;
    if (!session)
        throw std::runtime_error("signed out");
    // The file goes up first: the message carries its address, so nothing waits on this page.
    const QString stored = co_await session->chat().uploadChatFile(message.roomId, message.filePath, message.fileName,
                                                                   chatUploadContentType(message.fileName));
    const std::optional<QString> url = chatMediaUrl(stored);
    if (!url)
        throw std::runtime_error("the upload gave no address");
    if (!state || sessionOf(*state) != session)
        throw std::runtime_error("the account changed during the upload");
    RoomSendOptions options;
    options.authorId = message.authorId;
    options.fileUrl = *url;
    options.fileName = message.fileName;
    options.fileSize = message.fileSize;
    options.audioDurationSeconds = message.durationSeconds;
    const std::optional<QString> sent =
        co_await ChatNotifier::of(*state).actions().sends().sendMessage(message.text, MessageType::audio, std::move(options));
    if (!sent)
        throw std::runtime_error("the message was not sent");
}

} // namespace

void addChatWindowPorts(CallPageWindowPorts& window, StateContainer& container)
{
    QPointer<StateContainer> state(&container);
    window.roomById = [state](const QString& roomId) -> std::optional<ChatRoom> {
        if (!state || !sessionOf(*state))
            return std::nullopt;
        return ChatNotifier::of(*state).actions().roomCommands().roomById(roomId);
    };
    window.selectRoom = [state](QString roomId) -> QCoro::Task<void> {
        if (!state || !sessionOf(*state))
            co_return;
        co_await ChatNotifier::of(*state).opening().selectChat(std::move(roomId));
    };
    window.sendVoiceMessage = [state](CallVoiceMessage message) { return sendCallVoiceMessage(state, std::move(message)); };
}

} // namespace tolvik
