#include "screens/calendar/calendar_settings_view.h"

#include "core/calendar/scheduling_labels.h"
#include "core/features/app_feature.h"
#include "core/features/preference_parsers.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/scheduling_records.h"
#include "models/calendar/working_hours.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/app_picker_field.h"
#include "providers/calendar/calendar_screen_calls.h"
#include "providers/calendar/scheduling_providers.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_notice.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include "utils/async/spawn.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QWidget* settingsViewRowOf(QLayout* layout)
{
    auto* box = new QWidget;
    box->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return box;
}

// A menu field of values shown through `label`, the current one listed first when it is not a
// choice; picking one reports it, a pick of nothing is ignored.
AppMenuField* settingsViewChoice(const QString& name, const QList<int>& values, int current,
                                 const std::function<QString(int)>& label, std::function<void(int)> onPick,
                                 int width = 168)
{
    QList<AppMenuField::Entry> entries;
    if (!values.contains(current))
        entries.append({QVariant(current), label(current)});
    for (int value : values)
        entries.append({QVariant(value), label(value)});
    auto* menu = new AppMenuField(
        entries, QVariant(current),
        [onPick = std::move(onPick)](const QVariant& picked) {
            if (picked.isValid() && onPick)
                onPick(picked.toInt());
        },
        name);
    menu->setAccessibleName(name);
    if (width > 0)
        menu->setFixedWidth(width);
    return menu;
}

AppButton* settingsViewPill(const QString& label, bool selected, std::function<void()> onTap)
{
    auto* pill = new AppButton(label);
    pill->setSize(AppButtonSize::xs);
    pill->setVariant(selected ? AppButtonVariant::primary : AppButtonVariant::outline);
    pill->setAccessibleName(selected ? label + QStringLiteral(", selected") : label);
    QObject::connect(pill, &AppButton::tapped, pill, std::move(onTap));
    return pill;
}

} // namespace

QCoro::Task<bool> connectGoogleCalendar(QWidget* context, StateContainer& state)
{
    QPointer<QWidget> where(context);
    QCoro::Task<CalendarGoogleConnect> connecting = connectCalendarGoogleAccount(state);
    const CalendarGoogleConnect outcome = co_await std::move(connecting);
    if (outcome.error) {
        if (where)
            showSnackNotice(where, {}, QStringLiteral("Couldn't connect Google Calendar: ") + *outcome.error, 4000);
        co_return false;
    }
    if (outcome.connected && where)
        showSnackNotice(where, {}, QStringLiteral("Google Calendar connected"), 4000);
    co_return outcome.connected;
}

PanelRoute* CalendarSettingsView::workingHoursPanel() const
{
    return _hoursPanel.data();
}

CalendarSettingsView::CalendarSettingsView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("calendar-settings"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    auto again = [this] {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    };
    QObject::connect(&state.read(googleConnectionProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(bookingPageProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(isMeetingStartCardAvailableProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)), &StateNotifierBase::changed, this, again);
    rebuild();
}

void CalendarSettingsView::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    delete _content;
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QList<QWidget*> google{googleAccounts()};
    if (state.read(googleConnectionProvider).state().value.calendarConnected)
        google.append(preferenceSwitch(QStringLiteral("calendar.add-meetings-to-google"),
                                       QStringLiteral("Add meetings to my Google Calendar"),
                                       QStringLiteral("Meetings you're invited to appear in your calendar. Off, you "
                                                      "get an emailed invite instead.")));
    column->addWidget(group(QStringLiteral("Google Calendar"), false, google));
    if (state.read(isMeetingStartCardAvailableProvider).state())
        column->addWidget(group(QStringLiteral("On this computer"), true,
                                {preferenceSwitch(QStringLiteral("meetings.remind-before"),
                                                  QStringLiteral("Remind me before calendar meetings"),
                                                  QStringLiteral("A minute before a meeting with a join link, a card "
                                                                 "offers to join and record it."))}));
    if (state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available) {
        column->addWidget(group(QStringLiteral("Working hours"), true, {workingHoursRow()}));
        column->addWidget(group(QStringLiteral("Booking page"), true, {bookingPage()}));
    }
    _layout->addWidget(_content);
}

