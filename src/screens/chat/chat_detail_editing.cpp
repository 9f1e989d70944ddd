// How a message is edited (in its row, or its caption in the media preview)
// and where a reply's quoted message is shown.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"
#include "screens/chat/room_message_menus.h"

#include "models/chat/rooms/pending_rooms.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "screens/chat/composer/message_input.h"

#include <QLoggingCategory>

#include <algorithm>

namespace tolvik {

namespace {
Q_LOGGING_CATEGORY(chatDetailEditingLog, "tolvik.chat.edit")
} // namespace

void RoomMessageMenus::showEditMessageDialog(const ChatMessage& message)
{
    if (isCaptionEditedMessage(message)) {
        if (!_s.env.openCaptionEditor) {
            qCWarning(chatDetailEditingLog) << "no caption editor installed";
            return;
        }
        QPointer<ChatDetailScreen> self(&_screen);
        QPointer<ChatNotifier> chat;
        if (_screen.hasChatHolder())
            chat = &ChatNotifier::of(_s.state);
        CaptionEditRequest request;
        request.attachment = captionEditAttachment(message);
        request.initialCaption = captionEditInitialText(message);
        request.onSend = [self, chat, message](QMap<QString, QString> captions) {
            spawn(
                [](QPointer<ChatDetailScreen> screen, QPointer<ChatNotifier> holder, QString id,
                   QString caption) -> QCoro::Task<void> {
                    co_await saveMessageEdit(QPointer<QWidget>(screen.data()), holder, id, caption);
                }(self, chat, message.id, captionToSave(message, captions)),
                "save a caption");
        };
        _s.env.openCaptionEditor(std::move(request));
        return;
    }
    // An edit in place answers nothing.
    _screen.composerArea().replyTarget()->setReplyingTo(std::nullopt);
    _screen.messageList()->editMessage(message.id);
}

void RoomMessageMenus::openQuoted(const ChatRoom& room, const QString& quotedMessageId)
{
    if (!room.parentRoomId) {
        _screen.unreadJumps().jumpToMessage(quotedMessageId);
        return;
    }
    const QList<ChatMessage> loaded = _s.state.read(chatMessagesProvider).state().items;
    const bool here = std::any_of(loaded.cbegin(), loaded.cend(),
                                  [&quotedMessageId](const ChatMessage& m) { return m.id == quotedMessageId; });
    if (here) {
        _screen.unreadJumps().jumpToMessage(quotedMessageId);
        return;
    }
    const QList<ChatRoom> rooms = _s.state.read(allRoomsProvider).state();
    const auto known = [&rooms](const QString& id) -> std::optional<ChatRoom> {
        const auto at = std::find_if(rooms.cbegin(), rooms.cend(), [&id](const ChatRoom& r) { return r.id == id; });
        return at == rooms.cend() ? std::nullopt : std::optional<ChatRoom>(*at);
    };
    const std::optional<QString> holderId = anchorJumpRoomId(room, known(*room.parentRoomId));
    if (!holderId)
        return; // a quote whose room cannot be found is ignored
    _s.state.read(jumpToMessageProvider).setState(JumpToMessageTarget{*holderId, quotedMessageId});
    if (const std::optional<ChatRoom> holder = known(*holderId))
        spawn(ThreadNavigator(_s.state).open(QPointer<QWidget>(&_screen), *holder), "open a quoted message's room");
}

} // namespace tolvik
