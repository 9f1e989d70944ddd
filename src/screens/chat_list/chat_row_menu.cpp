#include "screens/chat_list/chat_row_menu.h"

#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/rooms/chat_removal.h"
#include "providers/chat/rooms/chat_row_calls.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kChatRowPinGlyph = 0xE259;       // pin
constexpr char32_t kChatRowUnpinGlyph = 0xE2B6;     // pin-off
constexpr char32_t kChatRowMuteGlyph = 0xE05A;      // bell-off
constexpr char32_t kChatRowUnmuteGlyph = 0xE059;    // bell
constexpr char32_t kChatRowUnarchiveGlyph = 0xE2CD; // archive-restore
constexpr char32_t kChatRowClearGlyph = 0xE28F;     // eraser
constexpr char32_t kChatRowBlockGlyph = 0xE051;     // ban
constexpr char32_t kChatRowLeaveGlyph = 0xE10E;     // log-out
constexpr char32_t kChatRowDeleteGlyph = 0xE18D;    // trash-2

constexpr qint64 kChatRowSnackMs = 4000;
constexpr qint64 kChatRowLongFailureMs = 3000;

bool chatRowStillShown(const ChatRowMenuEnv& env)
{
    return !env.rowShown || env.rowShown();
}

void chatRowSnack(SnackBarHost* host, ChatRowSnackKind kind, const QString& text, qint64 ms = kChatRowSnackMs)
{
    if (!host)
        return;
    SnackBarRequest request;
    request.text = text;
    request.durationMs = ms;
    request.tone = kind == ChatRowSnackKind::success   ? SnackBarTone::success
                   : kind == ChatRowSnackKind::failure ? SnackBarTone::failure
                                                       : SnackBarTone::plain;
    host->show(std::move(request));
}

QString chatRowFailureText()
{
    return exceptionText(std::current_exception());
}

QCoro::Task<bool> chatRowConfirm(const ChatRowMenuEnv& env, QString title, QString message, QString label)
{
    if (env.confirm)
        co_return co_await env.confirm(std::move(title), std::move(message), std::move(label));
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    co_return co_await confirmAdaptive(env.context, std::move(title), std::move(message), std::move(label),
                                       std::move(options));
}

// A plain function: the tag's array must not live in a coroutine frame.
void chatRowDeleteTrace(const QString& message)
{
    debugTagged(u"DELCHAT", message);
}

// The account the window's chat state is signed in with.
std::optional<QString> chatRowSignedInUser(StateContainer& state)
{
    return state.read(chatProvider).signedInUserId();
}

// After a confirmation: the window and the account that asked are still there.
bool chatRowSameAccount(const QPointer<StateContainer>& state, const std::optional<QString>& actor)
{
    return state && chatRowSignedInUser(*state) == actor;
}

} // namespace

QString chatRowMenuValue(ChatRowMenuAction action)
{
    switch (action) {
    case ChatRowMenuAction::pin: return QStringLiteral("pin");
    case ChatRowMenuAction::unpin: return QStringLiteral("unpin");
    case ChatRowMenuAction::mute:
    case ChatRowMenuAction::unmute: return QStringLiteral("mute");
    case ChatRowMenuAction::archive: return QStringLiteral("archive");
    case ChatRowMenuAction::unarchive: return QStringLiteral("unarchive");
    case ChatRowMenuAction::moveToUpdates: return QStringLiteral("move_to_updates");
    case ChatRowMenuAction::moveToInbox: return QStringLiteral("move_to_inbox");
    case ChatRowMenuAction::clearChat: return QStringLiteral("clear_chat");
    case ChatRowMenuAction::block: return QStringLiteral("block");
    case ChatRowMenuAction::exit: return QStringLiteral("exit");
    case ChatRowMenuAction::deleteChat: return QStringLiteral("delete");
    }
    return {};
}

bool chatRowOffersLeaving(const ChatRoom& room)
{
    return room.type != ChatRoomType::direct && room.externalSource.value_or(QString()).isEmpty() && !room.leftAt;
}