QWidget* CalendarSettingsView::group(const QString& title, bool alpha, const QList<QWidget*>& rows)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-settings-group"));
    box->setAccessibleName(title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    auto* caption = new SettingsText(title, SettingsText::Role::caption);
    caption->setWeight(QFont::DemiBold);
    heading->addWidget(caption);
    if (alpha)
        heading->addWidget(new AlphaTag(true));
    heading->addStretch(1);
    column->addLayout(heading);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            list->addWidget(new SettingsDivider(SettingsDividerInset::none));
        list->addWidget(rows[i]);
    }
    column->addWidget(new SettingsCard(inner));
    return box;
}

QWidget* CalendarSettingsView::googleAccounts()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const GoogleConnectionView view = _state->read(googleConnectionProvider).state();
    for (const GoogleConnectionItem& account : calendarAccounts(view.value)) {
        auto* email = new SettingsText(account.googleEmail);
        email->setAccessibleName(account.googleEmail);
        column->addWidget(new SettingsRow(email, nullptr, QStringLiteral("Connected")));
    }
    auto* connect = new AppButton(QStringLiteral("Connect Google Calendar"));
    connect->setObjectName(QStringLiteral("calendar-connect-google"));
    connect->setVariant(AppButtonVariant::ghost);
    connect->setLoading(_connecting);
    QObject::connect(connect, &AppButton::tapped, this, [this] {
        if (!_connecting)
            spawn(this->connect(), "connect a Google calendar");
    });
    column->addWidget(connect);
    return box;
}

QCoro::Task<void> CalendarSettingsView::connect()
{
    if (!_state)
        co_return;
    QPointer<CalendarSettingsView> self(this);
    _connecting = true;
    rebuild();
    QCoro::Task<bool> running = connectGoogleCalendar(this, *_state);
    co_await std::move(running);
    if (self) {
        self->_connecting = false;
        self->rebuild();
    }
}

QWidget* CalendarSettingsView::preferenceSwitch(const QString& key, const QString& title, const QString& subtitle)
{
    SyncedPreferencesNotifier& store = _state->read(syncedPreferencesProvider);
    const bool value = store.read(synced_prefs::boolPreference(key, true));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    SettingsSwitchRow::Options options;
    options.title = title;
    options.subtitle = subtitle;
    options.value = value;
    QPointer<SyncedPreferencesNotifier> guard(&store);
    options.onChanged = [guard, key](bool on) {
        if (guard)
            guard->set(key, Json(on));
    };
    auto* row = new SettingsSwitchRow(std::move(options));
    row->setAccessibleName(title);
    column->addWidget(row);
    if (store.isRefused(key))
        column->addWidget(new SettingsFieldNote(QStringLiteral("Not saved. Change it again to retry."), true));
    return box;
}

QWidget* CalendarSettingsView::workingHoursRow()
{
    SyncedPreferencesNotifier& store = _state->read(syncedPreferencesProvider);
    const WorkingHours hours = store.read(workingHoursPreference());
    QPointer<SyncedPreferencesNotifier> guard(&store);
    auto save = [guard](const WorkingHours& next) {
        if (guard)
            guard->set(workingHoursPreference().key(), next.toJson());
    };

    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(new SettingsText(QStringLiteral("Working hours")));
    auto* subtitle = new SettingsText(QStringLiteral("Meeting suggestions and your booking page use these. Time "
                                                     "outside them can still be booked."),
                                      SettingsText::Role::caption);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    if (store.isRefused(workingHoursPreference().key()))
        texts->addWidget(new SettingsFieldNote(QStringLiteral("Not saved. Change them again to retry."), true));
    top->addLayout(texts, 1);
    auto* open = new AppButton(workingHoursSummary(hours));
    open->setObjectName(QStringLiteral("calendar-working-hours"));
    open->setVariant(AppButtonVariant::ghost);
    open->setSize(AppButtonSize::xs);
    open->setTrailingIcon(0xE06F);
    QObject::connect(open, &AppButton::tapped, this, [this] { openWorkingHours(); });
    top->addWidget(open);
    column->addLayout(top);
    return box;
}

