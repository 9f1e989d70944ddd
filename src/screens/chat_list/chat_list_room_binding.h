#pragma once

#include "models/chat/rooms/chat_room.h"
#include "widgets/chat_list/chat_list_item.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
template <typename T>
class ComputedNotifier;

// What the list itself decides about a room's row.
struct ChatListRoomFacts
{
    bool active = false;
    bool archived = false;
    std::optional<ChatListThreadToggleValue> threadToggle;

    bool operator==(const ChatListRoomFacts&) const = default;
};

// The holders behind one bound room row: reads what the row shows from them
// for that room only and tells `changed` when one of them changes. Made when a
// row is bound and dropped when it is unbound, so rooms off screen cost nothing.
class ChatListRoomBinding : public QObject
{
public:
    ChatListRoomBinding(StateContainer& state, ChatRoom room, ChatListRoomFacts facts, std::function<void()> changed,
                        QObject* parent = nullptr);
    ~ChatListRoomBinding() override;

    const ChatRoom& room() const { return _room; }
    const ChatListRoomFacts& facts() const { return _facts; }
    // The room as the list now holds it; follows a new sender or peer.
    void setRoom(const ChatRoom& room, const ChatListRoomFacts& facts);
    // What the row shows now.
    ChatListItemValue value() const;

private:
    void follow();
    void followSenderLabel();
    void followPeer();
    QString peerId() const;

    StateContainer* _state;
    ChatRoom _room;
    ChatListRoomFacts _facts;
    std::function<void()> _changed;
    std::unique_ptr<ComputedNotifier<QString>> _senderLabel; // the last message's sender, as the viewer knows it
    std::unique_ptr<QObject> _peerScope;                    // holds the presence subscription of a direct room
    QString _followedPeer;
};

} // namespace tolvik
