#pragma once

#include "models/tasks/records/task.h"
#include "models/work/work_ref.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

struct Blocker;
class StateContainer;
class TaskBlockers;
struct BlockerInput;

// The task page's blockers section bound to the window: the task as the store holds it, writes
// through BlockerWrites, reminders through the assistant and the waits-on pickers.
class TaskBlockersSection : public QWidget
{
    Q_OBJECT

public:
    struct Config
    {
        QString taskId;
        bool canEdit = false;
        bool adding = false;
        std::function<void(bool adding)> onAdding; // the page's adding flag
        std::function<void(const QString& taskId)> openTask;
    };

    TaskBlockersSection(StateContainer& state, Config config, QWidget* parent = nullptr);
    ~TaskBlockersSection() override;

    // The page's adding flag (the header's "Add blocker" sets it).
    void setAdding(bool adding);
    void setCanEdit(bool canEdit);
    TaskBlockers* blockers() const { return _blockers; }

private:
    void render();
    [[nodiscard]] QCoro::Task<void> add(BlockerInput input);
    [[nodiscard]] QCoro::Task<void> clear(Blocker blocker);
    [[nodiscard]] QCoro::Task<void> makeTask(Blocker blocker);
    [[nodiscard]] QCoro::Task<void> remind(Blocker blocker);
    [[nodiscard]] QCoro::Task<void> pick(WorkRefKind kind);
    [[nodiscard]] QCoro::Task<std::optional<WorkRef>> pickPerson();
    [[nodiscard]] QCoro::Task<std::optional<WorkRef>> pickOne(WorkRefKind kind);

    StateContainer& _state;
    Config _config;
    std::optional<Task> _task;
    TaskBlockers* _blockers = nullptr;
};

} // namespace tolvik
