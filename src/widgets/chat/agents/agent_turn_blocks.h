#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/composer/message_attachments.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/agent_checklist.h"
#include "widgets/chat/agents/agent_delegation_block.h"
#include "widgets/chat/agents/agent_generating_block.h"
#include "widgets/chat/agents/agent_transcript.h"
#include "widgets/chat/agents/agent_usage_chip.h"
#include "widgets/chat/agents/agent_widgets_block.h"
#include "widgets/chat/agents/browser_task_card.h"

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

// An agent's browser run in a reply: the browser task card of the map.
class AgentBrowserTaskBlock : public BrowserTaskCard
{
public:
    AgentBrowserTaskBlock(const Json& task, std::function<void(const QString&)> openDocument,
                          const ChatMediaServices& media, QWidget* parent = nullptr);
};

} // namespace tolvik
