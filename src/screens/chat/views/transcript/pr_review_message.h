#pragma once

#include "models/agents/pr_review_task.h"
#include "models/chat/gateway/inbox_event.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class GatewayFollow;

// Where the pull-request review card reads from: the account's inbox and gateway (none: the
// card loads once and follows no run events or reconnects).
struct PrReviewMessageSources
{
    // The task's summary map (AgentTaskService::getTaskSummary); throws on failure. None: nothing loads.
    std::function<QCoro::Task<Json>(QString taskId)> fetch;
    // Follows the run's "agent.run" events, each to `sink`; answers the stop. None: no events.
    std::function<std::function<void()>(QString runId, std::function<void(InboxEvent)> sink)> watchRun;
    // Called on every reconnect of the gateway.
    GatewayConnectHook onReconnect;
};

// The live progress of an agent task that reviews a pull request: the nine
// steps with their status, then the error or the review in Markdown. Reloads
// on every "agent.run" event of its run and on every reconnect.
class PrReviewMessage : public QWidget
{
public:
    explicit PrReviewMessage(QString agentTaskId, PrReviewMessageSources sources = {}, QWidget* parent = nullptr);
    ~PrReviewMessage() override;

    const std::optional<PrReviewTask>& summary() const { return _summary; }
    bool stepsShown() const { return _stepsShown; }
    // As the "Hide steps" / "Show steps" button does.
    void toggleSteps();
    // A read summary replaces the shown one; a failed or unreadable answer keeps it.
    void applyAnswer(const Json& answer);

private:
    void rebuild();

    QString _taskId;
    std::optional<PrReviewTask> _summary;
    bool _stepsShown = true;
    std::unique_ptr<GatewayFollow> _live;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

} // namespace tolvik
