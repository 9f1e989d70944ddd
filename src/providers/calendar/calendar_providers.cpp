#include "providers/calendar/calendar_providers.h"

#include "models/calendar/calendar_entry_rules.h"
#include "models/tasks/records/new_task.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/calendar/calendar_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tolvik {

const Provider<ValueNotifier<const Clock*>> calendarClockOverride{
    "calendarClockOverride", [](StateContainer&) { return std::make_unique<ValueNotifier<const Clock*>>(nullptr); }};

const Clock& calendarClock(StateContainer& container)
{
    // A gallery's fixed day; otherwise the process's clock.
    if (const Clock* fixed = container.read(calendarClockOverride).state())
        return *fixed;
    if (ProcessContext* process = container.process())
        return process->clock;
    return sessionOrNoAccount(container)->process().clock;
}

Scheduler& calendarSchedulerOf(StateContainer& container)
{
    if (ProcessContext* process = container.process())
        return process->scheduler;
    return sessionOrNoAccount(container)->process().scheduler;
}

namespace {

std::optional<Json> calendarObjectPreference(const Json& raw)
{
    return raw.is_object() ? std::optional<Json>(raw) : std::nullopt;
}

// The task store's creation of a draft: the trimmed title, its start and end as start and due
// dates, and its whole minutes as estimated hours.
CalendarTaskCreator calendarTaskCreator(StateContainer& container, QString userId)
{
    QPointer<StateContainer> owner(&container);
    return [owner, userId](CalendarDraftInput input) -> QCoro::Task<void> {
        if (!owner)
            throw CalendarStateError(QStringLiteral("The task wasn't created."));
        NewTaskRequest request;
        request.creatorId = userId;
        request.title = input.title.trimmed().isEmpty() ? QStringLiteral("New task") : input.title.trimmed();
        request.startDate = input.start;
        request.dueDate = input.end;
        const qint64 minutes = input.end.microsSince(input.start) / 60'000'000;
        if (minutes >= 1)
            request.estimatedHours = double(minutes) / 60.0;
        TaskNotifier& tasks = owner->read(taskProvider);
        const std::optional<Task> made = co_await tasks.creates().createTask(std::move(request));
        if (!made)
            throw CalendarStateError(QStringLiteral("The task wasn't created."));
    };
}

std::unique_ptr<CalendarNotifier> makeCalendarNotifier(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    CalendarDeps deps;
    if (session && !session->userId().isEmpty()) {
        deps.userId = session->userId();
        deps.service = &CalendarService::of(*session);
        deps.meetings = &ScheduledCallService::of(*session);
        deps.inbox = &session->inboxRouter();
        deps.onReconnect = gatewayReconnects(session->gateway());
        deps.createTask = calendarTaskCreator(container, session->userId());
        deps.scheduler = windowProcessScheduler(container);
    }
    auto notifier = std::make_unique<CalendarNotifier>(std::move(deps));
    // Another user gets a new holder with an empty state; the cache on disk stays.
    QPointer<StateContainer> owner(&container);
    QObject::connect(&container.read(signedInUserIdProvider), &StateNotifierBase::changed, notifier.get(), [owner] {
        if (owner)
            owner->invalidate(calendarProvider);
    }, Qt::QueuedConnection);
    return notifier;
}

Json calendarStoredObject(StateContainer& container, const SyncedPreference<Json>& preference)
{
    return container.read(syncedPreferencesProvider).read(preference);
}

std::unique_ptr<ValueNotifier<CalendarViewMode>> makeCalendarView(StateContainer& container, const bool& phone)
{
    SyncedPreferencesNotifier& synced = container.read(syncedPreferencesProvider);
    auto view = std::make_unique<ValueNotifier<CalendarViewMode>>(
        savedCalendarView(synced.read(calendarViewPreference()), phone));
    ValueNotifier<CalendarViewMode>* target = view.get();
    listen(synced, target, [target, phone](const SyncedPreferences& values) {
        target->setState(savedCalendarView(calendarViewPreference().read(values.values), phone));
    });
    return view;
}

std::unique_ptr<ValueNotifier<CalendarMeetingDetails>> makeCalendarMeetingDetails(StateContainer& container,
                                                                                   const QString& meetingId)
{
    auto details = std::make_unique<ValueNotifier<CalendarMeetingDetails>>();
    for (const ScheduledCall& meeting : container.read(meetingsProvider).state().upcoming) {
        if (meeting.id == meetingId) {
            details->setState(CalendarMeetingDetails{meeting, std::nullopt, false});
            return details;
        }
    }
    AccountSession* session = sessionOf(container);
    if (!session || session->userId().isEmpty()) {
        details->setState(CalendarMeetingDetails{std::nullopt, QStringLiteral("User not authenticated"), false});
        return details;
    }
    QPointer<ValueNotifier<CalendarMeetingDetails>> target(details.get());
    const ScheduledCallService* service = &ScheduledCallService::of(*session);
    spawn([](QPointer<ValueNotifier<CalendarMeetingDetails>> target, const ScheduledCallService* service,
             QString id) -> QCoro::Task<void> {
        CalendarMeetingDetails result{std::nullopt, std::nullopt, false};
        try {
            result.meeting = co_await service->getScheduledCallById(id);
        } catch (const CommandRefusal& error) {
            result.error = error.message();
        } catch (const std::exception& error) {
            result.error = QString::fromUtf8(error.what());
        }
        if (target && !target->isDisposed())
            target->setState(std::move(result));
    }(target, service, meetingId), "calendar meeting details");
    return details;
}

} // namespace

