#include "screens/tasks/editor/sections/task_stage_activity.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/release/release_card.h"
#include "models/stages/stage_progress.h"
#include "models/stages/subject_stage.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/release_card_notifier.h"
#include "providers/stages/stage_activity_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/release/release_card_details.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kReleaseKey = QStringLiteral("release");
const QColor kStageDoneGreen(0x34, 0xC7, 0x59);
constexpr char32_t kStageCheckGlyph = 0xE06C;

QFont stageActivityFont(int size, int weight = AppleTypography::regular())
{
    return AppleTypography::role(weight, size).toFont();
}

ThemedLabel* stageActivityText(const QString& text, int size, std::function<QColor()> color, int weight = -1,
                               QWidget* parent = nullptr)
{
    const int w = weight < 0 ? AppleTypography::regular() : weight;
    auto* label = new ThemedLabel(text, [size, w] { return stageActivityFont(size, w); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

Instant stageActivityNow(StateContainer& state)
{
    return windowClock(state).now();
}

// A stage's dot: green ring with a check, the accent filled, or a faint ring with its number.
class StageDot final : public QWidget
{
public:
    StageDot(StageProgress progress, int number, QWidget* parent = nullptr)
        : QWidget(parent), _progress(progress), _number(number)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        switch (_progress) {
        case StageProgress::done:
            painter.setPen(QPen(kStageDoneGreen, 1.5));
            painter.drawEllipse(box);
            paintAppGlyph(painter, QRectF(box.center().x() - 6, box.center().y() - 6, 12, 12), kStageCheckGlyph, 12,
                          kStageDoneGreen);
            break;
        case StageProgress::current:
            painter.setPen(QPen(tokens.color(ColorRole::Accent), 1.5));
            painter.setBrush(tokens.color(ColorRole::Accent));
            painter.drawEllipse(box);
            break;
        default:
            painter.setPen(QPen(tokens.ink(30), 1));
            painter.drawEllipse(box);
            painter.setPen(tokens.ink(50));
            painter.setFont(stageActivityFont(10));
            painter.drawText(box, Qt::AlignCenter, QString::number(_number));
            break;
        }
    }

private:
    StageProgress _progress;
    int _number;
};

// A small title over a part of the panel, with an optional view after it.
QWidget* stageSubLabel(const QString& title, QWidget* trailing = nullptr)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(stageActivityText(
        title, 12, [] { return currentTokens().color(ColorRole::TextSecondary); }, AppleTypography::medium()));
    if (trailing)
        layout->addWidget(trailing);
    layout->addStretch(1);
    return row;
}

struct StageRowLook
{
    int nameInk;
    bool bold;
    QString status;
};

StageRowLook stageRowLook(StageProgress progress)
{
    switch (progress) {
    case StageProgress::done:
        return {90, false, QStringLiteral("Done")};
    case StageProgress::current:
        return {90, true, QStringLiteral("In progress")};
    case StageProgress::waiting:
        return {50, false, QStringLiteral("Waiting")};
    case StageProgress::notReached:
        break;
    }
    return {40, false, QStringLiteral("Not reached")};
}

QColor stageStatusColor(StageProgress progress)
{
    if (progress == StageProgress::done)
        return kStageDoneGreen;
    if (progress == StageProgress::current)
        return currentTokens().color(ColorRole::Accent);
    return currentTokens().ink(30);
}

// "Stages · <group>" with its summary, then one row per stage.
QWidget* stageList(const SubjectStage& subject, const QList<StageHistoryItem>& history, Instant now)
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("task-stage-list-") + subject.group.key);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<StageDefinition>& stages = subject.group.stages;
    std::optional<qsizetype> index;
    for (qsizetype i = 0; i < stages.size(); ++i) {
        if (stages[i].key == subject.stage) {
            index = i;
            break;
        }
    }
    const std::optional<qsizetype> current = index && !subject.isTerminal ? index : std::nullopt;
    const std::optional<qsizetype> next =
        current && *current + 1 < stages.size() ? std::optional(*current + 1) : std::nullopt;
    QStringList summary;
    if (current)
        summary << QStringLiteral("Now: ") + stages[*current].name;
    if (subject.isTerminal)
        summary << QStringLiteral("Finished");
    if (next)
        summary << QStringLiteral("Next: ") + stages[*next].name;
    QWidget* trailing = nullptr;
    if (!summary.isEmpty()) {
        trailing = stageActivityText(summary.join(QStringLiteral(" · ")), 12, [] { return currentTokens().ink(70); });
        trailing->setObjectName(QStringLiteral("task-stage-summary"));
    }
    column->addWidget(stageSubLabel(QStringLiteral("Stages · ") + subject.group.name, trailing));
    const QList<StageProgress> progress = stageProgress(subject);
    for (qsizetype i = 0; i < stages.size(); ++i) {
        const StageProgress p = i < progress.size() ? progress[i] : StageProgress::notReached;
        std::optional<Instant> reached;
        if (p == StageProgress::done || p == StageProgress::current) {
            for (const StageHistoryItem& item : history) {
                if (item.groupId == subject.group.id && item.toStage == stages[i].key) {
                    reached = item.changedAt;
                    break;
                }
            }
            if (!reached && index == i)
                reached = subject.enteredAt;
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("task-stage-row-") + subject.group.key + QLatin1Char('-') + stages[i].key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 4);
        line->setSpacing(8);
        line->addWidget(new StageDot(p, int(i + 1)));
        const StageRowLook look = stageRowLook(p);
        const int ink = look.nameInk;
        line->addWidget(stageActivityText(
                            stages[i].name, 12, [ink] { return currentTokens().ink(ink); },
                            look.bold ? AppleTypography::semibold() : AppleTypography::regular()),
                        1);
        QString status = look.status;
        if (reached)
            status += QStringLiteral(" · ") + formatRelativeTime(*reached, now);
        auto* statusText = stageActivityText(status, 12, [p] { return stageStatusColor(p); });
        statusText->setObjectName(QStringLiteral("task-stage-status"));
        line->addWidget(statusText);
        column->addWidget(row);
    }
    return list;
}

