#include "widgets/time_tracking/task_time_blocks.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/tracked_time_text.h"
#include "utils/format/clock_format.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/display/run_pauses.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kStartGlyph = 0xE13C; // play
constexpr char32_t kPauseGlyph = 0xE12E; // pause
constexpr char32_t kMoreGlyph = 0xE0B6;  // ellipsis

QFont blockSmallFont()
{
    return AppleTypography::captionStyle().toFont();
}

ThemedLabel* mutedLine(QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(QString(), [] { return blockSmallFont(); },
                                  [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

AppButton* smallButton(const QString& label, AppButtonVariant variant)
{
    auto* button = new AppButton(label);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

void paintCard(QWidget* widget, const QColor& fill, const QColor& border)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    const double radius = currentTokens().radii.large;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QString noteOrTitle(const TimeEntry& entry, const QString& taskId, const QString& taskTitle)
{
    const QString note = entry.noteFor(taskId).value_or(QString());
    return note.isEmpty() ? taskTitle : note;
}

} // namespace

RunningBlock::RunningBlock(Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _clock(clock), _scheduler(scheduler)
{
    setObjectName(QStringLiteral("timeRunningBlock"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new ColorDot(8, [] { return currentTokens().color(ColorRole::Accent); }), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    _clockLabel = new TabularFigureLabel;
    _clockLabel->setFont(AppleTypography::titleStyle().toFont());
    column->addWidget(_clockLabel);
    _note = mutedLine();
    column->addWidget(_note);
    _source = mutedLine();
    column->addWidget(_source);
    row->addLayout(column, 1);
    _switch = smallButton(QStringLiteral("Switch to manual"), AppButtonVariant::ghost);
    _pause = smallButton(QStringLiteral("Pause"), AppButtonVariant::ghost);
    _stop = smallButton(QStringLiteral("Stop"), AppButtonVariant::ghost);
    for (AppButton* button : {_switch, _pause, _stop})
        row->addWidget(button, 0, Qt::AlignVCenter);
    connect(_switch, &AppInteraction::tapped, this, [this] {
        _switching = true;
        _pausing = false;
        Q_EMIT switchRequested();
    });
    connect(_pause, &AppInteraction::tapped, this, [this] {
        _pausing = true;
        _switching = false;
        Q_EMIT pauseRequested();
    });
    connect(_stop, &AppInteraction::tapped, this, [this] {
        _pausing = false;
        _switching = false;
        Q_EMIT stopRequested();
    });
}

RunningBlock::~RunningBlock()
{
    _tick.cancel();
}

void RunningBlock::setValues(const TimeEntry& entry, const QString& taskTitle, const QString& taskId, bool busy,
                             bool canPause, bool canSwitch)
{
    _entry = entry;
    _busy = busy;
    _note->setText(noteOrTitle(entry, taskId, taskTitle));
    const std::optional<QString> source = sourceLine(entry);
    _source->setText(source.value_or(QString()));
    _source->setVisible(source.has_value());
    _switch->setVisible(canSwitch);
    _pause->setVisible(canPause);
    _stop->setVisible(!entry.fromSession() && !entry.fromTracker());
    refreshButtons();
    tick();
}

QString RunningBlock::noteText() const
{
    return _note->text();
}

QString RunningBlock::sourceText() const
{
    return _source->isVisibleTo(this) ? _source->text() : QString();
}

QList<AppButton*> RunningBlock::shownButtons() const
{
    QList<AppButton*> shown;
    for (AppButton* button : {_switch, _pause, _stop}) {
        if (button->isVisibleTo(this))
            shown.push_back(button);
    }
    return shown;
}

void RunningBlock::refreshButtons()
{
    for (AppButton* button : {_switch, _pause, _stop})
        button->setInteractionEnabled(!_busy);
    // While busy one button spins: the one pressed here, else Stop (a command from elsewhere).
    _switch->setLoading(_busy && _switching);
    _pause->setLoading(_busy && _pausing);
    _stop->setLoading(_busy && !_switching && !_pausing);
}

void RunningBlock::tick()
{
    _clockText = formatClock(_entry.clockSeconds(_clock.now()));
    _clockLabel->setText(_clockText);
    QPalette palette = _clockLabel->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Accent));
    _clockLabel->setPalette(palette);
}

void RunningBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_tick.isActive())
        return;
    QPointer<RunningBlock> self(this);
    _tick = _scheduler.periodic(1000, [self] {
        if (self)
            self->tick();
    });
    tick();
}

void RunningBlock::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _tick.cancel();
}

void RunningBlock::paintEvent(QPaintEvent*)
{
    const QColor accent = currentTokens().color(ColorRole::Accent);
    paintCard(this, withAlpha(accent, 0.08), withAlpha(accent, 0.3));
}

PausedBlock::PausedBlock(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timePausedBlock"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new AppIconButton(kPauseGlyph, QStringLiteral("Paused"));
    icon->setInteractionEnabled(false);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* title = new ThemedLabel(QStringLiteral("Paused"), [] { return AppleTypography::titleStyle().toFont(); },
                                  [] { return currentTokens().color(ColorRole::TextPrimary); });
    first->addWidget(title);
    _clock = new TabularFigureLabel;
    _clock->setFont(blockSmallFont());
    first->addWidget(_clock);
    first->addStretch(1);
    column->addLayout(first);
    _line = mutedLine();
    column->addWidget(_line);
    row->addLayout(column, 1);
    _resume = smallButton(QStringLiteral("Resume"), AppButtonVariant::primary);
    _resume->setIcon(kStartGlyph);
    _stop = smallButton(QStringLiteral("Stop"), AppButtonVariant::ghost);
    row->addWidget(_resume, 0, Qt::AlignVCenter);
    row->addWidget(_stop, 0, Qt::AlignVCenter);
    connect(_resume, &AppInteraction::tapped, this, [this] {
        _resuming = true;
        Q_EMIT resumeRequested();
    });
    connect(_stop, &AppInteraction::tapped, this, [this] {
        _resuming = false;
        Q_EMIT stopRequested();
    });
}

void PausedBlock::setValues(const TimeEntry& entry, const QString& taskTitle, const QString& taskId, bool busy)
{
    _busy = busy;
    // A paused entry has an end, so its clock stands still.
    const Instant end = entry.endedAt.value_or(entry.startedAt);
    _clock->setText(formatClock(entry.clockSeconds(end)));
    QString line;
    if (entry.endedAt)
        line = QStringLiteral("Since ") + formatTrackedTimeOfDay(toLocalDateTime(*entry.endedAt).time())
               + QStringLiteral(" · ");
    _line->setText(line + noteOrTitle(entry, taskId, taskTitle));
    refreshButtons();
}

QString PausedBlock::clockText() const
{
    return _clock->text();
}

QString PausedBlock::lineText() const
{
    return _line->text();
}

void PausedBlock::refreshButtons()
{
    _resume->setInteractionEnabled(!_busy);
    _stop->setInteractionEnabled(!_busy);
    _resume->setLoading(_busy && _resuming);
    _stop->setLoading(_busy && !_resuming);
}

void PausedBlock::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    paintCard(this, tokens.ink(3), tokens.color(ColorRole::Border));
}

