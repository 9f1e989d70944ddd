#include "widgets/agent_turns/agent_turn_blocks.h"

#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/plain_text_label.h"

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

AgentGeneratingBlock::AgentGeneratingBlock(const QString& name, const QString& activityLine, bool stalled,
                                           StopAction onStop, QWidget* parent)
    : QWidget(parent), _stalled(stalled), _onStop(std::move(onStop))
{
    setObjectName(QStringLiteral("agent-generating-block"));
    QVBoxLayout* column = agentBlockColumn(this);
    column->addWidget(plainTextLabel(name, ColorRole::TextPrimary, 13, true, this));
    _line = plainTextLabel(stalled ? name + QStringLiteral(" stopped responding. You can stop this turn and try again.")
                                    : activityLine, ColorRole::TextSecondary, 13, false, this);
    _line->setObjectName(QStringLiteral("agent-activity-line"));
    column->addWidget(_line);
    if (_onStop) {
        _stop = new AppButton(QStringLiteral("Stop"), this);
        _stop->setObjectName(QStringLiteral("agent-stop"));
        _stop->setVariant(AppButtonVariant::outline);
        _stop->setSize(AppButtonSize::sm);
        connect(_stop, &AppButton::tapped, this, [this] { spawn(stop(), "stopping an agent run"); });
        column->addWidget(_stop, 0, Qt::AlignLeft);
    }
    _note = plainTextLabel(QString(), ColorRole::Error, 12, false, this);
    _note->hide();
    column->addWidget(_note);
}

QString AgentGeneratingBlock::text() const
{
    return _line->text();
}

QCoro::Task<void> AgentGeneratingBlock::stop()
{
    if (!_stop || _stop->isLoading())
        co_return;
    QPointer<AgentGeneratingBlock> self(this);
    _stop->setLoading(true);
    _note->hide();
    bool stopped = false;
    try {
        StopAction action = _onStop;
        stopped = co_await action();
    } catch (const std::exception&) {
        stopped = false;
    }
    if (!self)
        co_return;
    _stop->setLoading(false);
    if (!stopped) {
        _note->setText(QStringLiteral("Couldn't stop this turn."));
        _note->show();
    }
}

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

AgentTranscript::AgentTranscript(const QList<AgentStep>& steps, const QString& prose, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-transcript"));
    QVBoxLayout* column = agentBlockColumn(this);
    QStringList labels;
    for (const AgentStep& step : steps) {
        if (step.kind == AgentStepKind::text || step.label.isEmpty())
            continue;
        QString line = step.label;
        if (step.result)
            line += QStringLiteral(" — ") + *step.result;
        labels.append(line);
    }
    if (!labels.isEmpty()) {
        _toggle = new AppButton(QString::number(labels.size()) + (labels.size() == 1 ? QStringLiteral(" step")
                                                                                     : QStringLiteral(" steps")),
                                this);
        _toggle->setObjectName(QStringLiteral("agent-transcript-toggle"));
        _toggle->setVariant(AppButtonVariant::ghost);
        _toggle->setSize(AppButtonSize::xs);
        column->addWidget(_toggle, 0, Qt::AlignLeft);
        _steps = new QWidget(this);
        QVBoxLayout* stepColumn = agentBlockColumn(_steps, 2);
        for (const QString& line : labels)
            stepColumn->addWidget(plainTextLabel(QStringLiteral("• ") + line, ColorRole::TextSecondary, 12, false, _steps));
        column->addWidget(_steps);
        _steps->hide();
        connect(_toggle, &AppButton::tapped, this, [this] { setOpen(!isOpen()); });
    }
    if (!prose.trimmed().isEmpty())
        column->addWidget(plainTextLabel(prose, ColorRole::TextPrimary, 14, false, this));
}

bool AgentTranscript::isOpen() const
{
    return _steps && !_steps->isHidden();
}

void AgentTranscript::setOpen(bool open)
{
    if (_steps)
        _steps->setVisible(open);
    updateGeometry();
}

AgentChecklist::AgentChecklist(const QList<AgentTodo>& todos, bool active, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-checklist"));
    QVBoxLayout* column = agentBlockColumn(this, 2);
    column->addWidget(plainTextLabel(QStringLiteral("Done ") + QString::number(agentTodoDoneCount(todos))
                                          + QStringLiteral(" of ") + QString::number(todos.size()), ColorRole::TextSecondary, 12, true, this));
    if (!active)
        return;
    for (const AgentTodo& todo : todos) {
        const QString box = todo.status == AgentTodoStatus::completed ? QStringLiteral("☑ ")
                            : todo.status == AgentTodoStatus::inProgress ? QStringLiteral("◐ ")
                                                                         : QStringLiteral("☐ ");
        const QString text = todo.status == AgentTodoStatus::inProgress ? todo.activeForm.value_or(todo.content)
                                                                        : todo.content;
        column->addWidget(plainTextLabel(box + text, ColorRole::TextPrimary, 13, false, this));
    }
}

