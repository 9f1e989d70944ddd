#include "screens/goals/strategy_sections.h"

#include "core/goals/short_day.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_banners.h"
#include "screens/goals/goal_decision_sheet.h"
#include "screens/goals/goal_overview.h"
#include "utils/async/spawn.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr int kStrategyHistoryPage = 20;
const QString kStrategyNotRecorded = QStringLiteral("Nothing recorded yet.");

bool strategyFilled(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QLabel* strategyLabel(const QString& text, bool dim, bool caption = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont((caption ? AppleTypography::captionStyle() : AppleTypography::bodyStyle()).toFont());
    if (dim) {
        QPalette ink = label->palette();
        ink.setColor(QPalette::WindowText, currentTokens().ink(50));
        label->setPalette(ink);
    }
    return label;
}

QLabel* strategyHeading(const QString& text)
{
    auto* label = strategyLabel(text, true);
    QFont font = AppleTypography::captionStyle().toFont();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// A result as its two lines: what happened, and below it the reading, evidence and day.
QWidget* strategyResultLine(const StrategyResult& result, QList<QLabel*>& texts)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* what = strategyLabel(result.result, false);
    column->addWidget(what);
    texts.append(what);
    const QString detail = strategyResultDetail(result);
    if (!detail.isEmpty()) {
        auto* below = strategyLabel(detail, true, true);
        column->addWidget(below);
        texts.append(below);
    }
    return box;
}

QLabel* strategyDecisionLine(const StrategyDecision& decision)
{
    auto* label = strategyLabel(strategyDecisionText(decision), false);
    label->setObjectName(QStringLiteral("strategy-decision-line"));
    return label;
}

} // namespace

QString strategyDecisionLabel(std::optional<StrategyDecisionKind> kind)
{
    if (!kind)
        return QStringLiteral("Decided");
    switch (*kind) {
    case StrategyDecisionKind::continue_: return QStringLiteral("Keep testing");
    case StrategyDecisionKind::change: return QStringLiteral("Change the test");
    case StrategyDecisionKind::stop: return QStringLiteral("Stop");
    case StrategyDecisionKind::works: return QStringLiteral("It works");
    case StrategyDecisionKind::failed: return QStringLiteral("It didn't work");
    }
    return QStringLiteral("Decided");
}

QString strategyInterpretationLabel(StrategyInterpretation interpretation)
{
    switch (interpretation) {
    case StrategyInterpretation::supported: return QStringLiteral("Supports it");
    case StrategyInterpretation::contradicted: return QStringLiteral("Contradicts it");
    case StrategyInterpretation::inconclusive: return QStringLiteral("Inconclusive");
    }
    return QStringLiteral("Inconclusive");
}

QString strategyDisplayTitle(const Goal& goal)
{
    const QString& title = goal.task->title;
    return title.trimmed().isEmpty() ? QStringLiteral("this strategy") : title;
}

std::optional<QString> strategyTestPeriod(const GoalPlanning& planning)
{
    if (!strategyFilled(planning.testStart) && !strategyFilled(planning.testEnd))
        return std::nullopt;
    const auto day = [](const std::optional<QString>& text) {
        return strategyFilled(text) ? shortDay(*text) : QStringLiteral("\u2026");
    };
    return day(planning.testStart) + QStringLiteral(" \u2013 ") + day(planning.testEnd);
}

std::optional<QString> strategyBudgetCap(const GoalPlanning& planning)
{
    if (!planning.budgetCap || !std::isfinite(*planning.budgetCap))
        return std::nullopt;
    const double cap = *planning.budgetCap;
    QString text = cap == std::floor(cap) && std::abs(cap) < 1e15 ? QString::number(qint64(cap))
                                                                  : QString::number(cap, 'g', 15);
    if (strategyFilled(planning.currency))
        text += QLatin1Char(' ') + *planning.currency;
    return text;
}

QString strategyDecisionText(const StrategyDecision& decision)
{
    QString text = strategyDecisionLabel(decision.decision);
    if (strategyFilled(decision.reason))
        text += QStringLiteral(": ") + *decision.reason;
    if (strategyFilled(decision.at))
        text += QStringLiteral("  ") + shortDay(*decision.at);
    return text;
}

