#include "screens/chats/chats_page.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chat/room_header_area.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/layout/panel_chrome.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

ChatsPage::ChatsPage(StateContainer& state, ChatDetailEnv env, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("chatsPage"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Heard before the room screen hears it: a room coming in takes this header away and gives
    // the screen its full height at once, so the screen lays the room out once, at that height.
    // The room's own header goes up first, so the screen places the room's column once, under it.
    listen(state.read(selectedChatProvider), this, [this](const std::optional<ChatRoom>& selected) {
        if (!selected || !_header || _header->isHidden())
            return;
        _room->headerArea().showHeaderFor(*selected);
        _header->hide();
        _column->activate();
    });
    _room = new ChatDetailScreen(state, std::move(env), this);
    _column->addWidget(_room, 1);
    refreshHeader();
    listen(state.read(selectedChatProvider), this, [this](const auto&) { refreshHeader(); });
    // The room screen lets go of a kept room when the workspace moves away from it.
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const auto&) { showHeaderIfNoRoom(); });
    // A shown new-chat draft takes the primary pane through its own node.
    if (state.contains(chatProvider)) {
        listen(ChatNotifier::of(state).actions().newChatDraft(), this, [this](const auto&) { refreshDraft(); });
        listen(state.read(selectedChatProvider), this, [this](const auto&) { refreshDraft(); });
        refreshDraft();
    }

    QPointer<StateContainer> container(&state);
    QTimer::singleShot(0, this, [container] {
        if (container && container->read(navigationProvider).state().activeFeature != QLatin1String("chats"))
            container->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    });
}

void ChatsPage::prepareFirstRoom()
{
    if (_draftNode || _room->isHidden())
        return;
    // Without a room the screen shares the column with the header; with one it has it all.
    _room->prepareFirstRoom(_header && !_header->isHidden() ? height() : _room->height());
}

void ChatsPage::refreshDraft()
{
    NewChatDraftNotifier& drafts = ChatNotifier::of(_state).actions().newChatDraft();
    const NewChatDraftState& shown = drafts.state();
    std::optional<ChatRoom> standIn;
    if (shown.isShown && shown.draft && !_state.read(selectedChatProvider).state())
        standIn = drafts.standIn(shown.draft->id);
    const QString id = standIn ? standIn->id : QString();
    if (id == _draftNodeId)
        return;
    _draftNodeId = id;
    if (_draftNode)
        discardLayoutWidget(_column, _draftNode);
    _draftNode = nullptr;
    if (standIn) {
        auto* node = new ChatNodeView(_state, *standIn, ChatPane::primary, this);
        node->setObjectName(QStringLiteral("newChatDraftNode"));
        // The first send made the room: it becomes the selected chat.
        QPointer<StateContainer> container(&_state);
        connect(node, &ChatNodeView::created, this, [container](const ChatRoom& room) {
            if (container)
                spawn(ChatNotifier::of(*container).opening().selectChat(room.id), "select the new chat's room");
        });
        _draftNode = node;
        _column->addWidget(node, 1);
    }
    _room->setVisible(!standIn);
    showHeaderIfNoRoom();
}

// Only over an empty pane: a room the screen shows, selected or kept after the selection
// went, brings its own header.
void ChatsPage::showHeaderIfNoRoom()
{
    const bool wanted = !_draftNode && !_room->shownRoom();
    if (wanted && _headerStale)
        buildHeader();
    if (_header)
        _header->setVisible(wanted);
}

void ChatsPage::refreshHeader()
{
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    const std::optional<QString> roomId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    const QString title = selected && selected->name && !selected->name->trimmed().isEmpty() ? *selected->name
                                                                                        : QStringLiteral("Chats");
    if (_headerBuilt && roomId == _headerRoomId && title == _title)
        return;
    _headerBuilt = true;
    _headerRoomId = roomId;
    _title = title;
    _headerStale = true;
    showHeaderIfNoRoom();
}

void ChatsPage::buildHeader()
{
    _headerStale = false;
    const bool selected = _headerRoomId.has_value();
    // The old header leaves the column before the new one goes in: both would show until the deferred delete.
    if (_header)
        discardLayoutWidget(_column, _header);
    PanelHeaderConfig config;
    config.title = _title;
    if (selected) {
        auto* close = new PanelCloseButton(QStringLiteral("Close Chat"));
        close->setObjectName(QStringLiteral("closeChatButton"));
        QPointer<StateContainer> container(&_state);
        connect(close, &AppInteraction::tapped, this, [container] {
            if (container)
                ChatNotifier::of(*container).opening().clearSelectedChat();
        });
        config.actions << close;
    }
    _header = new PanelHeader(config, this);
    _header->setObjectName(QStringLiteral("chatsPageHeader"));
    _column->insertWidget(0, _header);
}

} // namespace tolvik
