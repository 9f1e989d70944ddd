#include "screens/chat/room_message_actions.h"
#include "providers/chat/media/chat_media_saves.h"

#include "core/features/app_feature.h"
#include "models/chat/messages/message_selection_rules.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/views/threads/message_thread_actions.h"
#include "screens/media_viewer/snack_bar_download_notices.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/forwarding/forward_picker.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcRoomMessageActions, "tolvik.chat.actions")

// Outside coroutines: the logging macro's holder type has no linkage to keep in a frame.
QCoro::Task<std::optional<ForwardStart>> roomActionsNoForward()
{
    co_return std::nullopt;
}

void roomActionsLogForwardFailure(const QString& text)
{
    qCDebug(lcRoomMessageActions).noquote() << "[Forward] forward failed: " + text;
}

constexpr char32_t kRoomActionsDeleteGlyph = 0xE18D; // trash-2

// The delete sheet: "Delete for everyone" (when offered), "Delete for me", and "Cancel".
QCoro::Task<std::optional<DeleteChoice>> roomActionsChooseDelete(QPointer<QWidget> context, QString title,
                                                                 bool offerEveryone)
{
    if (!context)
        co_return std::nullopt;
    auto guard = std::make_shared<QPointer<PanelRoute>>();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addRow = [&](const QString& label, const QString& key, DeleteChoice choice) {
        auto* row = new MenuRow(label, body);
        row->setObjectName(key);
        row->setLeading(MenuMark::ofGlyph(kRoomActionsDeleteGlyph));
        row->setDestructive(true);
        QObject::connect(row, &AppInteraction::tapped, row, [guard, choice] {
            if (*guard && !(*guard)->isFinished())
                (*guard)->close(choice);
        });
        column->addWidget(row);
    };
    if (offerEveryone)
        addRow(QStringLiteral("Delete for everyone"), QStringLiteral("delete-for-everyone"), DeleteChoice::forEveryone);
    addRow(QStringLiteral("Delete for me"), QStringLiteral("delete-for-me"), DeleteChoice::forMe);
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("delete-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    QObject::connect(cancel, &AppInteraction::tapped, cancel, [guard] {
        if (*guard)
            (*guard)->dismiss();
    });
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(title), body, {cancel}, 360, 0, false, true);
    panel->setObjectName(QStringLiteral("delete-selected-sheet"));
    PanelRoute* route = PanelRoute::open(context, panel);
    *guard = route;
    const std::optional<std::any> value = co_await route->result();
    if (!value)
        co_return std::nullopt;
    const DeleteChoice* choice = std::any_cast<DeleteChoice>(&*value);
    if (!choice)
        co_return std::nullopt;
    co_return *choice;
}

// A save never fails toward its caller: what it saved is on record.
QCoro::Task<bool> roomActionsSaveAlbumItem(QPointer<StateContainer> state, QPointer<QWidget> context, ChatMessage message)
{
    const QString url = message.fileUrl.value_or(QString());
    const std::optional<ChatMediaSaves> account = state ? ChatMediaSaves::of(*state) : std::nullopt;
    if (url.isEmpty() || !account)
        co_return false;
    const ChatMediaSaves downloads = *account;
    if (message.messageType == MessageType::image) {
        DownloadImageOptions options;
        options.messageId = message.id;
        co_await downloads.saveImage(std::make_shared<SnackBarDownloadNotices>(context.data()), url, options);
    } else {
        DownloadFileOptions options;
        options.messageId = message.id;
        options.silent = true;
        const QString given = message.fileName.value_or(QString());
        QString name = given.isEmpty() ? QStringLiteral("file") : given;
        co_await downloads.saveFile(nullptr, url, std::move(name), options);
    }
    co_return ChatMediaSaves::wasSaved(url);
}

