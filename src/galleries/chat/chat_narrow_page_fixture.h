#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// A narrow window: the conversations sidebar with a room opened over it as a
// page of its own, for screenshots.
class ChatNarrowPageFixture : public QWidget
{
public:
    ChatNarrowPageFixture();
    ~ChatNarrowPageFixture() override;

private:
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
