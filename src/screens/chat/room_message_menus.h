#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class ChatDetailScreen;
struct ChatDetailEnv;
class ChatMessageActions;
class ChatNodeSource;
class MessageOptionsSheet;
class MessageSelectionBar;
class PanelRoute;
class RoomSelection;
class StateContainer;
struct MessageListInputs;
struct MessageOptionsActions;
struct MessageOptionsRequest;
struct RoomMediaSetup;
struct SelectionMenuRow;

// What the room screen does with its messages beyond showing them: the options sheet and hover
// actions, the selection and the bar that stands in for the header meanwhile, editing and quotes.
// It lives as long as its screen and reads the screen's public face and what `Screen` gives.
class RoomMessageMenus : public QObject
{
public:
    struct Screen
    {
        ChatDetailScreen& screen;
        StateContainer& state;
        ChatDetailEnv& env;
        // The open room's rows the list was last handed.
        const QList<ChatMessage>& roomRows;
        // Draws the screen again at once (a selection changed).
        std::function<void()> draw;
    };

    explicit RoomMessageMenus(Screen screen);

    // The message options sheet (chat_detail_options.cpp): one at a time, closed
    // when its message leaves the transcript. Nothing for rows without actions.
    MessageOptionsSheet* openMessageOptions(const ChatMessage& message, const QPoint& globalPos);
    MessageOptionsSheet* optionsSheet() const;
    // The room's actions on a message, shared by the options sheet and the
    // hover bar and menu; the hover-only ones come from chat_detail_hover.cpp.
    MessageOptionsRequest messageOptionsFor(const ChatMessage& message);
    void addHoverActions(MessageOptionsRequest& request);

    // Message selection and the bar that stands in for the header meanwhile (chat_detail_selection.cpp).
    RoomSelection* selection() const { return _selection; }
    MessageSelectionBar* selectionBar() const { return _selectionBar; }
    const std::shared_ptr<ChatMessageActions>& messageActions() const { return _actions; }
    // The open room's loaded messages that are selected, in loaded order.
    QList<ChatMessage> selectedInOrder() const;
    // The rows of the bar's menu for these messages.
    QList<SelectionMenuRow> selectionMenuRows(const QList<ChatMessage>& messages);
    // Who reacted with what; the viewer's own reactions can be taken back.
    PanelRoute* openReactionsSheet(const ChatMessage& message);
    // Who has the message and who read it.
    PanelRoute* openMessageInfo(const ChatMessage& message);

    // Editing and quotes (chat_detail_editing.cpp). Media with a file get their
    // caption edited in the media preview; the rest is edited in its row.
    void showEditMessageDialog(const ChatMessage& message);
    // Brings a reply's quoted message into view: here, or in the room that holds it.
    void openQuoted(const ChatRoom& room, const QString& quotedMessageId);

    // The options sheet closes when its message left the shown list.
    void closeOptionsSheetIfGone();
    // The selection, its bar in the header's column and the message actions, which refresh the
    // room through `source` (none: they refresh nothing).
    void buildSelection(const std::shared_ptr<ChatNodeSource>& source);
    void refreshSelection();
    void wireSelection(MessageListInputs& inputs);
    void wireMediaMessageActions(RoomMediaSetup& setup);

private:
    void wireOptionsMessageActions(MessageOptionsActions& actions);

    Screen _s;
    ChatDetailScreen& _screen;
    QPointer<MessageOptionsSheet> _optionsSheet;
    RoomSelection* _selection = nullptr;
    MessageSelectionBar* _selectionBar = nullptr;
    std::shared_ptr<ChatMessageActions> _actions;
};

} // namespace tolvik