QString strategyResultDetail(const StrategyResult& result)
{
    QStringList parts;
    if (result.interpretation)
        parts.append(strategyInterpretationLabel(*result.interpretation));
    if (strategyFilled(result.evidence))
        parts.append(*result.evidence);
    if (strategyFilled(result.at))
        parts.append(shortDay(*result.at));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// ---- history ----

StrategyHistoryList::StrategyHistoryList(StateContainer& state, QString strategyId, QWidget* parent)
    : QWidget(parent), _state(&state), _strategyId(std::move(strategyId))
{
    setObjectName(QStringLiteral("strategy-history"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    render();
    spawn(load(std::nullopt), "strategy history");
}

StrategyHistoryList::~StrategyHistoryList() = default;

QCoro::Task<void> StrategyHistoryList::load(std::optional<QString> cursor)
{
    QPointer<GoalsNotifier> goals(_state ? &_state->read(goalsProvider) : nullptr);
    if (!goals)
        co_return;
    _loading = true;
    _error.reset();
    render();
    QPointer<StrategyHistoryList> self(this);
    const bool first = !cursor.has_value();
    try {
        QCoro::Task<StrategyHistoryPage> reading = goals->strategyHistory(_strategyId, std::move(cursor));
        StrategyHistoryPage page = co_await std::move(reading);
        if (!self)
            co_return;
        if (first)
            self->_entries.clear();
        self->_entries.append(page.items);
        self->_cursor = page.nextCursor;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        self->_error = GoalsNotifier::failureText(std::current_exception());
    }
    self->_loading = false;
    self->render();
}

void StrategyHistoryList::render()
{
    delete _content;
    _pager = nullptr;
    _errorLine = nullptr;
    _content = new QWidget;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _column->addWidget(_content);
    if (_loading && _entries.isEmpty()) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setObjectName(QStringLiteral("strategy-history-spinner"));
        column->addWidget(spinner, 0, Qt::AlignLeft);
        return;
    }
    QList<QLabel*> ignored;
    if (_entries.isEmpty() && !_error)
        column->addWidget(strategyLabel(kStrategyNotRecorded, true, true));
    for (const StrategyHistoryEntry& entry : std::as_const(_entries)) {
        if (entry.result)
            column->addWidget(strategyResultLine(*entry.result, ignored));
        else if (entry.decision)
            column->addWidget(strategyDecisionLine(*entry.decision));
    }
    if (_error) {
        _errorLine = strategyLabel(QStringLiteral("Couldn't read the history: ") + *_error, false, true);
        _errorLine->setObjectName(QStringLiteral("strategy-history-error"));
        QPalette ink = _errorLine->palette();
        ink.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Error));
        _errorLine->setPalette(ink);
        column->addWidget(_errorLine);
    }
    if (_cursor || _error) {
        _pager = new AppButton(_error ? QStringLiteral("Retry") : QStringLiteral("Load more"));
        _pager->setObjectName(QStringLiteral("strategy-history-more"));
        _pager->setVariant(AppButtonVariant::ghost);
        _pager->setSize(AppButtonSize::sm);
        _pager->setLoading(_loading);
        _pager->setInteractionEnabled(!_loading);
        const bool retry = _error.has_value();
        connect(_pager, &AppInteraction::tapped, this, [this, retry] {
            if (_loading)
                return;
            spawn(load(retry ? std::nullopt : _cursor), "strategy history page");
        });
        column->addWidget(_pager, 0, Qt::AlignLeft);
    }
}

QStringList StrategyHistoryList::shownLines() const
{
    QStringList lines;
    if (!_content)
        return lines;
    for (const QLabel* label : _content->findChildren<QLabel*>())
        lines.append(label->text());
    return lines;
}

// ---- the sections ----

QLabel* StrategySections::addText(QVBoxLayout* into, const QString& text, bool dim, bool heading)
{
    QLabel* label = heading ? strategyHeading(text) : strategyLabel(text, dim);
    into->addWidget(label);
    _texts.append(label);
    return label;
}

