#include "widgets/tasks/sections/task_automations_section.h"

#include "widgets/task_editor/task_section_error.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace automations_section_detail {

constexpr char32_t kAutomationGlyph = 0xE425; // workflow
constexpr char32_t kRunGlyph = 0xE140;        // play
constexpr char32_t kThreadGlyph = 0xE0A4;     // message-square
constexpr char32_t kAlertGlyph = 0xE0A1;      // bell
constexpr char32_t kAlertOffGlyph = 0xE0A2;   // bell-off

QFont automationFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

// A line that paints its text and reports taps; dimmed and inert without an action.
class TappableLine : public AppInteraction
{
public:
    using Paint = std::function<void(QPainter&, const QRectF&, const AppInteractionState&)>;
    TappableLine(int height, Paint paint, QWidget* parent) : AppInteraction(parent), _height(height), _paint(std::move(paint))
    {
        setFillWidth(true);
        setTouchTarget(false);
    }

protected:
    QSize contentSize() const override { return {200, _height}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, box, state);
    }

private:
    int _height;
    Paint _paint;
};

QString statusText(const AgentTask& run)
{
    return agentTaskStatusWire(run.status()).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace automations_section_detail
using namespace automations_section_detail;

TaskAutomationsSection::TaskAutomationsSection(TaskAutomationsSectionInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("task-section-automations"));
    _body = new QWidget;
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    _frame = new TaskSection(QStringLiteral("Automations"), _body);
    _alpha = new AlphaTag(true);
    _frame->setTrailing(_alpha);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    rebuild();
}

