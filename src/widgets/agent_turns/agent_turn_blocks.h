#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/message_attachments.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;

// The small blocks an agent reply is drawn from. Each is a plain column of
// labels and buttons in the theme's colours; texts are shown as plain text.

// While a reply is written: the agent's name and its activity line; stalled,
// the note that it stopped responding. Stop (when offered) stops the run and
// stays busy until the answer; a refused stop says so under the block.
class AgentGeneratingBlock : public QWidget
{
    Q_OBJECT

public:
    using StopAction = std::function<QCoro::Task<bool>()>;

    AgentGeneratingBlock(const QString& name, const QString& activityLine, bool stalled, StopAction onStop,
                         QWidget* parent = nullptr);

    bool stalled() const { return _stalled; }
    AppButton* stopButton() const { return _stop; }
    QString text() const;

private:
    QCoro::Task<void> stop();

    bool _stalled;
    StopAction _onStop;
    AppButton* _stop = nullptr;
    QLabel* _line = nullptr;
    QLabel* _note = nullptr;
};

// Retries a failed run. One request at a time; once the backend accepted it
// the button stays busy for 15 s while the run restarts (the reply usually
// changes state first and the button goes). A refusal shows its reason in a
// snack bar and the button is usable again at once.
class AgentTurnRetryButton : public QWidget
{
    Q_OBJECT

public:
    using RetryAction = std::function<QCoro::Task<void>(QString runId)>;
    static constexpr qint64 kReleaseMs = 15'000;

    AgentTurnRetryButton(QString runId, RetryAction onRetry, QWidget* parent = nullptr);
    ~AgentTurnRetryButton() override;
    AppButton* button() const { return _button; }
    bool isBusy() const { return _busy; }
    // What a press does; nothing while busy.
    void press();

private:
    QCoro::Task<void> retry();
    void accepted();
    void refused(const QString& reason);

    QString _runId;
    RetryAction _onRetry;
    AppButton* _button;
    bool _busy = false;
    TimerHandle _release; // ends the busy state after an accepted retry
};

// The run's steps, folded under a "N steps" toggle, then the reply's prose.
class AgentTranscript : public QWidget
{
    Q_OBJECT

public:
    AgentTranscript(const QList<AgentStep>& steps, const QString& prose, QWidget* parent = nullptr);
    bool isOpen() const;
    void setOpen(bool open);

private:
    QWidget* _steps = nullptr;
    AppButton* _toggle = nullptr;
};

// The agent's to-do list: "Done d of n", items open while the reply is live.
class AgentChecklist : public QWidget
{
    Q_OBJECT

public:
    AgentChecklist(const QList<AgentTodo>& todos, bool active, QWidget* parent = nullptr);
};

// Token usage of a finished run.
class AgentUsageChip : public QWidget
{
    Q_OBJECT

public:
    AgentUsageChip(const AgentUsage& usage, const std::optional<QString>& runId, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* _label;
};

// "Used N tools: a, b" for older replies that list their tool calls.
class AgentToolCallsSummary : public QWidget
{
    Q_OBJECT

public:
    explicit AgentToolCallsSummary(const std::vector<Json>& toolCalls, QWidget* parent = nullptr);
};

// The blocks the agent rendered, one titled row each; a block naming a
// document ("document_id" in its payload) opens it.
class AgentWidgetsBlock : public QWidget
{
    Q_OBJECT

public:
    AgentWidgetsBlock(const QList<AgentWidget>& widgets, std::function<void(const QString&)> openDocument,
                      QWidget* parent = nullptr);
};

// A run handed to another agent: its type, status and the announcing text.
class AgentDelegationBlock : public QWidget
{
    Q_OBJECT

public:
    AgentDelegationBlock(const QString& content, const AgentDelegation& delegation, QWidget* parent = nullptr);
};

// An agent's browser run: outcome, goal and summary; its report opens as a document.
class AgentBrowserTaskBlock : public QWidget
{
    Q_OBJECT

public:
    AgentBrowserTaskBlock(const Json& task, std::function<void(const QString&)> openDocument,
                          QWidget* parent = nullptr);
};

} // namespace tolvik
