#include "screens/goals/goal_overview.h"

#include "core/goals/goal_route.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_format.h"
#include "models/goals/goal_status_look.h"
#include "providers/goals/goals_notifier.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_person_names.h"
#include "screens/goals/goal_text_link.h"
#include "screens/goals/goal_task_views.h"
#include "models/goals/goal_writes.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/goals/goal_row.h"
#include "widgets/goals/goal_status_views.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/properties/task_due_date_chip.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QTimeZone>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kGoalOverviewSuggestGlyph = 0xE412; // sparkles: groups picker, suggest rows, ask buttons

QLabel* overviewLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void overviewGo(QWidget* view, const GoalsGo& go, const QString& location)
{
    if (go) {
        go(location);
        return;
    }
    if (RouterView* router = view ? routerViewAbove(view) : nullptr)
        router->go(location);
}

void overviewSnack(const QPointer<QWidget>& view, const std::optional<QString>& sentence)
{
    if (!sentence || !view)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(view))
        snacks->show(SnackBarRequest{.text = *sentence});
}

// A goal's group as a caption chip.
class GoalGroupChip : public QWidget
{
public:
    explicit GoalGroupChip(const GoalGroupRef& group) : _name(group.name)
    {
        setObjectName(QStringLiteral("goal-group-") + group.id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->addWidget(overviewLabel(group.name, AppleTypography::captionStyle(), currentTokens().ink(70)));
    }
    const QString& name() const { return _name; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QString _name;
};

// The picker's chip: an icon when the goal has groups, else "Company · add a group"; tinted while hovered.
class GoalGroupsPickerChip : public AppInteraction
{
public:
    explicit GoalGroupsPickerChip(bool hasGroups) : _hasGroups(hasGroups), _font(AppleTypography::captionStyle().toFont())
    {
        setObjectName(QStringLiteral("goal-groups-picker"));
        setAccessibleName(QStringLiteral("Groups"));
        setTouchTarget(false);
    }
    QString text() const { return _hasGroups ? QString() : QStringLiteral("Company · add a group"); }

protected:
    QSize contentSize() const override
    {
        if (_hasGroups)
            return {22, 20};
        return QSize(QFontMetrics(_font).horizontalAdvance(text()) + 16, 20);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(state.hot() ? 10 : 5));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor ink = tokens.ink(state.hot() ? 80 : 60);
        if (_hasGroups) {
            paintAppGlyph(painter, box, kGoalOverviewSuggestGlyph, 12, ink);
            return;
        }
        painter.setFont(_font);
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    bool _hasGroups;
    QFont _font;
};

// The small muted icon of a suggest row.
class GoalOverviewGlyph : public QWidget
{
public:
    GoalOverviewGlyph()
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kGoalOverviewSuggestGlyph, 14, currentTokens().ink(40));
    }
};

void overviewAddRows(QVBoxLayout* column, StateContainer& state, QObject* owner, const QString& contextGoalId,
                     const QList<Goal>& goals, const GoalsGo& go, QWidget* view)
{
    auto* names = new GoalPersonNames(state, owner);
    const Instant now = windowNow(state);
    QPointer<QWidget> guard(view);
    // One painter for the rows of a list.
    const auto icons = std::make_shared<TaskIconPainter>();
    for (const Goal& goal : goals) {
        auto* row = new GoalRow;
        row->setObjectName(QStringLiteral("goal-row-") + goal.id());
        row->setIconPainter(icons);
        GoalRowInputs inputs;
        inputs.goal = goal;
        inputs.parentId = contextGoalId;
        inputs.names = names->resolverFor(goal);
        inputs.now = now;
        inputs.windowWidth = view->window() ? view->window()->width() : 1024;
        row->setInputs(std::move(inputs));
        QObject::connect(row, &GoalRow::openRequested, row, [guard, go](const QString& id) {
            overviewGo(guard, go, goalRoute(id));
        });
        column->addWidget(row);
    }
}

} // namespace