void TaskAutomationsSection::setInputs(TaskAutomationsSectionInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

const AgentTrigger* TaskAutomationsSection::trigger(const QString& id) const
{
    for (const AgentTrigger& t : _inputs.triggers)
        if (t.id() == id)
            return &t;
    return nullptr;
}

bool TaskAutomationsSection::isOwner(const AgentTrigger& trigger) const
{
    return _inputs.userId && !_inputs.userId->isEmpty() && *_inputs.userId == trigger.userId();
}

bool TaskAutomationsSection::mayManage(const AgentTrigger& trigger) const
{
    // No signed-in user means no right to manage, whatever else holds.
    if (!_inputs.userId || _inputs.userId->isEmpty())
        return false;
    return _inputs.isAdmin || isOwner(trigger);
}

bool TaskAutomationsSection::begin(AutomationRowAction action, const QString& triggerId)
{
    if (_busy)
        return false;
    _busy = std::make_pair(action, triggerId);
    _errors.remove(triggerId);
    rebuild();
    return true;
}

void TaskAutomationsSection::finish(const QString& triggerId, const std::optional<QString>& error)
{
    if (error)
        _errors.insert(triggerId, *error);
    _busy.reset();
    rebuild();
}

std::optional<QString> TaskAutomationsSection::errorOf(const QString& triggerId) const
{
    const auto it = _errors.constFind(triggerId);
    if (it == _errors.constEnd())
        return std::nullopt;
    return *it;
}

void TaskAutomationsSection::beginRunOpen(const QString& runId)
{
    _openingRun = runId;
    rebuild();
}

void TaskAutomationsSection::finishRunOpen()
{
    _openingRun.reset();
    rebuild();
}

void TaskAutomationsSection::setShowAllRuns(bool all)
{
    _showAllRuns = all;
    rebuild();
}

QList<TaskAutomationsSection::ButtonFacts> TaskAutomationsSection::buttonsOf(const QString& triggerId) const
{
    QList<ButtonFacts> buttons;
    const AgentTrigger* t = trigger(triggerId);
    if (!t || t->triggerType() == TriggerType::wait || t->triggerType() == TriggerType::at)
        return buttons;
    const bool idle = !_busy;
    const bool mine = _busy && _busy->second == triggerId;
    const bool hasRoom = t->roomId() && !t->roomId()->isEmpty();
    ButtonFacts run{QStringLiteral("Run in Chat"), idle, mine && _busy->first == AutomationRowAction::run, {}};
    if (!hasRoom)
        run.reason = QStringLiteral("Execution room is private");
    else if (!isOwner(*t))
        run.reason = QStringLiteral("Only the execution owner can run this automation");
    if (!run.reason.isEmpty())
        run.enabled = false;
    buttons.append(run);
    if (t->runThreads() && hasRoom)
        buttons.append({QStringLiteral("Open thread"), true, false, {}});
    if (isOwner(*t) && t->runThreads()) {
        buttons.append({QStringLiteral("Get alert URL"), idle, mine && _busy->first == AutomationRowAction::alertUrl, {}});
        if (t->webhookSecretVersion() > 0)
            buttons.append(
                {QStringLiteral("Turn off alerts"), idle, mine && _busy->first == AutomationRowAction::alertsOff, {}});
    }
    return buttons;
}

std::pair<bool, bool> TaskAutomationsSection::switchOf(const QString& triggerId) const
{
    const AgentTrigger* t = trigger(triggerId);
    if (!t)
        return {false, false};
    const bool busy = _busy && _busy->second == triggerId && _busy->first == AutomationRowAction::toggle;
    return {mayManage(*t) && !_busy, busy};
}

QList<std::pair<QString, QString>> TaskAutomationsSection::runRows() const
{
    QList<std::pair<QString, QString>> rows;
    const qsizetype shown = _showAllRuns ? _inputs.runs.size() : std::min<qsizetype>(kRecentRuns, _inputs.runs.size());
    for (qsizetype i = 0; i < shown; ++i)
        rows.append({_inputs.runs.at(i).prompt(), statusText(_inputs.runs.at(i))});
    return rows;
}

QString TaskAutomationsSection::activityLinkText() const
{
    if (_inputs.runs.size() <= kRecentRuns)
        return {};
    return _showAllRuns ? QStringLiteral("Show recent activity") : QStringLiteral("Show all activity");
}

QString TaskAutomationsSection::emptyText() const
{
    if (!_inputs.triggers.isEmpty())
        return QString();
    switch (_inputs.triggersRead) {
    case AutomationListRead::known: return QStringLiteral("No automations on this task yet.");
    case AutomationListRead::loading: return QStringLiteral("Loading automations…");
    case AutomationListRead::failed: return QStringLiteral("Couldn't load automations");
    case AutomationListRead::offline: return QStringLiteral("Automations show once this computer is back online.");
    }
    return QString();
}

void TaskAutomationsSection::pressToggle(const QString& triggerId)
{
    const AgentTrigger* t = trigger(triggerId);
    if (!t || !switchOf(triggerId).first)
        return;
    const bool next = !t->isActive();
    if (begin(AutomationRowAction::toggle, triggerId))
        Q_EMIT toggleRequested(triggerId, next);
}

void TaskAutomationsSection::pressButton(const QString& triggerId, const QString& label)
{
    const AgentTrigger* t = trigger(triggerId);
    if (!t)
        return;
    for (const ButtonFacts& button : buttonsOf(triggerId)) {
        if (button.label != label || !button.enabled || button.loading)
            continue;
        const AgentTrigger copy = *t;
        if (label == QLatin1String("Open thread")) {
            Q_EMIT openThreadRequested(*copy.roomId());
        } else if (label == QLatin1String("Run in Chat")) {
            if (begin(AutomationRowAction::run, triggerId))
                Q_EMIT runRequested(copy);
        } else if (label == QLatin1String("Get alert URL")) {
            if (isIdle())
                Q_EMIT alertUrlRequested(copy);
        } else if (label == QLatin1String("Turn off alerts")) {
            if (begin(AutomationRowAction::alertsOff, triggerId))
                Q_EMIT alertsOffRequested(triggerId);
        }
        return;
    }
}

void TaskAutomationsSection::pressRun(const QString& runId)
{
    if (_openingRun)
        return;
    for (const AgentTask& run : _inputs.runs)
        if (run.id() == runId) {
            beginRunOpen(runId);
            Q_EMIT runOpenRequested(run);
            return;
        }
}

void TaskAutomationsSection::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        // Later: the control that asked for this redraw may still be on the stack.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    _frame->setCount(_inputs.triggers.isEmpty() ? std::nullopt : std::optional<int>(int(_inputs.triggers.size())));
    _alpha->setVisible(_inputs.orchestration);

    const bool neverRead = _inputs.triggersRead == AutomationListRead::failed
                           || _inputs.triggersRead == AutomationListRead::offline;
    if (_inputs.triggers.isEmpty() && neverRead) {
        auto* failed = new TaskSectionError(emptyText(), false, _body);
        failed->setObjectName(QStringLiteral("automations-read-failed"));
        connect(failed, &TaskSectionError::retryRequested, this, [this, failed] {
            failed->setRetrying(true);
            Q_EMIT readAgainRequested();
        });
        _column->addWidget(failed);
    } else if (_inputs.triggers.isEmpty()) {
        auto* none = new ThemedLabel(emptyText(), [] { return automationFont(AppleTypography::regular(), 13); },
                                     [] { return currentTokens().ink(30); }, _body);
        none->setObjectName(QStringLiteral("automations-empty"));
        _column->addWidget(none);
    }
    for (const AgentTrigger& t : _inputs.triggers) {
        const QString id = t.id();
        auto* row = new QWidget(_body);
        row->setObjectName(QStringLiteral("automation-row-") + id);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 4);
        rowColumn->setSpacing(4);

        auto* header = new QWidget(row);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(8);
        const QString name = t.name();
        auto* line = new TappableLine(
            32,
            [name](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                const AppTokens& tokens = currentTokens();
                if (state.hot()) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(tokens.ink(5));
                    p.drawRoundedRect(box, 6, 6);
                }
                paintAppGlyph(p, QRectF(box.left() + 4, box.top(), 16, box.height()), kAutomationGlyph, 14, tokens.ink(50));
                const QFont f = automationFont(AppleTypography::medium(), 14);
                p.setFont(f);
                p.setPen(tokens.ink(state.hot() ? 90 : 80));
                const QRectF text(box.left() + 26, box.top(), box.width() - 30, box.height());
                p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetricsF(f).elidedText(name, Qt::ElideRight, text.width()));
            },
            header);
        line->setObjectName(QStringLiteral("automation-edit"));
        line->setAccessibleName(name);
        connect(line, &AppInteraction::tapped, this, [this, t] { Q_EMIT editRequested(t); });
        headerRow->addWidget(line, 1);
        auto* toggle = new AppSwitch(header);
        toggle->setObjectName(QStringLiteral("automation-switch"));
        toggle->setSwitchSize(AppSwitchSize::sm);
        toggle->setValueAtOnce(t.isActive());
        toggle->setSemanticLabel(name);
        const auto [offered, busy] = switchOf(id);
        toggle->setLoading(busy);
        toggle->setInteractionEnabled(offered);
        connect(toggle, &AppSwitch::toggled, this, [this, id](bool) { pressToggle(id); });
        headerRow->addWidget(toggle);
        rowColumn->addWidget(header);

        const QList<ButtonFacts> buttons = buttonsOf(id);
        if (!buttons.isEmpty()) {
            auto* wrap = new QWidget(row);
            auto* flow = new SectionFlowLayout(wrap, 6);
            flow->setContentsMargins(26, 0, 0, 0);
            for (const ButtonFacts& facts : buttons) {
                auto* button = new AppButton(facts.label, wrap);
                button->setObjectName(QStringLiteral("automation-button"));
                button->setVariant(AppButtonVariant::outline);
                button->setSize(AppButtonSize::xs);
                button->setIcon(facts.label == QLatin1String("Run in Chat")       ? kRunGlyph
                                : facts.label == QLatin1String("Open thread")     ? kThreadGlyph
                                : facts.label == QLatin1String("Get alert URL")   ? kAlertGlyph
                                                                                 : kAlertOffGlyph);
                button->setLoading(facts.loading);
                button->setInteractionEnabled(facts.enabled || facts.loading);
                if (!facts.reason.isEmpty())
                    button->setToolTip(facts.reason);
                const QString label = facts.label;
                connect(button, &AppInteraction::tapped, this, [this, id, label] { pressButton(id, label); });
                flow->addWidget(button);
            }
            rowColumn->addWidget(wrap);
        }
        if (const std::optional<QString> error = errorOf(id)) {
            auto* text = new ThemedLabel(*error, [] { return automationFont(AppleTypography::regular(), 12); },
                                         [] { return currentTokens().colors.destructive; }, row);
            text->setObjectName(QStringLiteral("automation-error"));
            text->setWordWrap(true);
            text->setContentsMargins(26, 0, 0, 0);
            rowColumn->addWidget(text);
        }
        _column->addWidget(row);
    }

    if (!_inputs.runs.isEmpty()) {
        auto* activity = new QWidget(_body);
        activity->setObjectName(QStringLiteral("automations-activity"));
        auto* activityColumn = new QVBoxLayout(activity);
        activityColumn->setContentsMargins(0, 10, 0, 0);
        activityColumn->setSpacing(2);
        auto* border = new QWidget(activity);
        border->setFixedHeight(1);
        border->setAutoFillBackground(true);
        QPalette palette = border->palette();
        palette.setColor(QPalette::Window, currentTokens().colors.separator);
        border->setPalette(palette);
        activityColumn->addWidget(border);
        activityColumn->addWidget(new ThemedLabel(QStringLiteral("Recent activity"),
                                                  [] { return automationFont(AppleTypography::medium(), 12); },
                                                  [] { return currentTokens().ink(50); }, activity));
        const qsizetype shown = _showAllRuns ? _inputs.runs.size() : std::min<qsizetype>(kRecentRuns, _inputs.runs.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const AgentTask run = _inputs.runs.at(i);
            const bool opening = _openingRun == run.id();
            const bool tappable = !_openingRun;
            const QString prompt = run.prompt();
            const QString status = statusText(run);
            auto* runRow = new TappableLine(
                28,
                [prompt, status, opening](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                    const AppTokens& tokens = currentTokens();
                    const QColor ink = tokens.ink(state.hot() ? 70 : 50);
                    const QFont f = automationFont(AppleTypography::regular(), 12);
                    p.setFont(f);
                    const QFontMetricsF metrics(f);
                    const double statusWidth = metrics.horizontalAdvance(status);
                    double right = box.right() - statusWidth;
                    p.setPen(ink);
                    p.drawText(QRectF(right, box.top(), statusWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                               status);
                    if (opening) {
                        right -= 16;
                        paintAppGlyph(p, QRectF(right, box.top(), 12, box.height()), glyphs::kLoader, 12, ink);
                    }
                    const QRectF text(box.left(), box.top(), std::max(0.0, right - 12 - box.left()), box.height());
                    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                               metrics.elidedText(prompt, Qt::ElideRight, text.width()));
                },
                activity);
            runRow->setObjectName(QStringLiteral("automation-run"));
            runRow->setInteractionEnabled(tappable);
            const QString runId = run.id();
            connect(runRow, &AppInteraction::tapped, this, [this, runId] { pressRun(runId); });
            activityColumn->addWidget(runRow);
        }
        if (!activityLinkText().isEmpty()) {
            auto* link = new TaskSectionSoftButton(activityLinkText(), activity);
            link->setObjectName(QStringLiteral("automations-activity-link"));
            connect(link, &AppInteraction::tapped, this, [this] { setShowAllRuns(!_showAllRuns); });
            activityColumn->addWidget(link, 0, Qt::AlignLeft);
        }
        _column->addWidget(activity);
    }

    auto* add = new TaskSectionAddPill(QStringLiteral("Add automation"), _body);
    add->setObjectName(QStringLiteral("automations-add"));
    connect(add, &AppInteraction::tapped, this, [this] { Q_EMIT editRequested(std::nullopt); });
    _column->addSpacing(4);
    _column->addWidget(add, 0, Qt::AlignLeft);
}

} // namespace tolvik