ChatListSection chatRowListSection(const ChatRoom& room)
{
    return room.listSection.value_or(room.defaultListSection.value_or(ChatListSection::inbox));
}

QList<ChatRowMenuEntry> chatRowMenuEntries(const ChatRoom& room, const ChatRowMenuFacts& facts)
{
    QList<ChatRowMenuEntry> entries;
    if (facts.pinned)
        entries.append({ChatRowMenuAction::unpin, QStringLiteral("Unpin Chat"), kChatRowUnpinGlyph, false});
    else
        entries.append({ChatRowMenuAction::pin, QStringLiteral("Pin Chat"), kChatRowPinGlyph, false});
    if (ChatRoomExtensions::isMuted(room))
        entries.append({ChatRowMenuAction::unmute, QStringLiteral("Unmute Chat"), kChatRowUnmuteGlyph, false});
    else
        entries.append({ChatRowMenuAction::mute, QStringLiteral("Mute Chat"), kChatRowMuteGlyph, false});
    if (facts.archived)
        entries.append({ChatRowMenuAction::unarchive, QStringLiteral("Unarchive"), kChatRowUnarchiveGlyph, false});
    else
        entries.append(
            {ChatRowMenuAction::archive, QStringLiteral("Archive"), chatListLensIcon(ChatListLens::archived), false});
    if (facts.inboxUpdates) {
        if (chatRowListSection(room) == ChatListSection::updates)
            entries.append({ChatRowMenuAction::moveToInbox, QStringLiteral("Move to Inbox"), chatListLensIcon(ChatListLens::inbox), false});
        else
            entries.append(
                {ChatRowMenuAction::moveToUpdates, QStringLiteral("Move to Updates"), chatListLensIcon(ChatListLens::updates), false});
    }
    entries.append({ChatRowMenuAction::clearChat, QStringLiteral("Clear Chat"), kChatRowClearGlyph, true});
    const bool direct = room.type == ChatRoomType::direct;
    const bool leaving = chatRowOffersLeaving(room);
    if (direct)
        entries.append({ChatRowMenuAction::block, QStringLiteral("Block User"), kChatRowBlockGlyph, true});
    if (leaving)
        entries.append({ChatRowMenuAction::exit, QStringLiteral("Leave group"), kChatRowLeaveGlyph, true});
    if (direct || !leaving)
        entries.append({ChatRowMenuAction::deleteChat, QStringLiteral("Delete chat"), kChatRowDeleteGlyph, true});
    return entries;
}

ChatRowMenuFacts chatRowMenuFacts(StateContainer& state, const ChatRoom& room, bool archivedList)
{
    ChatRowMenuFacts facts;
    facts.pinned = state.read(roomsNotifierProvider).state().pinnedChatIds.contains(room.id);
    facts.archived = archivedList;
    facts.inboxUpdates =
        state.read(isFeatureVisibleProvider(appFeatureWire(AppFeature::chatInboxUpdates))).state();
    return facts;
}