SnackBarTone roomActionsTone(int tone)
{
    switch (tone) {
    // The bar offers no warning colour of its own: warnings read as failure.
    case 1:
        return SnackBarTone::primary;
    case 2:
    case 3:
        return SnackBarTone::failure;
    default:
        return SnackBarTone::plain;
    }
}

} // namespace

ChatMessageActions::ChatMessageActions(QWidget* context, MessageActionDeps deps)
    : _context(context), _deps(std::move(deps))
{
}

void ChatMessageActions::fillFrom(MessageActionDeps& d, const MessageActionDeps& f)
{
    const auto take = [](auto& mine, const auto& theirs) {
        if (!mine)
            mine = theirs;
    };
    take(d.signedInUserId, f.signedInUserId);
    take(d.accountCheck, f.accountCheck);
    take(d.watchAccount, f.watchAccount);
    take(d.rooms, f.rooms);
    take(d.selectedRoom, f.selectedRoom);
    take(d.movesAvailable, f.movesAvailable);
    take(d.pin, f.pin);
    take(d.unpin, f.unpin);
    take(d.setStarred, f.setStarred);
    take(d.deleteForEveryone, f.deleteForEveryone);
    take(d.deleteForMe, f.deleteForMe);
    take(d.restore, f.restore);
    take(d.refreshMessages, f.refreshMessages);
    take(d.saveAlbumItem, f.saveAlbumItem);
    take(d.confirm, f.confirm);
    take(d.chooseDelete, f.chooseDelete);
    take(d.pickAndForward, f.pickAndForward);
    take(d.copyText, f.copyText);
    take(d.shareText, f.shareText);
    take(d.showSnack, f.showSnack);
    take(d.dismissSnack, f.dismissSnack);
    take(d.showMoveMessagesSheet, f.showMoveMessagesSheet);
    take(d.showMessageInfo, f.showMessageInfo);
    take(d.editMessage, f.editMessage);
}