struct VerdictLook
{
    QString word;
    ColorRole role;
    bool warning = false;
};

VerdictLook verdictLook(const QString& verdict)
{
    if (verdict == QLatin1String("clear"))
        return {QStringLiteral("Clear"), ColorRole::Accent};
    if (verdict == QLatin1String("held"))
        return {QStringLiteral("Held"), ColorRole::Error};
    if (verdict == QLatin1String("waiting"))
        return {QStringLiteral("Waiting"), ColorRole::TextSecondary, true};
    if (verdict == QLatin1String("ungated"))
        return {QStringLiteral("No gates"), ColorRole::TextSecondary};
    return {verdict, ColorRole::TextSecondary};
}

QColor verdictColor(const VerdictLook& look)
{
    const AppTokens& tokens = currentTokens();
    if (look.word == QLatin1String("Clear"))
        return tokens.colors.success;
    if (look.warning)
        return tokens.colors.warning;
    return tokens.color(look.role);
}

AppButton* decideButton(const QString& label, const QString& key, bool busy, bool enabled)
{
    auto* button = new AppButton(label);
    button->setObjectName(key);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    button->setLoading(busy);
    button->setEnabled(enabled);
    return button;
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

QString taskStageActivityPartName(TaskStageActivityPart part)
{
    return part == TaskStageActivityPart::stages ? QStringLiteral("stages") : QStringLiteral("release");
}

ReleaseHoldPlan releaseHoldPlan(const StageActivityState& activity, bool mayEdit)
{
    const std::optional<GateState> release = activity.gatesOf(kReleaseKey);
    const QString holders = release ? release->holding.join(QStringLiteral(", ")) : QString();
    bool vetoedHere = false;
    if (release)
        for (const GateView& gate : release->gates)
            vetoedHere = vetoedHere || (gate.key == QLatin1String("hold") && gate.isVetoed());
    ReleaseHoldPlan plan;
    const QString verdict = release ? release->verdict : QString();
    if (verdict == QLatin1String("held")) {
        plan.footer.text = QStringLiteral("Held · ") + holders;
        if (vetoedHere) {
            plan.footer.actionLabel = QStringLiteral("Release");
            plan.action = ReleaseHoldAction::release;
        }
    } else if (verdict == QLatin1String("waiting")) {
        plan.footer.text = QStringLiteral("Waiting on ") + holders;
    } else {
        plan.footer.text = QStringLiteral("Nobody is holding this release");
        plan.footer.actionLabel = QStringLiteral("Hold");
        plan.action = ReleaseHoldAction::hold;
    }
    plan.footer.busy = activity.pendingDecisions.contains(releaseGroupDecisionKey());
    if (!mayEdit) {
        plan.footer.actionLabel.reset();
        plan.action = ReleaseHoldAction::none;
    }
    if (!plan.footer.busy && activity.decisionFailures.contains(releaseGroupDecisionKey()))
        plan.footer.error = activity.decisionFailures.value(releaseGroupDecisionKey());
    return plan;
}

// ---- the release section ----

TaskReleaseSection::TaskReleaseSection(StateContainer& state, QString taskId, QString teamId, bool mayEdit,
                                       QWidget* parent)
    : QWidget(parent), _state(&state), _taskId(std::move(taskId)), _teamId(std::move(teamId)), _mayEdit(mayEdit),
      _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("release-card-") + _taskId);
    _column->setContentsMargins(0, 0, 0, 0);
    _cards = &state.read(releaseCardProvider(_taskId));
    _activity = &state.read(stageActivityProvider(_taskId));
    listen(*_cards, this, [this](const ReleaseCardState&) { rebuild(); });
    listen(*_activity, this, [this](const StageActivityState&) { refreshFooter(); });
    rebuild();
    // After the first frame, while the card store lives (the section hides itself without a card).
    QPointer<ReleaseCardNotifier> cards = _cards;
    QTimer::singleShot(0, this, [cards] {
        if (cards && !cards->isDisposed())
            spawn(cards->load(), "load a task's release card");
    });
}

