#include "providers/dashboard/attention_notifier.h"

#include "providers/dashboard/attention_service_provider.h"
#include "services/dashboard/attention_service.h"
#include "services/chat/api_error_message.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

// The calls go to the service of the account the holder was made for.
AttentionCalls attentionServiceCalls(AttentionService* service)
{
    AttentionCalls calls;
    calls.answer = [service](QString itemId, AnswerId answer, std::optional<QString> actorId,
                             std::optional<QString> teamId, std::optional<QString> text,
                             std::optional<Instant> until) {
        return service->answer(std::move(itemId), answer, std::move(actorId), std::move(teamId), std::move(text), until);
    };
    calls.undoAnswer = [service](QString answerId) { return service->undoAnswer(std::move(answerId)); };
    calls.restore = [service](QString itemId) { return service->restore(std::move(itemId)); };
    return calls;
}

} // namespace

std::optional<AttentionDoneRecord> AttentionListState::doneFor(const QString& itemId) const
{
    for (const AttentionDoneRecord& record : done) {
        if (record.item.id == itemId)
            return record;
    }
    return std::nullopt;
}

const Provider<ValueNotifier<AttentionCalls>> attentionCallsProvider{
    "attentionCallsProvider",
    [](StateContainer& c) {
        return std::make_unique<ValueNotifier<AttentionCalls>>(attentionServiceCalls(c.read(attentionServiceProvider).state()));
    }};

const Provider<AttentionNotifier> attentionProvider{
    "attentionProvider",
    [](StateContainer& c) {
        auto holder = std::make_unique<AttentionNotifier>(c.read(attentionCallsProvider).state());
        AttentionNotifier* target = holder.get();
        listen(c.read(ownUserIdProvider), target, [target](const std::optional<QString>&) { target->resetForAccount(); });
        return holder;
    }};

AttentionNotifier::AttentionNotifier(AttentionCalls calls) : StateNotifier(AttentionListState{}), _calls(std::move(calls)) {}

void AttentionNotifier::resetForAccount()
{
    ++_generation;
    setState(AttentionListState{});
}

void AttentionNotifier::setItems(QList<AttentionItem> items)
{
    AttentionListState next = state();
    next.items = std::move(items);
    setState(std::move(next));
}

void AttentionNotifier::complete(AttentionListState& next, const AttentionItem& item, const QString& label,
                                 bool undoable, std::optional<QString> answerId) const
{
    next.items.removeIf([&](const AttentionItem& i) { return i.id == item.id; });
    next.done.removeIf([&](const AttentionDoneRecord& r) { return r.item.id == item.id; });
    next.done.prepend(AttentionDoneRecord{item, label, undoable, std::move(answerId)});
    next.failed.remove(item.id);
}

void AttentionNotifier::reopen(AttentionListState& next, const AttentionItem& item, qsizetype position) const
{
    next.done.removeIf([&](const AttentionDoneRecord& r) { return r.item.id == item.id; });
    if (std::any_of(next.items.cbegin(), next.items.cend(), [&](const AttentionItem& i) { return i.id == item.id; }))
        return;
    next.items.insert(std::clamp<qsizetype>(position, 0, next.items.size()), item);
}

void AttentionNotifier::replace(AttentionListState& next, const AttentionItem& from, const AttentionItem& to) const
{
    for (AttentionItem& entry : next.items) {
        if (entry.id == from.id)
            entry = to;
    }
    next.failed.remove(from.id);
}

QCoro::Task<std::optional<AnswerResult>> AttentionNotifier::answer(AttentionItem item, AnswerId answer,
                                                                   std::optional<QString> actorId,
                                                                   std::optional<QString> teamId,
                                                                   std::optional<QString> text,
                                                                   std::optional<Instant> until)
{
    if (state().busy.contains(item.id))
        co_return std::nullopt;
    const AnswerSpec& spec = specOf(answer);
    qsizetype position = -1;
    for (qsizetype i = 0; i < state().items.size(); ++i) {
        if (state().items[i].id == item.id) {
            position = i;
            break;
        }
    }
    const bool leaves = answer == AnswerId::notMine || answer == AnswerId::notImportant;
    const std::optional<AttentionItem> snoozed =
        answer == AnswerId::later && until ? std::optional<AttentionItem>(item.copyWith(AttentionState::later, *until)) : std::nullopt;

    AttentionListState next = state();
    if (leaves)
        complete(next, item, spec.doneLabel, false, std::nullopt);
    else if (snoozed)
        replace(next, item, *snoozed);
    next.busy.insert(item.id, busyKeyFor(answer));
    next.failed.remove(item.id);
    next.answered.remove(item.id);
    setState(std::move(next));

    QPointer<StateNotifierBase> self(this);
    const AttentionCalls calls = _calls;
    const quint64 generation = _generation;
    AnswerResult result;
    try {
        result = co_await calls.answer(item.id, answer, actorId, teamId, text, until);
    } catch (const std::exception& error) {
        if (!self || isDisposed() || _generation != generation)
            co_return std::nullopt;
        AttentionListState back = state();
        back.busy.remove(item.id);
        if (leaves)
            reopen(back, item, position < 0 ? 0 : position);
        else if (snoozed)
            replace(back, *snoozed, item);
        back.failed.insert(item.id, apiErrorMessage(error));
        setState(std::move(back));
        co_return std::nullopt;
    }
    if (!self || isDisposed())
        co_return result;
    if (_generation != generation)
        co_return std::nullopt;
    AttentionListState after = state();
    after.busy.remove(item.id);
    if (answer != AnswerId::later) {
        if (result.ends == AnswerEnds::me || result.ends == AnswerEnds::everyone)
            complete(after, item, spec.doneLabel, result.canUndo, result.answerId);
        else if (answer != AnswerId::ask)
            after.answered.insert(item.id, Answered{answer, result.answerId, result.effect, result.canUndo});
    }
    setState(std::move(after));
    co_return result;
}

QCoro::Task<void> AttentionNotifier::undo(QString itemId)
{
    if (state().busy.contains(itemId))
        co_return;
    QPointer<StateNotifierBase> self(this);
    const AttentionCalls calls = _calls;
    const quint64 generation = _generation;
    if (!state().answered.contains(itemId)) {
        const std::optional<AttentionDoneRecord> record = state().doneFor(itemId);
        if (!record || !record->undoable)
            co_return;
        AttentionListState next = state();
        reopen(next, record->item, 0);
        setState(std::move(next));
        try {
            if (record->answerId)
                co_await calls.undoAnswer(*record->answerId);
            else
                co_await calls.restore(itemId);
        } catch (const std::exception& error) {
            if (!self || isDisposed() || _generation != generation)
                co_return;
            AttentionListState back = state();
            complete(back, record->item, record->label, true, record->answerId);
            back.failed.insert(itemId, apiErrorMessage(error));
            setState(std::move(back));
        }
        co_return;
    }
    const Answered entry = state().answered.value(itemId);
    if (!entry.canUndo || !entry.answerId)
        co_return;
    AttentionListState next = state();
    next.busy.insert(itemId, QStringLiteral("attention.undo_answer"));
    next.answered.remove(itemId);
    setState(std::move(next));
    std::optional<QString> failure;
    try {
        co_await calls.undoAnswer(*entry.answerId);
    } catch (const std::exception& error) {
        failure = apiErrorMessage(error);
    }
    if (!self || isDisposed() || _generation != generation)
        co_return;
    AttentionListState after = state();
    after.busy.remove(itemId);
    if (failure) {
        after.answered.insert(itemId, entry);
        after.failed.insert(itemId, *failure);
    }
    setState(std::move(after));
}

} // namespace tolvik
