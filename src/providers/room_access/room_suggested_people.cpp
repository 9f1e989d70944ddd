#include "providers/room_access/room_suggested_people.h"

#include "models/mail/external_publish_exception.h"
#include "providers/mail/mail_audience_provider.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/calls/call_backend_client.h"
#include "services/mail/mail_audience_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

template <typename F>
std::unique_ptr<ValueNotifier<std::shared_ptr<const F>>> suggestedOperationHolder(F operation)
{
    return std::make_unique<ValueNotifier<std::shared_ptr<const F>>>(std::make_shared<const F>(std::move(operation)));
}

QList<SuggestedPerson> suggestedWithout(const QList<SuggestedPerson>& people, const QSet<QString>& hidden)
{
    QList<SuggestedPerson> kept;
    for (const SuggestedPerson& person : people) {
        if (!hidden.contains(person.userId))
            kept.append(person);
    }
    return kept;
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const SuggestedPeopleReader>>> suggestedPeopleReaderProvider{
    "suggestedPeopleReaderProvider", [](StateContainer& container) {
        // The account's tokens: the reader is made again for the next account. The client copies
        // them into the frame before the first wait.
        const SessionTokenSource tokens = sessionTokensOf(container);
        return suggestedOperationHolder<SuggestedPeopleReader>(
            [tokens](QString roomId) -> QCoro::Task<QList<SuggestedPerson>> {
                co_return co_await CallBackendClient(tokens).suggestedPeople(std::move(roomId));
            });
    }};

const Provider<ValueNotifier<std::shared_ptr<const RoomMemberAdder>>> roomMemberAdderProvider{
    "roomMemberAdderProvider", [](StateContainer& container) {
        // The account's client: the adder is made again for the next account.
        std::shared_ptr<MailAudienceService> mail = mailAudienceOf(&container);
        return suggestedOperationHolder<RoomMemberAdder>([mail](QString roomId, QString userId) -> QCoro::Task<void> {
            // The frame keeps the client: the holder may go while the call runs.
            const std::shared_ptr<MailAudienceService> service = mail;
            const QStringList userIds(std::move(userId));
            co_await service->addInternalMembers(std::move(roomId), userIds, std::nullopt, false);
        });
    }};


const Provider<ValueNotifier<std::shared_ptr<const SuggestionDismisser>>> suggestionDismisserProvider{
    "suggestionDismisserProvider", [](StateContainer& container) {
        const SessionTokenSource tokens = sessionTokensOf(container);
        return suggestedOperationHolder<SuggestionDismisser>([tokens](QString callId, QString userId) -> QCoro::Task<void> {
            co_await CallBackendClient(tokens).dismissSuggestion(std::move(callId), std::move(userId));
        });
    }};

const Provider<ValueNotifier<std::shared_ptr<const SpeakerLabelRenamerSource>>> roomSpeakerRenamerProvider{
    "roomSpeakerRenamerProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const SpeakerLabelRenamerSource>>>(nullptr);
    }};

