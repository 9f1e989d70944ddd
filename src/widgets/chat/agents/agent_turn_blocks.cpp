#include "widgets/chat/agents/agent_turn_blocks.h"

#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QVBoxLayout* agentBlockColumn(QWidget* owner, int spacing = 4)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

} // namespace

AgentTurnRetryButton::AgentTurnRetryButton(QString runId, RetryAction onRetry, QWidget* parent)
    : QWidget(parent), _runId(std::move(runId)), _onRetry(std::move(onRetry)),
      _button(new AppButton(QStringLiteral("Retry"), this))
{
    setObjectName(QStringLiteral("agent-retry"));
    QVBoxLayout* column = agentBlockColumn(this);
    _button->setObjectName(QStringLiteral("agent-retry-button"));
    _button->setVariant(AppButtonVariant::ghost);
    _button->setSize(AppButtonSize::sm);
    column->addWidget(_button, 0, Qt::AlignLeft);
    connect(_button, &AppButton::tapped, this, [this] { press(); });
}

AgentTurnRetryButton::~AgentTurnRetryButton()
{
    _release.cancel();
}

void AgentTurnRetryButton::press()
{
    if (_busy || !_onRetry)
        return;
    _busy = true;
    _button->setLoading(true);
    _button->setEnabled(false);
    spawn(retry(), "retrying an agent turn");
}

QCoro::Task<void> AgentTurnRetryButton::retry()
{
    QPointer<AgentTurnRetryButton> self(this);
    RetryAction action = _onRetry;
    const QString runId = _runId;
    QString failure;
    bool failed = false;
    try {
        co_await action(runId);
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failed)
        refused(failure);
    else
        accepted();
}

void AgentTurnRetryButton::accepted()
{
    _release.cancel();
    QPointer<AgentTurnRetryButton> self(this);
    _release = Scheduler::instance().singleShot(kReleaseMs, [self] {
        if (!self)
            return;
        self->_busy = false;
        self->_button->setLoading(false);
        self->_button->setEnabled(true);
    });
}

void AgentTurnRetryButton::refused(const QString& reason)
{
    _busy = false;
    _button->setLoading(false);
    _button->setEnabled(true);
    QString text = reason;
    const qsizetype prefix = text.indexOf(QLatin1String("Exception: "));
    if (prefix >= 0)
        text.remove(prefix, 11);
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Couldn't retry. Try again.");
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{.text = text});
}

AgentBrowserTaskBlock::AgentBrowserTaskBlock(const Json& task, std::function<void(const QString&)> openDocument,
                                             const ChatMediaServices& media, QWidget* parent)
    : BrowserTaskCard(task, BrowserTaskCardContext{false, {}, {}, media}, parent)
{
    if (openDocument)
        connect(this, &BrowserTaskCard::documentOpenRequested, this, std::move(openDocument));
}

} // namespace tolvik
