#include "providers/calendar/scheduling_providers.h"

#include "utils/async/async_errors.h"

#include "database/wallet/currency_cache_helper.h"
#include "database/wallet/snapshot_cache.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <tuple>

namespace tolvik {
namespace {

QString schedulingFailureText(const std::exception& failure)
{
    if (const auto* meetings = dynamic_cast<const CommandRefusal*>(&failure))
        return meetings->text();
    return QString::fromUtf8(failure.what());
}

// Another signed-in user gets a new holder (on a later turn, never while it is being read).
template <typename Holder>
void schedulingRebuildOnUserChange(StateContainer& container, Holder& holder, const Provider<Holder>& provider)
{
    QPointer<StateContainer> owner(&container);
    QObject::connect(&container.read(signedInUserIdProvider), &StateNotifierBase::changed, &holder, [owner, &provider] {
        if (owner)
            owner->invalidate(provider);
    }, Qt::QueuedConnection);
}

const ScheduledCallService* schedulingServiceOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    if (!session || session->userId().isEmpty())
        return nullptr;
    return &ScheduledCallService::of(*session);
}

} // namespace

MeetingInvitesNotifier::MeetingInvitesNotifier(QString meetingId, const ScheduledCallService* service,
                                               ChatInboxRouter* inbox)
    : StateNotifier<std::optional<QList<MeetingInvite>>>(std::nullopt)
    , _meetingId(std::move(meetingId))
    , _service(service)
{
    if (!inbox)
        return;
    _events = QObject::connect(inbox, &ChatInboxRouter::meetingInvites, this, [this](const InboxEvent& event) {
        if (isDisposed() || event.kind != QLatin1String("meetings.invites"))
            return;
        const auto id = event.data.is_object() ? event.data.find("scheduled_call_id") : event.data.end();
        if (id == event.data.end() || !id->is_string() || id->get<QString>() != _meetingId)
            return;
        const auto invites = event.data.find("invites");
        if (invites == event.data.end())
            return;
        if (std::optional<QList<MeetingInvite>> list = MeetingInvite::listFromJson(*invites))
            setState(std::move(list));
    });
}

MeetingInvitesNotifier::~MeetingInvitesNotifier()
{
    onDispose();
}

void MeetingInvitesNotifier::onDispose()
{
    _alive.invalidate();
    QObject::disconnect(_events);
}

QCoro::Task<void> MeetingInvitesNotifier::load()
{
    if (!_service)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<QList<MeetingInvite>> invites;
    try {
        const ScheduledCall meeting = co_await _service->getScheduledCallById(_meetingId);
        if (meeting.invites)
            invites = MeetingInvite::listFromJson(
                Json::parse(meeting.invites->constData(), meeting.invites->constData() + meeting.invites->size(), nullptr, false));
    } catch (const std::exception&) {
        // Nothing is shown for a meeting that cannot be read; events may still fill it.
        co_return;
    }
    if (!alive || !invites)
        co_return;
    setState(std::move(invites));
}

BookingPageNotifier::BookingPageNotifier(const ScheduledCallService* service)
    : StateNotifier<BookingPageState>(BookingPageState{})
    , _service(service)
{
}

BookingPageNotifier::~BookingPageNotifier()
{
    onDispose();
}

void BookingPageNotifier::onDispose()
{
    _alive.invalidate();
}

QCoro::Task<void> BookingPageNotifier::load()
{
    const AliveGuard alive = _alive.guard();
    std::optional<BookingPageSettings> read;
    std::optional<QString> error;
    try {
        if (!_service)
            throw CommandRefusal::notSignedIn();
        read = co_await _service->getBookingPage();
    } catch (const std::exception& failure) {
        error = schedulingFailureText(failure);
    }
    if (!alive)
        co_return;
    BookingPageState next = state();
    next.saving = false;
    next.error = error;
    if (read)
        next.settings = std::move(read);
    setState(std::move(next));
}

QCoro::Task<bool> BookingPageNotifier::save(BookingPageSettings settings)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<BookingPageSettings> before = state().settings;
    setState(BookingPageState{settings, true, std::nullopt});
    std::optional<BookingPageSettings> stored;
    QString error;
    try {
        if (!_service)
            throw CommandRefusal::notSignedIn();
        stored = co_await _service->updateBookingPage(std::move(settings));
    } catch (const std::exception& failure) {
        error = schedulingFailureText(failure);
    }
    const bool gone = !alive;
    if (stored) {
        if (!gone)
            setState(BookingPageState{std::move(stored), false, std::nullopt});
        co_return true;
    }
    if (!gone)
        setState(BookingPageState{before, false, error});
    co_return false;
}

Json busyHiddenToJson(const QSet<HiddenBusyBlock>& hidden)
{
    QList<HiddenBusyBlock> sorted(hidden.begin(), hidden.end());
    // A stable order, so one set is always written the same.
    std::sort(sorted.begin(), sorted.end(), [](const HiddenBusyBlock& a, const HiddenBusyBlock& b) {
        return std::tie(a.source, a.eventId) < std::tie(b.source, b.eventId);
    });
    Json list = Json::array();
    for (const HiddenBusyBlock& block : sorted)
        list.push_back(Json{{"source", block.source}, {"event_id", block.eventId}});
    return list;
}

QSet<HiddenBusyBlock> busyHiddenFromJson(const Json& payload)
{
    QSet<HiddenBusyBlock> out;
    if (!payload.is_array())
        return out;
    for (const Json& element : payload) {
        if (!element.is_object())
            continue;
        const auto source = element.find("source");
        const auto eventId = element.find("event_id");
        if (source != element.end() && source->is_string() && eventId != element.end() && eventId->is_string())
            out.insert(HiddenBusyBlock{eventId->get<QString>(), source->get<QString>()});
    }
    return out;
}

