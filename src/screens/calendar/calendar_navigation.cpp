#include "screens/calendar/calendar_navigation.h"

#include "core/calendar/calendar_days.h"
#include "core/features/app_feature.h"
#include "models/calendar/calendar_busy.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/working_hours.h"
#include "providers/calendar/calendar_meet_with.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/calendar/calendar_screen_calls.h"
#include "providers/calendar/availability_provider.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_form_binding.h"
#include "screens/calendar/calendar_refill.h"
#include "screens/calendar/calendar_screen.h"
#include "screens/calendar/calendar_settings_view.h"
#include "utils/time/clock.h"
#include "widgets/calendar/calendar_live_strip.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include "utils/async/spawn.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

SettingsText* navCaption(const QString& text, bool heading = false)
{
    auto* label = new SettingsText(text, SettingsText::Role::caption);
    label->setWordWrap(true);
    if (heading) {
        label->setWeight(QFont::DemiBold);
        label->setAccessibleName(text);
    }
    return label;
}

// A sidebar button: the label, and a second line under it that keeps to the column's width
// rather than widening the button past it.
SidebarButton* navButton(const QString& label, const QString& second = {}, QWidget* trailing = nullptr)
{
    SidebarButtonConfig config;
    config.label = label;
    if (!second.isEmpty())
        config.subtitle = second;
    config.trailing = trailing;
    auto* button = new SidebarButton(std::move(config));
    button->setAccessibleName(label);
    if (!second.isEmpty())
        button->setAccessibleDescription(second);
    return button;
}

QWidget* navSpinnerRow(AppSpinnerSize size, const QString& caption = {})
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new AppSpinner(size, row), 0, Qt::AlignVCenter);
    if (!caption.isEmpty())
        line->addWidget(navCaption(caption), 1);
    else
        line->addStretch(1);
    return row;
}

QWidget* navShareYourTime(StateContainer& state, std::function<void()> onNavigate)
{
    if (!state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().visible)
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-share-your-time"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navCaption(QStringLiteral("Share your time"), true));
    QPointer<StateContainer> guard(&state);
    auto open = [guard, onNavigate] {
        if (guard)
            openCalendarSettings(*guard, onNavigate);
    };
    auto* booking = navButton(QStringLiteral("Booking page"));
    QObject::connect(booking, &SidebarButton::tapped, booking, open);
    column->addWidget(booking);
    const WorkingHours hours = state.read(syncedPreferencesProvider).read(workingHoursPreference());
    auto* working = navButton(QStringLiteral("Working hours"), workingHoursSummary(hours));
    QObject::connect(working, &SidebarButton::tapped, working, open);
    column->addWidget(working);
    return box;
}

} // namespace

CalendarConnectedCalendars::CalendarConnectedCalendars(StateContainer& state, std::function<void()> onNavigate, QWidget* parent)
    : QWidget(parent), _state(&state), _onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("calendar-connected-calendars"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&state.read(googleConnectionProvider), &StateNotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
}

void CalendarConnectedCalendars::rebuild()
{
    if (!_state)
        return;
    auto* column = calendarRefill(_content, this, _layout);
    column->addWidget(navCaption(QStringLiteral("Connected calendars"), true));
    const GoogleConnectionView view = _state->read(googleConnectionProvider).state();
    const std::vector<GoogleConnectionItem> accounts = calendarAccounts(view.value);
    if (view.loading && accounts.empty())
        column->addWidget(navSpinnerRow(AppSpinnerSize::sm));
    QPointer<StateContainer> guard(_state);
    for (const GoogleConnectionItem& account : accounts) {
        auto* button = navButton(account.googleEmail, QStringLiteral("Google Calendar"));
        QObject::connect(button, &SidebarButton::tapped, this, [this, guard] {
            if (guard)
                openCalendarSettings(*guard, _onNavigate);
        });
        column->addWidget(button);
    }
    auto* connect = navButton(QStringLiteral("Connect Google Calendar"), {},
                              _connecting ? new AppSpinner(AppSpinnerSize::sm) : nullptr);
    QObject::connect(connect, &SidebarButton::tapped, this, [this] {
        if (_connecting || !_state)
            return;
        _connecting = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
        spawn([](QPointer<CalendarConnectedCalendars> self, QPointer<StateContainer> state) -> QCoro::Task<void> {
            if (state)
                co_await connectGoogleCalendar(self, *state);
            if (self) {
                self->_connecting = false;
                self->rebuild();
            }
        }(this, _state), "connect a Google calendar");
    });
    column->addWidget(connect);
}

CalendarMeetWith::CalendarMeetWith(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("calendar-meet-with"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navCaption(QStringLiteral("Meet with"), true));
    auto* field = new CalendarPeopleField(this);
    field->setHint(QStringLiteral("Meet with…"));
    field->setEmailsOffered(false);
    field->setPeople(state.read(calendarMeetWithProvider).state());
    new CalendarPeopleFieldBinding(state, field);
    QPointer<StateContainer> guard(&state);
    QObject::connect(field, &CalendarPeopleField::peopleChanged, this, [guard](const QList<CalendarMeetWithPerson>& people) {
        if (guard)
            guard->read(calendarMeetWithProvider).setState(people);
    });
    column->addWidget(field);
    _status = new QVBoxLayout;
    column->addLayout(_status);
    auto again = [this] { QTimer::singleShot(0, this, [this] { refreshStatus(); }); };
    QObject::connect(&state.read(calendarMeetWithProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarViewProvider(false)), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarAnchorProvider), &StateNotifierBase::changed, this, again);
    refreshStatus();
}