EntryRow::EntryRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeEntryRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    _duration = new TabularFigureLabel;
    QFont strong = AppleTypography::bodyStyle().toFont();
    strong.setWeight(QFont::DemiBold);
    _duration->setFont(strong);
    _duration->setFixedWidth(64);
    row->addWidget(_duration, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    _range = new ThemedLabel(QString(), [] { return blockSmallFont(); },
                             [] { return currentTokens().color(ColorRole::TextPrimary); });
    column->addWidget(_range);
    auto* who = new QHBoxLayout;
    who->setSpacing(6);
    _who = mutedLine();
    who->addWidget(_who);
    _agent = TagPill::tinted(currentTokens().colors.accentPurple, QStringLiteral("Agent"), TagPillOptions{.compact = true});
    who->addWidget(_agent);
    who->addStretch(1);
    column->addLayout(who);
    _toggle = new RunPauseToggle;
    connect(_toggle, &AppInteraction::tapped, this, [this] { Q_EMIT pausesToggled(); });
    column->addWidget(_toggle, 0, Qt::AlignLeft);
    _overlap = mutedLine();
    const QString hint = QStringLiteral(
        "Time that overlaps another block of the same person's is split between them, so it's paid once.");
    _overlap->setToolTip(hint);
    _overlap->setAccessibleDescription(hint);
    column->addWidget(_overlap);
    _note = mutedLine();
    column->addWidget(_note);
    _pauses = new RunPauseList;
    connect(_pauses, &RunPauseList::editRequested, this, [this](const TimeRunPause& pause) { Q_EMIT pauseEditRequested(pause); });
    column->addWidget(_pauses);
    row->addLayout(column, 1);

    QPointer<EntryRow> self(this);
    AnchoredMenuOptions options;
    options.width = 160;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) {
            _actions = new AppIconButton(kMoreGlyph, QStringLiteral("Entry actions"));
            connect(_actions, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            return _actions;
        },
        [self](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const auto& [label, value] : {std::pair{QStringLiteral("Edit"), QStringLiteral("edit")},
                                                std::pair{QStringLiteral("Delete"), QStringLiteral("delete")}}) {
                auto* item = new MenuRow(label);
                const QString chosen = value;
                QObject::connect(item, &AppInteraction::tapped, item, [self, chosen, &controller] {
                    controller.close();
                    if (!self)
                        return;
                    if (chosen == QLatin1String("edit"))
                        Q_EMIT self->editRequested();
                    else
                        Q_EMIT self->deleteRequested();
                });
                rows << item;
            }
            return rows;
        },
        options);
    row->addWidget(_menu, 0, Qt::AlignTop);
}

