#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;

// The primary room screen with its side panel, for screenshots: "directory"
// shows the threads directory beside the room with the header across both,
// "thread" a thread beside the room.
class ChatRoomSideFixture : public QWidget
{
public:
    explicit ChatRoomSideFixture(const QString& look);
    ~ChatRoomSideFixture() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    std::vector<std::unique_ptr<StateContainer>> _threadScopes;
};

} // namespace tolvik
