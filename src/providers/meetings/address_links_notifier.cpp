#include "providers/meetings/address_links_notifier.h"

#include "providers/meetings/meetings_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

AddressLinksRead AddressLinksRead::fromMeeting(const ScheduledCall& meeting)
{
    AddressLinksRead read;
    read.updatedAt = meeting.updatedAt;
    for (const CalendarPerson& person : meeting.people) {
        if (!person.userId && person.email)
            read.guests.insert(person.email->toLower(), person);
    }
    return read;
}

AddressLinksState AddressLinksState::_copy(std::optional<QMap<QString, AddressIdentity>> identities_,
                                           std::optional<QSet<QString>> pending_,
                                           std::optional<QMap<QString, QString>> errors_,
                                           std::optional<QMap<QString, AddressLinksRead>> reads_) const
{
    return {identities_ ? std::move(*identities_) : identities, pending_ ? std::move(*pending_) : pending,
            errors_ ? std::move(*errors_) : errors, reads_ ? std::move(*reads_) : reads};
}

bool AddressLinksState::readStands(const QString& meetingId, Instant updatedAt) const
{
    const auto it = reads.constFind(meetingId);
    return it != reads.constEnd() && !(updatedAt > it->updatedAt);
}

CalendarPerson AddressLinksState::resolve(const CalendarPerson& person, const QString& meetingId,
                                          Instant updatedAt) const
{
    if (!person.email)
        return person;
    const QString address = person.email->toLower();
    const auto identity = identities.constFind(address);
    if (identity != identities.constEnd())
        return person.named(identity->memberId, identity->name, identity->linked);
    if (readStands(meetingId, updatedAt))
        return reads[meetingId].guests.value(address, person);
    return person;
}

AddressLinksNotifier::AddressLinksNotifier(Actions actions)
    : StateNotifier(AddressLinksState{}), _actions(std::move(actions))
{
}

QString AddressLinksNotifier::linkFailureText(const std::exception_ptr& error)
{
    // Any other failure gets the general text below.
    if (const auto* refusal = failureAs<BackendApiException>(error)) {
        if (refusal->status() == 404)
            return QStringLiteral("Couldn't link: they aren't in your workspaces.");
        if (refusal->status() == 422)
            return QStringLiteral("Couldn't link: you've linked too many addresses.");
    }
    return QStringLiteral("Couldn't link. Try again.");
}

QString AddressLinksNotifier::unlinkFailureText(const std::exception_ptr&)
{
    return QStringLiteral("Couldn't unlink. Try again.");
}

QCoro::Task<void> AddressLinksNotifier::link(CalendarPerson guest, QString meetingId, QString memberId, QString name)
{
    std::function<QCoro::Task<void>(QString)> action = [link = _actions.link, memberId](QString address) {
        return link(std::move(address), memberId);
    };
    QCoro::Task<void> writing = _write(std::move(guest), &AddressLinksNotifier::linkFailureText, std::move(meetingId),
                                       std::move(action), AddressIdentity{true, memberId, std::move(name)});
    co_await writing;
}

QCoro::Task<void> AddressLinksNotifier::unlink(CalendarPerson guest, QString meetingId)
{
    const QString shownAs = guest.email.value_or(QString());
    QCoro::Task<void> writing = _write(std::move(guest), &AddressLinksNotifier::unlinkFailureText,
                                       std::move(meetingId), _actions.unlink, AddressIdentity{false, std::nullopt, shownAs});
    co_await writing;
}

QCoro::Task<void> AddressLinksNotifier::_write(CalendarPerson person,
                                               QString (*failureText)(const std::exception_ptr&), QString meetingId,
                                               std::function<QCoro::Task<void>(QString)> action,
                                               AddressIdentity identity)
{
    if (!person.email || isDisposed())
        co_return;
    const QString address = person.email->toLower();
    // One write per address: a second request while one runs is dropped.
    if (state().pending.contains(address))
        co_return;
    {
        AddressLinksState now = state();
        now.identities.insert(address, identity);
        now.pending.insert(address);
        now.errors.remove(address);
        setState(std::move(now));
    }

    QPointer<AddressLinksNotifier> self(this);
    std::optional<QString> failure;
    try {
        co_await action(address);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || self->isDisposed())
        co_return;

    AddressLinksState now = state();
    now.pending.remove(address);
    if (failure) {
        // The overlay goes; no earlier identity comes back.
        now.identities.remove(address);
        now.errors.insert(address, *failure);
    }
    setState(std::move(now));

    QCoro::Task<void> settling = _settle(std::move(meetingId), address);
    co_await settling;
}

