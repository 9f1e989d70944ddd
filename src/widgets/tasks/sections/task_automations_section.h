#pragma once

#include "models/agents/agent_task.h"
#include "models/agents/agent_trigger.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppSwitch;
class TaskSection;

enum class AutomationRowAction { toggle, run, alertUrl, alertsOff };

// How far the workspace's automations were read: an empty list says "none" only once known.
enum class AutomationListRead { known, loading, failed, offline };

// What the page hands the automations section.
struct TaskAutomationsSectionInputs
{
    QList<AgentTrigger> triggers; // the task's own, in the list's order
    AutomationListRead triggersRead = AutomationListRead::known;
    QList<AgentTask> runs;        // the task's runs
    std::optional<QString> userId; // the signed-in user; none: nobody may manage
    bool isAdmin = false;          // of the active workspace
    bool orchestration = false;    // the ALPHA tag
};

// "Automations": the task's automations with their switch and actions, "Recent activity" and "Add
// automation". One row action at a time in the whole section: begin() takes it, finish() ends it
// with the failure text to show under the row, if any. Opening a thread and editing always work.
class TaskAutomationsSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRecentRuns = 5;

    explicit TaskAutomationsSection(TaskAutomationsSectionInputs inputs, QWidget* parent = nullptr);

    void setInputs(TaskAutomationsSectionInputs inputs);
    const TaskAutomationsSectionInputs& inputs() const { return _inputs; }

    // Whether the signed-in user owns or may manage it.
    bool isOwner(const AgentTrigger& trigger) const;
    bool mayManage(const AgentTrigger& trigger) const;
    bool isIdle() const { return !_busy; }
    std::optional<std::pair<AutomationRowAction, QString>> busyAction() const { return _busy; }
    // Takes the one action slot; false while another action runs.
    bool begin(AutomationRowAction action, const QString& triggerId);
    void finish(const QString& triggerId, const std::optional<QString>& error);
    std::optional<QString> errorOf(const QString& triggerId) const;

    void beginRunOpen(const QString& runId);
    void finishRunOpen();
    std::optional<QString> openingRunId() const { return _openingRun; }
    bool showsAllRuns() const { return _showAllRuns; }
    void setShowAllRuns(bool all);

    // One action button as shown.
    struct ButtonFacts
    {
        QString label;
        bool enabled = false;
        bool loading = false;
        QString reason; // why it is disabled
    };
    QList<ButtonFacts> buttonsOf(const QString& triggerId) const;
    // The switch: offered (operable) and busy.
    std::pair<bool, bool> switchOf(const QString& triggerId) const;
    // The run rows' texts ("prompt", "status with spaces") and whether they open.
    QList<std::pair<QString, QString>> runRows() const;
    QString activityLinkText() const; // empty when none
    QString emptyText() const;

    // What pressing does.
    void pressToggle(const QString& triggerId);
    void pressButton(const QString& triggerId, const QString& label);
    void pressRun(const QString& runId);

Q_SIGNALS:
    void toggleRequested(const QString& triggerId, bool active);
    void runRequested(const AgentTrigger& trigger);
    // Asked while idle; the page confirms a replacement, then begin()s the action itself.
    void alertUrlRequested(const AgentTrigger& trigger);
    void alertsOffRequested(const QString& triggerId);
    void openThreadRequested(const QString& roomId);
    // None: a new automation.
    void editRequested(const std::optional<AgentTrigger>& trigger);
    void runOpenRequested(const AgentTask& run);
    // "Retry" under a list that was never read.
    void readAgainRequested();

private:
    void rebuild();
    const AgentTrigger* trigger(const QString& id) const;

    TaskAutomationsSectionInputs _inputs;
    bool _showAllRuns = false;
    std::optional<QString> _openingRun;
    std::optional<std::pair<AutomationRowAction, QString>> _busy;
    QHash<QString, QString> _errors;
    TaskSection* _frame = nullptr;
    QWidget* _alpha = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
};

} // namespace tolvik
