#pragma once

#include "models/chat/chat_room.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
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
    bool isStarting() const { return _starting; }
    QList<ThreadListRow*> threadRows() const;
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
    void refresh();
    void refreshChrome();

    StateContainer& _state;
    ChatRoom _room;
    bool _starting = false;
    bool _narrow = false;
    QWidget* _header = nullptr;
    AppButton* _start = nullptr;
    QVBoxLayout* _rows = nullptr;
    QList<ChatRoom> _shownThreads;
    std::optional<QString> _shownActive;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The narrow-window page around the directory; it docks the directory beside
// the room and leaves its stack once the window widens.
class ThreadsDirectoryPage : public QWidget
{
    Q_OBJECT

public:
    // `removeRoute` takes the page off its navigator (for docking).
    ThreadsDirectoryPage(StateContainer& state, ChatRoom room, std::function<void()> removeRoute = {},
                         QWidget* parent = nullptr);

    ThreadsDirectory* directory() const { return _directory; }

private:
    ThreadsDirectory* _directory = nullptr;
};

} // namespace tolvik
