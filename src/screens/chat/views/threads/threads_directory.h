#pragma once

#include "models/chat/rooms/chat_room.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class KeyedList;
class StateContainer;
class ThreadListRow;

// Everything hanging off one room that the app knows here: its threads, and
// the action that starts a new conversation. Docked in the room's side panel
// on wide windows, a page of its own on narrow ones.
class ThreadsDirectory : public QWidget
{
    Q_OBJECT

public:
    ThreadsDirectory(StateContainer& state, ChatRoom room, QWidget* parent = nullptr);
    ~ThreadsDirectory() override;

    const ChatRoom& room() const { return _room; }
    // Shows another room's threads in the same widgets (a room switch keeps the directory).
    void setRoom(ChatRoom room);
    bool isStarting() const { return _starting; }
    // The rows that exist, in list order: only those on screen (the list is virtual).
    QList<ThreadListRow*> threadRows() const;
    // The row of a thread that is on screen; scrollTo brings one there first.
    ThreadListRow* rowOf(const QString& threadId) const;
    void scrollTo(const QString& threadId);
    KeyedList* list() const { return _list; }
    AppButton* startButton() const { return _start; }

    // Opens a new conversation under the room; busy until the navigator has
    // shown it. Nothing without a signed-in user or while one is starting.
    [[nodiscard]] QCoro::Task<void> startThread();
    // A thread row's tap: a linked item open beside the room gives way to it.
    void openThread(const ChatRoom& thread);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;

    void refresh();
    void refreshChrome();

    StateContainer& _state;
    ChatRoom _room;
    bool _starting = false;
    bool _narrow = false;
    QWidget* _header = nullptr;
    AppButton* _start = nullptr;
    KeyedList* _list = nullptr;
    QList<ChatRoom> _shownThreads;
    QHash<QString, qsizetype> _shownAt;
    std::optional<QString> _shownActive;
    AliveToken _alive;
};

// The narrow-window page around the directory; it docks the directory beside
// the room and leaves its stack once the window widens.
class ThreadsDirectoryPage : public QWidget
{
public:
    // `removeRoute` takes the page off its navigator (for docking).
    ThreadsDirectoryPage(StateContainer& state, ChatRoom room, std::function<void()> removeRoute = {},
                         QWidget* parent = nullptr);

    ThreadsDirectory* directory() const { return _directory; }

private:
    ThreadsDirectory* _directory = nullptr;
};

} // namespace tolvik
