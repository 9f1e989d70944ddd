#include "widgets/chat/agents/agent_generating_block.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "utils/async/spawn.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/chat/agents/agent_checklist.h"
#include "widgets/chat/agents/agent_delegation_block.h"
#include "widgets/chat/agents/agent_turn_blocks.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/motion/while_shown.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kGeneratingWarningGlyph = 0xE193; // alert-triangle

QString generatingSubAgentPhrase(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" sub-agent") : QStringLiteral(" sub-agents"))
           + QStringLiteral(" running");
}

} // namespace

QStringList agentFooterCandidates(const QString& activity, int runningCount, const std::optional<QString>& detail)
{
    static const QString dot = QStringLiteral(" · ");
    const std::optional<QString> phrase =
        runningCount >= 1 ? std::optional<QString>(generatingSubAgentPhrase(runningCount)) : std::nullopt;
    QStringList candidates;
    if (detail)
        candidates.append(activity + (phrase ? dot + *phrase : QString()) + dot + *detail);
    if (phrase)
        candidates.append(activity + dot + *phrase);
    candidates.append(phrase.value_or(activity));
    return candidates;
}

QString agentFittedFooter(const QStringList& candidates, const std::function<double(const QString&)>& measure,
                          double available)
{
    for (const QString& candidate : candidates) {
        if (measure(candidate) <= available)
            return candidate;
    }
    return candidates.isEmpty() ? QString() : candidates.last();
}