const FamilyProvider<RoomSuggestedPeopleNotifier, QString> roomSuggestedPeopleProvider{
    "roomSuggestedPeopleProvider",
    [](StateContainer& container, const QString& roomId) {
        RoomSuggestedPeopleNotifier::Operations operations;
        operations.read = *container.read(suggestedPeopleReaderProvider).state();
        operations.add = *container.read(roomMemberAdderProvider).state();
        operations.refresh = *container.read(roomParticipantsRefresherProvider).state();
        if (const auto renamer = container.read(roomSpeakerRenamerProvider).state(); renamer && *renamer)
            operations.rename = (*renamer)(container);
        operations.dismiss = *container.read(suggestionDismisserProvider).state();
        auto holder = std::make_unique<RoomSuggestedPeopleNotifier>(roomId, std::move(operations));
        spawn(holder->load(), "room suggested people");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

QList<SuggestedPerson> RoomSuggestedPeopleState::shown(const std::optional<QString>& callId) const
{
    const QList<SuggestedPerson> all = people.people.value_or(QList<SuggestedPerson>());
    if (!callId)
        return all;
    QList<SuggestedPerson> onCall;
    for (const SuggestedPerson& person : all) {
        if (person.callId == *callId || person.callIds.contains(*callId))
            onCall.append(person);
    }
    return onCall;
}

RoomSuggestedPeopleState RoomSuggestedPeopleState::copyWith(std::optional<SuggestedPeopleRead> nextPeople,
                                                            std::optional<QSet<QString>> nextAdding,
                                                            std::optional<QMap<QString, QString>> nextFailures) const
{
    RoomSuggestedPeopleState next = *this;
    if (nextPeople)
        next.people = std::move(*nextPeople);
    if (nextAdding)
        next.adding = std::move(*nextAdding);
    if (nextFailures)
        next.failures = std::move(*nextFailures);
    return next;
}

QString suggestedPeopleReason(std::exception_ptr error)
{
    // Any other failure reads the same.
    if (const auto* refusal = failureAs<ExternalPublishException>(error)) {
        if (!refusal->message().isEmpty())
            return refusal->message();
    } else if (const auto* refused = failureAs<BackendApiException>(error)) {
        if (refused->status() && *refused->status() < 500 && !refused->message().isEmpty())
            return refused->message();
    }
    return QStringLiteral("Try again.");
}

RoomSuggestedPeopleNotifier::RoomSuggestedPeopleNotifier(QString roomId, Operations operations)
    : StateNotifier(RoomSuggestedPeopleState{}), _roomId(std::move(roomId)), _operations(std::move(operations))
{
}

QList<SuggestedPerson> RoomSuggestedPeopleNotifier::visible(const QList<SuggestedPerson>& people) const
{
    return suggestedWithout(people, _hidden);
}

std::optional<QList<SuggestedPerson>> RoomSuggestedPeopleNotifier::currentList() const
{
    return state().people.people;
}

QCoro::Task<void> RoomSuggestedPeopleNotifier::load()
{
    QPointer<RoomSuggestedPeopleNotifier> self(this);
    const QString roomId = _roomId;
    const SuggestedPeopleReader read = _operations.read;
    try {
        QList<SuggestedPerson> people = co_await read(roomId);
        if (!self || self->isDisposed())
            co_return;
        setState(state().copyWith(SuggestedPeopleRead{SuggestedPeopleRead::Phase::loaded, visible(people)}));
    } catch (...) {
        // A list read before stays shown; only a first read reports the failure.
        if (self && !self->isDisposed() && !state().people.people)
            setState(state().copyWith(SuggestedPeopleRead{SuggestedPeopleRead::Phase::failed, std::nullopt}));
    }
}

QCoro::Task<bool> RoomSuggestedPeopleNotifier::add(SuggestedPerson person, std::optional<QString> renameOn)
{
    const QString userId = person.userId;
    if (state().adding.contains(userId))
        co_return false;
    QPointer<RoomSuggestedPeopleNotifier> self(this);
    const QString roomId = _roomId;
    const Operations operations = _operations;
    {
        QSet<QString> adding = state().adding;
        adding.insert(userId);
        QMap<QString, QString> failures = state().failures;
        failures.remove(userId);
        setState(state().copyWith(std::nullopt, adding, failures));
    }
    std::exception_ptr failure;
    try {
        co_await operations.add(roomId, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && !self->isDisposed()) {
            QSet<QString> adding = state().adding;
            adding.remove(userId);
            QMap<QString, QString> failures = state().failures;
            failures.insert(userId, QStringLiteral("Couldn't add ") + person.displayName + QStringLiteral(". ")
                                        + suggestedPeopleReason(failure));
            setState(state().copyWith(std::nullopt, adding, failures));
        }
        co_return false;
    }
    if (self && !self->isDisposed()) {
        _hidden.insert(userId);
        SuggestedPeopleRead read = state().people;
        if (read.people)
            read.people = visible(*read.people);
        QSet<QString> adding = state().adding;
        adding.remove(userId);
        setState(state().copyWith(read, adding));
    }
    spawn(operations.refresh(roomId), "suggested person roster refresh");
    const QString name = person.displayName.trimmed();
    if (operations.rename && !name.isEmpty() && !person.speaker.isEmpty()) {
        try {
            co_await operations.rename(renameOn.value_or(person.callId), person.speaker, name, userId, false);
        } catch (...) {
            // The member is added; a transcript label left unnamed is no failure.
            logCaughtFailure(logCategory("room_access"), "naming the added person in the transcript", QtDebugMsg);
        }
    }
    if (self && !self->isDisposed())
        co_await self->load();
    co_return true;
}

QCoro::Task<void> RoomSuggestedPeopleNotifier::dismiss(SuggestedPerson person)
{
    const std::optional<QList<SuggestedPerson>> before = currentList();
    if (!before)
        co_return;
    qsizetype position = -1;
    for (qsizetype i = 0; i < before->size(); ++i) {
        if (before->at(i).userId == person.userId) {
            position = i;
            break;
        }
    }
    if (position < 0 || state().adding.contains(person.userId))
        co_return;
    QPointer<RoomSuggestedPeopleNotifier> self(this);
    const SuggestionDismisser dismisser = _operations.dismiss;
    _hidden.insert(person.userId);
    {
        SuggestedPeopleRead read = state().people;
        read.people = visible(*before);
        QMap<QString, QString> failures = state().failures;
        failures.remove(person.userId);
        setState(state().copyWith(read, std::nullopt, failures));
    }
    std::exception_ptr failure;
    try {
        co_await dismisser(person.callId, person.userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->isDisposed())
        co_return;
    if (!failure) {
        co_await self->load();
        co_return;
    }
    _hidden.remove(person.userId);
    SuggestedPeopleRead read = state().people;
    QList<SuggestedPerson> list = read.people.value_or(QList<SuggestedPerson>());
    bool there = false;
    for (const SuggestedPerson& shown : list)
        there = there || shown.userId == person.userId;
    if (!there)
        list.insert(std::min(position, list.size()), person);
    read.people = list;
    QMap<QString, QString> failures = state().failures;
    failures.insert(person.userId, QStringLiteral("Couldn't hide this suggestion. ") + suggestedPeopleReason(failure));
    setState(state().copyWith(read, std::nullopt, failures));
}

} // namespace tolvik
