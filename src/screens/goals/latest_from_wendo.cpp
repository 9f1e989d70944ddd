#include "screens/goals/latest_from_wendo.h"

#include "core/goals/short_day.h"
#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_strategy.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_summary.h"
#include "screens/goals/goal_text_link.h"
#include "screens/goals/goals_nav.h"
#include "utils/async/spawn.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/work/reference_chip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kLatestSparklesGlyph = 0xE412; // sparkles

QLabel* latestLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap = false)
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

QColor latestDim()
{
    return currentTokens().ink(50);
}

// The assistant's round badge.
class LatestBadge : public QWidget
{
public:
    LatestBadge() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.colors.accentPurple);
        painter.drawEllipse(QRectF(rect()));
        paintAppGlyph(painter, QRectF(rect()), kLatestSparklesGlyph, 12, Qt::white);
    }
};

void latestOpen(const LatestFromWendoCalls& calls, QWidget* context, const WorkRef& ref)
{
    if (calls.open)
        calls.open(context, ref);
    else
        openWorkRef(context, ref);
}

bool latestLabelIs(const QString& label, const QString& name)
{
    return label.trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<int> latestListOrder(const QList<GoalUpdateSection>& sections, bool blocking)
{
    QList<int> order;
    bool placed = !blocking;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        order.append(int(i));
        if (!placed && latestLabelIs(sections.at(i).label, QStringLiteral("Moved"))) {
            order.append(-1);
            placed = true;
        }
    }
    if (!placed)
        order.prepend(-1);
    return order;
}

// ---- list ----

UpdateList::UpdateList(const QString& title, QList<QWidget*> rows, std::optional<qint64> total, QWidget* parent)
    : QWidget(parent), _title(title), _rows(std::move(rows)), _total(total.value_or(_rows.size()))
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    _column->addWidget(latestLabel(title, AppleTypography::captionStyle(), latestDim()));
    for (QWidget* row : _rows)
        _column->addWidget(row);
    _column->addStretch(1);
    refresh();
}

qsizetype UpdateList::shownRows() const
{
    return _expanded ? _rows.size() : std::min<qsizetype>(_rows.size(), kShortRows);
}

QString UpdateList::moreText() const
{
    const qint64 hidden = _total - shownRows();
    if (hidden <= 0)
        return {};
    if (_expanded)
        return QString::number(hidden) + QStringLiteral(" more not shown");
    return QStringLiteral("+") + QString::number(hidden) + QStringLiteral(" more");
}

void UpdateList::expand()
{
    if (_expanded)
        return;
    _expanded = true;
    refresh();
}

void UpdateList::refresh()
{
    const qsizetype shown = shownRows();
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _rows.at(i)->setVisible(i < shown);
    delete _more;
    _more = nullptr;
    delete _notShown;
    _notShown = nullptr;
    const QString more = moreText();
    if (more.isEmpty())
        return;
    const int at = int(1 + _rows.size());
    if (_expanded) {
        _notShown = latestLabel(more, AppleTypography::captionStyle(), latestDim());
        _column->insertWidget(at, _notShown);
    } else {
        auto* link = new GoalTextLink(more, AppleTypography::captionStyle());
        link->setObjectName(QStringLiteral("goal-") + _title.toLower() + QStringLiteral("-more"));
        connect(link, &AppInteraction::tapped, this, [this] { expand(); });
        _more = link;
        _column->insertWidget(at, link, 0, Qt::AlignLeft);
    }
}

// ---- row ----

UpdateRow::UpdateRow(const GoalUpdateRow& row, std::function<void(const WorkRef&)> open, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(latestLabel(row.text, AppleTypography::bodySmStyle(), currentTokens().ink(80), true));
    if (!row.refs.isEmpty()) {
        auto* chips = new WrapRow(4);
        for (const WorkRef& ref : row.refs)
            chips->add(new RefChip(ref, open));
        chips->fillWidth(240);
        column->addWidget(chips);
    }
}

// ---- blocker action ----

