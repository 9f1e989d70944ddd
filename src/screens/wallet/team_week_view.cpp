#include "screens/wallet/team_week_view.h"

#include "core/formatting/tracked_time_format.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "models/wallet/money_format.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/time_tracking/team_rates.h"
#include "providers/wallet/wallet_failures.h"
#include "screens/wallet/wallet_tap_area.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/time/monday.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/held_rows.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/person_name.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/wallet_column_flow.h"
#include "widgets/wallet/week_controls.h"
#include "widgets/wallet/week_day_bars.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kTeamChevronRight = 0xE06F;
constexpr char32_t kTeamTrackingGlyph = 0xE087; // the time currency's clock

QColor teamMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}
QColor teamInk()
{
    return currentTokens().color(ColorRole::TextPrimary);
}
QFont teamSmall()
{
    return AppleTypography::captionStyle().toFont();
}
QFont teamBody()
{
    return AppleTypography::bodySmStyle().toFont();
}
QString teamMoney(const std::optional<double>& credits)
{
    return credits ? formatMoney(*credits) : QStringLiteral("—");
}

// A small glyph drawn in one colour.
class TeamGlyph final : public QWidget
{
public:
    TeamGlyph(char32_t glyph, std::function<QColor()> color, double angle = 0)
        : _glyph(glyph), _color(std::move(color)), _angle(angle)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), _glyph, 12, _color(), _angle);
    }

private:
    char32_t _glyph;
    std::function<QColor()> _color;
    double _angle;
};

// One person's week: name, rate line, figures; open, the day bars, tasks and the rate button.
class TeamPersonRow final : public QWidget
{
public:
    TeamPersonRow(const WeekPerson& person, bool expanded, bool canSeeAll, std::function<void()> onTap,
                  std::function<void()> onSetRate, std::function<void(const QString&)> onTask)
    {
        setObjectName(QStringLiteral("teamPerson-") + person.userId);
        setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(6);

        auto* head = new WalletTapArea(std::move(onTap));
        head->setObjectName(QStringLiteral("teamPersonHead"));
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(8);
        headRow->addWidget(new TeamGlyph(kTeamChevronRight, teamMuted, expanded ? 90 : 0), 0, Qt::AlignTop);

        auto* name = new QVBoxLayout;
        name->setSpacing(2);
        auto* nameLine = new QHBoxLayout;
        nameLine->setSpacing(4);
        PersonNameConfig config;
        config.name = person.name.isEmpty() ? QStringLiteral("Someone") : person.name;
        config.id = person.userId;
        nameLine->addWidget(new PersonName(config), 1);
        if (person.running) {
            auto* live = new TeamGlyph(kTeamTrackingGlyph, [] { return currentTokens().color(ColorRole::Accent); });
            live->setAccessibleName(QStringLiteral("Tracking now"));
            nameLine->addWidget(live);
        }
        name->addLayout(nameLine);
        QStringList under;
        if (person.moneyVisible)
            under.append(person.hourlyRate ? formatRate(*person.hourlyRate) : QStringLiteral("No rate"));
        if (person.unsortedMinutes > 0)
            under.append(QStringLiteral("+ ") + formatTrackedDuration(person.unsortedMinutes) + QStringLiteral(" unsorted"));
        _rateLine = under.join(QStringLiteral(" · "));
        if (!under.isEmpty()) {
            auto* line = new ThemedLabel(_rateLine, teamSmall, teamMuted);
            line->setObjectName(QStringLiteral("teamPersonRate"));
            name->addWidget(line);
        }
        headRow->addLayout(name, 1);

        // Wide: three fixed columns beside the name; narrow: one labelled line under it.
        _wide = new QWidget;
        auto* wide = new QHBoxLayout(_wide);
        wide->setContentsMargins(0, 0, 0, 0);
        wide->setSpacing(0);
        const auto fixed = [](const QString& text, int width) {
            auto* label = new ThemedLabel(text, teamBody, teamInk);
            label->setFixedWidth(width);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return label;
        };
        wide->addWidget(fixed(formatTrackedDuration(person.minutes), 64));
        wide->addWidget(fixed(teamMoney(person.valueCredits), 80));
        wide->addWidget(fixed(teamMoney(person.paidCredits), 80));
        headRow->addWidget(_wide, 0, Qt::AlignTop);
        column->addWidget(head);

        _narrow = new ThemedLabel(formatTrackedDuration(person.minutes) + QStringLiteral("   Worth ") + teamMoney(person.valueCredits)
                                      + QStringLiteral("   Paid ") + teamMoney(person.paidCredits),
                                  teamSmall, teamInk);
        _narrow->setContentsMargins(22, 0, 0, 0);
        column->addWidget(_narrow);
        _narrow->hide();

        if (expanded) {
            auto* open = new QVBoxLayout;
            open->setContentsMargins(22, 0, 0, 0);
            open->setSpacing(4);
            std::vector<WeekDay> days;
            for (const WeekDay& d : person.days)
                days.push_back(WeekDay{d.date, d.minutes, 0});
            open->addWidget(new WeekDayBars(std::move(days), 40, std::nullopt, false));
            for (const WeekTask& task : person.tasks) {
                const QString id = task.taskId;
                auto* line = new WalletTapArea([onTask, id] { onTask(id); });
                line->setObjectName(QStringLiteral("teamPersonTask"));
                auto* taskRow = new QHBoxLayout(line);
                taskRow->setContentsMargins(0, 2, 0, 2);
                auto* title = new ThemedLabel(task.title.isEmpty() ? QStringLiteral("Untitled quest") : task.title, teamBody,
                                              teamInk);
                title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                taskRow->addWidget(title, 1);
                taskRow->addWidget(new ThemedLabel(formatTrackedDuration(task.minutes), teamSmall, teamMuted));
                open->addWidget(line);
            }
            if (canSeeAll) {
                _rateButton = new SmallButton(person.hourlyRate ? QStringLiteral("Change rate") : QStringLiteral("Set rate"),
                                              SmallButtonTone::ghost);
                _rateButton->setObjectName(QStringLiteral("teamSetRate"));
                QObject::connect(_rateButton, &SmallButton::tapped, this, [onSetRate] { onSetRate(); });
                open->addWidget(_rateButton, 0, Qt::AlignLeft);
            }
            column->addLayout(open);
        }
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
        divider->setPalette(palette);
        column->addWidget(divider);
    }

