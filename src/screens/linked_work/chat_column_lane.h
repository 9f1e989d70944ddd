#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class ChatNodeView;
class LinkedColumnThreadNotifier;
class StateContainer;

// A room or thread shown as an item of a linked column. It runs in a lane of its own: the chat
// pane is the column, the side node starts as the lane's room and is the lane's navigation, and
// the directory, expanded thread, meeting details and live transcript start empty, so nothing
// opened inside leaks into the room screen around it. With `publish`, the shown node is told to
// the window's linked-column thread after the frame, and a thread the window shows next is
// followed while the lane still shows the one it told.
class ChatColumnLane : public QWidget
{
public:
    ChatColumnLane(StateContainer& window, ChatRoom room, bool publish, QWidget* parent = nullptr);
    ~ChatColumnLane() override;

    const ChatRoom& room() const { return _room; }
    // The node shown: the lane's side node, else its own room.
    ChatRoom node() const;
    StateContainer& lane() const { return *_lane; }
    ChatNodeView* nodeView() const;

private:
    void showNode();
    void report(const ChatRoom& node);
    void follow(const std::optional<ChatRoom>& shared);

    StateContainer& _window;
    ChatRoom _room;
    bool _publish;
    std::unique_ptr<StateContainer> _lane;
    QPointer<ChatNodeView> _view;
    QPointer<LinkedColumnThreadNotifier> _shared;
    std::optional<QString> _reported;
    std::optional<QString> _lastShared; // the shared value before its latest change
};

} // namespace tolvik
