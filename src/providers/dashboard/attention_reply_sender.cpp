#include "providers/dashboard/attention_reply_sender.h"

#include "models/chat/rooms/chat_room.h"
#include "models/dashboard/attention_replies.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/chat/media/chat_media_account.h"
#include "services/api/api_service.h"
#include "services/auth_http/api_error_message.h"
#include "services/media/signed_media_url_service.h"
#include "services/session/account_session.h"
#include "utils/json/json_read.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> attentionReplySend(QPointer<StateContainer> window, AttentionHome home, QString text, QString clientId)
{
    if (!window)
        throw SendStateError(QStringLiteral("You are signed out."));
    const std::optional<User> user = window->read(authProvider).state().user;
    AccountSession* session = sessionOf(*window);
    if (!user || !session)
        throw SendStateError(QStringLiteral("You are signed out."));
    const AccountCheck sameAccount = accountCheck(*window);
    const ReplyTarget target = replyTarget(home);
    if (target.kind != ReplyTargetKind::underMessage) {
        co_await ChatNotifier::of(*window).actions().sends().queueTextInRoom(target.id, text, clientId);
        co_return;
    }
    StartThreadRequest request;
    request.sourceMessageId = *target.messageId;
    request.content = text;
    request.messageId = clientId;
    request.senderName = user->displayName;
    request.senderAvatar = user->avatarUrl;
    const Json answer = co_await session->api().startThread(std::move(request));
    const Json* thread = JsonRead::object(answer, "thread");
    if (!thread || !window || !sameAccount())
        co_return;
    const ChatRoom room = ChatRoom::fromMap(*thread);
    RoomsNotifier& rooms = window->read(roomsNotifierProvider);
    if (!rooms.replaceRooms({room}))
        rooms.addRoom(room);
}

} // namespace

const Provider<ValueNotifier<AttentionReplySender>> attentionReplySenderProvider{
    "attentionReplySenderProvider", [](StateContainer& c) {
        QPointer<StateContainer> window(&c);
        return std::make_unique<ValueNotifier<AttentionReplySender>>(AttentionReplySender{
            [window](AttentionHome home, QString text, QString clientId) {
                return attentionReplySend(window, std::move(home), std::move(text), std::move(clientId));
            }});
    }};

QString attentionReplyFailureText(const std::exception& error)
{
    return apiErrorMessage(error);
}

QCoro::Task<QImage> attentionExcerptPicture(StateContainer& state, AttentionImage image)
{
    const ChatMediaAccount& media = state.read(chatMediaAccountProvider).services();
    SignedMediaUrlService* signer = media.signer;
    const auto fetch = media.fetchBytes;
    if (!signer || !fetch)
        co_return QImage();
    QByteArray bytes;
    try {
        const std::optional<QString> address = co_await signer->resolve(image.messageId, image.url);
        if (!address)
            co_return QImage();
        bytes = co_await fetch(*address, std::nullopt);
    } catch (const std::exception&) {
        co_return QImage(); // nothing is reported: the tile stays plain
    }
    QImage picture;
    picture.loadFromData(bytes);
    co_return picture;
}

} // namespace tolvik