void CalendarMeetWith::refreshStatus()
{
    if (!_state)
        return;
    auto* column = calendarRefill(_statusContent, this, _status);
    const QList<CalendarMeetWithPerson> people = _state->read(calendarMeetWithProvider).state();
    const CalendarViewMode mode = _state->read(calendarViewProvider(false)).state();
    const std::optional<AvailabilityQuery> query = meetWithQuery(people, mode, _state->read(calendarAnchorProvider).state());
    if (!people.isEmpty() && !query) {
        column->addWidget(navCaption(QStringLiteral("Their busy time shows on Day and Week.")));
    } else if (query) {
        auto& busy = _state->read(calendarMeetWithBusyProvider(*query));
        QObject::connect(&busy, &StateNotifierBase::changed, _statusContent, [this] { QTimer::singleShot(0, this, [this] { refreshStatus(); }); });
        const CalendarBusyAnswer answer = busy.state();
        if (answer.loading) {
            column->addWidget(navSpinnerRow(AppSpinnerSize::xs, QStringLiteral("Reading their busy time…")));
        } else if (answer.error) {
            auto* retry = new AppButton(QStringLiteral("Couldn't read their busy time · Retry"));
            retry->setVariant(AppButtonVariant::ghost);
            retry->setSize(AppButtonSize::xs);
            QPointer<StateContainer> guard(_state);
            QObject::connect(retry, &AppButton::tapped, retry, [guard, q = *query] {
                if (guard)
                    guard->read(availabilityProvider(q)).refresh();
            });
            column->addWidget(retry, 0, Qt::AlignLeft);
        }
        if (!answer.notShared.isEmpty())
            column->addWidget(navCaption(answer.notShared.join(QStringLiteral(", ")) +
                                         (answer.notShared.size() == 1 ? QStringLiteral(" doesn't") : QStringLiteral(" don't")) +
                                         QStringLiteral(" share busy time with you.")));
    }
}

QWidget* makeCalendarNavigation(StateContainer& state, std::function<void()> onNavigate, bool withViews, bool narrow)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-navigation"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    QPointer<StateContainer> guard(&state);
    if (withViews) {
        column->addWidget(navCaption(QStringLiteral("View"), true));
        auto* pills = new QHBoxLayout;
        const CalendarViewMode current = state.read(calendarViewProvider(narrow)).state();
        for (CalendarViewMode mode : calendarViewModes()) {
            auto* pill = new AppButton(calendarViewLabel(mode));
            pill->setSize(AppButtonSize::xs);
            pill->setVariant(mode == current ? AppButtonVariant::primary : AppButtonVariant::outline);
            QObject::connect(pill, &AppButton::tapped, pill, [guard, mode, narrow, onNavigate] {
                if (guard)
                    setCalendarView(*guard, mode, narrow);
                if (onNavigate)
                    onNavigate();
            });
            pills->addWidget(pill);
        }
        pills->addStretch(1);
        column->addLayout(pills);
    }
    auto* mini = new CalendarMiniMonth;
    const Instant now = calendarClock(state).now();
    mini->setDays(state.read(calendarAnchorProvider).state(), now);
    QObject::connect(mini, &CalendarMiniMonth::anchorPicked, mini, [guard, mini, now](Instant anchor) {
        if (!guard)
            return;
        guard->read(calendarAnchorProvider).setState(anchor);
        mini->setDays(anchor, now);
    });
    if (onNavigate)
        QObject::connect(mini, &CalendarMiniMonth::navigated, mini, onNavigate);
    column->addWidget(mini);
    column->addWidget(new CalendarMeetWith(state));
    auto* layers = new CalendarLayerRows;
    layers->setLayers(state.read(calendarLayersProvider).state(), state.read(isGamificationAvailableProvider).state());
    QObject::connect(layers, &CalendarLayerRows::layerToggled, layers, [guard, layers](CalendarLayer layer, bool on) {
        if (!guard)
            return;
        setCalendarLayer(*guard, layer, on);
        layers->setLayers(guard->read(calendarLayersProvider).state(), guard->read(isGamificationAvailableProvider).state());
    });
    column->addWidget(layers);
    column->addWidget(new CalendarConnectedCalendars(state, onNavigate));
    if (QWidget* share = navShareYourTime(state, onNavigate))
        column->addWidget(share);
    column->addStretch(1);
    return box;
}

void openCalendarViewsSheet(QWidget* context, StateContainer& state, bool narrow)
{
    StateContainer* container = &state;
    openAdaptivePanel(context, [container, narrow](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> sheet(&route);
        auto close = [sheet] {
            if (sheet)
                QTimer::singleShot(0, sheet.data(), [sheet] {
                    if (sheet)
                        sheet->dismiss();
                });
        };
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("calendar-views-sheet"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(makeCalendarNavigation(*container, close, true, narrow));
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Views and layers")), scroll, {}, 360, 0.6,
                                 narrow, true);
    });
}

void installCalendarSecondarySidebar(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    SecondarySidebar::install(QStringLiteral("calendar"), [container](const std::optional<QString>&) -> QWidget* {
        if (!container)
            return nullptr;
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("calendar-sidebar"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* title = new SettingsText(QStringLiteral("Calendar"));
        title->setWeight(QFont::DemiBold);
        title->setContentsMargins(12, 12, 12, 0);
        column->addWidget(title);
        // A short window scrolls the navigation rather than clipping it.
        QScrollArea* scroll = makeClearScrollArea(QStringLiteral("calendar-sidebar-scroll"), box);
        QWidget* navigation = makeCalendarNavigation(*container, {}, false, false);
        // As wide as the sidebar, whatever a long row asks: the month and the fields fit it.
        navigation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        scroll->setWidget(navigation);
        column->addWidget(scroll, 1);
        return box;
    });
}

} // namespace tolvik