BlockerActionButton::BlockerActionButton(StateContainer& state, Goal goal, Blocker blocker, LatestFromWendoCalls calls,
                                         QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _blocker(std::move(blocker)), _calls(std::move(calls)),
      _action(goal_blockers::blockerAction(_blocker, _blocker.canEdit))
{
    setObjectName(QStringLiteral("blocker-action-") + _blocker.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    using Kind = goal_blockers::BlockerActionKind;
    const Kind kind = _action.kind;
    if (kind == Kind::remindPerson || kind == Kind::remindOwner) {
        AskWendoButtonConfig ask;
        ask.goal = _goal;
        ask.label = _action.label;
        ask.prompt = goal_blockers::remindPrompt(_blocker);
        ask.stage = true;
        ask.variant = AppButtonVariant::outline;
        ask.size = AppButtonSize::xs;
        row->addWidget(new AskWendoButton(state, std::move(ask)));
        return;
    }
    if (kind == Kind::openBlocked && _blocker.taskId == _goal.id()) {
        hide();
        return;
    }
    _button = new AppButton(_action.label);
    _button->setVariant(AppButtonVariant::outline);
    _button->setSize(AppButtonSize::xs);
    row->addWidget(_button);
    connect(_button, &AppInteraction::tapped, this, [this, kind] {
        if (kind == Kind::makeTask) {
            spawn(makeTask(), "make a blocker a task");
            return;
        }
        std::optional<WorkRef> ref;
        if (kind == Kind::openBlocked) {
            WorkRef blocked;
            blocked.kind = WorkRefKind::task;
            blocked.id = _blocker.taskId;
            blocked.title = _blocker.taskTitle.value_or(QString());
            ref = blocked;
        } else {
            ref = goal_blockers::waitedOnRef(_blocker);
        }
        if (ref)
            latestOpen(_calls, this, *ref);
    });
}

QCoro::Task<void> BlockerActionButton::makeTask()
{
    if (_busy || !_state)
        co_return;
    QPointer<BlockerActionButton> self(this);
    _busy = true;
    _button->setLoading(true);
    _button->setInteractionEnabled(false);
    goal_blockers::MakeTask make = _calls.makeTask ? _calls.makeTask : goal_blockers::makeTaskFor(*_state, this);
    auto settle = [self] {
        if (!self)
            return;
        self->_busy = false;
        self->_button->setLoading(false);
        self->_button->setInteractionEnabled(true);
    };
    try {
        QCoro::Task<std::optional<QString>> write = make(_blocker);
        co_await write;
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

// ---- blocking row ----

BlockingRow::BlockingRow(StateContainer& state, const Goal& goal, const Blocker& blocker, LatestFromWendoCalls calls,
                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-blocking-") + blocker.id);
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const goal_blockers::BlockerParts parts = goal_blockers::blockerParts(blocker);
    QString headline = parts.lead;
    if (headline.isEmpty() && !parts.prefixed && parts.name)
        headline = *parts.name;
    if (!headline.isEmpty()) {
        _headline = latestLabel(headline, AppleTypography::bodySmStyle(), tokens.ink(80), true);
        column->addWidget(_headline);
    }

    auto* line = new WrapRow(6);
    bool any = false;
    if (blocker.taskId != goal.id()) {
        const QString title = blocker.taskTitle.value_or(QString());
        auto* link = new GoalTextLink(title.isEmpty() ? QStringLiteral("Untitled task") : title,
                                      AppleTypography::captionStyle());
        link->setObjectName(QStringLiteral("goal-blocking-task-") + blocker.id);
        std::function<void(const QString&)> replace = calls.replace;
        QPointer<QWidget> view(this);
        const QString taskId = blocker.taskId;
        connect(link, &AppInteraction::tapped, this, [replace, view, taskId] {
            const QString location = taskRoute(taskId);
            if (replace)
                replace(location);
            else if (view)
                goalsNavigationFrom(view).replace(location);
        });
        _taskLink = link;
        line->add(link);
        any = true;
    }
    if (!goal_blockers::waitedOnRef(blocker) && parts.name) {
        line->add(latestLabel(QStringLiteral("waiting on ") + *parts.name, AppleTypography::captionStyle(), latestDim()));
        any = true;
    }
    std::function<void(const WorkRef&)> open;
    if (calls.open) {
        QPointer<QWidget> view(this);
        open = [view, opener = calls.open](const WorkRef& ref) {
            if (view)
                opener(view, ref);
        };
    }
    for (const WorkRef& ref : goal_blockers::waitsOn(blocker)) {
        line->add(new RefChip(ref, open));
        any = true;
    }
    if (any) {
        line->fillWidth(240);
        column->addWidget(line);
    } else {
        delete line;
    }
    _action = new BlockerActionButton(state, goal, blocker, std::move(calls));
    column->addWidget(_action, 0, Qt::AlignLeft);
}

QString BlockingRow::headline() const
{
    return _headline ? _headline->text() : QString();
}

// ---- the part ----

LatestFromWendo::LatestFromWendo(StateContainer& state, Goal goal, LatestFromWendoCalls calls, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _calls(std::move(calls))
{
    setObjectName(QStringLiteral("goal-latest"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 12, 0, 14);
    _column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new LatestBadge);
    header->addWidget(latestLabel(QStringLiteral("Latest from Wendo"), AppleTypography::role(600, 12),
                                  currentTokens().ink(90)));
    header->addStretch(1);
    _column->addLayout(header);
    rebuild();
}

LatestFromWendo::~LatestFromWendo() = default;

void LatestFromWendo::setGoal(Goal goal)
{
    if (goal.planning.latestUpdate == _goal.planning.latestUpdate && goal.blockers == _goal.blockers
        && goal.blockersTotal == _goal.blockersTotal && goal.task->title == _goal.task->title
        && goal.id() == _goal.id())
        return;
    _goal = std::move(goal);
    rebuild();
}

QString LatestFromWendo::bodyText() const
{
    return _text ? _text->text() : QString();
}

void LatestFromWendo::rebuild()
{
    delete _body;
    _lists.clear();
    _text = nullptr;
    _grid = nullptr;
    _gridLayout = nullptr;
    _body = new QWidget;
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The header's date sits in the body so that it follows the update.
    const std::optional<GoalLatestUpdate> update =
        _goal.planning.latestUpdate ? std::optional<GoalLatestUpdate>(*_goal.planning.latestUpdate) : std::nullopt;
    auto* header = static_cast<QHBoxLayout*>(_column->itemAt(0)->layout());
    while (header->count() > 3) {
        QLayoutItem* item = header->takeAt(3);
        delete item->widget();
        delete item;
    }
    if (update && update->at) {
        QLabel* day = latestLabel(shortDay(*update->at), AppleTypography::captionStyle(), latestDim());
        day->setObjectName(QStringLiteral("goal-latest-day"));
        header->addWidget(day);
    }

    if (!update) {
        auto* line = new QHBoxLayout;
        _text = latestLabel(QStringLiteral("Wendo posts an update here when the number or a milestone moves, and every week."),
                            AppleTypography::bodySmStyle(), latestDim(), true);
        line->addWidget(_text, 1);
        if (_state) {
            AskWendoButtonConfig ask;
            ask.goal = _goal;
            ask.label = QStringLiteral("What would help?");
            ask.prompt = QStringLiteral("What would help \"") + goalTitleOr(_goal) + QStringLiteral("\" most this week?");
            ask.variant = AppButtonVariant::outline;
            ask.size = AppButtonSize::sm;
            auto* button = new AskWendoButton(*_state, std::move(ask));
            button->setObjectName(QStringLiteral("goal-what-would-help"));
            line->addWidget(button, 0, Qt::AlignTop);
        }
        column->addLayout(line);
    } else {
        _text = latestLabel(update->text, AppleTypography::bodySmStyle(), currentTokens().ink(80), true);
        column->addWidget(_text);
    }

    const QList<GoalUpdateSection> sections = update ? update->sections : QList<GoalUpdateSection>();
    const bool blocking = !_goal.blockers.isEmpty();
    std::function<void(const WorkRef&)> open;
    if (_calls.open) {
        QPointer<QWidget> view(this);
        open = [view, opener = _calls.open](const WorkRef& ref) {
            if (view)
                opener(view, ref);
        };
    }
    for (const int at : latestListOrder(sections, blocking)) {
        if (at < 0) {
            QList<QWidget*> rows;
            for (const Blocker& blocker : _goal.blockers)
                rows.append(_state ? new BlockingRow(*_state, _goal, blocker, _calls) : new QWidget);
            auto* list = new UpdateList(QStringLiteral("Blocking"), rows,
                                        std::max<qint64>(_goal.blockersTotal, _goal.blockers.size()));
            list->setObjectName(QStringLiteral("goal-blocking"));
            _lists.append(list);
            continue;
        }
        const GoalUpdateSection& section = sections.at(at);
        QList<QWidget*> rows;
        const bool next = latestLabelIs(section.label, QStringLiteral("Next"));
        for (qsizetype i = 0; i < section.rows.size(); ++i) {
            auto* row = new UpdateRow(section.rows.at(i), open);
            if (i == 0 && next && _state) {
                auto* holder = new QWidget;
                auto* holderColumn = new QVBoxLayout(holder);
                holderColumn->setContentsMargins(0, 0, 0, 0);
                holderColumn->setSpacing(4);
                holderColumn->addWidget(row);
                const GoalUpdateRow& first = section.rows.first();
                if (const std::optional<WorkRef> task = first.task()) {
                    auto* button = new AppButton(QStringLiteral("Open"));
                    button->setObjectName(QStringLiteral("goal-next-open"));
                    button->setVariant(AppButtonVariant::outline);
                    button->setSize(AppButtonSize::xs);
                    const WorkRef ref = *task;
                    connect(button, &AppInteraction::tapped, this, [this, ref] { latestOpen(_calls, this, ref); });
                    holderColumn->addWidget(button, 0, Qt::AlignLeft);
                } else {
                    AskWendoButtonConfig ask;
                    ask.goal = _goal;
                    ask.label = QStringLiteral("Do it");
                    ask.prompt = QStringLiteral("Do the next step on \"") + goalTitleOr(_goal) + QStringLiteral("\": ")
                                 + first.text;
                    ask.variant = AppButtonVariant::outline;
                    ask.size = AppButtonSize::xs;
                    auto* button = new AskWendoButton(*_state, std::move(ask));
                    button->setObjectName(QStringLiteral("goal-do-it"));
                    holderColumn->addWidget(button, 0, Qt::AlignLeft);
                }
                rows.append(holder);
            } else {
                rows.append(row);
            }
        }
        auto* list = new UpdateList(section.label, rows);
        list->setObjectName(QStringLiteral("goal-section-") + QString::number(at) + QLatin1Char('-')
                            + section.label.toLower());
        _lists.append(list);
    }

    if (!_lists.isEmpty()) {
        _grid = new QWidget;
        _gridLayout = new QGridLayout(_grid);
        _gridLayout->setContentsMargins(0, 0, 0, 0);
        _gridLayout->setHorizontalSpacing(16);
        _gridLayout->setVerticalSpacing(14);
        column->addWidget(_grid);
        _columns = width() >= kColumnsFrom || !testAttribute(Qt::WA_Resized);
        placeLists();
    }
    _column->addWidget(_body);
}

void LatestFromWendo::placeLists()
{
    if (!_gridLayout)
        return;
    for (UpdateList* list : _lists)
        _gridLayout->removeWidget(list);
    for (int c = 0; c < 3; ++c)
        _gridLayout->setColumnStretch(c, 0);
    for (qsizetype i = 0; i < _lists.size(); ++i) {
        if (_columns)
            _gridLayout->addWidget(_lists.at(i), int(i / 3), int(i % 3), Qt::AlignTop);
        else
            _gridLayout->addWidget(_lists.at(i), int(i), 0, Qt::AlignTop);
    }
    for (int c = 0; c < (_columns ? 3 : 1); ++c)
        _gridLayout->setColumnStretch(c, 1);
}

void LatestFromWendo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool columns = width() >= kColumnsFrom;
    if (columns != _columns) {
        _columns = columns;
        placeLists();
    }
}

void LatestFromWendo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), currentTokens().ink(10));
}

} // namespace tolvik
