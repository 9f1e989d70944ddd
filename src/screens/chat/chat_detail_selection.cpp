#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/messages/message_selection_rules.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/room_media_viewer.h"
#include "screens/chat/room_message_actions.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/message_options_sheet.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kSelectAllGlyph = 0xE16A; // check-square
constexpr char32_t kSelectionInfoGlyph = 0xE0F9;  // info
constexpr char32_t kSelectionEditGlyph = 0xE1F9;  // pencil
constexpr char32_t kSelectionMoveGlyph = 0xE334;  // folder-input
constexpr char32_t kSelectionPinGlyph = 0xE259;   // pin
constexpr char32_t kSelectionShareGlyph = 0xE156; // share-2

} // namespace

void RoomMessageMenus::buildSelection(const std::shared_ptr<ChatNodeSource>& source)
{
    _selection = new RoomSelection(&_screen);
    QVBoxLayout* headerHome = _screen.headerArea().headerHome();
    _selectionBar = new MessageSelectionBar(headerHome->parentWidget());
    headerHome->addWidget(_selectionBar);
    _selectionBar->hide();

    std::function<QCoro::Task<void>()> refresh;
    if (source)
        refresh = [source] { return source->refresh(); };
    MessageActionDeps deps;
    if (_s.env.messageActions)
        _s.env.messageActions(deps);
    ChatMessageActions::fillFrom(deps, ChatMessageActions::forWindow(_s.state, &_screen, std::move(refresh)));
    _actions = std::make_shared<ChatMessageActions>(&_screen, std::move(deps));

    connect(_selection, &RoomSelection::changed, this, [this] { _s.draw(); });
}

QList<ChatMessage> RoomMessageMenus::selectedInOrder() const
{
    return _selection->inOrder(_s.roomRows);
}

QList<SelectionMenuRow> RoomMessageMenus::selectionMenuRows(const QList<ChatMessage>& messages)
{
    QList<SelectionMenuRow> rows;
    QPointer<ChatDetailScreen> self(&_screen);
    QPointer<RoomMessageMenus> menus(this);
    const MessageActionDeps& deps = _actions->deps();
    const std::optional<QString> userId = _s.state.read(chatViewerIdProvider).state();
    const auto leaveThen = [menus](std::function<void()> act) {
        return [menus, act] {
            if (!menus)
                return;
            menus->_selection->clear();
            act();
        };
    };
    if (messages.size() == 1) {
        const ChatMessage message = messages.constFirst();
        std::function<void(const ChatMessage&)> info = deps.showMessageInfo;
        if (!info)
            info = _screen.messageList()->rowHandlers().onInfo;
        if (info)
            rows.append({QStringLiteral("selection-info"), QStringLiteral("Info"), kSelectionInfoGlyph, false,
                         leaveThen([info, message] { info(message); })});
        if (offersSelectionEdit(messages, userId)) {
            std::function<void(const ChatMessage&)> edit = deps.editMessage;
            if (!edit) {
                edit = [self](const ChatMessage& m) {
                    if (self)
                        self->messageList()->editMessage(m.id);
                };
            }
            rows.append({QStringLiteral("selection-edit"), QStringLiteral("Edit"), kSelectionEditGlyph, false,
                         leaveThen([edit, message] { edit(message); })});
        }
    }
    const std::optional<ChatRoom> room = deps.selectedRoom ? deps.selectedRoom() : std::nullopt;
    const bool moves = deps.movesAvailable && deps.movesAvailable();
    if (room && deps.showMoveMessagesSheet && canMoveSelection(*room, messages, moves)) {
        const auto sheet = deps.showMoveMessagesSheet;
        const ChatRoom target = *room;
        rows.append({QStringLiteral("selection-move"), QStringLiteral("Move\u2026"), kSelectionMoveGlyph, true,
                     leaveThen([sheet, messages, target] { sheet(messages, target); })});
    }
    if (offersSelectionPinAndShare(messages)) {
        const std::shared_ptr<ChatMessageActions> actions = _actions;
        QPointer<RoomSelection> selection(_selection);
        const ChatMessageActions::Done done = [selection] {
            if (selection)
                selection->clear();
        };
        rows.append({QStringLiteral("selection-pin"), QStringLiteral("Pin"), kSelectionPinGlyph, false,
                     [actions, messages, done] { spawn(actions->pinMessages(messages, done), "pin a selection"); }});
        rows.append({QStringLiteral("selection-share"), QStringLiteral("Share externally"), kSelectionShareGlyph, false,
                     [actions, messages, done] { spawn(actions->shareMessages(messages, done), "share a selection"); }});
    }
    return rows;
}