QString goalCalendarDay(const QDate& day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QList<Team> goalGroupChoices(const QList<Team>& groups)
{
    QList<Team> out;
    for (const QLatin1String kind : {QLatin1String("function"), QLatin1String("product")})
        for (const Team& group : groups)
            if (group.groupKind == kind)
                out.append(group);
    return out;
}

QString goalDoneWhenPrompt(const Goal& goal)
{
    const QString title = goal.task->title.isEmpty() ? QStringLiteral("this goal") : goal.task->title;
    return QStringLiteral("Draft a \"done when\" for \"") + title + QStringLiteral("\".");
}

// ---- title ----

GoalTitleField::GoalTitleField(StateContainer& state, Goal goal, bool canEdit, QWidget* parent)
    : QWidget(parent), _state(&state), _goals(&state.read(goalsProvider)), _goal(std::move(goal)), _canEdit(canEdit),
      _committed(_goal.task->title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _input = new AppInput(AppInputVariant::inline_);
    _input->setObjectName(QStringLiteral("goal-title"));
    _input->setTextStyle(AppleTypography::headingStyle().withWeight(600));
    _input->setHintText(QStringLiteral("Untitled goal"));
    _input->setText(_committed);
    _input->setReadOnly(!_canEdit);
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor()))
        line->setMaxLength(500);
    _input->editor()->installEventFilter(this);
    connect(_input, &AppInput::submitted, this, [this] { _input->editor()->clearFocus(); });
    column->addWidget(_input);
    QTimer::singleShot(0, this, [this] { takePendingFocus(); });
}

GoalTitleField::~GoalTitleField()
{
    const QString trimmed = text().trimmed();
    if (!_canEdit || trimmed.isEmpty() || trimmed == _committed || !_goals)
        return;
    // Saved right after the page's teardown, and only while the goals holder lives.
    GoalsNotifier* goals = _goals.data();
    const QString goalId = _goal.id();
    QTimer::singleShot(0, goals, [goals, goalId, trimmed] {
        spawn(goals->renameGoal(goalId, trimmed), "rename a goal on leaving its page");
    });
}

QString GoalTitleField::text() const
{
    return _input->text();
}

void GoalTitleField::setGoal(Goal goal, bool canEdit)
{
    // The holder is made anew when the account changes: take the current one.
    if (_state)
        _goals = &_state->read(goalsProvider);
    _goal = std::move(goal);
    _canEdit = canEdit;
    _input->setReadOnly(!_canEdit);
    const QString& title = _goal.task->title;
    if (title != _committed && !_input->hasFieldFocus()) {
        _committed = title;
        _input->setText(title);
    }
}

void GoalTitleField::commit()
{
    if (!_canEdit)
        return;
    const QString trimmed = text().trimmed();
    if (trimmed.isEmpty()) {
        _input->setText(_committed);
        return;
    }
    if (trimmed == _committed || !_state)
        return;
    _goals = &_state->read(goalsProvider);
    _committed = trimmed;
    spawn(_goals->renameGoal(_goal.id(), trimmed), "rename a goal");
}

void GoalTitleField::takePendingFocus()
{
    if (!_goals || _goals->isDisposed() || _goals->state().pendingTitleFocusId != _goal.id())
        return;
    _goals->clearTitleFocus();
    _input->editor()->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor()))
        line->selectAll();
}

bool GoalTitleField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input->editor()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                _input->setText(_committed);
                _input->editor()->clearFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            commit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- links ----

GoalLinksLine::GoalLinksLine(const QString& label, const QList<GoalParentRef>& refs, GoalsGo go, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const TextStyle style = AppleTypography::role(400, 12);
    const QColor muted = currentTokens().ink(50);
    row->addWidget(overviewLabel(label + QLatin1Char(' '), style, muted), 0, Qt::AlignVCenter);
    _text = label + QLatin1Char(' ');
    QPointer<QWidget> guard(this);
    for (qsizetype i = 0; i < refs.size(); ++i) {
        if (i > 0) {
            row->addWidget(overviewLabel(QStringLiteral(", "), style, muted), 0, Qt::AlignVCenter);
            _text += QStringLiteral(", ");
        }
        const GoalParentRef& ref = refs.at(i);
        const QString title = ref.title.isEmpty() ? QStringLiteral("Untitled goal") : ref.title;
        auto* link = new GoalTextLink(title, style);
        link->setObjectName(QStringLiteral("goal-link-") + ref.id);
        const QString id = ref.id;
        connect(link, &AppInteraction::tapped, this, [guard, go, id] { overviewGo(guard, go, goalRoute(id)); });
        row->addWidget(link, 0, Qt::AlignVCenter);
        _text += title;
    }
    row->addStretch(1);
}