    SmallButton* rateButton() const { return _rateButton; }
    QString rateLine() const { return _rateLine; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const bool wide = width() >= 480;
        if (_wide->isHidden() == wide) {
            _wide->setVisible(wide);
            _narrow->setVisible(!wide);
        }
    }

private:
    QWidget* _wide = nullptr;
    QLabel* _narrow = nullptr;
    SmallButton* _rateButton = nullptr;
    QString _rateLine;
};

} // namespace

std::optional<double> rateFieldValue(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !(value >= 0) || value > 100000)
        return std::nullopt;
    return value;
}

QString rateFieldText(const std::optional<double>& rate)
{
    return rate ? QString::number(*rate, 'f', 2) : QString();
}

// ---- the rate panel ----

RatePanel::RatePanel(StateContainer& state, QString teamId, WeekPerson person, QWidget* parent)
    : QWidget(parent), _state(state), _teamId(std::move(teamId)), _person(std::move(person))
{
    setObjectName(QStringLiteral("ratePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* fieldRow = new QHBoxLayout;
    _field = new AppInput(AppInputVariant::standard, 1);
    _field->setObjectName(QStringLiteral("rateField"));
    _field->setPrefixText(CurrencyTheme::mark(QStringLiteral("credits")) + QLatin1Char(' '));
    _field->setText(rateFieldText(_person.hourlyRate));
    if (auto* line = qobject_cast<QLineEdit*>(_field->editor())) {
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), line));
        line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    fieldRow->addWidget(_field, 1);
    fieldRow->addWidget(new ThemedLabel(QStringLiteral("an hour"), teamBody, teamMuted));
    column->addLayout(fieldRow);
    auto* note = new ThemedLabel(
        QStringLiteral("Applies to time settled from now on; work already paid keeps the rate it was paid at."), teamSmall,
        teamMuted);
    note->setWordWrap(true);
    column->addWidget(note);
    auto* error = new ThemedLabel(QString(), teamSmall, [] { return currentTokens().color(ColorRole::Error); });
    error->setObjectName(QStringLiteral("rateError"));
    error->setWordWrap(true);
    _errorLine = error;
    column->addWidget(error);
    _cancel = new SmallButton(QStringLiteral("Cancel"), SmallButtonTone::ghost);
    _save = new SmallButton(QStringLiteral("Save"), SmallButtonTone::primary);
    _save->setObjectName(QStringLiteral("rateSave"));
    connect(_cancel, &SmallButton::tapped, this, [this] {
        if (!_saving)
            Q_EMIT finished(false);
    });
    connect(_save, &SmallButton::tapped, this, &RatePanel::save);
    connect(_field, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_field, &AppInput::submitted, this, [this] { save(); });
    refresh();
}

void RatePanel::save()
{
    const std::optional<double> value = rateFieldValue(_field->text());
    if (!value || _saving)
        return;
    _saving = true;
    _error.reset();
    refresh();
    spawn(
        [](QPointer<RatePanel> self, QCoro::Task<std::optional<QString>> saving) -> QCoro::Task<void> {
            const std::optional<QString> error = co_await std::move(saving);
            if (!self)
                co_return;
            self->_saving = false;
            if (!error) {
                Q_EMIT self->finished(true);
                co_return;
            }
            self->_error = error;
            self->refresh();
        }(QPointer<RatePanel>(this), saveHourlyRate(_state, _teamId, _person.userId, *value)),
        "saving a rate");
}

