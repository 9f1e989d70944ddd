#pragma once

#include "models/goals/goal_detail.h"
#include "models/stages/stage_group.h"
#include "models/tasks/records/task.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppSectionHeader;
class AppSegmentedControl;
class GoalProgressBar;
class KeyedList;
class OptionPicker;
class StageBoard;
class StateContainer;
class TaskIconPainter;

// The "Tasks" section of a goal's page: its plain child tasks as a list or, when the workspace
// has pipelines for tasks, as a board of the busiest one. Tasks are added (new, or found and
// linked), unlinked, moved between stages and opened from here; a move the backend refuses puts
// the card back with an outline. Follows the goal's detail in the goals holder and the team's
// pipelines in the stages holder.
class GoalTasks : public QWidget
{
    Q_OBJECT

public:
    enum class View { list, board };

    struct Options
    {
        // Opens a task's page in place of the current location; empty: the router above.
        std::function<void(const QString& location)> replace;
    };

    GoalTasks(StateContainer& state, QString goalId, Options options = {}, QWidget* parent = nullptr);
    ~GoalTasks() override;

    const QString& goalId() const { return _goalId; }
    // The view shown: the list whenever no pipeline applies to tasks.
    View view() const;
    void setView(View view);

    AppSectionHeader* header() const { return _header; }
    // Null while no pipeline applies to tasks.
    AppSegmentedControl* viewSwitch() const { return _switch; }
    AppButton* addTaskButton() const { return _add; }
    AppButton* openAsTaskButton() const { return _openAsTask; }
    AppButton* loadMoreButton() const { return _loadMore; }
    KeyedList* list() const { return _list; }
    QStringList listedIds() const { return _listed; }
    QWidget* board() const { return _boardBox; }
    StageBoard* stageBoard() const { return _board; }
    OptionPicker* boardPicker() const { return _picker; }
    QLabel* outsideLabel() const { return _outside; }
    // The pipeline the board shows, none without pipelines.
    std::optional<StageGroup> shownGroup() const;
    void chooseGroup(const QString& groupKey);
    const QSet<QString>& failedIds() const { return _failed; }

    // The board's move: at once in the goals holder, then the stage write; a refusal moves it back.
    [[nodiscard]] QCoro::Task<void> move(Task task, QString from, QString to);
    // "Add task": the link picker over the goal's children, with "New task".
    [[nodiscard]] QCoro::Task<void> openAddTask();
    // The picker's pick (linked) and removal (unlinked); unknown ids do nothing.
    [[nodiscard]] QCoro::Task<void> setLinked(QString taskId, bool linked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Rows;
    const GoalDetail* detail() const;
    bool loading() const;
    QList<StageGroup> groups() const;
    void scheduleRender();
    void render();
    void renderBoard(const QList<GoalChild>& shown, const QList<StageGroup>& groups);
    void openTask(const QString& taskId);
    void say(const std::optional<QString>& sentence);
    void loadMore();
    void followTeam(const std::optional<QString>& teamId);

    QPointer<StateContainer> _state;
    QString _goalId;
    Options _options;
    View _chosen = View::list;
    std::optional<QString> _chosenGroup;
    QSet<QString> _failed;
    QHash<QString, Task> _known;
    bool _startedGroups = false;
    bool _renderQueued = false;
    std::optional<QString> _followedTeam;
    QMetaObject::Connection _teamWatch;

    QList<GoalChild> _shown;
    QHash<QString, StageGroup> _groupsByKey;
    QStringList _listed;
    std::shared_ptr<TaskIconPainter> _icons;

    AppSectionHeader* _header = nullptr;
    QWidget* _switchHolder = nullptr;
    AppSegmentedControl* _switch = nullptr;
    AppButton* _add = nullptr;
    AppButton* _openAsTask = nullptr;
    QVBoxLayout* _progressHolder = nullptr;
    GoalProgressBar* _progress = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _boardBox = nullptr;
    OptionPicker* _picker = nullptr;
    QLabel* _outside = nullptr;
    StageBoard* _board = nullptr;
    AppButton* _loadMore = nullptr;
};

} // namespace tolvik