StrategySections::StrategySections(StateContainer& state, GoalDetail detail, bool canEdit, QWidget* parent)
    : QWidget(parent), _state(&state), _detail(std::move(detail))
{
    setObjectName(QStringLiteral("strategy-sections"));
    const Goal& goal = _detail.goal;
    const GoalPlanning& planning = goal.planning;
    const QString title = strategyDisplayTitle(goal);
    const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    addText(column, QStringLiteral("Why this could work"), true, true);
    if (strategyFilled(planning.hypothesis)) {
        addText(column, *planning.hypothesis, false);
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* missing = strategyLabel(QStringLiteral("Not written yet."), true);
        _texts.append(missing);
        line->addWidget(missing);
        AskWendoButtonConfig ask;
        ask.goal = goal;
        ask.label = QStringLiteral("Draft it with Wendo");
        ask.prompt = QStringLiteral("Draft the hypothesis for the strategy ") + quoted + QLatin1Char('.');
        ask.variant = AppButtonVariant::link;
        ask.size = AppButtonSize::sm;
        _draft = new AskWendoButton(state, ask);
        _draft->setObjectName(QStringLiteral("strategy-draft-hypothesis"));
        line->addWidget(_draft);
        line->addStretch(1);
        column->addLayout(line);
    }

    QList<GoalParentRef> serves;
    for (const GoalParentRef& parentRef : goal.parents) {
        if (parentRef.role == GoalRole::goal)
            serves.append(parentRef);
    }
    if (!serves.isEmpty())
        column->addWidget(new GoalLinksLine(QStringLiteral("Serves"), serves));

    addText(column, QStringLiteral("Next test & limits"), true, true);
    const auto fact = [this, column](const QString& label, const std::optional<QString>& value) {
        if (!strategyFilled(value))
            return;
        QLabel* line = strategyLabel(QString(), false);
        line->setTextFormat(Qt::RichText);
        const QString dim = currentTokens().ink(50).name();
        line->setText(QStringLiteral("<span style=\"color:%1\">%2&nbsp;&nbsp;</span>%3")
                          .arg(dim, label.toHtmlEscaped(), value->toHtmlEscaped()));
        line->setObjectName(QStringLiteral("strategy-fact"));
        line->setProperty("plainText", QString(label + QStringLiteral("  ") + *value));
        column->addWidget(line);
        _texts.append(line);
    };
    fact(QStringLiteral("Test"), planning.test);
    fact(QStringLiteral("Test period"), strategyTestPeriod(planning));
    fact(QStringLiteral("Budget cap"), strategyBudgetCap(planning));
    fact(QStringLiteral("Stop if"), planning.stopIf);

    if (planning.latestDecision) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* lead = strategyLabel(QStringLiteral("Latest decision  "), true);
        lead->setWordWrap(false);
        _texts.append(lead);
        row->addWidget(lead);
        QLabel* decision = strategyDecisionLine(*planning.latestDecision);
        _texts.append(decision);
        row->addWidget(decision, 1);
        column->addLayout(row);
    }

    if (!strategyFilled(planning.test) && !strategyFilled(planning.stopIf)) {
        AskWendoButtonConfig ask;
        ask.goal = goal;
        ask.label = QStringLiteral("Plan the next test with Wendo");
        ask.prompt = QStringLiteral("Plan the next test for the strategy ") + quoted
                     + QStringLiteral(": what to try, for how long, the budget cap and when to stop.");
        ask.variant = AppButtonVariant::link;
        ask.size = AppButtonSize::sm;
        _plan = new AskWendoButton(state, ask);
        _plan->setObjectName(QStringLiteral("strategy-plan-test"));
        column->addWidget(_plan, 0, Qt::AlignLeft);
    }

    auto* evidence = new QHBoxLayout;
    evidence->setSpacing(8);
    QLabel* heading = strategyHeading(QStringLiteral("Evidence & decision"));
    _texts.append(heading);
    evidence->addWidget(heading, 1);
    if (canEdit) {
        _record = new AppButton(QStringLiteral("Record result"));
        _record->setObjectName(QStringLiteral("strategy-record-result"));
        _decide = new AppButton(QStringLiteral("Decide"));
        _decide->setObjectName(QStringLiteral("strategy-decide"));
        for (AppButton* button : {_record, _decide}) {
            button->setVariant(AppButtonVariant::outline);
            button->setSize(AppButtonSize::sm);
            evidence->addWidget(button);
        }
        connect(_record, &AppInteraction::tapped, this, [this] { spawn(recordResult(), "strategy record result"); });
        connect(_decide, &AppInteraction::tapped, this, [this] { spawn(decide(), "strategy decide"); });
    }
    column->addLayout(evidence);
    if (planning.latestResult)
        column->addWidget(strategyResultLine(*planning.latestResult, _texts));
    else
        addText(column, QStringLiteral("No result recorded yet."), true);

    // The history exists only while its section is open.
    _historyHolder = new QWidget;
    auto* holderColumn = new QVBoxLayout(_historyHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    _history = new CollapsibleSection(QStringLiteral("History"), std::nullopt, false, _historyHolder);
    _history->setObjectName(QStringLiteral("strategy-history-section"));
    connect(_history, &CollapsibleSection::openChanged, this, [this, holderColumn](bool open) {
        delete _historyList;
        if (open && _state) {
            _historyList = new StrategyHistoryList(*_state, _detail.goal.id());
            holderColumn->addWidget(_historyList);
        }
    });
    column->addWidget(_history);

    const QString verb = canEdit ? QStringLiteral("Add") : QStringLiteral("Suggest");
    column->addWidget(new PlanningList(state, QStringLiteral("Projects testing this approach"), _detail.projects, goal,
                                       verb + QStringLiteral(" a project"),
                                       QStringLiteral("I want to ") + verb.toLower()
                                           + QStringLiteral(" a project testing the strategy ") + quoted
                                           + QLatin1Char('.'),
                                       false));
}

