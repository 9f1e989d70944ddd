#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The room screen over a fixed room and the transcript fixture's messages
// (a room event, an unread divider, day separators), for screenshots.
class ChatRoomFixture : public QWidget
{
public:
    explicit ChatRoomFixture(int width);
    ~ChatRoomFixture() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