MessageActionDeps ChatMessageActions::forWindow(StateContainer& state, QWidget* context,
                                               std::function<QCoro::Task<void>()> refreshMessages)
{
    QPointer<StateContainer> s(&state);
    QPointer<QWidget> where(context);
    MessageActionDeps d;
    d.signedInUserId = [s]() -> std::optional<QString> {
        if (!s)
            return std::nullopt;
        const auto& user = s->read(authProvider).state().user;
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    d.accountCheck = [s]() -> std::function<bool()> {
        if (!s)
            return [] { return false; };
        return accountCheck(*s);
    };
    d.watchAccount = [s, signedIn = d.signedInUserId](QObject* receiver, std::function<void()> onChange) {
        if (!s)
            return;
        auto remembered = std::make_shared<std::optional<QString>>(signedIn());
        listen(s->read(authProvider), receiver, [remembered, signedIn, onChange](const AppAuthState&) {
            const std::optional<QString> now = signedIn();
            if (now == *remembered)
                return;
            *remembered = now;
            onChange();
        });
    };
    d.rooms = [s] { return s ? s->read(chatRoomsProvider).state().toList() : QList<ChatRoom>{}; };
    d.selectedRoom = [s] { return s ? s->read(selectedChatProvider).state() : std::nullopt; };
    // Moves need the feature and the moves panel installed.
    d.movesAvailable = [s] {
        return s && s->read(featurePolicyDecisionProvider(AppFeature::chatMoves)).state().available
            && s->read(moveMessagesSheetProvider).state() != nullptr;
    };
    d.pin = [s](QString id) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await ChatNotifier::of(*s).actions().messageCommands().pinMessage(std::move(id));
    };
    d.unpin = [s](QString id) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await ChatNotifier::of(*s).actions().messageCommands().unpinMessage(std::move(id));
    };
    d.setStarred = [s](QString roomId, QString id, bool starred) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->read(starredMessagesProvider(roomId)).setStarred(std::move(id), starred);
    };
    d.deleteForEveryone = [s](QString id) -> QCoro::Task<void> {
        if (!s)
            throw std::runtime_error("The chat is gone");
        co_await ChatNotifier::of(*s).actions().messageCommands().deleteMessage(std::move(id));
    };
    d.deleteForMe = [s](QList<ChatMessage> messages) -> QCoro::Task<void> {
        if (!s)
            throw std::runtime_error("The chat is gone");
        co_await ChatNotifier::of(*s).actions().messageCommands().deleteMessagesForMe(std::move(messages));
    };
    d.restore = [s](QString id, QString userId) -> QCoro::Task<void> {
        if (!s)
            throw std::runtime_error("The chat is gone");
        co_await ChatNotifier::of(*s).actions().messageCommands().restoreMessage(std::move(id), std::move(userId));
    };
    d.refreshMessages = std::move(refreshMessages);
    d.saveAlbumItem = [s, where](ChatMessage message) { return roomActionsSaveAlbumItem(s, where, std::move(message)); };
    d.confirm = [where](QString title, QString text) -> QCoro::Task<bool> {
        if (!where)
            co_return false;
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        co_return co_await confirmAdaptive(where, std::move(title), std::move(text), QStringLiteral("Delete"), options);
    };
    d.chooseDelete = [where](QString title, bool offerEveryone) {
        return roomActionsChooseDelete(where, std::move(title), offerEveryone);
    };
    d.pickAndForward = [s, where](QList<ChatRoom> rooms, QString sourceRoomId,
                                  QList<ChatMessage> messages) -> QCoro::Task<std::optional<ForwardStart>> {
        if (!s)
            return roomActionsNoForward();
        return pickAndForward(where, *s, std::move(rooms), std::move(sourceRoomId), std::move(messages));
    };
    d.copyText = [](const QString& text) { return copyTextToClipboard(text); };
    d.shareText = [where](QString text) -> QCoro::Task<void> {
        SystemShareRequest request;
        request.text = std::move(text);
        if (where && where->window())
            request.anchor = QRect(QPoint(0, 0), QSize(where->window()->width(), where->window()->height() / 2));
        co_await SystemShareSheet::desktop().share(std::move(request));
    };
    d.showSnack = [where](const SnackBarRequest& request) -> quint64 {
        SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr;
        return host ? host->show(request) : 0;
    };
    d.dismissSnack = [where](quint64 id) {
        SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr;
        if (host && host->isShowing() && (id == 0 || host->currentId() == id))
            host->dismissCurrent();
    };
    d.showMoveMessagesSheet = [s, where](const QList<ChatMessage>& messages, const ChatRoom& room) {
        if (!s)
            return;
        if (const std::shared_ptr<const MoveMessagesSheet> sheet = s->read(moveMessagesSheetProvider).state())
            (*sheet)(where, messages, room);
    };
    return d;
}

quint64 ChatMessageActions::snack(const QString& text, qint64 ms, Tone tone)
{
    if (!_context || !_deps.showSnack)
        return 0;
    SnackBarRequest request;
    request.text = text;
    request.durationMs = ms;
    request.tone = roomActionsTone(int(tone));
    return _deps.showSnack(request);
}

void ChatMessageActions::copyMessages(const QList<ChatMessage>& messages, Done done)
{
    if (messages.isEmpty())
        return;
    const QString text = messageTranscriptText(messages);
    if (!_deps.copyText || !_deps.copyText(text)) {
        snack(QStringLiteral("Couldn't copy the messages"), 4000);
        return;
    }
    snack(copiedMessagesText(int(messages.size())), 2000);
    if (done)
        done();
}

QCoro::Task<void> ChatMessageActions::shareMessages(QList<ChatMessage> messages, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty()) {
        snack(QStringLiteral("No messages selected to share"), 4000);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await _deps.shareText(messageTranscriptText(messages));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        snack(QStringLiteral("Failed to share messages: ") + exceptionText(failure), 3000, Tone::error);
        co_return;
    }
    if (done)
        done();
}