QString GoalLinksLine::text() const
{
    return _text;
}

// ---- groups ----

GoalGroupChips::GoalGroupChips(StateContainer& state, Goal goal, bool canEdit, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _canEdit(canEdit)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(
        state.read(goalGroupsProvider), this,
        [this](const GoalGroups& groups) {
            const QList<Team> choices = goalGroupChoices(groups.teams);
            if (choices == _choices)
                return;
            _choices = choices;
            rebuild();
        },
        true);
    if (!_row)
        rebuild();
}

GoalGroupChips::~GoalGroupChips() = default;

void GoalGroupChips::setGoal(Goal goal, bool canEdit)
{
    const bool same = goal.groups == _goal.groups && canEdit == _canEdit;
    _goal = std::move(goal);
    _canEdit = canEdit;
    if (!same)
        rebuild();
}

QStringList GoalGroupChips::chipNames() const
{
    QStringList names;
    if (_row)
        for (const GoalGroupChip* chip : _row->findChildren<GoalGroupChip*>(QString(), Qt::FindDirectChildrenOnly))
            names.append(chip->name());
    return names;
}

void GoalGroupChips::rebuild()
{
    if (_picker && _picker->isOpen())
        _picker->close();
    delete _row;
    _picker = nullptr;
    _row = new WrapRow(6);
    for (const GoalGroupRef& group : _goal.groups)
        _row->add(new GoalGroupChip(group));
    if (_canEdit && !_choices.isEmpty()) {
        const bool hasGroups = !_goal.groups.isEmpty();
        AnchoredMenuOptions options;
        options.side = MenuSide::bottom;
        options.align = MenuAlign::start;
        options.width = 256;
        _picker = new AnchoredMenu(
            [hasGroups](AnchoredMenuController& controller) -> QWidget* {
                auto* chip = new GoalGroupsPickerChip(hasGroups);
                QObject::connect(chip, &AppInteraction::tapped, chip, [&controller] { controller.toggle(); });
                return chip;
            },
            [this](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                for (const Team& group : _choices) {
                    auto* row = new MenuRow(group.name);
                    row->setObjectName(QStringLiteral("goal-group-option-") + group.id);
                    bool member = false;
                    for (const GoalGroupRef& held : _goal.groups)
                        member = member || held.id == group.id;
                    row->setSelected(member);
                    if (member)
                        row->setTrailing(MenuMark::ofGlyph(0xE06C)); // check
                    const Team chosen = group;
                    QObject::connect(row, &AppInteraction::tapped, row, [this, &controller, chosen] {
                        controller.close();
                        spawn(toggle(chosen), "change a goal's groups");
                    });
                    rows.append(row);
                }
                return rows;
            },
            options);
        _row->add(_picker);
    }
    layout()->addWidget(_row);
}

QCoro::Task<void> GoalGroupChips::toggle(Team group)
{
    if (!_state)
        co_return;
    QList<GoalGroupRef> next;
    bool removed = false;
    for (const GoalGroupRef& held : _goal.groups) {
        if (held.id == group.id)
            removed = true;
        else
            next.append(held);
    }
    if (!removed) {
        GoalGroupRef added;
        added.id = group.id;
        added.name = group.name;
        added.kind = group.groupKind ? goalWireParse<GoalGroupKind>(Json(group.groupKind->toStdString()))
                                     : std::nullopt;
        next.append(added);
    }
    GoalUpdate update;
    QStringList ids;
    for (const GoalGroupRef& ref : next)
        ids.append(ref.id);
    update.groupIds = ids;
    QPointer<QWidget> view(this);
    auto change = [next](const Goal& goal) {
        GoalChanges changes;
        changes.groups = next;
        return goal.copyWith(changes);
    };
    QCoro::Task<std::optional<QString>> write = _state->read(goalsProvider).updateGoal(_goal.id(), update, change);
    const std::optional<QString> sentence = co_await write;
    overviewSnack(view, sentence);
}

