#pragma once

#include "models/tasks/records/task_child_kind.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class TaskAddRow;
class TaskComposerRow;

struct TaskChildComposerInputs
{
    int indent = 0;
    // The task or group the child goes under.
    QString parentLabel;
    QList<TaskChildKind> kinds;
    QString addLabel = QStringLiteral("Add");
    // Creates at once with an empty title instead of asking for one.
    bool immediate = false;
    // The small "+" box instead of the add row.
    bool compact = false;
    // Read for the subtask kind instead of "Subtask" (groups say "Task").
    std::optional<QString> subtaskLabel;
    // The add row's text instead of "Add another to " + parentLabel.
    std::optional<QString> addHint;
};

// The "Add" control under a task or in a group: a menu of child kinds; a kind that asks for a
// title opens an inline composer for it, the others (and every kind when immediate, and a
// terminal always) are created at once. It only collects kind and title; onCreate makes the child.
class TaskChildComposer : public QWidget
{
    Q_OBJECT

public:
    using Create = std::function<QCoro::Task<void>(TaskChildKind kind, QString title)>;

    TaskChildComposer(TaskChildComposerInputs inputs, Create onCreate, QWidget* parent = nullptr);
    ~TaskChildComposer() override;

    void setInputs(TaskChildComposerInputs inputs);
    void setOnCreate(Create onCreate) { _onCreate = std::move(onCreate); }
    const TaskChildComposerInputs& inputs() const { return _in; }

    QString labelOf(TaskChildKind kind) const;
    std::optional<TaskChildKind> pickedKind() const { return _picked; }
    bool isBusy() const { return _busy; }

    // What the menu's rows do: create at once, or open the title field for the kind.
    void pick(TaskChildKind kind);
    void openMenu();

    AnchoredMenu* menu() const { return _menu; }
    // The trigger the menu hangs on: the add row, or the compact box.
    QWidget* trigger() const;
    // The title field's composer while a kind is picked.
    TaskComposerRow* composer() const { return _composer; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CompactTrigger;
    QCoro::Task<void> runImmediate(TaskChildKind kind);
    void apply();
    void buildMenu();
    // A title's keys reach the field of the task about to be made, not the menu or shortcuts.
    void holdTitleKeys();

    TaskChildComposerInputs _in;
    Create _onCreate;
    std::optional<TaskChildKind> _picked;
    bool _busy = false;
    AnchoredMenu* _menu = nullptr;
    TaskAddRow* _addRow = nullptr;
    CompactTrigger* _compact = nullptr;
    TaskComposerRow* _composer = nullptr;
};

} // namespace tolvik