void EntryRow::setValues(const EntryRowValues& values, QWidget* editor)
{
    if (!values.run)
        return;
    const TimeRun& run = *values.run;
    const TimeEntry& last = run.entries().back();
    const TimeEntry* live = values.tracking ? &*values.tracking : nullptr;
    _duration->setText(formatTrackedDuration(run.shownMinutesFor(values.taskId, values.now, live)));
    _range->setText(runRangeText(run, values.now));

    QString who = values.personName;
    if (last.allocations.size() >= 2)
        who += QStringLiteral(" · shared with %1 other").arg(last.allocations.size() - 1);
    if (last.source == QLatin1String("activity"))
        who += QStringLiteral(" · Tracked automatically");
    _who->setText(who);
    _agent->setVisible(last.source == QLatin1String("agent") || !run.agents().empty());

    const std::vector<TimeRunPause> pauses = run.pauses();
    _toggle->setVisible(!pauses.empty());
    _toggle->setRun(run);
    _toggle->setExpanded(values.showPauses);

    QString overlap;
    if (last.endedAt) {
        const qint64 span = run.spanMinutes(values.now);
        qint64 paid = 0;
        std::vector<TimeSharer> sharers;
        for (const TimeEntry& entry : run.entries()) {
            paid += entry.minutes;
            sharers.insert(sharers.end(), entry.sharedWith.begin(), entry.sharedWith.end());
        }
        if (span - paid > 0)
            overlap = formatTrackedDuration(span) + QStringLiteral(" logged · ") + formatTrackedDuration(span - paid)
                      + QLatin1Char(' ') + sharedLabel(sharers);
    }
    _overlap->setText(overlap);
    _overlap->setVisible(!overlap.isEmpty());

    QString note;
    for (auto it = run.entries().rbegin(); it != run.entries().rend() && note.isEmpty(); ++it)
        note = it->noteFor(values.taskId).value_or(QString());
    _note->setText(note);
    _note->setVisible(!note.isEmpty());

    const bool open = values.showPauses && !pauses.empty();
    _pauses->setVisible(open);
    if (open) {
        const bool editable = values.canAct && !run.entries().front().fromTracker();
        _pauses->setPauses(pauses, editable, values.now, values.editingPauseId, editable ? editor : nullptr);
    } else if (editor) {
        editor->deleteLater();
    }
    _menu->setVisible(values.canAct);
}

QString EntryRow::durationText() const
{
    return _duration->text();
}

QString EntryRow::rangeText() const
{
    return _range->text();
}

QString EntryRow::whoText() const
{
    return _who->text();
}

QString EntryRow::overlapText() const
{
    return _overlap->isVisibleTo(this) ? _overlap->text() : QString();
}

QString EntryRow::noteText() const
{
    return _note->isVisibleTo(this) ? _note->text() : QString();
}

bool EntryRow::hasAgentTag() const
{
    return _agent->isVisibleTo(this);
}

