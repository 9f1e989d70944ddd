#pragma once

#include <memory>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class RoomHistorySync;
class RoomHistoryStores;
class RoomMessageWrites;

// The history of the chat holder's rooms: the per-room stores, the writes of message rows into
// them and the lists shown, and the sync that reads what the server has.
class ChatRoomHistory final
{
public:
    ChatRoomHistory(ChatNotifier& chat, ChatSteps& steps);
    ~ChatRoomHistory();
    ChatRoomHistory(const ChatRoomHistory&) = delete;
    ChatRoomHistory& operator=(const ChatRoomHistory&) = delete;

    // Stores, gap detectors, reconcilers (8 rooms), clear times, realtime owners.
    RoomHistoryStores& stores() { return *_stores; }
    // Each made at its first use.
    RoomMessageWrites& writes();
    RoomHistorySync& sync();

    // Makes the stores over the holder's state, once while the holder is built.
    void install();

private:

    ChatNotifier& _chat;
    ChatSteps& _steps;
    std::unique_ptr<RoomHistoryStores> _stores;
    // Held by shared_ptr: its deleter is made where the type is complete.
    std::shared_ptr<RoomMessageWrites> _roomWrites;
    std::shared_ptr<RoomHistorySync> _historySync;
};

} // namespace tolvik