BusyHiddenNotifier::BusyHiddenNotifier(const ScheduledCallService* service, SnapshotCache* snapshots, int maxPages)
    : StateNotifier<BusyHiddenState>(BusyHiddenState{})
    , _service(service)
    , _snapshots(snapshots)
    , _maxPages(std::max(1, maxPages))
{
    if (_service)
        spawn(start(), "hidden busy blocks");
}

BusyHiddenNotifier::~BusyHiddenNotifier()
{
    onDispose();
}

void BusyHiddenNotifier::onDispose()
{
    _alive.invalidate();
}

QCoro::Task<void> BusyHiddenNotifier::start()
{
    const AliveGuard alive = _alive.guard();
    co_await hydrate();
    if (!alive)
        co_return;
    co_await load();
}

QCoro::Task<void> BusyHiddenNotifier::hydrate()
{
    if (!_snapshots)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<Json> payload;
    try {
        payload = co_await _snapshots->read(QString::fromLatin1(kSnapshotKey));
    } catch (const std::exception&) {
        // An unreadable local copy: the backend's list follows.
        co_return;
    }
    if (!alive || state().loaded || !payload || !payload->is_array())
        co_return;
    BusyHiddenState next = state();
    next.hidden = busyHiddenFromJson(*payload);
    next.loaded = true;
    setState(std::move(next));
}

QCoro::Task<void> BusyHiddenNotifier::load()
{
    if (!_service)
        co_return;
    const AliveGuard alive = _alive.guard();
    // Read once: the holder may go while a page is out, and then no further page is asked for.
    const ScheduledCallService* service = _service;
    const int maxPages = _maxPages;
    QSet<HiddenBusyBlock> fetched;
    bool complete = false;
    try {
        std::optional<QString> cursor;
        for (int pages = 0; pages < maxPages; ++pages) {
            const HiddenBusyPage page = co_await service->listHiddenBusy(cursor);
            if (!alive)
                co_return;
            for (const HiddenBusyBlock& block : page.items)
                fetched.insert(block);
            if (!page.nextCursor || page.nextCursor->isEmpty()) {
                complete = true;
                break;
            }
            cursor = page.nextCursor;
        }
    } catch (const std::exception&) {
        // The set held (hydrated or loaded before) stays.
        co_return;
    }
    if (!alive)
        co_return;
    BusyHiddenState next = state();
    // Cut short, the list is only part of the truth: what was known before stays.
    if (!complete)
        fetched.unite(next.hidden);
    // Changes in flight keep their optimistic value.
    for (const HiddenBusyBlock& key : std::as_const(next.saving)) {
        if (next.hidden.contains(key))
            fetched.insert(key);
        else
            fetched.remove(key);
    }
    next.hidden = std::move(fetched);
    next.loaded = true;
    setState(std::move(next));
    if (complete)
        writeSnapshot();
}

QCoro::Task<bool> BusyHiddenNotifier::setHidden(HiddenBusyBlock key, bool hidden)
{
    if (state().saving.contains(key))
        co_return false;
    if (state().hidden.contains(key) == hidden)
        co_return true;
    const AliveGuard alive = _alive.guard();
    BusyHiddenState next = state();
    if (hidden)
        next.hidden.insert(key);
    else
        next.hidden.remove(key);
    next.saving.insert(key);
    setState(std::move(next));
    std::exception_ptr failure;
    try {
        if (!_service)
            throw CommandRefusal::notSignedIn();
        co_await _service->setBusyHidden(key, hidden);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return true;
    }
    BusyHiddenState after = state();
    after.saving.remove(key);
    if (failure) {
        if (hidden)
            after.hidden.remove(key);
        else
            after.hidden.insert(key);
        setState(std::move(after));
        std::rethrow_exception(failure);
    }
    setState(std::move(after));
    writeSnapshot();
    co_return true;
}

void BusyHiddenNotifier::writeSnapshot()
{
    if (!_snapshots)
        return;
    spawn(_snapshots->save(QString::fromLatin1(kSnapshotKey), busyHiddenToJson(state().hidden)), "hidden busy snapshot");
}

const FamilyProvider<MeetingInvitesNotifier, QString> meetingInvitesProvider{
    "meetingInvitesProvider",
    [](StateContainer& container, const QString& meetingId) {
        AccountSession* session = sessionOf(container);
        const bool signedIn = session && !session->userId().isEmpty();
        auto holder = std::make_unique<MeetingInvitesNotifier>(meetingId, schedulingServiceOf(container),
                                                               signedIn ? &session->inboxRouter() : nullptr);
        spawn(holder->load(), "meeting invites");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

const Provider<BookingPageNotifier> bookingPageProvider{"bookingPageProvider", [](StateContainer& container) {
    auto holder = std::make_unique<BookingPageNotifier>(schedulingServiceOf(container));
    schedulingRebuildOnUserChange(container, *holder, bookingPageProvider);
    spawn(holder->load(), "booking page");
    return holder;
}};

const Provider<BusyHiddenNotifier> busyHiddenProvider{"busyHiddenProvider", [](StateContainer& container) {
    const ScheduledCallService* service = schedulingServiceOf(container);
    SnapshotCache* snapshots = service ? container.read(walletCacheProvider).state() : nullptr;
    auto holder = std::make_unique<BusyHiddenNotifier>(service, snapshots);
    schedulingRebuildOnUserChange(container, *holder, busyHiddenProvider);
    return holder;
}};

QString busyChangeFailureText(const std::exception_ptr& failure)
{
    if (const auto* refusal = failureAs<CommandRefusal>(failure); refusal && refusal->status() == 422)
        return refusal->message();
    return QStringLiteral("Couldn't change whether this event shows as busy");
}

} // namespace tolvik
