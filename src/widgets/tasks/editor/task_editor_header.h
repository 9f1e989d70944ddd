#pragma once

#include "core/common/save_state.h"
#include "models/tasks/editor/task_editor_rules.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AnchoredMenu;
class EntityEditorBar;

// What the task page's header shows; the page rebuilds it on every change.
struct TaskEditorHeaderInputs
{
    TaskHeaderPlan plan;
    QString title;
    std::optional<QString> previewTitle;
    SaveState saveState;
    bool retryable = false;
    bool retrying = false;
    bool historyOpen = false;
    bool creatingQuest = false;
    bool enriching = false;
    bool hasBack = true;
    std::optional<QString> breadcrumb;
    QWidget* shareChip = nullptr; // taken over
    QWidget* followButton = nullptr; // taken over
    QList<QWidget*> extras;          // taken over, after the actions (a framing page's controls)
};

// The bar at the top of the task page: back, breadcrumb, title, save state and the task's
// actions, in the bar or in the "Task actions" menu as the plan places them.
class TaskEditorHeader : public QWidget
{
    Q_OBJECT

public:
    explicit TaskEditorHeader(TaskEditorHeaderInputs inputs, QWidget* parent = nullptr);

    const TaskEditorHeaderInputs& inputs() const { return _inputs; }
    EntityEditorBar* bar() const { return _bar; }
    AnchoredMenu* menu() const { return _menu; }
    // The title drawn: the preview's, else the title or "Untitled task".
    QString shownTitle() const;

Q_SIGNALS:
    void backRequested();
    void retryRequested();
    void enrichRequested();
    void createQuestRequested();
    void historyToggled();
    void restoreRequested();
    void deleteRequested();
    void addBlockerRequested();

private:
    TaskEditorHeaderInputs _inputs;
    EntityEditorBar* _bar = nullptr;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