QCoro::Task<void> ChatMessageActions::pinMessages(QList<ChatMessage> messages, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty() || !messages.constFirst().roomId)
        co_return;
    std::exception_ptr failure;
    int pinned = 0;
    try {
        for (const ChatMessage& m : std::as_const(messages)) {
            if (m.isPinned)
                continue;
            const bool accepted = co_await _deps.pin(m.id);
            if (accepted)
                ++pinned;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        snack(QStringLiteral("Failed to pin messages: ") + exceptionText(failure), 4000, Tone::error);
        co_return;
    }
    if (!present())
        co_return;
    if (_deps.refreshMessages)
        spawn(_deps.refreshMessages(), "refresh after pins");
    snack(pinnedMessagesText(pinned), 2000);
    if (done)
        done();
}

QCoro::Task<void> ChatMessageActions::setStarred(ChatMessage message, bool starred)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (!message.roomId)
        co_return;
    const bool accepted = co_await _deps.setStarred(*message.roomId, message.id, starred);
    if (accepted)
        snack(starred ? QStringLiteral("Added to favourites") : QStringLiteral("Removed from favourites"), 2000);
    else
        snack(QStringLiteral("Couldn't update favourites. Please try again."), 3000, Tone::warning);
}

QCoro::Task<void> ChatMessageActions::pin(ChatMessage message)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (!message.roomId)
        co_return;
    const bool accepted = co_await _deps.pin(message.id);
    if (!accepted)
        snack(QStringLiteral("Failed to pin message. Please try again."), 3000, Tone::warning);
}

QCoro::Task<void> ChatMessageActions::unpin(QString messageId)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    const bool accepted = co_await _deps.unpin(std::move(messageId));
    if (!accepted)
        snack(QStringLiteral("Failed to unpin message. Please try again."), 3000, Tone::warning);
}

QCoro::Task<void> ChatMessageActions::deleteForMe(ChatMessage message)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    QList<ChatMessage> one;
    one.append(message);
    bool failed = false;
    try {
        co_await _deps.deleteForMe(std::move(one));
    } catch (...) {
        failed = true;
    }
    if (failed)
        snack(QStringLiteral("Couldn't remove the message. Please try again."), 4000, Tone::error);
    else
        snack(QStringLiteral("Message removed from your view"), 4000, Tone::primary);
}

QCoro::Task<bool> ChatMessageActions::confirmDeleteForEveryone(int count)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    const QString text = count == 1
        ? QStringLiteral("This message is removed for everyone in the chat.")
        : QStringLiteral("These %1 messages are removed for everyone in the chat. You can\u2019t undo this.").arg(count);
    const bool confirmed = co_await _deps.confirm(QStringLiteral("Delete for everyone?"), text);
    co_return confirmed;
}

QCoro::Task<void> ChatMessageActions::deleteForEveryone(ChatMessage message)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    const std::function<bool()> same = _deps.accountCheck();
    const bool confirmed = co_await confirmDeleteForEveryone(1);
    if (!confirmed || !present() || !same())
        co_return;
    std::exception_ptr failure;
    try {
        co_await _deps.deleteForEveryone(message.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!present() || !same())
        co_return;
    if (failure)
        snack(QStringLiteral("Failed to delete: ") + exceptionText(failure), 4000, Tone::error);
    else
        showDeleteUndoSnackBar({message.id});
}

