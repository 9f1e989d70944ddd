#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The conversations sidebar over fixed rooms (direct, group, draft, typing,
// pinned and muted, unread and mentions), or with none, for screenshots.
class ChatsSidebarFixture : public QWidget
{
public:
    explicit ChatsSidebarFixture(bool empty);
    ~ChatsSidebarFixture() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