void RatePanel::refresh()
{
    static_cast<QLabel*>(_errorLine)->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _cancel->setInteractionEnabled(!_saving);
    _save->setLoading(_saving);
    _save->setInteractionEnabled(!_saving && rateFieldValue(_field->text()).has_value());
}

// ---- the view ----

class TeamWeekView::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(TeamWeekView& view) : _view(view) {}

    QWidget* contentFor(const QString& key, QWidget*) override
    {
        const CachedRead<WeekReport>& read = _view._read;
        if (key == QLatin1String("note")) {
            auto* note = new ThemedLabel(limitedNote(), teamSmall, teamMuted);
            note->setObjectName(QStringLiteral("teamLimitedNote"));
            note->setWordWrap(true);
            note->setContentsMargins(0, 8, 0, 4);
            return note;
        }
        if (key == QLatin1String("empty"))
            return new AppEmptyState(QStringLiteral("Nobody tracked time this week"));
        if (key == QLatin1String("loading"))
            return new BalanceCardSkeleton;
        if (key == QLatin1String("failed")) {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 16, 0, 16);
            column->setSpacing(8);
            auto* failed = new ThemedLabel(weekReadFailure(read.failure), teamBody, teamMuted);
            failed->setObjectName(QStringLiteral("teamWeekFailure"));
            failed->setAlignment(Qt::AlignCenter);
            column->addWidget(failed);
            auto* retry = new AppButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("teamWeekRetry"));
            retry->setVariant(AppButtonVariant::outline);
            retry->setSize(AppButtonSize::sm);
            QPointer<TeamWeekView> view(&_view);
            QObject::connect(retry, &AppInteraction::tapped, box, [view] {
                if (view && view->_key)
                    spawn(view->_state.read(weekReportProvider(*view->_key)).refetch(), "wallet: read the team's week again");
            });
            column->addWidget(retry, 0, Qt::AlignHCenter);
            return box;
        }
        if (!key.startsWith(QLatin1String("person:")) || !read.value)
            return nullptr;
        const QString id = key.mid(7);
        for (const WeekPerson& person : read.value->people) {
            if (person.userId != id)
                continue;
            QPointer<TeamWeekView> view(&_view);
            auto* row = new TeamPersonRow(
                person, _view._expanded == id, read.value->canSeeAll,
                [view, id] {
                    if (view)
                        view->toggle(id);
                },
                [view, person] {
                    if (view)
                        view->setRate(person);
                },
                [view](const QString& taskId) {
                    if (!view)
                        return;
                    if (RouterView* router = routerViewAbove(view))
                        router->go(taskRoute(taskId));
                });
            return row;
        }
        return nullptr;
    }

private:
    TeamWeekView& _view;
};

TeamWeekView::TeamWeekView(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(state), _week(mondayOf(windowClock(state).now()))
{
    setObjectName(QStringLiteral("teamWeekView"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 12, 12, floatingComposerClearance(1024));
    _column->setSpacing(8);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("teamWeekRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _column->addWidget(_list, 1);
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) {
        watchReport();
        _buildLater.request();
    });
    watchReport();
    build();
}

TeamWeekView::~TeamWeekView() = default;

void TeamWeekView::watchReport()
{
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<WeekReportKey> key =
        team ? std::optional<WeekReportKey>(WeekReportKey{*team, std::nullopt, _week}) : std::nullopt;
    if (key == _key && _watch)
        return;
    delete _watch;
    _watch = new QObject(this);
    _key = key;
    _read = CachedRead<WeekReport>{};
    if (_key)
        listen(_state.read(weekReportProvider(*_key)), _watch, [this](const CachedRead<WeekReport>&) { _buildLater.request(); });
}

void TeamWeekView::setWeek(Instant week)
{
    if (week == _week)
        return;
    _week = week;
    watchReport();
    _buildLater.request();
}

void TeamWeekView::toggle(const QString& userId)
{
    const std::optional<QString> before = _expanded;
    _expanded = _expanded == userId ? std::nullopt : std::optional<QString>(userId);
    QStringList changed{QStringLiteral("person:") + userId};
    if (before && *before != userId)
        changed.append(QStringLiteral("person:") + *before);
    _list->keysChanged(changed);
}

void TeamWeekView::setRate(const WeekPerson& person)
{
    if (!_key)
        return;
    QPointer<TeamWeekView> self(this);
    spawn([](QPointer<TeamWeekView> view, StateContainer& state, WeekReportKey key, WeekPerson who) -> QCoro::Task<void> {
        PanelBuilder builder = [&state, key, who](PanelRoute& route) -> QWidget* {
            QPointer<PanelRoute> guard(&route);
            auto* panel = new RatePanel(state, key.teamId, who);
            QObject::connect(panel, &RatePanel::finished, panel, [guard](bool saved) {
                if (guard)
                    guard->close(std::any(saved));
            });
            return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Hourly rate for ") + who.name), panel,
                                     {panel->cancelButton(), panel->saveButton()}, 360, 0, false, true);
        };
        const std::optional<bool> saved = co_await showAdaptivePanel<bool>(view, builder);
        if (saved.value_or(false) && view)
            co_await state.read(weekReportProvider(key)).refetch();
    }(self, _state, *_key, person),
          "setting a rate");
}

