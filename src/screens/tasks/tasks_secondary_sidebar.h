#pragma once

#include "models/tasks/list/task_lens.h"
#include "models/tasks/list/task_view_state.h"
#include "providers/state/computed.h"
#include "widgets/menus/rail_select.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class RailFiltersHeading;
class RailTaskTree;
class RailSection;
class RailSortDirectionButton;
class SidebarButton;
class StateContainer;
struct Cycle;
struct TeamMember;

// The signed-in user's id, or none: the person the assignee filter never lists.
extern const Computed<std::optional<QString>>& taskFilterCurrentUserIdProvider;

// The grouping choices the lens offers, in display order (never the project).
QList<TaskGroupBy> taskRailGroupings(TaskLens lens);
// The subgrouping choices under a grouping: none under no grouping, else the offered ones
// other than the grouping itself.
QList<TaskGroupBy> taskRailSubgroupings(TaskLens lens, TaskGroupBy groupBy);
// The assignee modes, then every member but the user, by lower-cased name (their user id when
// nameless); values are the modes' wire values and "user:<id>".
QList<RailSelectItem> taskRailAssigneeItems(const QList<TeamMember>& members, const std::optional<QString>& userId);
// "user:<id>" while a person is chosen, else the mode's wire value.
QString taskRailAssigneeValue(const TaskFilters& filters);
// "All cycles", the active cycle once as "Active cycle", "No cycle", then the other cycles.
QList<RailSelectItem> taskRailCycleItems(const QList<Cycle>& cycles, const std::optional<Cycle>& active);

// The filters rail of the task workspace (and the content of the "Task filters" sheet): grouping
// and subgrouping, the filters, the sort, reset. It reads the task store and writes through it;
// it keeps only whether its two grouping sections are open.
class TasksSecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    TasksSecondarySidebar(StateContainer& state, const QString& path, QWidget* parent = nullptr);
    ~TasksSecondarySidebar() override;

    void setPath(const QString& path);

    RailSection* groupBySection() const { return _groupBy; }
    RailSection* subgroupBySection() const { return _subgroupBy; }
    RailFiltersHeading* filtersHeading() const { return _heading; }
    // Null while the lens hides it (and the cycle one while cycles are not shown).
    RailSelect* assigneeSelect() const;
    RailSelect* statusSelect() const { return _status; }
    RailSelect* prioritySelect() const { return _priority; }
    RailSelect* visibilitySelect() const { return _visibility; }
    RailSelect* cycleSelect() const;
    RailSelect* sortSelect() const { return _sort; }
    RailSortDirectionButton* sortDirectionButton() const { return _direction; }
    // The grouping rows shown, keyed by "task-group-<wire>" / "task-subgroup-<wire>".
    QList<SidebarButton*> groupRows() const;
    QList<SidebarButton*> subgroupRows() const;
    // The task tree at the foot, shown in the graph view mode only; null otherwise.
    RailTaskTree* taskTree() const { return _tree; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fillRows(QWidget* box, const QList<TaskGroupBy>& options, TaskGroupBy selected, bool subgroup);
    TaskLens lens() const;

    StateContainer& _state;
    QString _path;
    bool _groupByCollapsed = false;
    bool _subgroupByCollapsed = true;
    QList<TaskGroupBy> _groupOptions;
    QList<TaskGroupBy> _subgroupOptions;
    std::optional<bool> _wide;
    QWidget* _top = nullptr;
    QWidget* _pills = nullptr;
    RailSection* _groupBy = nullptr;
    RailSection* _subgroupBy = nullptr;
    QWidget* _groupRows = nullptr;
    QWidget* _subgroupRows = nullptr;
    RailFiltersHeading* _heading = nullptr;
    RailSelect* _assignee = nullptr;
    RailSelect* _status = nullptr;
    RailSelect* _priority = nullptr;
    RailSelect* _visibility = nullptr;
    RailSelect* _cycle = nullptr;
    RailSelect* _sort = nullptr;
    RailSortDirectionButton* _direction = nullptr;
    RailTaskTree* _tree = nullptr;
};

} // namespace tolvik
