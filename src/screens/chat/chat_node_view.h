#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_panes.h"
#include "screens/chat/chat_detail_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class ChatNodeSession;
class StateContainer;

// One chat node in a pane (beside its room, in the rail, a linked column, a
// narrow-window page, or a draft in the primary pane): the room screen inside
// a scope of its own that shows the node's transcript and sends through the
// node's session. A pending thread or draft turns into its created room here
// and `created` tells the host.
class ChatNodeView : public QWidget
{
    Q_OBJECT

public:
    ChatNodeView(StateContainer& window, const ChatRoom& node, ChatPane pane, QWidget* parent = nullptr,
                 ChatDetailEnv env = {});
    ~ChatNodeView() override;

    // A node with another id is shown instead; the pending start is kept.
    void setNode(const ChatRoom& node);
    const ChatRoom& shownRoom() const;
    ChatPane pane() const { return _pane; }
    ChatDetailScreen* screen() const { return _screen; }
    const std::shared_ptr<ChatNodeSession>& session() const { return _session; }

Q_SIGNALS:
    void created(const tolvik::ChatRoom& room);

private:
    void build();
    void teardown();
    void showNotice(const QString& text, int ms);

    StateContainer& _window;
    ChatPane _pane;
    ChatDetailEnv _env;
    std::shared_ptr<ChatNodeSession> _session;
    std::unique_ptr<StateContainer> _scope;
    QPointer<ChatDetailScreen> _screen;
};

// A chat node pushed as a page on narrow windows; the created room takes the
// page over once a pending node has become one.
class ChatNodePage : public QWidget
{
    Q_OBJECT

public:
    // `removeRoute` takes the page off its navigator; given, the page docks
    // once a window that was narrow since it opened becomes wide.
    ChatNodePage(StateContainer& window, const ChatRoom& node, QWidget* parent = nullptr, ChatDetailEnv env = {},
                 std::function<void()> removeRoute = {});

    const ChatRoom& node() const { return _node; }
    ChatNodeView* view() const { return _view; }
    // Docking into the wide layout is for rooms the server knows.
    bool canDock() const { return !_node.isPending; }
    // Beside its parent when the parent is the selected room, else selected itself.
    void onDock();

private:
    void showNode(const ChatRoom& node);

    StateContainer& _window;
    ChatDetailEnv _env;
    ChatRoom _node;
    QPointer<ChatNodeView> _view;
};

} // namespace tolvik