void RoomMessageMenus::refreshSelection()
{
    const bool on = _selection->isOn();
    // A new-chat draft keeps its own header.
    const std::optional<ChatRoom> shown = _screen.shownRoom();
    const bool barShown = on && shown && !isDraftRoomId(shown->id);
    if (barShown)
        _screen.headerArea().header()->hide();
    _selectionBar->setVisible(barShown);
    _screen.composer()->setVisible(!on);
    if (!on)
        return;
    QPointer<RoomMessageMenus> self(this);
    QPointer<RoomSelection> selection(_selection);
    const std::shared_ptr<ChatMessageActions> actions = _actions;
    const ChatMessageActions::Done done = [selection] {
        if (selection)
            selection->clear();
    };
    MessageSelectionBarInputs in;
    in.count = _selection->count();
    in.onCancel = done;
    in.onCopy = [self, actions, done] {
        if (self)
            actions->copyMessages(self->selectedInOrder(), done);
    };
    in.onForward = [self, actions, done] {
        if (self)
            spawn(actions->forwardMessages(self->selectedInOrder(), done), "forward a selection");
    };
    in.onDelete = [self, actions, done] {
        if (!self)
            return;
        const std::optional<QString> userId = self->_s.state.read(chatViewerIdProvider).state();
        spawn(actions->showDeleteSelectedSheet(self->selectedInOrder(), userId, done), "delete a selection");
    };
    in.extraActions.append({QStringLiteral("selection-select-all"), kSelectAllGlyph,
                            QStringLiteral("Select all messages"), [self] {
                                if (self)
                                    self->_selection->selectAll(self->_s.roomRows);
                            }});
    in.menuRows = [self] {
        return self ? self->selectionMenuRows(self->selectedInOrder()) : QList<SelectionMenuRow>{};
    };
    _selectionBar->setInputs(std::move(in));
}

void RoomMessageMenus::wireSelection(MessageListInputs& inputs)
{
    QPointer<RoomSelection> selection(_selection);
    inputs.selectionMode = _selection->isOn();
    inputs.selectedIds = _selection->idSet();
    inputs.inlineReactionsId = _selection->anchor();
    inputs.rowHandlers.onInlineReactionsDone = [selection] {
        if (selection)
            selection->dismissAnchor();
    };
    inputs.rowHandlers.onLongPressSelect = [selection](const ChatMessage& message) {
        if (selection)
            selection->longPress(message);
    };
    inputs.rowHandlers.onToggleSelection = [selection](const ChatMessage& message) {
        if (selection)
            selection->toggle(message);
    };
}

void RoomMessageMenus::wireOptionsMessageActions(MessageOptionsActions& a)
{
    const std::shared_ptr<ChatMessageActions> actions = _actions;
    a.star = [actions](const ChatMessage& m) { spawn(actions->setStarred(m, true), "star a message"); };
    a.unstar = [actions](const ChatMessage& m) { spawn(actions->setStarred(m, false), "unstar a message"); };
    a.pin = [actions](const ChatMessage& m) { spawn(actions->pin(m), "pin a message"); };
    a.unpin = [actions](const ChatMessage& m) {
        if (m.roomId)
            spawn(actions->unpin(m.id), "unpin a message");
    };
    a.deleteForMe = [actions](const ChatMessage& m) { spawn(actions->deleteForMe(m), "delete a message for me"); };
    a.deleteForEveryone = [actions](const ChatMessage& m) {
        spawn(actions->deleteForEveryone(m), "delete a message for everyone");
    };
    QPointer<RoomSelection> selection(_selection);
    a.forward = [actions, selection](const ChatMessage& m) {
        spawn(actions->forwardMessages({m},
                                       [selection] {
                                           if (selection)
                                               selection->clear();
                                       }),
              "forward a message");
    };
}

void RoomMessageMenus::wireMediaMessageActions(RoomMediaSetup& setup)
{
    const std::shared_ptr<ChatMessageActions> actions = _actions;
    setup.actions.forward = [actions](const ChatMessage& m) {
        spawn(actions->forwardMessages({m}, {}), "forward a media message");
    };
    setup.actions.forwardMessages = [actions](const QList<ChatMessage>& messages) {
        spawn(actions->forwardMessages(messages, {}), "forward media messages");
    };
    // Where the room acts on its messages, the viewer reports as the room does.
    if (setup.actions.star)
        setup.actions.star = [actions](const ChatMessage& m) { spawn(actions->setStarred(m, true), "star media"); };
    if (setup.actions.unstar)
        setup.actions.unstar = [actions](const ChatMessage& m) { spawn(actions->setStarred(m, false), "unstar media"); };
    if (setup.actions.deleteForMe)
        setup.actions.deleteForMe = [actions](const ChatMessage& m) {
            spawn(actions->deleteForMe(m), "delete media for me");
        };
    if (setup.actions.deleteForEveryone)
        setup.actions.deleteForEveryone = [actions](const ChatMessage& m) {
            spawn(actions->deleteForEveryone(m), "delete media for everyone");
        };
}

} // namespace tolvik