void CalendarSettingsView::openWorkingHours()
{
    if (!_state)
        return;
    QPointer<StateContainer> state(_state);
    PanelBuilder builder = [state](PanelRoute& route) -> QWidget* {
        if (!state)
            return nullptr;
        auto* done = new AppButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("calendar-working-hours-done"));
        done->setSize(AppButtonSize::sm);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(done, &AppButton::tapped, done, [guard] {
            if (guard)
                guard->dismiss();
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Working hours")),
                                 new CalendarWorkingHoursPanel(*state), {done}, 360, 0, false, true);
    };
    _hoursPanel = openAdaptivePanel(this, builder);
}

CalendarWorkingHoursPanel::CalendarWorkingHoursPanel(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("calendar-working-hours-panel"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // The panel keeps nothing of its own: it shows what the store holds after each write.
    QObject::connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this, [this] {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    });
    rebuild();
}

void CalendarWorkingHoursPanel::rebuild()
{
    if (!_state)
        return;
    SyncedPreferencesNotifier& store = _state->read(syncedPreferencesProvider);
    const WorkingHours hours = store.read(workingHoursPreference());
    QPointer<SyncedPreferencesNotifier> guard(&store);
    auto save = [guard](const WorkingHours& next) {
        if (guard)
            guard->set(workingHoursPreference().key(), next.toJson());
    };
    delete _content;
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* days = new QHBoxLayout;
    days->setSpacing(6);
    for (int day = 1; day <= 7; ++day) {
        days->addWidget(settingsViewPill(weekdayShortName(day), hours.days.contains(day), [save, hours, day] {
            if (const std::optional<QList<int>> next = toggledWorkingDays(hours.days, day))
                save(hours.copyWith(*next));
        }));
    }
    days->addStretch(1);
    column->addWidget(settingsViewRowOf(days));
    const int start = workingStartMinutes(hours);
    const int end = workingEndMinutes(hours);
    auto* times = new QHBoxLayout;
    _start = settingsViewChoice(QStringLiteral("Starts"), workingStartChoices(end), start, minutesClockLabel,
                                [save, hours](int minutes) {
                                    save(hours.copyWith(std::nullopt, WorkingHours::clockOf(minutes)));
                                },
                                0);
    _start->setObjectName(QStringLiteral("calendar-working-start"));
    times->addWidget(_start, 1);
    _end = settingsViewChoice(QStringLiteral("Ends"), workingEndChoices(start), end, minutesClockLabel,
                              [save, hours](int minutes) {
                                  save(hours.copyWith(std::nullopt, std::nullopt, WorkingHours::clockOf(minutes)));
                              },
                              0);
    _end->setObjectName(QStringLiteral("calendar-working-end"));
    times->addWidget(_end, 1);
    column->addWidget(settingsViewRowOf(times));
    column->addWidget(new SettingsText(QStringLiteral("Read in your own timezone."), SettingsText::Role::caption));
    _layout->addWidget(_content);
}

