#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The room screen over a fixed room and the transcript fixture's messages
// (a room event, an unread divider, day separators), for screenshots; or, as
// a pane beside its room, a thread not created yet whose first reply failed
// with one reply waiting behind it; or the room with a ringing call or its
// upcoming meetings.
class ChatRoomFixture : public QWidget
{
public:
    enum class Shows
    {
        room,
        pendingThread,
        // Two messages selected: the selection bar stands in for the header.
        selection,
        // The room as the primary pane while an outgoing call rings.
        ringingCall,
        // The room as the primary pane with two upcoming meetings in its header.
        meetings,
        // The room as the primary pane on a narrow window while a meeting is recorded here.
        liveMeeting,
        // The primary pane with no room open.
        noRoom,
    };
    explicit ChatRoomFixture(int width, Shows shows = Shows::room);
    ~ChatRoomFixture() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