StrategySections::~StrategySections() = default;

QStringList StrategySections::texts() const
{
    QStringList out;
    for (const QLabel* label : _texts) {
        const QVariant plain = label->property("plainText");
        out.append(plain.isValid() ? plain.toString() : label->text());
    }
    return out;
}

QCoro::Task<void> StrategySections::decide()
{
    if (!_state)
        co_return;
    QPointer<StrategySections> self(this);
    QPointer<GoalsNotifier> goals(&_state->read(goalsProvider));
    const QString strategyId = _detail.goal.id();
    QList<DecisionChoice<StrategyDecisionKind>> choices;
    for (StrategyDecisionKind kind : {StrategyDecisionKind::continue_, StrategyDecisionKind::change,
                                      StrategyDecisionKind::stop, StrategyDecisionKind::works,
                                      StrategyDecisionKind::failed})
        choices.append({kind, strategyDecisionLabel(kind)});
    std::function<QCoro::Task<bool>(StrategyDecisionKind, DecisionTexts)> submit =
        [self, goals, strategyId](StrategyDecisionKind kind, DecisionTexts texts) -> QCoro::Task<bool> {
        if (!goals)
            co_return false;
        QCoro::Task<std::optional<QString>> write =
            goals->decideStrategy(strategyId, kind, texts.value(QStringLiteral("reason")));
        QCoro::Task<bool> outcome = decided(self.data(), std::move(write));
        co_return co_await std::move(outcome);
    };
    const QList<DecisionField> fields{DecisionField{QStringLiteral("reason"), QStringLiteral("Why"), std::nullopt}};
    QCoro::Task<void> shown = showGoalDecision<StrategyDecisionKind>(
        this, QStringLiteral("Decide on this strategy"), choices, fields, StrategyDecisionKind::continue_,
        std::move(submit), QStringLiteral("Decide"));
    co_await std::move(shown);
}

QCoro::Task<void> StrategySections::recordResult()
{
    if (!_state)
        co_return;
    QPointer<StrategySections> self(this);
    QPointer<GoalsNotifier> goals(&_state->read(goalsProvider));
    const QString strategyId = _detail.goal.id();
    QList<DecisionChoice<StrategyInterpretation>> choices;
    for (StrategyInterpretation reading : {StrategyInterpretation::supported, StrategyInterpretation::contradicted,
                                           StrategyInterpretation::inconclusive})
        choices.append({reading, strategyInterpretationLabel(reading)});
    std::function<QCoro::Task<bool>(StrategyInterpretation, DecisionTexts)> submit =
        [self, goals, strategyId](StrategyInterpretation reading, DecisionTexts texts) -> QCoro::Task<bool> {
        if (!goals)
            co_return false;
        QCoro::Task<std::optional<QString>> write = goals->recordStrategyResult(
            strategyId, texts.value(QStringLiteral("evidence")), reading, texts.value(QStringLiteral("result")));
        QCoro::Task<bool> outcome = decided(self.data(), std::move(write));
        co_return co_await std::move(outcome);
    };
    const QList<DecisionField> fields{
        DecisionField{QStringLiteral("result"), QStringLiteral("What happened"),
                      QStringLiteral("3 of 40 conversations held")},
        DecisionField{QStringLiteral("evidence"), QStringLiteral("Evidence"), QStringLiteral("Where it can be checked")}};
    QCoro::Task<void> shown = showGoalDecision<StrategyInterpretation>(
        this, QStringLiteral("Record a result"), choices, fields, StrategyInterpretation::inconclusive,
        std::move(submit), QStringLiteral("Record"));
    co_await std::move(shown);
}

} // namespace tolvik