QCoro::Task<void> runChatRowCommand(ChatRowMenuEnv env, ChatRoom room, ChatRowMenuAction action)
{
    if (!env.state)
        co_return;
    QPointer<StateContainer> state = env.state;
    // The window's messenger as it is now: the row may go while the command runs.
    QPointer<SnackBarHost> host = env.messenger;
    if (!host && env.context)
        host = SnackBarHost::forWidget(env.context);
    const ChatRowCalls& calls = chatRequired(env.calls.get(), "row writes");
    const QString roomId = room.id;
    const bool direct = room.type == ChatRoomType::direct;
    const std::optional<QString> actor = chatRowSignedInUser(*state);

    switch (action) {
    case ChatRowMenuAction::pin:
    case ChatRowMenuAction::unpin: {
        const bool pin = action == ChatRowMenuAction::pin;
        RoomCommands& commands = state->read(chatProvider).actions().roomCommands();
        spawn(pin ? commands.pinChat(roomId) : commands.unpinChat(roomId), "chat.list pin");
        try {
            co_await calls.cacheRoomFlags(roomId, pin, std::nullopt);
        } catch (...) {
            // The chat state holds the pin; the cached flag catches up at the next list load.
            logCaughtFailure(logCategory("chat.list"), "caching a pin", QtDebugMsg);
        }
        co_return;
    }
    case ChatRowMenuAction::mute:
    case ChatRowMenuAction::unmute: {
        if (!chatRowSignedInUser(*state)) {
            chatRowSnack(host, ChatRowSnackKind::plain, QStringLiteral("Please sign in to mute"));
            co_return;
        }
        const bool muted = !ChatRoomExtensions::isMuted(room);
        QString failure;
        try {
            co_await calls.setMuted(roomId, muted);
        } catch (...) {
            failure = chatRowFailureText();
        }
        if (failure.isEmpty()) {
            try {
                co_await calls.cacheRoomFlags(roomId, std::nullopt, muted);
            } catch (...) {
                // The backend holds the mute; the cached flag catches up at the next list load.
                logCaughtFailure(logCategory("chat.list"), "caching a mute", QtDebugMsg);
            }
            // Every list reads the room again from the backend.
            try {
                if (state)
                    co_await state->read(chatProvider).roomList().loadChatRooms();
            } catch (...) {
                failure = chatRowFailureText();
            }
        }
        if (!chatRowStillShown(env))
            co_return;
        if (!failure.isEmpty())
            chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Failed to update: ") + failure);
        else
            chatRowSnack(host, ChatRowSnackKind::success,
                         muted ? QStringLiteral("Chat muted. No notifications, unread count still shown.")
                               : QStringLiteral("Chat unmuted."));
        co_return;
    }
    case ChatRowMenuAction::archive: {
        const bool done = co_await state->read(chatProvider).actions().roomCommands().archiveChat(roomId);
        if (!chatRowStillShown(env))
            co_return;
        if (!done) {
            chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Failed to archive chat"));
            co_return;
        }
        // The undo reads whichever chat state the window holds when it is tapped,
        // so it still works after the account changed meanwhile.
        showUndoSnackBar(host, QStringLiteral("Chat archived"), [state, roomId]() -> QCoro::Task<std::optional<QString>> {
            if (state)
                spawn(state->read(chatProvider).actions().roomCommands().unarchiveChat(roomId), "chat.list undo archive");
            co_return std::nullopt;
        });
        co_return;
    }
    case ChatRowMenuAction::unarchive: {
        const bool done = co_await state->read(chatProvider).actions().roomCommands().unarchiveChat(roomId);
        if (!done && chatRowStillShown(env))
            chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Failed to unarchive chat"));
        co_return;
    }
    case ChatRowMenuAction::moveToUpdates:
    case ChatRowMenuAction::moveToInbox: {
        const ChatListSection target =
            action == ChatRowMenuAction::moveToUpdates ? ChatListSection::updates : ChatListSection::inbox;
        const ChatListSection before = chatRowListSection(room);
        const std::optional<QString> refusal =
            co_await state->read(chatProvider).actions().roomCommands().setListSection(roomId, target);
        // Shown whether or not the row is still there.
        if (refusal) {
            chatRowSnack(host, ChatRowSnackKind::failure, *refusal);
            co_return;
        }
        const QString text =
            target == ChatListSection::updates ? QStringLiteral("Moved to Updates") : QStringLiteral("Moved to Inbox");
        if (before == target) {
            chatRowSnack(host, ChatRowSnackKind::plain, text);
            co_return;
        }
        showUndoSnackBar(host, text, [state, roomId, before]() -> QCoro::Task<std::optional<QString>> {
            if (state)
                spawn(state->read(chatProvider).actions().roomCommands().setListSection(roomId, before), "chat.list undo move");
            co_return std::nullopt;
        });
        co_return;
    }
    case ChatRowMenuAction::clearChat:
    case ChatRowMenuAction::block: {
        // Both go to the chat action queue; they differ only in their words.
        const bool clear = action == ChatRowMenuAction::clearChat;
        QString title = clear ? QStringLiteral("Clear chat history?") : QStringLiteral("Block this person?");
        QString message = clear ? QStringLiteral("Messages will only be removed for you.")
                                : QStringLiteral("This chat is removed from your list.");
        QString confirm = clear ? QStringLiteral("Clear") : QStringLiteral("Block");
        const bool yes = co_await chatRowConfirm(env, std::move(title), std::move(message), std::move(confirm));
        if (!yes || !chatRowSameAccount(state, actor))
            co_return;
        bool done = false;
        try {
            RoomCommands& commands = state->read(chatProvider).actions().roomCommands();
            QCoro::Task<bool> command = clear ? commands.clearChat(roomId) : commands.blockUser(roomId);
            done = co_await std::move(command);
        } catch (...) {
            logCaughtFailure(logCategory("chat.list"), clear ? "clear a chat" : "block a chat's person");
        }
        if (!chatRowStillShown(env))
            co_return;
        if (done)
            chatRowSnack(host, ChatRowSnackKind::success,
                         clear ? QStringLiteral("Chat cleared") : QStringLiteral("User blocked"));
        else
            chatRowSnack(host, ChatRowSnackKind::failure,
                         clear ? QStringLiteral("Failed to clear chat") : QStringLiteral("Failed to block user"));
        co_return;
    }
    case ChatRowMenuAction::exit: {
        const std::optional<QString> userId = chatRowSignedInUser(*state);
        if (!userId) {
            chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Error: User not authenticated"));
            co_return;
        }
        const bool yes = co_await chatRowConfirm(env, QStringLiteral("Leave this group?"),
                                                 QStringLiteral("You will no longer receive messages."),
                                                 QStringLiteral("Leave"));
        if (!yes || !chatRowSameAccount(state, actor))
            co_return;
        QString failure;
        try {
            co_await calls.exitGroup(roomId, *userId);
            if (state)
                state->read(chatProvider).actions().roomCommands().markRoomLeft(roomId);
        } catch (...) {
            failure = chatRowFailureText();
        }
        if (!failure.isEmpty()) {
            if (chatRowStillShown(env))
                chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Failed to exit group: ") + failure,
                             kChatRowLongFailureMs);
            co_return;
        }
        if (chatRowStillShown(env)) {
            const QString name = room.name.value_or(QString()).isEmpty() ? QStringLiteral("the group") : *room.name;
            chatRowSnack(host, ChatRowSnackKind::success,
                         QStringLiteral("You have exited \"") + name + QStringLiteral("\""));
        }
        co_return;
    }
    case ChatRowMenuAction::deleteChat:
        break;
    }

    // Delete chat.
    const std::optional<QString> userId = chatRowSignedInUser(*state);
    if (!userId) {
        chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Error: User not authenticated"));
        co_return;
    }
    const bool group = !direct;
    const QList<ChatParticipant> participants = state->read(chatParticipantsByRoomProvider(roomId)).state();
    const bool participant = std::any_of(participants.cbegin(), participants.cend(),
                                         [&userId](const ChatParticipant& p) { return p.id == *userId; });
    const QString deleteMessage = direct ? QStringLiteral("Messages will be removed for you only.")
                                         : QStringLiteral("It will be removed for you only.");
    const bool yes = co_await chatRowConfirm(env, QStringLiteral("Delete this chat?"), deleteMessage,
                                             QStringLiteral("Delete"));
    if (!yes || !chatRowSameAccount(state, actor))
        co_return;
    const bool external = !room.externalSource.value_or(QString()).isEmpty();
    chatRowDeleteTrace(QStringLiteral("start id=%1 ext=%2 group=%3 participant=%4 lastMsgAt=%5")
                                .arg(roomId, external ? QStringLiteral("true") : QStringLiteral("false"),
                                     group ? QStringLiteral("true") : QStringLiteral("false"),
                                     participant ? QStringLiteral("true") : QStringLiteral("false"),
                                     room.lastMessageAt ? formatWireTime(*room.lastMessageAt) : QStringLiteral("null")));
    ChatRemovalPorts removal = calls.removalPorts(state);
    removal.setWhatsAppChatSync = whatsAppChatSyncOf(*state);
    removal.setWhatsAppSynced = env.setWhatsAppSynced;
    if (!removal.setWhatsAppSynced) {
        // The window's list, once loaded.
        removal.setWhatsAppSynced = [state](const QString& chatId, bool synced) {
            if (state && state->contains(whatsAppChatsProvider))
                state->read(whatsAppChatsProvider).optimisticallySetSynced(chatId, synced);
        };
    }
    const QString failure = co_await removeChatFromList(std::move(removal), room, *userId, participant);
    if (!failure.isEmpty()) {
        chatRowDeleteTrace(QStringLiteral("FAILED: ") + failure);
        if (chatRowStillShown(env))
            chatRowSnack(host, ChatRowSnackKind::failure, QStringLiteral("Failed to delete chat: ") + failure,
                         kChatRowLongFailureMs);
        co_return;
    }
    if (chatRowStillShown(env))
        chatRowSnack(host, ChatRowSnackKind::success,
                     direct || participant ? QStringLiteral("Chat deleted successfully")
                                           : QStringLiteral("Chat removed from your account"));
}