TaskReleaseSection::~TaskReleaseSection() = default;

bool TaskReleaseSection::showsCard() const
{
    return _content != nullptr;
}


void TaskReleaseSection::rebuild()
{
    if (!_cards || _cards->isDisposed() || !_state)
        return;
    const ReleaseCardState& cardState = _cards->state();
    const std::optional<ReleaseCardData> card =
        cardState.card ? ReleaseCardData::fromMetadata(Json{{"release_card", *cardState.card}}) : std::nullopt;
    delete _content;
    _content = nullptr;
    _footer = nullptr;
    if (!card) {
        setShownOncePlaced(*this, false);
        return;
    }
    setShownOncePlaced(*this, true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _footer = new ReleaseHoldFooter({});
    connect(_footer, &ReleaseHoldFooter::actionRequested, this, [this] {
        if (!_activity || _activity->isDisposed())
            return;
        const ReleaseHoldPlan plan = releaseHoldPlan(_activity->state(), _mayEdit);
        if (plan.action == ReleaseHoldAction::hold)
            spawn(_activity->holdGroup(_teamId), "hold a task's release");
        else if (plan.action == ReleaseHoldAction::release)
            spawn(_activity->releaseGroup(_teamId), "release a task's release");
    });
    refreshFooter();
    column->addWidget(new ReleaseCardDetails(*card, _footer, {}, stageActivityNow(*_state)));
    if (cardState.error) {
        column->addSpacing(12);
        auto* error = new TaskSectionError(QStringLiteral("Couldn't refresh the release."), cardState.loading);
        error->setObjectName(QStringLiteral("release-card-retry"));
        QPointer<ReleaseCardNotifier> cards = _cards;
        connect(error->retryButton(), &AppInteraction::tapped, error, [cards] {
            if (cards && !cards->isDisposed())
                spawn(cards->load(), "load a task's release card again");
        });
        column->addWidget(error);
    }
    auto* section = new TaskSection(QStringLiteral("Release"), body);
    section->setTrailing(new AlphaTag(true));
    _content = section;
    _column->addWidget(_content);
}

void TaskReleaseSection::refreshFooter()
{
    if (_footer && _activity && !_activity->isDisposed())
        _footer->setInputs(releaseHoldPlan(_activity->state(), _mayEdit).footer);
}

// ---- the panel ----

TaskStageActivity::TaskStageActivity(StateContainer& state, QString taskId, std::optional<QString> teamId,
                                     bool mayEdit, TaskStageActivityPart part, QWidget* parent)
    : QWidget(parent), _state(&state), _taskId(std::move(taskId)), _teamId(std::move(teamId)), _mayEdit(mayEdit),
      _part(part), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("stage-activity-") + _taskId + QLatin1Char('-') + _teamId.value_or(QString())
                  + QLatin1Char('-') + taskStageActivityPartName(_part));
    _column->setContentsMargins(0, 0, 0, 0);
    const auto again = [this](const auto&) { rebuild(); };
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), this, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::releaseFlowCards)), this, again);
    const QString id = _taskId;
    const QString team = _teamId.value_or(QString());
    listen(select(state.read(stagesProvider), [id](const StagesState& s) { return s.taskStages.value(id); }), this,
           again);
    listen(select(state.read(stagesProvider), [team](const StagesState& s) { return s.groupsByTeam.value(team); }),
           this, again);
    if (_part == TaskStageActivityPart::stages) {
        _activity = &state.read(stageActivityProvider(_taskId));
        listen(*_activity, this, again);
    }
    rebuild();
}