void TeamWeekView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHeader();
}

// With totals: one row from 640 on, else the stepper above them.
void TeamWeekView::placeHeader()
{
    if (!_headerRow)
        return;
    const auto direction = _headerHasTotals && width() < 640 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (_headerRow->direction() != direction)
        _headerRow->setDirection(direction);
}

void TeamWeekView::rebuildNow()
{
    build();
}

QStringList TeamWeekView::rowKeys() const
{
    QStringList keys;
    for (int i = 0; i < _list->count(); ++i)
        keys.append(_list->keyAt(i));
    return keys;
}

QWidget* TeamWeekView::rowFor(const QString& key) const
{
    auto* slot = static_cast<HeldRow*>(_list->rowForKey(key));
    return slot ? slot->content() : nullptr;
}

void TeamWeekView::build()
{
    setVisible(_key.has_value());
    if (!_key) {
        _list->setKeys({});
        return;
    }
    const CachedRead<WeekReport> before = std::exchange(_read, _state.read(weekReportProvider(*_key)).state());
    const Instant now = windowClock(_state).now();

    if (_header) {
        _header->hide();
        _header->deleteLater();
    }
    _header = new QWidget;
    auto* head = new QBoxLayout(QBoxLayout::LeftToRight, _header);
    head->setContentsMargins(0, 0, 0, 0);
    _stepper = new WeekStepper(_week, now);
    connect(_stepper, &WeekStepper::changed, this, [this](Instant week) { setWeek(week); });
    head->addWidget(_stepper, 0, Qt::AlignLeft | Qt::AlignTop);
    if (_read.value) {
        const WeekReport& report = *_read.value;
        auto* totals = new WalletColumnFlow([](int width) { return width >= 300 ? 3 : 1; }, 12);
        totals->addTile(new WeekFigure(QStringLiteral("Tracked"), formatTrackedDuration(report.minutes),
                                       report.unsortedMinutes > 0
                                           ? std::optional<QString>(QStringLiteral("+ ") + formatTrackedDuration(report.unsortedMinutes)
                                                                    + QStringLiteral(" unsorted (yours)"))
                                           : std::nullopt,
                                       true));
        const bool unrated = !report.valueCredits && report.unratedMinutes.value_or(0) > 0;
        totals->addTile(new WeekFigure(QStringLiteral("Worth"), teamMoney(report.valueCredits),
                                       unrated ? std::optional<QString>(formatTrackedDuration(*report.unratedMinutes)
                                                                        + QStringLiteral(" without a rate"))
                                               : std::nullopt,
                                       true));
        totals->addTile(new WeekFigure(QStringLiteral("Paid"), teamMoney(report.paidCredits), std::nullopt, true));
        head->addWidget(totals, 1);
    } else {
        head->addStretch(1);
    }
    _headerRow = head;
    _headerHasTotals = _read.value.has_value();
    placeHeader();
    _column->insertWidget(0, _header);

    QStringList keys;
    QStringList changed;
    if (!_read.value) {
        keys.append(_read.loading ? QStringLiteral("loading") : QStringLiteral("failed"));
        changed = keys;
    } else if (_read.value->people.empty()) {
        keys.append(QStringLiteral("empty"));
    } else {
        if (!_read.value->canSeeAll)
            keys.append(QStringLiteral("note"));
        QHash<QString, const WeekPerson*> old;
        if (before.value)
            for (const WeekPerson& p : before.value->people)
                old.insert(p.userId, &p);
        const bool flagChanged = !before.value || before.value->canSeeAll != _read.value->canSeeAll;
        for (const WeekPerson& p : _read.value->people) {
            const QString key = QStringLiteral("person:") + p.userId;
            keys.append(key);
            const WeekPerson* was = old.value(p.userId);
            if (flagChanged || !was || !(*was == p))
                changed.append(key);
        }
    }
    _list->setKeys(keys);
    _list->keysChanged(changed);
}

} // namespace tolvik
