#pragma once

#include "models/computers/cloud_computer.h"
#include "models/computers/terminal_choice.h"
#include "models/computers/terminal_run.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class TaskSection;

// What the page hands the terminals section.
struct TaskTerminalsSectionInputs
{
    QString taskTitle;
    QList<TerminalRun> runs;      // the task's, in the store's order
    QSet<QString> attention;      // executions that need the user
    std::optional<QString> userId; // the signed-in user
    // A start on the room's computer is waiting: its set-up so far and the step it is on.
    bool starting = false;
    std::optional<CloudComputer> startingComputer;
    bool adding = false;
    // The task's own read failed (its words); the runs are the cached ones, if any.
    std::optional<QString> loadError;
    // Empty: the user has no own computer and no "Run on" picker is shown.
    QList<RunOnOption> runOnOptions;
    QString runOn = QString::fromLatin1(kTerminalRunOnRoom);
    bool operator==(const TaskTerminalsSectionInputs&) const = default;
};

// "Terminals": the task's terminal runs with their state, the room computer's checklist while a
// start waits for it, "Add terminal" and "Run on". Tells what the user asks by its signals.
class TaskTerminalsSection : public QWidget
{
    Q_OBJECT

public:
    explicit TaskTerminalsSection(TaskTerminalsSectionInputs inputs, QWidget* parent = nullptr);

    void setInputs(TaskTerminalsSectionInputs inputs);
    const TaskTerminalsSectionInputs& inputs() const { return _inputs; }
    TaskSection* frame() const { return _frame; }

    // A row's right-hand status: "Needs you" when flagged, else the latest status's label.
    static std::optional<QString> runStatus(const TerminalRun& run, const QSet<QString>& attention,
                                            const std::optional<QString>& userId);
    // The set-up step shown while a start waits.
    static QString startingStep(const std::optional<CloudComputer>& computer);

Q_SIGNALS:
    // The latest execution of a tapped run.
    void openRequested(const QString& executionId);
    void removeRequested(const QString& runId);
    void addRequested();
    void runOnChosen(const QString& id);
    // Retry on the failed read.
    void retryRequested();

private:
    void rebuild();

    TaskTerminalsSectionInputs _inputs;
    TaskSection* _frame;
    QWidget* _body;
    QVBoxLayout* _column;
};

} // namespace tolvik
