#pragma once

#include "models/tasks/records/task_room_read.h"
#include "providers/linked_work_state/room_task_status.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct ChatRoom;
struct RoomTasksState;
template <typename T>
class ComputedNotifier;

struct RoomTasksPanelConfig
{
    QString roomId;
    std::optional<QString> roomName;
    // Opens a task (the sheet is closed first); none: the router above goes to its route.
    std::function<void(const QString& taskId)> openTask;
    // Closes the sheet around the panel.
    std::function<void()> close;
    // Shows a transient message; none: the window's snack-bar host.
    std::function<void(const QString& text, int durationMs)> showMessage;
    // Writes a status; none: the account's task service.
    RoomTaskStatusSend send;
    // The signed-in user and the time; none: the account session's and the process clock.
    std::optional<QString> userId;
    Clock* clock = nullptr;
};

// The tasks linked to one channel: how far they are, one card per task with its status chip
// (assignees advance it with a tap), priority, origin, milestones, assignees and dates. The
// panel keeps its own copy of the tasks until the room's tasks read again.
class RoomTasksPanel : public QWidget
{
public:
    static constexpr int kMaxWidth = 560;
    // Cards are built a batch at a time as the list scrolls toward its end.
    static constexpr int kCardBatch = 12;

    RoomTasksPanel(StateContainer& state, RoomTasksPanelConfig config, QWidget* parent = nullptr);
    ~RoomTasksPanel() override;

    QString titleText() const;
    // Empty without tasks.
    QString figuresText() const;
    bool loading() const { return _loading; }
    // "Could not load tasks" with "Retry" shows: an error and no data.
    bool showsLoadError() const;
    const QList<Task>& tasks() const { return _tasks; }
    // The card of a task, or null.
    QWidget* cardOf(const QString& taskId) const;
    // What a tap on the task's status chip does.
    void tapStatus(const QString& taskId);
    void tapCard(const QString& taskId);
    RoomTaskStatusChain* statusChain() const { return _chain; }
    int builtCards() const { return int(_cards.size()); }
    // Builds the next batch of cards (as scrolling near the end does).
    void showMoreCards();

    // As wide as it may be, and as tall as its cards (the sheet caps it).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void adopt(const RoomTasksState& state);
    void render();
    void renderFigures();
    void renderBody();
    QWidget* card(const Task& task);
    void setStatus(const QString& taskId, TaskStatus status);
    void say(const QString& text, int durationMs = 4000);
    std::optional<QString> userId() const;
    Instant now() const;

    QPointer<StateContainer> _state;
    RoomTasksPanelConfig _config;
    std::unique_ptr<ComputedNotifier<RoomTasksState>> _watch;
    QMetaObject::Connection _listener;
    RoomTaskStatusChain* _chain = nullptr;
    QList<Task> _tasks;
    QHash<QString, TaskRoomCount> _counts;
    bool _loading = true;
    bool _loadFailed = false;
    QLabel* _title = nullptr;
    QLabel* _figures = nullptr;
    QWidget* _bar = nullptr;
    QVBoxLayout* _body = nullptr;
    QScrollArea* _scroll = nullptr;
    int _cardLimit = kCardBatch;
    QHash<QString, QPointer<QWidget>> _cards;
};

// Opens the room's tasks panel in a sheet from the bottom; ends when the sheet closes.
[[nodiscard]] QCoro::Task<void> showRoomTasksPanel(QWidget* context, StateContainer& state, ChatRoom room);

} // namespace tolvik