TaskStageActivity::~TaskStageActivity() = default;

bool TaskStageActivity::showsSection() const
{
    return _content != nullptr;
}

bool TaskStageActivity::allowed() const
{
    if (!_state || !_teamId || _teamId->isEmpty())
        return false;
    return _state->read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available
           && _state->read(featurePolicyDecisionProvider(AppFeature::releaseFlowCards)).state().available;
}

void TaskStageActivity::scheduleLoad(const QStringList& keys)
{
    const QString joined = keys.join(QLatin1Char(','));
    if (_loadedKeys == joined)
        return;
    _loadedKeys = joined;
    QPointer<TaskStageActivity> self(this);
    QTimer::singleShot(0, this, [self, keys] {
        if (self && self->isVisible() && self->_activity && !self->_activity->isDisposed())
            spawn(self->_activity->load(keys, *self->_teamId), "load a task's stage activity");
    });
}

void TaskStageActivity::rebuild()
{
    delete _content;
    _content = nullptr;
    if (!allowed()) {
        setShownOncePlaced(*this, false);
        return;
    }
    StateContainer& state = *_state;
    const QString team = *_teamId;
    const QList<SubjectStage> places = state.read(stagesProvider).state().taskStages.value(_taskId);
    QStringList keys;
    for (const SubjectStage& place : places)
        keys.append(place.group.key);

    if (_part == TaskStageActivityPart::release) {
        if (!keys.contains(kReleaseKey)) {
            setShownOncePlaced(*this, false);
            return;
        }
        _content = new TaskReleaseSection(state, _taskId, team, _mayEdit, this);
        _column->addWidget(_content);
        setShownOncePlaced(*this, true);
        return;
    }

    scheduleLoad(keys);
    if (!_activity || _activity->isDisposed())
        return;
    const StageActivityState& activity = _activity->state();
    if (places.isEmpty() && activity.history.isEmpty() && !activity.historyError) {
        setShownOncePlaced(*this, false);
        return;
    }
    // Groups by id: the team's, then the task's own (which win).
    QHash<QString, StageGroup> groupsById;
    for (const StageGroup& group : state.read(stagesProvider).state().groupsByTeam.value(team))
        groupsById.insert(group.id, group);
    for (const SubjectStage& place : places)
        groupsById.insert(place.group.id, place.group);

    const Instant now = stageActivityNow(state);
    QPointer<TaskStageActivity> self(this);
    const auto retry = [self] {
        if (self && self->_activity && !self->_activity->isDisposed()) {
            QStringList again;
            for (const SubjectStage& place : self->_state->read(stagesProvider).state().taskStages.value(self->_taskId))
                again.append(place.group.key);
            spawn(self->_activity->load(again, *self->_teamId), "load a task's stage activity again");
        }
    };

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const SubjectStage& place : places)
        column->addWidget(stageList(place, activity.history, now));

    for (const SubjectStage& place : places) {
        const StageGroup& group = place.group;
        const std::optional<GateState> gates = activity.gatesOf(group.key);
        const bool failed = activity.gateErrors.contains(group.key);
        if (!(gates && !gates->gates.isEmpty()) && !failed)
            continue;
        auto* part = new QWidget;
        part->setObjectName(QStringLiteral("gate-group-") + group.key);
        auto* partColumn = new QVBoxLayout(part);
        partColumn->setContentsMargins(0, 0, 0, 0);
        partColumn->setSpacing(0);
        QWidget* verdict = nullptr;
        if (gates) {
            const VerdictLook look = verdictLook(gates->verdict);
            verdict = stageActivityText(look.word, 12, [look] { return verdictColor(look); }, AppleTypography::semibold());
            verdict->setObjectName(QStringLiteral("gate-verdict-") + group.key);
        }
        partColumn->addWidget(stageSubLabel(QStringLiteral("Gates · ") + group.name, verdict));
        if (failed) {
            auto* again = new InlineRetryButton(activity.gateErrors.value(group.key),
                                                QStringLiteral("Loading the ") + group.name
                                                    + QStringLiteral(" gates failed. Retry"));
            again->setObjectName(QStringLiteral("gate-retry-") + group.key);
            connect(again, &AppInteraction::tapped, this, retry);
            partColumn->addWidget(again, 0, Qt::AlignLeft);
        }
        if (gates) {
            for (const GateView& gate : gates->gates) {
                const QString key = gateDecisionKey(group.key, gate.key);
                const std::optional<QString> pending =
                    activity.pendingDecisions.contains(key) ? std::optional(activity.pendingDecisions.value(key))
                                                            : std::nullopt;
                auto* row = new QWidget;
                row->setObjectName(QStringLiteral("gate-row-") + group.key + QLatin1Char('-') + gate.key);
                auto* rowColumn = new QVBoxLayout(row);
                rowColumn->setContentsMargins(0, 0, 0, 4);
                rowColumn->setSpacing(2);
                auto* line = new QHBoxLayout;
                line->setSpacing(8);
                auto* name = new ThemedLabel(
                    QString(), [] { return stageActivityFont(12); }, [] { return currentTokens().ink(90); });
                name->setTextFormat(Qt::RichText);
                name->setText(QStringLiteral("<span style=\"font-family: monospace\">%1</span>&nbsp;&nbsp;"
                                             "<span style=\"color: %3\">%2</span>")
                                  .arg(gate.key.toHtmlEscaped(), gate.kind.toHtmlEscaped(),
                                       currentTokens().color(ColorRole::TextSecondary).name()));
                line->addWidget(name, 1);
                const QString stateText = gate.state;
                auto* stateLabel = stageActivityText(capitalised(stateText), 12, [stateText] {
                    const AppTokens& tokens = currentTokens();
                    if (stateText == QLatin1String("satisfied") || stateText == QLatin1String("waived"))
                        return tokens.colors.success;
                    if (stateText == QLatin1String("vetoed"))
                        return tokens.color(ColorRole::Error);
                    return tokens.color(ColorRole::TextSecondary);
                });
                stateLabel->setObjectName(QStringLiteral("gate-state"));
                line->addWidget(stateLabel);
                const QString groupKey = group.key;
                const QString gateKey = gate.key;
                const auto decide = [self, gateKey, groupKey](bool veto) {
                    if (self && self->_activity && !self->_activity->isDisposed())
                        spawn(self->_activity->decide(gateKey, groupKey, veto, *self->_teamId), "decide a gate");
                };
                if (_mayEdit && !gate.isVetoed()) {
                    auto* hold = decideButton(QStringLiteral("Hold"),
                                              QStringLiteral("gate-hold-") + group.key + QLatin1Char('-') + gate.key,
                                              pending == QLatin1String("vetoed"), !pending);
                    connect(hold, &AppInteraction::tapped, hold, [decide] { decide(true); });
                    line->addWidget(hold);
                }
                if (_mayEdit && (gate.isVetoed() || gate.state == QLatin1String("pending"))) {
                    auto* release = decideButton(
                        QStringLiteral("Release"), QStringLiteral("gate-release-") + group.key + QLatin1Char('-') + gate.key,
                        pending == QLatin1String("waived"), !pending);
                    connect(release, &AppInteraction::tapped, release, [decide] { decide(false); });
                    line->addWidget(release);
                }
                rowColumn->addLayout(line);
                if (_mayEdit && !pending && activity.decisionFailures.contains(key)) {
                    auto* failure = stageActivityText(activity.decisionFailures.value(key), 12,
                                                      [] { return currentTokens().color(ColorRole::Error); });
                    failure->setObjectName(QStringLiteral("gate-decide-error-") + group.key + QLatin1Char('-') + gate.key);
                    rowColumn->addWidget(failure);
                }
                partColumn->addWidget(row);
            }
        }
        column->addWidget(part);
    }

    // The history.
    column->addWidget(stageSubLabel(QStringLiteral("History")));
    if (!activity.historyLoaded) {
        column->addWidget(new AppSpinner(AppSpinnerSize::sm), 0, Qt::AlignLeft);
    } else if (activity.history.isEmpty() && !activity.historyError) {
        column->addWidget(stageActivityText(QStringLiteral("No stage changes yet."), 12,
                                            [] { return currentTokens().color(ColorRole::TextSecondary); }));
    }
    for (const StageHistoryItem& item : activity.history) {
        const auto found = groupsById.constFind(item.groupId);
        const std::optional<StageGroup> group = found != groupsById.cend() ? std::optional(*found) : std::nullopt;
        const auto nameOf = [&group](const QString& key) { return group ? group->stageName(key) : key; };
        QString move = item.fromStage ? nameOf(*item.fromStage) + QStringLiteral(" → ") + nameOf(item.toStage)
                                      : nameOf(item.toStage);
        if (group)
            move = group->name + QStringLiteral(": ") + move;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("stage-history-row"));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 8);
        rowColumn->setSpacing(2);
        auto* line = new QHBoxLayout;
        auto* moveText = stageActivityText(move, 12, [] { return currentTokens().ink(90); });
        moveText->setObjectName(QStringLiteral("stage-history-move"));
        moveText->setWordWrap(true);
        line->addWidget(moveText, 1);
        if (item.changedAt)
            line->addWidget(stageActivityText(formatRelativeTime(*item.changedAt, now), 12,
                                              [] { return currentTokens().color(ColorRole::TextSecondary); }));
        rowColumn->addLayout(line);
        if (item.reason && !item.reason->isEmpty())
            rowColumn->addWidget(stageActivityText(*item.reason, 12,
                                                   [] { return currentTokens().color(ColorRole::TextSecondary); }));
        column->addWidget(row);
    }
    if (activity.historyError) {
        auto* again = new InlineRetryButton(*activity.historyError, QStringLiteral("Loading the stage history failed. Retry"));
        again->setObjectName(QStringLiteral("stage-history-retry"));
        again->setEnabled(!activity.loadingMore);
        connect(again, &AppInteraction::tapped, this, retry);
        column->addWidget(again, 0, Qt::AlignLeft);
    } else if (activity.nextCursor) {
        auto* more = decideButton(QStringLiteral("Show more"), QStringLiteral("stage-history-more"), activity.loadingMore,
                                  !activity.loadingMore);
        connect(more, &AppInteraction::tapped, this, [self] {
            if (self && self->_activity && !self->_activity->isDisposed())
                spawn(self->_activity->loadMore(), "load more stage history");
        });
        column->addWidget(more, 0, Qt::AlignLeft);
    }

    auto* section = new TaskSection(QStringLiteral("Stage history"), body);
    section->setTrailing(new AlphaTag(true));
    _content = section;
    _column->addWidget(_content);
    setShownOncePlaced(*this, true);
}

} // namespace tolvik

#include "moc_task_stage_activity.cpp"