// ---- facts ----

GoalFactsLine::GoalFactsLine(StateContainer& state, Goal goal, bool canEdit, GoalsGo go, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _canEdit(canEdit), _go(std::move(go))
{
    setObjectName(QStringLiteral("goal-facts"));
    _names = new GoalPersonNames(state, this);
    connect(_names, &GoalPersonNames::changed, this, [this] { rebuild(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

GoalFactsLine::~GoalFactsLine() = default;

void GoalFactsLine::setGoal(Goal goal, bool canEdit)
{
    if (goal == _goal && canEdit == _canEdit)
        return;
    _goal = std::move(goal);
    _canEdit = canEdit;
    rebuild();
}

QString GoalFactsLine::ownerText() const
{
    const std::optional<QString> name = ownerName(_goal.task);
    return name ? QStringLiteral("Owner ") + *name : QString();
}

void GoalFactsLine::rebuild()
{
    delete _row;
    _due = nullptr;
    _groups = nullptr;
    _feeds = nullptr;
    _owner = nullptr;
    if (!_state)
        return;
    const AppTokens& tokens = currentTokens();
    const TextStyle style = AppleTypography::role(400, 12);
    _row = new WrapRow(10);

    const GoalStatusLook look = goalStatusLook(_goal);
    std::optional<QString> source;
    std::optional<QString> updated;
    if (look.shown) {
        source = healthSource(*look.shown, _names->resolverFor(_goal));
        if (const std::optional<GoalStatedHealth>& stated = look.shown->stated) {
            const Instant now = windowNow(*_state);
            updated = updatedAgo(stated->at, stated->provenance.confirmedAt, now);
        }
    }
    _row->add(new GoalStatusText(look, source, updated, style));

    if (const std::optional<QString> owner = ownerName(_goal.task)) {
        auto* ownerLine = new QWidget;
        auto* ownerRow = new QHBoxLayout(ownerLine);
        ownerRow->setContentsMargins(0, 0, 0, 0);
        ownerRow->setSpacing(0);
        ownerRow->addWidget(overviewLabel(QStringLiteral("Owner "), style, tokens.ink(50)));
        ownerRow->addWidget(overviewLabel(*owner, style, tokens.ink(80)));
        _owner = ownerLine;
        _row->add(ownerLine);
    }

    _due = new TaskDueDateChip;
    _due->setValue(_goal.task->dueDate);
    _due->setEditable(_canEdit);
    connect(_due, &TaskDueDateChip::changed, this, [this](std::optional<Instant> date) {
        std::optional<QDate> day;
        if (date)
            day = QDateTime::fromMSecsSinceEpoch(date->millis(), QTimeZone::utc()).date();
        spawn(setDue(day), "set a goal's due date");
    });
    _row->add(_due);

    QList<GoalParentRef> feeds;
    for (const GoalParentRef& parent : _goal.parents)
        if (parent.role == GoalRole::goal || parent.role == GoalRole::strategy)
            feeds.append(parent);
    if (!feeds.isEmpty()) {
        _feeds = new GoalLinksLine(QStringLiteral("Feeds"), feeds, _go);
        _row->add(_feeds);
    }

    _groups = new GoalGroupChips(*_state, _goal, _canEdit);
    _row->add(_groups);
    _row->fillWidth(480);
    layout()->addWidget(_row);
}

QCoro::Task<void> GoalFactsLine::setDue(std::optional<QDate> day)
{
    if (!_state)
        co_return;
    GoalUpdate update;
    std::optional<Instant> due;
    if (day) {
        update.dueDate = goalCalendarDay(*day);
        due = Instant::fromMillis(QDateTime(*day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    } else {
        update.clearDueDate = true;
    }
    auto change = [due](const Goal& goal) {
        TaskChanges task;
        if (due)
            task.dueDate = due;
        else
            task.clearDueDate = true;
        GoalChanges changes;
        changes.task = goal.task.copyWith(task);
        return goal.copyWith(changes);
    };
    QPointer<QWidget> view(this);
    QCoro::Task<std::optional<QString>> write = _state->read(goalsProvider).updateGoal(_goal.id(), update, change);
    const std::optional<QString> sentence = co_await write;
    overviewSnack(view, sentence);
}

// ---- planning lists ----

SuggestRow::SuggestRow(StateContainer& state, const QString& label, const QString& prompt, const Goal& goal,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-suggest-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    row->addWidget(new GoalOverviewGlyph);
    AskWendoButtonConfig ask;
    ask.goal = goal;
    ask.label = label;
    ask.prompt = prompt;
    ask.variant = AppButtonVariant::link;
    ask.size = AppButtonSize::sm;
    row->addWidget(new AskWendoButton(state, std::move(ask)));
    row->addStretch(1);
}

PlanningRows::PlanningRows(StateContainer& state, const QString& title, const QString& contextGoalId,
                           const QList<Goal>& goals, std::optional<QString> emptyText, GoalsGo go, QWidget* parent)
    : QWidget(parent), _rows(goals.size())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new AppSectionHeader(title);
    header->setCount(int(goals.size()));
    column->addWidget(header);
    if (goals.isEmpty() && emptyText)
        column->addWidget(overviewLabel(*emptyText, AppleTypography::captionStyle(), currentTokens().ink(50)));
    overviewAddRows(column, state, this, contextGoalId, goals, go, this);
}

PlanningList::PlanningList(StateContainer& state, const QString& title, const QList<Goal>& goals, const Goal& pageGoal,
                           const QString& suggestLabel, const QString& prompt, bool headerAsk, GoalsGo go,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new AppSectionHeader(title);
    header->setCount(int(goals.size()));
    if (headerAsk) {
        AskWendoButtonConfig ask;
        ask.goal = pageGoal;
        ask.label = suggestLabel;
        ask.prompt = prompt;
        ask.icon = kGoalOverviewSuggestGlyph;
        ask.variant = AppButtonVariant::ghost;
        ask.size = AppButtonSize::xs;
        header->addAction(new AskWendoButton(state, std::move(ask)));
    }
    column->addWidget(header);
    overviewAddRows(column, state, this, pageGoal.id(), goals, go, this);
    column->addWidget(new SuggestRow(state, suggestLabel, prompt, pageGoal));
}

// ---- overview ----

GoalOverviewTab::GoalOverviewTab(StateContainer& state, GoalDetail detail, bool canEdit, GoalsGo go, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-overview"));
    const AppTokens& tokens = currentTokens();
    const Goal& goal = detail.goal;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* doneWhen = new QVBoxLayout;
    doneWhen->setSpacing(4);
    doneWhen->addWidget(overviewLabel(QStringLiteral("Done when"), AppleTypography::captionStyle(), tokens.ink(50)));
    const QString written = goal.planning.doneWhen.value_or(QString());
    if (!written.isEmpty()) {
        _doneWhen = written;
        doneWhen->addWidget(overviewLabel(written, AppleTypography::bodyStyle(), tokens.ink(90), true));
    } else {
        _doneWhen = QStringLiteral("Not written yet.");
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(overviewLabel(_doneWhen, AppleTypography::bodyStyle(), tokens.ink(50)));
        AskWendoButtonConfig ask;
        ask.goal = goal;
        ask.label = QStringLiteral("Draft it with Wendo");
        ask.prompt = goalDoneWhenPrompt(goal);
        ask.variant = AppButtonVariant::link;
        ask.size = AppButtonSize::sm;
        auto* button = new AskWendoButton(state, std::move(ask));
        button->setObjectName(QStringLiteral("goal-draft-done-when"));
        line->addWidget(button);
        line->addStretch(1);
        doneWhen->addLayout(line);
    }
    column->addLayout(doneWhen);

    column->addWidget(new PlanningRows(state, QStringLiteral("Milestones"), goal.id(), detail.milestones,
                                       QStringLiteral("None yet."), go));
    if (!detail.feeders.isEmpty())
        column->addWidget(new PlanningRows(state, QStringLiteral("Goals that feed it"), goal.id(), detail.feeders,
                                           std::nullopt, go));
    if (QWidget* team = goalTeamSection(state, goal.task, canEdit))
        column->addWidget(team);
    column->addStretch(1);
}

QString GoalOverviewTab::doneWhenText() const
{
    return _doneWhen;
}

} // namespace tolvik