AgentGeneratingBlock::AgentGeneratingBlock(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("agent-generating-block"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _stale = staleNow();
    // The reply's clock and staleness only matter while it is seen: shown
    // again, it catches up at once.
    _ticking = new WhileShown(
        this,
        [this] {
            const bool wasStale = _stale;
            _stale = staleNow();
            if (_stale != wasStale && _body)
                rebuild();
            scheduleTicks();
        },
        [this] { _ticker.cancel(); });
    rebuild();
}

AgentGeneratingBlock::~AgentGeneratingBlock()
{
    _ticker.cancel();
}

void AgentGeneratingBlock::setInputs(Inputs inputs)
{
    const ChatMessage& before = _in.message;
    const ChatMessage& after = inputs.message;
    const bool same = _in.stalled == inputs.stalled && before.createdAt == after.createdAt
                      && before.updatedAt == after.updatedAt && before.generationStatus == after.generationStatus;
    _in = std::move(inputs);
    if (!same) {
        _ticker.cancel();
        _stale = staleNow();
        if (_ticking->isRunning())
            scheduleTicks();
    }
    rebuild();
}

bool AgentGeneratingBlock::staleNow() const
{
    return _in.stalled || isAgentTurnStale(_in.message, Clock::instance().now());
}

void AgentGeneratingBlock::scheduleTicks()
{
    if (_stale)
        return;
    QPointer<AgentGeneratingBlock> self(this);
    _ticker = Scheduler::instance().periodic(1000, [self] {
        if (!self)
            return;
        self->_stale = self->_in.stalled || isAgentTurnStale(self->_in.message, Clock::instance().now());
        // A stalled reply costs no further ticks.
        if (self->_stale)
            self->_ticker.cancel();
        self->rebuild();
    });
}

void AgentGeneratingBlock::rebuild()
{
    if (_checklist)
        _checklist->setParent(this); // survives the old body
    if (_transcript)
        _transcript->setParent(this); // holds which runs are open
    if (_body) {
        // A tap on a part of the old body may be what rebuilds: let it return first.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _stopButton = nullptr;
    _note = nullptr;
    _footer = nullptr;
    _tasksToggle = nullptr;
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppTokens& tokens = currentTokens();
    const QColor error = tokens.color(ColorRole::Error);

    if (_stale) {
        if (_checklist)
            _checklist->hide();
        if (_transcript)
            _transcript->hide();
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* icon = new GlyphLabel(kGeneratingWarningGlyph, 14, [] { return currentTokens().color(ColorRole::Error); });
        icon->setBoxSize(QSize(14, 14));
        icon->setObjectName(QStringLiteral("agent-stalled-mark"));
        _note = agentBlockText(agentStalledNote(_in.senderName), 13, error);
        _note->setObjectName(QStringLiteral("agent-stalled-note"));
        if (_in.onStop) {
            _stopButton = new AppButton(QStringLiteral("Stop"));
            _stopButton->setObjectName(QStringLiteral("agent-stop"));
            _stopButton->setVariant(AppButtonVariant::link);
            _stopButton->setSize(AppButtonSize::xs);
            _stopButton->setLoading(_stopping);
            connect(_stopButton, &AppButton::tapped, this, [this] { stop(); });
        }
        // The mark sits on the note's first line and Stop is centred on the note, as a row's parts
        // share their line; a note that wraps runs on below the mark. Stop's height follows the
        // window (a touch box on a narrow one), so it is aligned by the row, not by a margin.
        auto* lead = new QWidget;
        auto* leadRow = new QHBoxLayout(lead);
        leadRow->setContentsMargins(0, 0, 0, 0);
        leadRow->setSpacing(0);
        auto* markColumn = new QVBoxLayout;
        markColumn->setContentsMargins(
            0, std::max(0, (QFontMetrics(_note->font()).height() - icon->sizeHint().height()) / 2), 0, 0);
        markColumn->setSpacing(0);
        markColumn->addWidget(icon);
        markColumn->addStretch(1);
        leadRow->addLayout(markColumn);
        leadRow->addSpacing(6);
        leadRow->addWidget(_note, 1, Qt::AlignTop);
        row->addWidget(lead, 1, Qt::AlignVCenter);
        if (_stopButton) {
            row->addSpacing(8);
            row->addWidget(_stopButton, 0, Qt::AlignVCenter);
        }
        column->addLayout(row);
        if (_stopError) {
            QLabel* failure = agentBlockText(*_stopError, 12, error);
            failure->setObjectName(QStringLiteral("agent-stop-error"));
            column->addWidget(failure);
        }
        _column->addWidget(_body);
        return;
    }

    const Instant now = Clock::instance().now();
    const std::optional<AgentPresentation> presentation = agentPresentationOf(_in.message);
    if (_in.segmentBuilder && presentation && !presentation->steps.isEmpty()) {
        if (!_transcript) {
            AgentTranscriptContext context;
            context.prose = _in.segmentBuilder;
            if (_in.message.roomId)
                context.roomId = QString(*_in.message.roomId);
            context.live = true;
            context.roomMessages = _in.roomMessages;
            context.watchThreadRoom = _in.watchThreadRoom;
            context.openThread = _in.openThread;
            _transcript = new AgentTranscript(presentation->steps, _in.message.content, std::move(context));
        } else {
            _transcript->setSteps(presentation->steps, _in.message.content);
            _transcript->refreshMessages();
        }
        column->addWidget(_transcript);
        _transcript->show();
        column->addSpacing(4);
    } else if (_transcript) {
        _transcript->hide();
    }
    if (presentation && !presentation->todos.isEmpty()) {
        if (!_checklist)
            _checklist = new AgentChecklist(presentation->todos, true);
        else
            _checklist->setInputs(presentation->todos, true);
        column->addWidget(_checklist);
        _checklist->show();
        column->addSpacing(4);
    } else if (_checklist) {
        _checklist->hide();
    }

    const QList<ChatMessage> roomMessages = _in.roomMessages ? _in.roomMessages() : QList<ChatMessage>();
    const QList<AgentRunningTask> tasks =
        agentRunningTasks(roomMessages, agentRunIdOf(_in.message), _in.message.createdAt);
    QStringList taskIds;
    for (const AgentRunningTask& task : tasks)
        taskIds.append(task.messageId);
    const int running = agentRunningWorkCount(presentation ? flattenAgentSteps(presentation->steps) : QList<AgentStep>(),
                                              taskIds, roomMessages);
    const std::optional<AgentTurnProgress> progress = agentProgressOf(_in.message);
    _footerCandidates = agentFooterCandidates(
        _in.activity, running, progress ? std::optional<QString>(agentProgressDetail(*progress, now)) : std::nullopt);

    const TextStyle style = AgentStatusLine::textStyle();
    _footer = new AgentElidedLabel(_footerCandidates.last(), style.toFont(), style.color);
    _footer->setObjectName(QStringLiteral("agent_footer_line"));
    QWidget* text = _footer;
    if (running >= 1) {
        _tasksToggle = new Pressable;
        _tasksToggle->setObjectName(QStringLiteral("agent_running_tasks"));
        _tasksToggle->setContent(_footer);
        _tasksToggle->setMinimumWidth(1); // the footer fits itself to what the row leaves
        _tasksToggle->setAccessibleDescription(_showTasks ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        connect(_tasksToggle, &Pressable::tapped, this, [this] {
            _showTasks = !_showTasks;
            rebuild();
        });
        text = _tasksToggle;
    }
    const bool working = agentTurnStatus(_in.message, now) == AgentTurnStatus::working;
    auto* line = new AgentStatusLine(new AgentStatusGlyph(working ? AgentPhase::working : AgentPhase::thinking), text);
    column->addWidget(line, 0, Qt::AlignLeft);

    if (_showTasks && !tasks.isEmpty()) {
        column->addSpacing(2);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("agent_running_tasks_list"));
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(2);
        for (const AgentRunningTask& task : tasks) {
            auto* block = new AgentDelegationBlock(task.label, task.delegation, _in.watchThreadRoom, _in.openThread);
            block->setObjectName(QStringLiteral("running_task_") + task.messageId);
            listColumn->addWidget(block);
        }
        column->addWidget(list);
    }
    _column->addWidget(_body);
    fitFooter();
}

void AgentGeneratingBlock::fitFooter()
{
    if (!_footer)
        return;
    const QFontMetricsF metrics(_footer->font());
    // The glyph and its gap take 18 of the row.
    const double available = width() > 0 ? width() - 18 : 1e9;
    _footer->setText(agentFittedFooter(
        _footerCandidates, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, available));
    if (_tasksToggle)
        _tasksToggle->setAccessibleName(_footer->text());
}

void AgentGeneratingBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFooter();
}

QString AgentGeneratingBlock::text() const
{
    if (_note)
        return _note->text();
    return _footer ? _footer->text() : QString();
}

QString AgentGeneratingBlock::stopError() const
{
    return _stopError.value_or(QString());
}

void AgentGeneratingBlock::stop()
{
    if (!_in.onStop || _stopping)
        return;
    _stopping = true;
    _stopError.reset();
    if (_stopButton)
        _stopButton->setLoading(true);
    spawn(runStop(), "stopping an agent run");
}

QCoro::Task<void> AgentGeneratingBlock::runStop()
{
    QPointer<AgentGeneratingBlock> self(this);
    StopAction action = _in.onStop;
    bool failed = false;
    try {
        // An answer without a stop shows nothing: the reply keeps its state
        // until the backend updates it.
        (void)co_await action();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    _stopping = false;
    if (failed)
        _stopError = QStringLiteral("Could not stop — try again");
    rebuild();
}

} // namespace tolvik