QWidget* CalendarSettingsView::bookingPage()
{
    BookingPageNotifier& notifier = _state->read(bookingPageProvider);
    const BookingPageState page = notifier.state();
    QPointer<BookingPageNotifier> guard(&notifier);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 12);
    SettingsSwitchRow::Options options;
    options.title = QStringLiteral("Booking page");
    options.subtitle = QStringLiteral("A link anyone can open in a browser to book your open time. They see when you "
                                      "are free, never what you are doing.");
    options.value = page.settings && page.settings->enabled;
    options.busy = page.saving || !page.settings;
    options.onChanged = [this, page](bool on) {
        if (!page.settings)
            return;
        BookingPageSettings next = *page.settings;
        next.enabled = on;
        spawn(saveBooking(next), "save the booking page");
    };
    column->addWidget(new SettingsSwitchRow(std::move(options)));
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    column->addLayout(inner);
    if (!page.settings) {
        if (!page.error) {
            inner->addWidget(new SettingsText(QStringLiteral("Loading…"), SettingsText::Role::caption));
        } else {
            inner->addWidget(new SettingsFieldNote(QStringLiteral("Couldn't read your booking page."), true));
            auto* retry = new AppButton(QStringLiteral("Retry"));
            retry->setSize(AppButtonSize::xs);
            retry->setVariant(AppButtonVariant::outline);
            QObject::connect(retry, &AppButton::tapped, retry, [guard] {
                if (guard)
                    spawn(guard->load(), "read the booking page again");
            });
            inner->addWidget(retry, 0, Qt::AlignLeft);
        }
        return box;
    }
    const BookingPageSettings settings = *page.settings;
    if (!settings.enabled)
        return box;
    if (settings.url && !settings.url->isEmpty()) {
        auto* row = new QHBoxLayout;
        auto* url = new QLabel(*settings.url);
        url->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(url, 1);
        auto* copy = new AppButton(QStringLiteral("Copy"));
        copy->setSize(AppButtonSize::xs);
        copy->setVariant(AppButtonVariant::outline);
        QObject::connect(copy, &AppButton::tapped, copy, [copy, link = *settings.url] {
            QApplication::clipboard()->setText(link);
            showSnackNotice(copy, {}, QStringLiteral("Booking link copied"), 1000);
        });
        row->addWidget(copy);
        inner->addWidget(settingsViewRowOf(row));
    }
    inner->addWidget(new SettingsText(QStringLiteral("Lengths offered"), SettingsText::Role::caption));
    auto* lengths = new QHBoxLayout;
    for (int minutes : {15, 30, 45, 60, 90, 120}) {
        lengths->addWidget(settingsViewPill(durationLabel(minutes), settings.durations.contains(minutes),
                                            [this, settings, minutes] {
                                                if (const auto next = toggledBookingDurations(settings.durations, minutes)) {
                                                    BookingPageSettings changed = settings;
                                                    changed.durations = *next;
                                                    spawn(saveBooking(changed), "save the booking page");
                                                }
                                            }));
    }
    lengths->addStretch(1);
    inner->addWidget(settingsViewRowOf(lengths));
    auto* choices = new QHBoxLayout;
    choices->addWidget(settingsViewChoice(QStringLiteral("How far ahead"), {7, 14, 30, 60}, settings.horizonDays,
                                          horizonLabel, [this, settings](int days) {
                                              BookingPageSettings changed = settings;
                                              changed.horizonDays = days;
                                              spawn(saveBooking(changed), "save the booking page");
                                          }));
    choices->addWidget(settingsViewChoice(QStringLiteral("Buffer"), {0, 5, 10, 15, 30}, settings.bufferMinutes,
                                          bufferLabel, [this, settings](int minutes) {
                                              BookingPageSettings changed = settings;
                                              changed.bufferMinutes = minutes;
                                              spawn(saveBooking(changed), "save the booking page");
                                          }));
    choices->addWidget(settingsViewChoice(QStringLiteral("Minimum notice"), {0, 60, 240, 1440, 2880},
                                          settings.minNoticeMinutes, noticeLabel, [this, settings](int minutes) {
                                              BookingPageSettings changed = settings;
                                              changed.minNoticeMinutes = minutes;
                                              spawn(saveBooking(changed), "save the booking page");
                                          }));
    choices->addStretch(1);
    inner->addWidget(settingsViewRowOf(choices));
    return box;
}

QCoro::Task<void> CalendarSettingsView::saveBooking(BookingPageSettings settings)
{
    if (!_state)
        co_return;
    QPointer<CalendarSettingsView> self(this);
    QPointer<BookingPageNotifier> notifier(&_state->read(bookingPageProvider));
    QCoro::Task<bool> saving = notifier->save(std::move(settings));
    const bool saved = co_await std::move(saving);
    if (!saved && self)
        showSnackNotice(self, {}, QStringLiteral("Couldn't save your booking page"), 4000);
}

QWidget* makeSchedulingSection(StateContainer& state)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scheduling-section"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, floatingComposerClearance(1024));
    column->addWidget(new CalendarSettingsView(state));
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace tolvik