QCoro::Task<void> ChatMessageActions::forwardMessages(QList<ChatMessage> messages, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty()) {
        snack(QStringLiteral("No messages selected to forward"), 4000);
        co_return;
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    QList<ChatRoom> rooms = _deps.rooms ? _deps.rooms() : QList<ChatRoom>{};
    if (rooms.isEmpty()) {
        snack(QStringLiteral("No chats available. Create a chat first."), 4000);
        co_return;
    }
    std::optional<ChatRoom> open = _deps.selectedRoom ? _deps.selectedRoom() : std::nullopt;
    const QString sourceRoomId = open ? open->id : QString();
    std::optional<ForwardStart> started = co_await _deps.pickAndForward(std::move(rooms), sourceRoomId, messages);
    if (!started)
        co_return;
    std::exception_ptr failure;
    try {
        co_await std::move(started->forwarding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (done)
            done();
        co_return;
    }
    roomActionsLogForwardFailure(exceptionText(failure));
    if (!present() || !started->isSame || !started->isSame())
        co_return;
    if (_deps.dismissSnack)
        _deps.dismissSnack(0);
    snack(forwardFailureMessage(failure), 3000, Tone::error);
}

QCoro::Task<void> ChatMessageActions::showDeleteSelectedSheet(QList<ChatMessage> messages,
                                                              std::optional<QString> userId, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    const bool everyone = offersDeleteForEveryone(messages, userId);
    const QString title = messages.size() == 1 ? QStringLiteral("Delete message?")
                                               : QStringLiteral("Delete %1 messages?").arg(messages.size());
    const std::optional<DeleteChoice> choice = co_await _deps.chooseDelete(title, everyone);
    if (!choice)
        co_return;
    if (*choice == DeleteChoice::forEveryone && everyone)
        co_await deleteForEveryoneMultiple(std::move(messages), std::move(done));
    else
        co_await deleteForMeMultiple(std::move(messages), std::move(done));
}

QCoro::Task<void> ChatMessageActions::deleteForMeMultiple(QList<ChatMessage> messages, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    const int count = int(messages.size());
    const QString text = count == 1 ? QStringLiteral("This message is removed from your view only.")
                                    : QStringLiteral("These %1 messages are removed from your view only.").arg(count);
    const bool confirmed = co_await _deps.confirm(QStringLiteral("Delete messages from your view?"), text);
    if (!confirmed)
        co_return;
    bool failed = false;
    try {
        co_await _deps.deleteForMe(std::move(messages));
    } catch (...) {
        failed = true;
    }
    if (failed)
        snack(notDeletedText(count), 4000, Tone::error);
    if (done)
        done();
}

QCoro::Task<std::optional<int>> ChatMessageActions::deleteEachForEveryone(QList<ChatMessage> messages)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    const std::function<bool()> same = _deps.accountCheck();
    const bool confirmed = co_await confirmDeleteForEveryone(int(messages.size()));
    if (!confirmed)
        co_return std::nullopt;
    int failures = 0;
    for (const ChatMessage& m : std::as_const(messages)) {
        // Work begun for one account never lands in another's view.
        if (!same())
            co_return std::nullopt;
        try {
            co_await _deps.deleteForEveryone(m.id);
        } catch (...) {
            ++failures;
        }
    }
    if (!same())
        co_return std::nullopt;
    co_return failures;
}

QCoro::Task<void> ChatMessageActions::deleteForEveryoneMultiple(QList<ChatMessage> messages, Done done)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    const std::optional<int> failures = co_await deleteEachForEveryone(messages);
    if (!failures)
        co_return;
    if (*failures > 0)
        snack(notDeletedText(*failures), 4000, Tone::error);
    if (done)
        done();
}

QCoro::Task<void> ChatMessageActions::starAlbum(QList<ChatMessage> messages, bool starred)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    int done = 0;
    for (const ChatMessage& m : std::as_const(messages)) {
        if (!m.roomId)
            continue;
        bool accepted = false;
        try {
            accepted = co_await _deps.setStarred(*m.roomId, m.id, starred);
        } catch (...) {
            accepted = false;
        }
        if (accepted)
            ++done;
    }
    if (!present())
        co_return;
    snack(albumSuccessLabel(starred ? QStringLiteral("Starred") : QStringLiteral("Unstarred"), done,
                            int(messages.size())),
          2000);
}

