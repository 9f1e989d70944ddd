#include "screens/chat/chat_node_view.h"

#include "core/chat/pending_room_ids.h"
#include "providers/chat/rooms/chat_node_session.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/threads/thread_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_notice.h"
#include "widgets/panels/docks_on_widen.h"

#include <QVBoxLayout>

namespace tolvik {

ChatNodeView::ChatNodeView(StateContainer& window, const ChatRoom& node, ChatPane pane, QWidget* parent,
                           ChatDetailEnv env)
    : QWidget(parent), _window(window), _pane(pane), _env(std::move(env))
{
    setObjectName(QStringLiteral("chatNodeView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _session = ChatNodeSession::create(window, node, chatNodeSessionHostOf(window));
    connect(_session.get(), &ChatNodeSession::roomChanged, this, [this](const ChatRoom&) { build(); });
    connect(_session.get(), &ChatNodeSession::created, this, [this](const ChatRoom& room) { Q_EMIT created(room); });
    connect(_session.get(), &ChatNodeSession::notice, this, [this](const QString& text, int ms) { showNotice(text, ms); });
    build();
}

ChatNodeView::~ChatNodeView()
{
    // A creation under way finishes without this view; it only stops showing.
    _session->setOnScreen(false);
    disconnect(_session.get(), nullptr, this, nullptr);
    teardown();
}

const ChatRoom& ChatNodeView::shownRoom() const
{
    return _session->room();
}

void ChatNodeView::setNode(const ChatRoom& node)
{
    _session->setNode(node);
}

void ChatNodeView::teardown()
{
    // The screen goes before the scope it reads.
    delete _screen.data();
    _scope.reset();
}

void ChatNodeView::build()
{
    teardown();
    const ChatRoom room = _session->room();
    const QString id = room.id;
    const std::optional<QString> parentId = room.parentRoomId;
    std::shared_ptr<ChatNodeSource> source = _session;
    auto transcript = [id](Watch& w) -> const ThreadState& { return w.watch(threadMessagesProvider(id)); };
    _scope = std::make_unique<StateContainer>(
        _window,
        std::vector<ProviderOverride>{
            chatPaneProvider.overrideWithValue(_pane),
            selectedChatProvider.overrideWith([room](Watch& w) -> std::optional<ChatRoom> {
                if (isDraftRoomId(room.id)) {
                    const std::optional<ChatRoom> standIn = w.watch(draftRoomStandInProvider(room.id));
                    return standIn ? standIn : std::optional<ChatRoom>(room);
                }
                if (isPendingRoomId(room.id))
                    return room;
                const std::optional<ChatRoom> live = w.watch(roomByIdProvider(room.id));
                return live ? live : std::optional<ChatRoom>(room);
            }),
            chatNodeSourceProvider.overrideWith([source](StateContainer&) {
                return std::make_unique<ValueNotifier<std::shared_ptr<ChatNodeSource>>>(source);
            }),
            chatMessagesProvider.overrideWith([transcript](Watch& w) { return MessageList{transcript(w).messages}; }),
            chatParticipantsProvider.overrideWith([id, parentId](Watch& w) {
                const QList<ChatParticipant> own = w.watch(chatParticipantsByRoomProvider(id));
                if (own.isEmpty() && parentId)
                    return w.watch(chatParticipantsByRoomProvider(*parentId));
                return own;
            }),
            chatLoadStateProvider.overrideWith([transcript](Watch& w) {
                const ThreadState& state = transcript(w);
                if (state.isLoading)
                    return ChatLoadState::loading;
                return state.messages.isEmpty() ? ChatLoadState::loadedEmpty : ChatLoadState::loadedNonEmpty;
            }),
            isChatSyncedProvider.overrideWith([transcript](Watch& w) { return !transcript(w).isLoading; }),
            chatNodeErrorProvider.inScope(),
        });
    auto& error = _scope->read(chatNodeErrorProvider);
    auto& holder = _window.read(threadMessagesProvider(id));
    listen(
        holder, &error,
        [target = QPointer<ValueNotifier<std::optional<QString>>>(&error)](const ThreadState& state) {
            if (target)
                target->setState(state.error);
        },
        true);
    _screen = new ChatDetailScreen(*_scope, _env, this);
    layout()->addWidget(_screen);
}

void ChatNodeView::showNotice(const QString& text, int ms)
{
    showSnackNotice(this, _env.notice, text, ms, SnackBarTone::plain, true);
}

ChatNodePage::ChatNodePage(StateContainer& window, const ChatRoom& node, QWidget* parent, ChatDetailEnv env,
                           std::function<void()> removeRoute)
    : QWidget(parent), _window(window), _env(std::move(env)), _node(node)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    showNode(node);
    if (removeRoute) {
        auto* docking = new DocksOnWiden(this, std::move(removeRoute));
        docking->canDock = [this] { return canDock(); };
        docking->onDock = [this] { onDock(); };
    }
}

void ChatNodePage::onDock()
{
    const std::optional<ChatRoom> selected = _window.read(selectedChatProvider).state();
    if (_node.parentRoomId && selected && selected->id == *_node.parentRoomId) {
        _window.read(secondaryChatNodeProvider).setState(_node);
        return;
    }
    spawn(ChatNotifier::of(_window).opening().selectChat(_node.id), "chat node page dock");
}

void ChatNodePage::showNode(const ChatRoom& node)
{
    _node = node;
    setObjectName(QStringLiteral("chat_node_page_") + node.id);
    delete _view.data();
    _view = new ChatNodeView(_window, node, ChatPane::page, this, _env);
    layout()->addWidget(_view);
    // A fresh view for the created room takes the page over.
    connect(_view, &ChatNodeView::created, this, [this](const ChatRoom& room) {
        QMetaObject::invokeMethod(this, [this, room] { showNode(room); }, Qt::QueuedConnection);
    });
}

} // namespace tolvik