const Provider<CalendarNotifier> calendarProvider{"calendarProvider", makeCalendarNotifier};

const Computed<Instant> calendarTodayProvider{
    "calendarTodayProvider", [](Watch& w) { return startOfDay(calendarClock(w.container()).now()); }};

const Computed<CalendarUpcoming> upcomingCalendarProvider{"upcomingCalendarProvider", [](Watch& w) {
    const CalendarRangeQuery query = CalendarRangeQuery::upcoming(w.watch(calendarTodayProvider));
    const CalendarState& state = w.watch(calendarProvider);
    // Moving the kept range changes the holder: never while this value is computed.
    QPointer<CalendarNotifier> holder(&w.container().read(calendarProvider));
    QTimer::singleShot(0, holder.data(), [holder, query] {
        if (holder && !holder->isDisposed())
            holder->keepUpcoming(query);
    });
    const auto range = state.ranges.constFind(query.key());
    CalendarUpcoming upcoming;
    upcoming.loading = range == state.ranges.constEnd() || range->loading;
    if (range == state.ranges.constEnd())
        return upcoming;
    upcoming.failed = range->failed;
    upcoming.noAnswer = range->noAnswer;
    for (const CalendarItem& item : itemsWithPending(range->items, state.pendingResponses, {})) {
        if (listedAsUpcoming(item))
            upcoming.items.append(item);
    }
    std::stable_sort(upcoming.items.begin(), upcoming.items.end(), [](const CalendarItem& a, const CalendarItem& b) {
        return upcomingStart(a) < upcomingStart(b);
    });
    return upcoming;
}};

const Provider<ValueNotifier<const Clock*>>& calendarClockOverrideProvider()
{
    return calendarClockOverride;
}

const FamilyProvider<ValueNotifier<CalendarViewMode>, bool> calendarViewProvider{"calendarViewProvider",
                                                                               makeCalendarView};

const Provider<ValueNotifier<Instant>> calendarAnchorProvider{"calendarAnchorProvider", [](StateContainer& container) {
    return std::make_unique<ValueNotifier<Instant>>(container.read(calendarTodayProvider).state());
}};

const Computed<QMap<CalendarLayer, bool>> calendarLayersProvider{"calendarLayersProvider", [](Watch& w) {
    QMap<CalendarLayer, bool> layers = layersFrom(calendarLayersPreference().read(w.watch(syncedPreferencesProvider).values));
    if (!w.watch(isGamificationAvailableProvider))
        layers.insert(CalendarLayer::tracked, false);
    return layers;
}};

const Provider<ValueNotifier<std::optional<QString>>> calendarSelectedKeyProvider{
    "calendarSelectedKeyProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

const Provider<ValueNotifier<std::optional<EntryDraft>>> calendarDraftProvider{
    "calendarDraftProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<EntryDraft>>>(); }};

const Provider<ValueNotifier<bool>> calendarSettingsOpenProvider{
    "calendarSettingsOpenProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

const Provider<ValueNotifier<bool>> calendarSavingProvider{
    "calendarSavingProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

const FamilyProvider<ValueNotifier<CalendarMeetingDetails>, QString> calendarMeetingDetailsProvider{
    "calendarMeetingDetailsProvider", makeCalendarMeetingDetails, FamilyOptions{true}};

const SyncedPreference<Json>& calendarViewPreference()
{
    static const SyncedPreference<Json> preference(QStringLiteral("calendar.view"), Json::object(),
                                                   &calendarObjectPreference);
    return preference;
}

const SyncedPreference<Json>& calendarLayersPreference()
{
    static const SyncedPreference<Json> preference(QStringLiteral("calendar.layers"), Json::object(),
                                                   &calendarObjectPreference);
    return preference;
}

void setCalendarView(StateContainer& container, CalendarViewMode mode, bool phone)
{
    const Json stored = calendarStoredObject(container, calendarViewPreference());
    container.read(syncedPreferencesProvider).write(calendarViewPreference(), withCalendarView(stored, mode, phone));
}

void setCalendarLayer(StateContainer& container, CalendarLayer layer, bool on)
{
    Json stored = calendarStoredObject(container, calendarLayersPreference());
    stored[calendarLayerKey(layer).toStdString()] = on;
    container.read(syncedPreferencesProvider).write(calendarLayersPreference(), stored);
}

} // namespace tolvik