QCoro::Task<void> ChatMessageActions::downloadAlbum(QList<ChatMessage> messages)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    QList<ChatMessage> kept;
    for (const ChatMessage& m : std::as_const(messages)) {
        if (!m.fileUrl.value_or(QString()).isEmpty())
            kept.append(m);
    }
    if (kept.isEmpty() || !_deps.saveAlbumItem)
        co_return;
    const bool allImages = std::all_of(kept.cbegin(), kept.cend(),
                                       [](const ChatMessage& m) { return m.messageType == MessageType::image; });
    int done = 0;
    for (const ChatMessage& m : std::as_const(kept)) {
        bool saved = false;
        try {
            saved = co_await _deps.saveAlbumItem(m);
        } catch (...) {
            saved = false;
        }
        if (saved)
            ++done;
    }
    if (!present())
        co_return;
    snack(albumSuccessLabel(QStringLiteral("Saved"), done, int(kept.size()),
                            allImages ? QStringLiteral("images") : QStringLiteral("items")),
          2000);
}

QCoro::Task<void> ChatMessageActions::deleteAlbumForMe(QList<ChatMessage> messages)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    const int total = int(messages.size());
    int done = total;
    try {
        co_await _deps.deleteForMe(std::move(messages));
    } catch (...) {
        done = 0;
    }
    if (!present())
        co_return;
    snack(albumSuccessLabel(QStringLiteral("Removed"), done, total, QStringLiteral("from your view")), 4000,
          Tone::primary);
}

QCoro::Task<void> ChatMessageActions::deleteAlbumForEveryone(QList<ChatMessage> messages)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    if (messages.isEmpty())
        co_return;
    const std::optional<int> failures = co_await deleteEachForEveryone(messages);
    if (!failures || !present())
        co_return;
    const int total = int(messages.size());
    snack(albumSuccessLabel(QStringLiteral("Deleted"), total - *failures, total, QStringLiteral("for everyone")),
          4000, Tone::primary);
}

quint64 ChatMessageActions::showDeleteUndoSnackBar(const QStringList& messageIds)
{
    if (messageIds.isEmpty() || !_deps.showSnack)
        return 0;
    const std::optional<QString> userId = _deps.signedInUserId ? _deps.signedInUserId() : std::nullopt;
    const std::function<bool()> same = _deps.accountCheck();
    SnackBarRequest request;
    request.text = QStringLiteral("Message deleted");
    request.actionLabel = QStringLiteral("Undo");
    request.durationMs = 0; // stays until used, dismissed or replaced
    request.yieldsToNext = true;
    request.group = QStringLiteral("message-delete-undo");
    request.tone = SnackBarTone::primary;
    const std::shared_ptr<ChatMessageActions> keep = shared_from_this();
    request.onAction = [keep, messageIds, userId, same] {
        if (!userId || !same())
            return;
        spawn(keep->runUndo(messageIds, *userId, same), "undo a delete");
    };
    const quint64 id = _deps.showSnack(request);
    // The offer belongs to the account that deleted: it leaves when another signs in.
    if (id != 0 && _context && _deps.watchAccount && _deps.dismissSnack) {
        auto* watch = new QObject(_context);
        const auto dismiss = _deps.dismissSnack;
        QPointer<QObject> guard(watch);
        _deps.watchAccount(watch, [dismiss, id, guard] {
            dismiss(id);
            if (guard)
                guard->deleteLater();
        });
    }
    return id;
}

QCoro::Task<void> ChatMessageActions::runUndo(QStringList messageIds, QString userId, std::function<bool()> same)
{
    const std::shared_ptr<ChatMessageActions> self = shared_from_this();
    int failures = 0;
    for (const QString& id : std::as_const(messageIds)) {
        if (!same())
            co_return;
        try {
            co_await _deps.restore(id, userId);
        } catch (...) {
            ++failures;
        }
    }
    if (failures == 0 || !same() || !_deps.showSnack)
        co_return;
    SnackBarRequest request;
    request.text = notRestoredText(failures);
    _deps.showSnack(request);
}

} // namespace tolvik