QWidget* openChatRowMenu(QWidget* row, const ChatRoom& room, QPoint globalPos, const ChatRowMenuFacts& facts,
                         ChatRowMenuEnv env)
{
    if (!row || !row->window())
        return nullptr;
    const QList<ChatRowMenuEntry> entries = chatRowMenuEntries(room, facts);
    if (!env.context)
        env.context = row;
    if (!env.rowShown) {
        QPointer<QWidget> shownBy = env.context;
        env.rowShown = [shownBy] { return !shownBy.isNull(); };
    }
    if (!env.messenger)
        env.messenger = SnackBarHost::forWidget(row);
    AnchoredMenuOptions options;
    options.width = 220;
    options.inPlace = true;
    // The menu hangs on a transparent stand-in over the row and goes when it closes.
    // Held by the context, which outlives rebuilds of its rows.
    QWidget* holder = env.context && env.context->isAncestorOf(row) ? env.context.data() : row;
    const QRect anchorRect(row->mapTo(holder, QPoint(0, 0)), row->size());
    auto* menu = new AnchoredMenu(
        [anchorRect](AnchoredMenuController&) -> QWidget* {
            auto* anchor = new QWidget;
            anchor->setFixedSize(anchorRect.size());
            anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            return anchor;
        },
        [entries, room, env](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const ChatRowMenuEntry& entry : entries) {
                auto* item = new MenuRow(entry.label);
                item->setObjectName(QStringLiteral("chatRowMenu-") + chatRowMenuValue(entry.action));
                item->setLeading(MenuMark::ofGlyph(entry.icon));
                item->setDestructive(entry.destructive);
                const ChatRowMenuAction action = entry.action;
                QObject::connect(item, &AppInteraction::tapped, item, [&controller, env, room, action] {
                    controller.close();
                    // Nothing runs for a row that went while the menu was open.
                    if (env.rowShown && !env.rowShown())
                        return;
                    spawn(runChatRowCommand(env, room, action), "chat.list row command");
                });
                rows.append(item);
            }
            return rows;
        },
        options, holder);
    menu->setObjectName(QStringLiteral("chatRowMenu"));
    menu->setGeometry(anchorRect);
    menu->show();
    QObject::connect(menu, &AnchoredMenu::openChanged, menu, [menu](bool open) {
        if (!open)
            menu->deleteLater();
    });
    menu->open(holder->window()->mapFromGlobal(globalPos));
    // A window without an overlay layer shows no menu: nothing is left waiting on it.
    if (!menu->isOpen()) {
        menu->deleteLater();
        return nullptr;
    }
    return menu;
}

} // namespace tolvik