TeammateTracking::TeammateTracking(const QString& name, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(new ColorDot(8, [] { return currentTokens().color(ColorRole::Accent); }), 0, Qt::AlignVCenter);
    _label = new ThemedLabel(QLatin1Char('@') + name + QStringLiteral(" is working on this task"),
                             [] { return AppleTypography::bodySmStyle().toFont(); },
                             [] { return currentTokens().color(ColorRole::TextPrimary); });
    _label->setTextFormat(Qt::PlainText);
    row->addWidget(_label, 1);
}

QString TeammateTracking::text() const
{
    return _label->text();
}

EarningsPanel::EarningsPanel(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("timeEarningsPanel"));
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(4);
    hide();
}

void EarningsPanel::setEarnings(const std::optional<TaskEarnings>& earnings,
                                const std::function<QString(const QString&)>& nameOf,
                                const std::optional<QString>& userId)
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _texts.clear();
    if (!earnings || earnings->minutes == 0) {
        hide();
        return;
    }
    auto* title = new ThemedLabel(QStringLiteral("Earnings"), [] { return AppleTypography::captionStyle().toFont(); },
                                  [] { return currentTokens().colors.success; }, this);
    _column->addWidget(title);

    const auto addLine = [this](const QString& label, const QString& detail, const QString& amount, bool strong) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const auto font = [strong] {
            QFont f = AppleTypography::captionStyle().toFont();
            if (strong)
                f.setWeight(QFont::DemiBold);
            return f;
        };
        row->addWidget(new ThemedLabel(label, font, [] { return currentTokens().color(ColorRole::TextPrimary); }));
        auto* middle = new ThemedLabel(detail, [] { return AppleTypography::captionStyle().toFont(); },
                                       [] { return currentTokens().color(ColorRole::TextSecondary); });
        middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(middle, 1);
        row->addWidget(new ThemedLabel(amount, font, [] { return currentTokens().color(ColorRole::TextPrimary); }));
        _column->addWidget(line);
        _texts.push_back(label + QLatin1Char('|') + detail + QLatin1Char('|') + amount);
    };
    const QString dash = QString(QChar(0x2014));
    bool mineWithoutRate = false;
    for (const EarningsLine& line : earnings->lines) {
        QString detail = formatTrackedDuration(line.minutes);
        if (line.hourlyRate)
            detail += QStringLiteral(" · ") + formatMoney(*line.hourlyRate) + QStringLiteral("/h");
        addLine(nameOf ? nameOf(line.userId) : line.userId, detail,
                line.baseCredits ? formatMoney(*line.baseCredits) : dash, false);
        if (userId && line.userId == *userId && !line.hourlyRate)
            mineWithoutRate = true;
    }
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
    divider->setPalette(palette);
    _column->addWidget(divider);
    QString multiplier = formatMultiplier(earnings->multiplier);
    if (earnings->capped)
        multiplier += QStringLiteral(" (capped)");
    addLine(QStringLiteral("Total"), multiplier, earnings->credits ? formatMoney(*earnings->credits) : dash, true);
    if (earnings->settledCredits) {
        if (*earnings->settledCredits > 0)
            addLine(QStringLiteral("Paid"), QString(), formatMoney(*earnings->settledCredits), false);
        else
            addLine(QStringLiteral("Not paid yet"), QStringLiteral("settles when the quest is finished"),
                    formatMoney(*earnings->settledCredits), false);
    }
    const auto addNote = [this](const QString& text) {
        ThemedLabel* note = mutedLine(this);
        note->setWordWrap(true);
        note->setText(text);
        _column->addWidget(note);
        _texts.push_back(text);
    };
    if (mineWithoutRate)
        addNote(QStringLiteral("No hourly rate set for you yet, so your time is not costed. A workspace owner sets "
                               "rates in the wallet's Team week."));
    if (!earnings->canSeeAll && earnings->lines.size() >= 2)
        addNote(QStringLiteral("Teammates' hours are shown; what they earn is not."));
    show();
}

void EarningsPanel::paintEvent(QPaintEvent*)
{
    const QColor success = currentTokens().colors.success;
    paintCard(this, withAlpha(success, 0.08), withAlpha(success, 0.3));
}

} // namespace tolvik