QCoro::Task<void> AddressLinksNotifier::_settle(QString meetingId, QString address)
{
    const int seq = ++_readSeq;
    QPointer<AddressLinksNotifier> self(this);
    std::optional<ScheduledCall> meeting;
    try {
        meeting = co_await _actions.read(meetingId);
    } catch (...) {
        // A failed re-read changes nothing; the overlay waits for a later settle.
        logCaughtFailure(logCategory("meetings"), "reading the meeting again after an address link", QtInfoMsg);
        co_return;
    }
    if (!self || self->isDisposed())
        co_return;
    const bool fresh = _appliedSeq.value(meetingId, 0) < seq;
    if (fresh) {
        _appliedSeq.insert(meetingId, seq);
        if (_actions.apply)
            _actions.apply(*meeting);
        if (!self || self->isDisposed())
            co_return;
    }
    // A newer write on the address keeps its overlay.
    if (state().pending.contains(address))
        co_return;
    AddressLinksState now = state();
    now.identities.remove(address);
    if (fresh)
        now.reads.insert(meetingId, AddressLinksRead::fromMeeting(*meeting));
    setState(std::move(now));
}

void AddressLinksNotifier::dropStaleRead(const QString& meetingId, Instant updatedAt)
{
    const AddressLinksState& now = state();
    if (!now.reads.contains(meetingId) || now.readStands(meetingId, updatedAt))
        return;
    AddressLinksState next = now;
    next.reads.remove(meetingId);
    setState(std::move(next));
}

QList<User> addressLinkCandidates(const QList<TeamMember>& members)
{
    QList<User> users;
    QSet<QString> seen;
    for (const TeamMember& member : members) {
        const QString name = member.displayName.value_or(QString()).trimmed();
        if (member.role == TeamMemberRole::guest || name.isEmpty() || seen.contains(member.userId))
            continue;
        seen.insert(member.userId);
        User user;
        user.id = member.userId;
        user.displayName = name;
        user.avatarUrl = member.avatarUrl;
        users.append(user);
    }
    std::stable_sort(users.begin(), users.end(), [](const User& a, const User& b) {
        return a.displayName.toLower() < b.displayName.toLower();
    });
    return users;
}

const Provider<AddressLinksNotifier> addressLinksProvider{"addressLinksProvider", [](StateContainer& container) {
    StateContainer* owner = &container;
    AddressLinksNotifier::Actions actions;
    UserService* users = nullptr;
    if (AccountSession* session = sessionOf(container))
        users = &session->users();
    actions.link = [users](QString address, QString memberId) -> QCoro::Task<void> {
        if (!users)
            throw NotSignedInException();
        co_await users->linkAddress(std::move(address), std::move(memberId));
    };
    actions.unlink = [users](QString address) -> QCoro::Task<void> {
        if (!users)
            throw NotSignedInException();
        co_await users->unlinkAddress(std::move(address));
    };
    actions.read = [tokens = sessionTokensOf(container)](QString meetingId) -> QCoro::Task<ScheduledCall> {
        const ScheduledCallService meetings{BackendJsonClient(tokens)};
        co_return co_await meetings.getScheduledCallById(std::move(meetingId));
    };
    actions.apply = [owner](const ScheduledCall& meeting) {
        MeetingsNotifier& meetings = owner->read(meetingsProvider);
        const QList<ScheduledCall>& upcoming = meetings.state().upcoming;
        const bool shown = std::any_of(upcoming.begin(), upcoming.end(),
                                       [&meeting](const ScheduledCall& known) { return known.id == meeting.id; });
        if (shown)
            meetings.applyMeeting(meeting);
    };
    auto notifier = std::make_unique<AddressLinksNotifier>(std::move(actions));
    // Another signed-in user gets a new notifier with empty state.
    auto& userId = container.read(meetingsUserIdProvider);
    QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(),
                     [owner] { owner->invalidate(addressLinksProvider); }, Qt::QueuedConnection);
    return notifier;
}};

} // namespace tolvik
