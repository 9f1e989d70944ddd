#pragma once

#include "screens/tasks/editor/task_editor.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class HostedPrimary;
class LinkedColumnController;
class LinkedColumnPage;
class LinkedPaneToggle;
class RouterView;
class StateContainer;
struct LinkedColumnState;

// The task page opened by route, framed with its linked column ("task:" and the id, "Linked to
// this task"): the header across the top with the column's show/hide control, the task's linked
// sections docked in the column while it stands beside the page (opening subtasks, documents,
// rooms and terminals there), and back under the body when it does not (narrow, a version shown).
class TaskLinkedPage : public QWidget
{
public:
    TaskLinkedPage(StateContainer& state, TaskEditorConfig config, QWidget* parent = nullptr);
    ~TaskLinkedPage() override;

    static QString subjectKey(const QString& taskId) { return QStringLiteral("task:") + taskId; }

    // Shows another task: its pending edit is sent first and the column starts unset and empty.
    void setTaskId(const QString& taskId);
    const QString& taskId() const;

    TaskEditor* editor() const { return _editor; }
    LinkedColumnPage* columnPage() const { return _page; }
    LinkedColumnController* controller() const { return _controller; }
    // The header's show/hide control, null while linked work is not available.
    LinkedPaneToggle* toggle() const;

private:
    QList<QWidget*> headerExtras();
    QWidget* listHome();
    void syncDock();
    void syncAccessTarget();
    void syncEnabled();

    QPointer<StateContainer> _state;
    LinkedColumnController* _controller = nullptr;
    TaskEditor* _editor = nullptr;
    QPointer<QWidget> _header;
    QPointer<QWidget> _home;
    QPointer<LinkedPaneToggle> _toggle;
    LinkedColumnPage* _page = nullptr;
    bool _opensOver = false; // opened over something else (it has its own close)
};

// The task page in the primary view's wrapper, so an item of its column can become the primary
// page in place (a task, goal or document) and return to the column when left.
HostedPrimary* makeHostedTaskPage(StateContainer& state, TaskEditorConfig config, QWidget* parent = nullptr);
// The wrapped task page of a route's page, or null.
TaskLinkedPage* hostedTaskPage(QWidget* page);

} // namespace tolvik
