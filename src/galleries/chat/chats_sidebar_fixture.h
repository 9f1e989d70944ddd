#pragma once

#include "models/chat/rooms/chat_lenses.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class ChatsSecondarySidebar;
class StateContainer;

// The lens a fixture sidebar shows and the gates around it.
struct ChatsSidebarFixtureLens
{
    ChatListLens lens = ChatListLens::chats;
    bool inboxUpdates = false;
    std::optional<ChatListFilter> filter;
    // A new chat of the workspace with a line typed in its composer, shown in the primary pane.
    bool draft = false;
};

// The conversations sidebar over fixed rooms (direct, group, draft, typing,
// pinned and muted, unread and mentions), or with none, for screenshots;
// optionally with a new chat heading the list.
class ChatsSidebarFixture : public QWidget
{
public:
    explicit ChatsSidebarFixture(bool empty);
    ChatsSidebarFixture(bool empty, ChatsSidebarFixtureLens lens);
    ~ChatsSidebarFixture() override;

    ChatsSecondarySidebar* sidebar() const { return _sidebar; }

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    ChatsSecondarySidebar* _sidebar = nullptr;
};

} // namespace tolvik
