#include "screens/chat/room_message_menus.h"

#include "screens/chat/chat_detail_screen.h"
#include "providers/chat/media/chat_media_saves.h"

#include "core/layout/pane_width.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/messages/message_handoff_rules.h"
#include "models/chat/messages/reaction_bar.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_media_viewer.h"
#include "screens/chat/views/threads/message_thread_actions.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/actions/message_info_sheet.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/chat/actions/message_reactions_sheet.h"
#include "widgets/panels/panel_route.h"
#include "screens/media_viewer/message_handoff_actions.h"
#include "screens/media_viewer/message_media_ops.h"

#include <QStackedLayout>

#include <algorithm>

namespace tolvik {

RoomMessageMenus::RoomMessageMenus(Screen screen) : _s(std::move(screen)), _screen(_s.screen)
{
}

MessageOptionsSheet* RoomMessageMenus::optionsSheet() const
{
    return _optionsSheet.data();
}

MessageOptionsSheet* RoomMessageMenus::openMessageOptions(const ChatMessage& message, const QPoint& globalPos)
{
    if (_optionsSheet)
        _optionsSheet->close();
    if (message.isDeleted)
        return nullptr;
    MessageOptionsRequest request = messageOptionsFor(message);
    request.anchorGlobal = globalPos;
    const double windowWidth = _screen.window()->width();
    const double sidebar = _s.state.read(paneWidthProvider).widthFor(PaneWidth::sidebar(), windowWidth);
    _optionsSheet = MessageOptionsSheet::open(&_screen, std::move(request), sidebar);
    return _optionsSheet.data();
}

MessageOptionsRequest RoomMessageMenus::messageOptionsFor(const ChatMessage& message)
{
    const MessageListInputs& in = _screen.messageList()->inputs();
    MessageOptionsRequest request;
    request.message = message;
    const std::optional<QString> viewer = in.currentUserId;
    const bool bridged = message.whatsappDirection && !message.whatsappDirection->isEmpty();
    request.own = bridged ? *message.whatsappDirection == QLatin1String("outbound")
                          : viewer && message.senderId == *viewer;
    request.inEmbedRoom = in.room.type == ChatRoomType::embed;
    request.isLastInList = !in.messages.isEmpty() && in.messages.constLast().id == message.id;
    request.readOnlyRoom = in.postingBlocked;

    MessageOptionsActions& a = request.actions;
    QPointer<ChatDetailScreen> editor(&_screen);
    a.edit = [editor](const ChatMessage& m) {
        if (editor)
            editor->messageMenus().showEditMessageDialog(m);
    };
    // The media viewer's opener, when the room installed one.
    if (auto openViewer = _screen.messageList()->bubbleContext().contentActions.openMediaViewer) {
        a.openFullscreen = [openViewer](const ChatMessage& m) { openViewer({m}, 0); };
    }
    QPointer<ChatDetailScreen> self(&_screen);
    a.saveToDownloads = [self, state = &_s.state](const ChatMessage& m) {
        MessageMediaOps::Options account;
        account.downloads = self ? ChatMediaSaves::of(*state) : std::nullopt;
        if (!account.downloads || !m.fileUrl)
            return;
        const MessageMediaOps ops(std::move(account));
        if (m.messageType == MessageType::video)
            spawn(ops.downloadVideo(self, *m.fileUrl, m.fileName.value_or(QString()), m.id), "save a video");
        else
            spawn(ops.downloadImage(self, *m.fileUrl, m.id), "save a picture");
    };
    if (_screen.hasChatHolder()) {
        const RoomMediaActions room = roomMediaSetupFor(_s.state).actions;
        a.star = room.star;
        a.unstar = room.unstar;
        a.deleteForMe = room.deleteForMe;
        a.deleteForEveryone = room.deleteForEveryone;
        a.forward = room.forward;
        StateContainer* container = &_s.state;
        if (const MessageThreadActions::Action thread =
                MessageThreadActions(_s.state, QPointer<QWidget>(_screen.messageList()), message).replyInThreadAction())
            a.replyInThread = [thread](const ChatMessage&) { thread(); };
        a.pin = [container](const ChatMessage& m) {
            spawn(ChatNotifier::of(*container).actions().messageCommands().pinMessage(m.id), "pin a message");
        };
        a.unpin = [container](const ChatMessage& m) {
            spawn(ChatNotifier::of(*container).actions().messageCommands().unpinMessage(m.id), "unpin a message");
        };
        if (message.roomId) {
            const QStringList starred = _s.state.read(starredMessagesProvider(*message.roomId)).state();
            request.starred = starred.contains(message.id);
        }
    } else {
        request.starred = in.starredIds.contains(message.id);
    }
    wireOptionsMessageActions(a);
    const MessageRowHandlers& cb = _screen.messageList()->rowHandlers();
    a.info = cb.onInfo;
    a.toggleSelection = cb.onToggleSelection;
    if (cb.onReply)
        a.reply = cb.onReply;
    a.react = cb.onReaction;
    if (a.react)
        a.reactionEmojis = [] { return reaction_bar::load(Preferences::instance()); };
    const bool embedRoom = request.inEmbedRoom;
    a.canShare = [embedRoom](const ChatMessage& m) { return isShareable(m, embedRoom); };
    a.share = [self](const ChatMessage& m) {
        if (self)
            spawn(shareMessage(self, m), "share a message");
    };
    {
        // Read when the sheet opens: a twin sent since then hides the row on the next opening.
        ExternalSendInputs external;
        external.embedRoom = embedRoom;
        external.openRoomId = in.room.id.isEmpty() ? std::nullopt : std::optional<QString>(in.room.id);
        external.viewerIsInternalHere = message.roomId && in.room.id == *message.roomId
            && in.room.hasExternalParticipants && viewerIsInternalMember(in.participants, in.currentUserId);
        external.hasExternalTwin = hasExternalTwin(in.allMessages, message.id);
        a.canSendExternally = [external](const ChatMessage& m) { return canSendExternally(m, external); };
        StateContainer* container = &_s.state;
        a.sendExternally = [container](const ChatMessage& m) { sendExternallyFromComposer(*container, m); };
    }

    addHoverActions(request);
    return request;
}

PanelRoute* RoomMessageMenus::openReactionsSheet(const ChatMessage& message)
{
    const MessageListInputs& in = _screen.messageList()->inputs();
    MessageReactionsSheetInputs sheet;
    sheet.reactions = message.reactions;
    sheet.participants = in.participants;
    sheet.currentUserId = in.currentUserId;
    PanelRoute* route = MessageReactionsSheet::show(&_screen, std::move(sheet));
    // The list's own toggle, even where the chips are read-only.
    auto* shown = route ? route->content()->findChild<MessageReactionsSheet*>() : nullptr;
    if (auto toggle = _screen.messageList()->rowHandlers().onReaction; toggle && shown)
        connect(shown, &MessageReactionsSheet::ownReactionRemoved, shown,
                [toggle, message](const QString& emoji) { toggle(message, emoji); });
    return route;
}

PanelRoute* RoomMessageMenus::openMessageInfo(const ChatMessage& message)
{
    const MessageListInputs& in = _screen.messageList()->inputs();
    MessageInfoSheetInputs sheet;
    sheet.roomId = message.roomId.value_or(in.room.id);
    sheet.message = message;
    sheet.members = in.participants;
    sheet.viewerId = in.currentUserId;
    StateContainer* container = &_s.state;
    const QString roomId = sheet.roomId;
    const QString messageId = message.id;
    sheet.load = [container, roomId, messageId] {
        return container->read(chatAccountCallsProvider).messageReceiptInfo(roomId, messageId);
    };
    return MessageInfoSheet::show(&_screen, std::move(sheet));
}

void RoomMessageMenus::closeOptionsSheetIfGone()
{
    if (!_optionsSheet)
        return;
    // No action may run on a message whose row went away (deleted, moved, another room).
    const QString id = _optionsSheet->messageId();
    const MessageListInputs& in = _screen.messageList()->inputs();
    const bool listed = std::any_of(in.messages.cbegin(), in.messages.cend(),
                                    [&id](const ChatMessage& m) { return m.id == id && !m.isDeleted; });
    if (!listed || _screen.areaShowing() != QLatin1String("list"))
        _optionsSheet->close();
}

} // namespace tolvik
