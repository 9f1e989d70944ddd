#pragma once

#include "core/chat/thread_reference.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/agents/pull_request_row.h"
#include "models/chat/media/shared_item.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "providers/chat/rooms/shared_items_notifier.h"
#include "widgets/chat/threads/thread_room_row.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// What the thread rows of a transcript open outside the chat state; an
// unset action leaves its link out.
struct RoomThreadRowActions
{
    std::function<void(const QString& taskId)> openTask;
    std::function<void(const QString& documentId)> openDocument;
    std::function<void(const QString& meetingId)> openMeetingDetails;
    // Opens a top-level room, or a thread beside its room.
    std::function<void(const ChatRoom& room)> openRoom;
    std::function<void(const ChatRoom& room)> openThread;
};

// A row that builds its content from the state and builds it again, one
// event-loop turn later, whenever something it watches changes. An empty
// build draws nothing and takes no height.
class WatchedThreadRow : public QWidget
{
public:
    using Build = std::function<QWidget*()>;

    explicit WatchedThreadRow(QWidget* parent = nullptr);

    // Builds at once; later changes build again.
    void setBuild(Build build);
    // Builds again soon (changes of one turn build once).
    void rebuildSoon();
    // Drops what was watched before the next build.
    QObject* watchScope() const { return _scope.get(); }
    void resetWatches();
    QWidget* content() const { return _content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    Build _build;
    QPointer<QWidget> _content;
    std::unique_ptr<QObject> _scope;
    bool _pending = false;
};

// The discussion room of a shared item: the room the item names, or for a
// document the room made for that document; none while the item is unknown.
std::optional<ChatRoom> itemDiscussionRoom(const SharedItemsMap& items, const SharedItemRef& item,
                                           const ChatRoomList& rooms);
// Whether the discussion has its first reply (by its count, else its last message time).
bool itemDiscussionStarted(StateContainer& state, const std::optional<ChatRoom>& room);

// The row of a thread room under its head message; it follows the thread's
// cached messages, the room list, the open node, the seat floors and typing.
// A tap on the row runs `open`; without one the row opens nothing.
WatchedThreadRow* makeThreadRoomRow(StateContainer& state, ThreadRoomRowSpec spec, ChatRoom thread, ChatMessage head,
                                    std::function<void()> open);

// The row of a thread started on the head (or one it points to): the thread's
// room row with its home, else the thread card alone; nothing with neither.
QWidget* makeHeadThreadRow(StateContainer& state, const ChatMessage& head, bool runHead,
                           const std::optional<ChatRoom>& thread, const std::optional<ThreadReference>& reference,
                           std::function<void()> onOpen);

// The row of a message carrying a pull request; the whole row opens it.
QWidget* makePullRequestRow(const PullRequest& pullRequest, bool runHead);

// The row of a message sharing a task, document or meeting. While the item's
// discussion does not exist, a tap opens the item (or starts the discussion
// on the head); once it exists the row is that thread's row. The item stays
// wanted from the shared items store for as long as the row lives.
class ItemThreadRow : public WatchedThreadRow
{
public:
    ItemThreadRow(StateContainer& state, ChatMessage head, SharedItemRef item, ChatRoom room, bool runHead,
                  bool drawnUnder, RoomThreadRowActions actions, QWidget* parent = nullptr);
    ~ItemThreadRow() override;

    // Moves the row to another item: the old one is released, the new one wanted.
    void setItem(const SharedItemRef& item);
    const SharedItemRef& item() const { return _item; }

private:
    QWidget* buildRow();
    QWidget* buildMeetingRow(const SharedMeeting& meeting);
    std::function<void()> startDiscussionAction() const;

    StateContainer& _state;
    ChatMessage _head;
    SharedItemRef _item;
    ChatRoom _room;
    bool _runHead = false;
    bool _drawnUnder = false;
    RoomThreadRowActions _actions;
    QPointer<SharedItemsNotifier> _items;
};

} // namespace tolvik