AgentUsageChip::AgentUsageChip(const AgentUsage& usage, const std::optional<QString>& runId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-usage-chip"));
    QVBoxLayout* column = agentBlockColumn(this);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QString text = locale.toString(usage.inputTokens + usage.outputTokens) + QStringLiteral(" tokens");
    if (!usage.model.isEmpty())
        text += QStringLiteral(" · ") + usage.model;
    if (usage.costUsd)
        text += QStringLiteral(" · $") + QString::number(*usage.costUsd, 'f', 4);
    _label = plainTextLabel(text, ColorRole::TextSecondary, 11, false, this);
    if (runId)
        _label->setToolTip(QStringLiteral("Run ") + *runId);
    column->addWidget(_label, 0, Qt::AlignLeft);
}

QString AgentUsageChip::text() const
{
    return _label->text();
}

AgentToolCallsSummary::AgentToolCallsSummary(const std::vector<Json>& toolCalls, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-tool-calls"));
    QStringList names;
    for (const Json& call : toolCalls) {
        const QString name = JsonRead::text(call, "name").value_or(JsonRead::text(call, "tool").value_or(QString()));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    QString text = QStringLiteral("Used ") + QString::number(toolCalls.size())
                   + (toolCalls.size() == 1 ? QStringLiteral(" tool") : QStringLiteral(" tools"));
    if (!names.isEmpty())
        text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
    agentBlockColumn(this)->addWidget(plainTextLabel(text, ColorRole::TextSecondary, 12, false, this));
}

AgentWidgetsBlock::AgentWidgetsBlock(const QList<AgentWidget>& widgets, std::function<void(const QString&)> openDocument,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-widgets"));
    QVBoxLayout* column = agentBlockColumn(this);
    for (const AgentWidget& widget : widgets) {
        const Json payload = widget.payload.value_or(Json());
        const QString title = JsonRead::text(payload, "title").value_or(agentTypeLabel(widget.kind));
        const std::optional<QString> documentId = JsonRead::text(payload, "document_id");
        if (documentId && !documentId->isEmpty() && openDocument) {
            auto* open = new AppButton(title, this);
            open->setVariant(AppButtonVariant::link);
            open->setSize(AppButtonSize::sm);
            const QString id = *documentId;
            connect(open, &AppButton::tapped, this, [openDocument, id] { openDocument(id); });
            column->addWidget(open, 0, Qt::AlignLeft);
        } else {
            column->addWidget(plainTextLabel(title, ColorRole::TextPrimary, 13, false, this));
        }
    }
}

AgentDelegationBlock::AgentDelegationBlock(const QString& content, const AgentDelegation& delegation, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-delegation"));
    QVBoxLayout* column = agentBlockColumn(this);
    const QString type = delegation.agentType ? agentTypeLabel(*delegation.agentType) : QStringLiteral("Agent");
    column->addWidget(plainTextLabel(type + QStringLiteral(" · ") + delegation.status.value_or(QStringLiteral("running")), ColorRole::TextSecondary, 12, true, this));
    if (!content.trimmed().isEmpty())
        column->addWidget(plainTextLabel(content, ColorRole::TextPrimary, 14, false, this));
}

AgentBrowserTaskBlock::AgentBrowserTaskBlock(const Json& task, std::function<void(const QString&)> openDocument,
                                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-browser-task"));
    QVBoxLayout* column = agentBlockColumn(this);
    const QString outcome = JsonRead::text(task, "outcome").value_or(JsonRead::text(task, "status").value_or(QString()));
    column->addWidget(plainTextLabel(QStringLiteral("Browser task") + (outcome.isEmpty() ? QString()
                                                                                          : QStringLiteral(" · ") + outcome), ColorRole::TextSecondary, 12, true, this));
    for (const char* key : {"goal", "summary"}) {
        const QString text = JsonRead::text(task, key).value_or(QString());
        if (!text.isEmpty())
            column->addWidget(plainTextLabel(text, ColorRole::TextPrimary, 13, false, this));
    }
    const std::optional<QString> reportId = JsonRead::text(task, "report_document_id");
    if (reportId && !reportId->isEmpty() && openDocument) {
        auto* open = new AppButton(QStringLiteral("Open report"), this);
        open->setVariant(AppButtonVariant::link);
        open->setSize(AppButtonSize::sm);
        const QString id = *reportId;
        connect(open, &AppButton::tapped, this, [openDocument, id] { openDocument(id); });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
}

} // namespace tolvik
