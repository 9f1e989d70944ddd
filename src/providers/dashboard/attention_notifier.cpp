#include "providers/dashboard/attention_notifier.h"

#include "providers/dashboard/attention_commands.h"
#include "providers/dashboard/attention_service_provider.h"
#include "services/dashboard/attention_service.h"
#include "providers/session/account_session_provider.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "services/auth_http/api_error_message.h"
#include "services/backend/api_errors.h"
#include "models/agents/approval_outcome.h"
#include "utils/json/json_read.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/json/arg_text.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

#include <QPointer>
#include <QUuid>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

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
    calls.dismiss = [service](QString itemId) { return service->dismiss(std::move(itemId)); };
    calls.list = [service](std::optional<QString> cursor) { return service->list(std::move(cursor)); };
    calls.readCache = [service](QString userId) { return service->readCache(std::move(userId)); };
    calls.writeCache = [service](QString userId, AttentionPage page) { service->writeCache(std::move(userId), std::move(page)); };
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

std::optional<AttentionItem> AttentionListState::itemFor(const QString& itemId) const
{
    for (const AttentionItem& item : items) {
        if (item.id == itemId)
            return item;
    }
    if (const std::optional<AttentionDoneRecord> record = doneFor(itemId))
        return record->item;
    return std::nullopt;
}

const Provider<ValueNotifier<AttentionCalls>> attentionCallsProvider{
    "attentionCallsProvider",
    [](StateContainer& c) {
        return std::make_unique<ValueNotifier<AttentionCalls>>(attentionServiceCalls(c.read(attentionServiceProvider).state()));
    }};

const Computed<std::optional<QString>> attentionUserIdProvider{
    "attentionUserIdProvider", [](Watch& w) -> std::optional<QString> {
        if (!w.watch(featurePolicyDecisionProvider(AppFeature::dashboard)).visible)
            return std::nullopt;
        return w.watch(ownUserIdProvider);
    }};

const Provider<AttentionNotifier> attentionProvider{
    "attentionProvider",
    [](StateContainer& c) {
        const std::optional<QString> userId = c.read(attentionUserIdProvider).state();
        auto holder = std::make_unique<AttentionNotifier>(c.read(attentionCallsProvider).state(), userId,
                                                          c.read(attentionCommandsProvider).state(),
                                                          c.read(attentionReplySenderProvider).state());
        AttentionNotifier* target = holder.get();
        // Another user: nothing of the last one stays, and that user's copy is painted.
        // Another user, or the feature switched off or on: nothing of the last list stays.
        listen(c.read(attentionUserIdProvider), target,
               [target](const std::optional<QString>& next) { target->resetForAccount(next); });
        // Followed even while the feature is off: a refresh without a user sends nothing.
        if (AccountSession* session = sessionOf(c)) {
            QPointer<ChatInboxRouter> router(&session->inboxRouter());
            target->followRealtime(
                [router](std::function<void(InboxEvent)> sink) {
                    if (!router)
                        return std::function<void()>([] {});
                    router->startForCurrentUser();
                    const auto connection =
                        QObject::connect(router.data(), &ChatInboxRouter::attention, router.data(),
                                         [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
                    return std::function<void()>([connection] { QObject::disconnect(connection); });
                },
                gatewayOpenings(session->gateway()));
        }
        return holder;
    }};

const Computed<int> attentionOpenCountProvider{"attentionOpenCountProvider", [](Watch& w) {
    return int(std::clamp<qint64>(w.watch(attentionProvider).counts.open, 0, std::numeric_limits<int>::max()));
}};

namespace {

bool attentionIsGone(const std::exception& error)
{
    const auto* backend = dynamic_cast<const BackendApiException*>(&error);
    return backend && backend->status() == 404;
}

// An approval someone else answered first (409 "Approval already answered") or that is gone: what
// the done row says instead of a failure, naming who answered when the refusal says; none for any
// other failure.
// "Approved by Ada Lind": a decision and who made it as a done row says it; none without a name.
std::optional<QString> attentionAnsweredByLabel(const std::optional<QString>& status, const std::optional<QString>& who)
{
    if (!who || who->trimmed().isEmpty())
        return std::nullopt;
    if (status == QLatin1String("approved"))
        return QStringLiteral("Approved by ") + who->trimmed();
    if (status == QLatin1String("rejected"))
        return QStringLiteral("Rejected by ") + who->trimmed();
    return QStringLiteral("Answered by ") + who->trimmed();
}

std::optional<QString> attentionSpentApprovalLabel(const AttentionAction& action, const std::exception& error)
{
    if (!action.command.startsWith(QLatin1String("approval.")))
        return std::nullopt;
    // The approval calls refuse with an ApiError; other sends with a BackendApiException.
    const auto* backend = dynamic_cast<const BackendApiException*>(&error);
    const auto* api = dynamic_cast<const ApiError*>(&error);
    const QString text = backend ? backend->message() : QString::fromUtf8(error.what());
    if (!approvalIsSpent(text))
        return std::nullopt;
    const Json* decision = backend ? JsonRead::object(backend->error().details, "decision")
                           : api   ? JsonRead::object(api->details(), "decision")
                                   : nullptr;
    if (!decision)
        return QStringLiteral("Already answered");
    return attentionAnsweredByLabel(JsonRead::text(*decision, "status"), JsonRead::text(*decision, "decided_by_name"))
        .value_or(QStringLiteral("Already answered"));
}

qsizetype attentionPositionOf(const AttentionListState& state, const QString& itemId)
{
    for (qsizetype i = 0; i < state.items.size(); ++i) {
        if (state.items[i].id == itemId)
            return i;
    }
    return -1;
}

// Counts move only for open items.
void attentionShift(AttentionListState& next, const AttentionItem& item, qint64 delta)
{
    if (item.state == AttentionState::open)
        next.counts = next.counts.shifted(item.kind, delta);
}

} // namespace

AttentionNotifier::AttentionNotifier(AttentionCalls calls, std::optional<QString> userId, AttentionCommandTable commands,
                                     AttentionReplySender sender)
    : StateNotifier(AttentionListState{}), _calls(std::move(calls)), _userId(std::move(userId)),
      _commands(std::move(commands)), _sender(std::move(sender))
{
    if (_userId && _calls.readCache)
        spawn(paintCache(*_userId), "attention.paint_cache");
}

QCoro::Task<void> AttentionNotifier::paintCache(QString userId)
{
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const AttentionCalls calls = _calls;
    std::optional<AttentionPage> page = co_await calls.readCache(userId);
    // A copy that arrives after a backend page is ignored.
    if (!page || changedSince(generation) || !self || state().loaded)
        co_return;
    AttentionListState next = state();
    next.items = std::move(page->items);
    next.counts = std::move(page->counts);
    next.nextCursor = std::move(page->nextCursor);
    next.loaded = true;
    setState(std::move(next));
}

AttentionNotifier::~AttentionNotifier() = default;

void AttentionNotifier::followRealtime(std::function<std::function<void()>(std::function<void(InboxEvent)>)> events,
                                       std::function<std::function<void()>(std::function<void()>)> onConnect)
{
    if (_catchUp)
        _catchUp->dispose();
    QPointer<AttentionNotifier> self(this);
    GatewayCatchUp<InboxEvent>::Options options;
    options.minIntervalMs = 1000;
    options.onConnect = std::move(onConnect);
    // Items the event says were settled elsewhere leave at once, as answered by whoever did;
    // then the list is read again.
    auto apply = [self](InboxEvent event) -> QCoro::Task<void> {
        if (!self || self->isDisposed())
            co_return;
        self->settleElsewhere(event.data);
        if (self->_catchUp)
            self->_catchUp->run();
    };
    auto fetch = [self]() -> QCoro::Task<void> {
        if (!self || self->isDisposed())
            co_return;
        co_await self->refreshList();
    };
    _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(apply), std::move(fetch), std::move(events),
                                                            std::move(options));
}

void AttentionNotifier::settleElsewhere(const Json& data)
{
    AttentionListState next = state();
    bool changed = false;
    for (const Json& note : JsonRead::objectList(data, "settled")) {
        const std::optional<QString> itemId = JsonRead::text(note, "item_id");
        std::optional<AttentionItem> item;
        for (const AttentionItem& open : next.items)
            if (itemId && open.id == *itemId)
                item = open;
        // An item this client is answering itself ends with its own answer.
        if (!item || next.busy.contains(item->id))
            continue;
        const Json* by = JsonRead::object(note, "answered_by");
        const std::optional<QString> label =
            attentionAnsweredByLabel(JsonRead::text(note, "decision"), by ? JsonRead::text(*by, "name") : std::nullopt);
        complete(next, *item, label.value_or(QStringLiteral("Already answered")), false, std::nullopt);
        changed = true;
    }
    if (changed)
        setAndKeep(std::move(next));
}

void AttentionNotifier::onDispose()
{
    if (_catchUp)
        _catchUp->dispose();
}

bool AttentionNotifier::changedSince(quint64 generation) const
{
    return isDisposed() || _generation != generation;
}

void AttentionNotifier::resetForAccount(std::optional<QString> userId)
{
    ++_generation;
    _userId = std::move(userId);
    _appliedRefresh = _refreshes;
    setState(AttentionListState{});
    if (_userId && _calls.readCache)
        spawn(paintCache(*_userId), "attention.paint_cache");
}

void AttentionNotifier::setItems(QList<AttentionItem> items)
{
    AttentionListState next = state();
    next.items = std::move(items);
    setState(std::move(next));
}

void AttentionNotifier::setAndKeep(AttentionListState next)
{
    const bool listChanged =
        next.items != state().items || next.counts != state().counts || next.nextCursor != state().nextCursor;
    if (listChanged && _userId && _calls.writeCache)
        _calls.writeCache(*_userId, AttentionPage{next.items, next.counts, next.nextCursor});
    setState(std::move(next));
}

void AttentionNotifier::refreshLater()
{
    if (_userId && _calls.list)
        spawn([](QCoro::Task<bool> run) -> QCoro::Task<void> { co_await std::move(run); }(refreshList()), "attention.refresh");
}

QCoro::Task<bool> AttentionNotifier::refreshList()
{
    if (!_userId || !_calls.list)
        co_return false;
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const quint64 number = ++_refreshes;
    const AttentionCalls calls = _calls;
    AttentionPage page;
    try {
        page = co_await calls.list(std::nullopt);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return false;
        AttentionListState next = state();
        next.error = apiErrorMessage(error);
        setState(std::move(next));
        co_return false;
    }
    // An older page that arrives after a newer one was applied is dropped.
    if (!self || changedSince(generation) || number < _appliedRefresh)
        co_return false;
    _appliedRefresh = number;
    AttentionListState next = state();
    next.items = std::move(page.items);
    next.counts = std::move(page.counts);
    next.nextCursor = std::move(page.nextCursor);
    next.loaded = true;
    next.error.reset();
    setAndKeep(std::move(next));
    co_return true;
}

QCoro::Task<void> AttentionNotifier::loadMore()
{
    if (!_userId || !_calls.list || !state().nextCursor || state().loadingMore)
        co_return;
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const QString cursor = *state().nextCursor;
    const AttentionCalls calls = _calls;
    {
        AttentionListState next = state();
        next.loadingMore = true;
        setState(std::move(next));
    }
    std::optional<QString> failure;
    std::optional<AttentionPage> page;
    try {
        page = co_await calls.list(cursor);
    } catch (const std::exception& error) {
        failure = apiErrorMessage(error);
    }
    if (!self || changedSince(generation))
        co_return;
    AttentionListState next = state();
    next.loadingMore = false;
    if (failure) {
        next.error = failure;
    } else if (next.nextCursor == cursor) {
        QSet<QString> present;
        present.reserve(next.items.size());
        for (const AttentionItem& item : next.items)
            present.insert(item.id);
        for (AttentionItem& item : page->items) {
            if (!present.contains(item.id))
                next.items.append(std::move(item));
        }
        next.nextCursor = page->nextCursor;
    }
    setAndKeep(std::move(next));
}

void AttentionNotifier::loadMoreAfterBuild()
{
    if (state().error || !state().nextCursor || state().loadingMore)
        return;
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    QTimer::singleShot(0, [this, self, generation] {
        if (self && !changedSince(generation))
            spawn(loadMore(), "attention.load_more");
    });
}

void AttentionNotifier::complete(AttentionListState& next, const AttentionItem& item, const QString& label,
                                 bool undoable, std::optional<QString> answerId) const
{
    if (next.items.removeIf([&](const AttentionItem& i) { return i.id == item.id; }) > 0)
        attentionShift(next, item, -1);
    next.done.removeIf([&](const AttentionDoneRecord& r) { return r.item.id == item.id; });
    next.done.prepend(AttentionDoneRecord{item, label, undoable, std::move(answerId)});
    next.failed.remove(item.id);
}

void AttentionNotifier::reopen(AttentionListState& next, const AttentionItem& item, qsizetype position) const
{
    next.done.removeIf([&](const AttentionDoneRecord& r) { return r.item.id == item.id; });
    if (attentionPositionOf(next, item.id) >= 0)
        return;
    next.items.insert(std::clamp<qsizetype>(position, 0, next.items.size()), item);
    attentionShift(next, item, +1);
}

void AttentionNotifier::replace(AttentionListState& next, const AttentionItem& from, const AttentionItem& to) const
{
    for (AttentionItem& entry : next.items) {
        if (entry.id == from.id)
            entry = to;
    }
    attentionShift(next, from, -1);
    attentionShift(next, to, +1);
    next.failed.remove(from.id);
}

void AttentionNotifier::fail(AttentionListState& next, const QString& itemId, const std::exception& error,
                             std::function<void()> retry)
{
    next.failed.insert(itemId, RowFailure{apiErrorMessage(error), std::move(retry)});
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
    const qsizetype position = attentionPositionOf(state(), item.id);
    const bool leaves = answer == AnswerId::notMine || answer == AnswerId::notImportant;
    const std::optional<AttentionItem> snoozed =
        answer == AnswerId::later && until ? std::optional<AttentionItem>(item.copyWith(AttentionState::later, *until))
                                           : std::nullopt;

    AttentionListState next = state();
    if (leaves)
        complete(next, item, spec.doneLabel, false, std::nullopt);
    else if (snoozed)
        replace(next, item, *snoozed);
    next.busy.insert(item.id, busyKeyFor(answer));
    next.failed.remove(item.id);
    next.answered.remove(item.id);
    setAndKeep(std::move(next));

    QPointer<StateNotifierBase> self(this);
    const AttentionCalls calls = _calls;
    const quint64 generation = _generation;
    AnswerResult result;
    try {
        result = co_await calls.answer(item.id, answer, actorId, teamId, text, until);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return std::nullopt;
        AttentionListState back = state();
        back.busy.remove(item.id);
        if (leaves)
            reopen(back, item, position < 0 ? 0 : position);
        else if (snoozed)
            replace(back, *snoozed, item);
        const bool gone = attentionIsGone(error);
        if (!gone) {
            fail(back, item.id, error, [self, this, item, answer, actorId, teamId, text, until] {
                if (self && !isDisposed())
                    spawn([](QCoro::Task<std::optional<AnswerResult>> run) -> QCoro::Task<void> {
                        co_await std::move(run);
                    }(this->answer(item, answer, actorId, teamId, text, until)),
                          "attention.retry_answer");
            });
        }
        setAndKeep(std::move(back));
        if (gone)
            refreshLater();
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
    setAndKeep(std::move(after));
    if (answer != AnswerId::later)
        refreshLater();
    co_return result;
}

QCoro::Task<bool> AttentionNotifier::runAction(AttentionItem item, AttentionAction action, QString text, bool editedShown)
{
    if (state().busy.contains(item.id))
        co_return false;
    const QString label = action.doneLabel.value_or(action.label);
    if (action.command == QLatin1String("attention.dismiss") && argText(action.args, "item_id") == item.id) {
        co_await dismiss(item, label);
        co_return !state().failed.contains(item.id);
    }
    const std::optional<ActionRunner> runner = runnerFor(action);
    if (!runner)
        co_return false;
    AttentionListState next = state();
    next.busy.insert(item.id, action.id);
    next.failed.remove(item.id);
    setState(std::move(next));

    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    try {
        co_await runner->run(text, editedShown);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return false;
        AttentionListState back = state();
        back.busy.remove(item.id);
        // Answered already by someone else: nothing here to retry, the item is done.
        if (const std::optional<QString> answered = attentionSpentApprovalLabel(action, error)) {
            complete(back, item, *answered, false, std::nullopt);
            setAndKeep(std::move(back));
            refreshLater();
            co_return true;
        }
        fail(back, item.id, error, [self, this, item, action, text, editedShown] {
            if (self && !isDisposed())
                spawn([](QCoro::Task<bool> run) -> QCoro::Task<void> { co_await std::move(run); }(
                          runAction(item, action, text, editedShown)),
                      "attention.retry_action");
        });
        setState(std::move(back));
        co_return false;
    }
    if (!self || changedSince(generation))
        co_return true;
    AttentionListState after = state();
    after.busy.remove(item.id);
    complete(after, item, label, false, std::nullopt);
    setAndKeep(std::move(after));
    co_return true;
}

QCoro::Task<void> AttentionNotifier::dismiss(AttentionItem item, QString label)
{
    if (state().busy.contains(item.id))
        co_return;
    const qsizetype position = attentionPositionOf(state(), item.id);
    AttentionListState next = state();
    complete(next, item, label, true, std::nullopt);
    next.busy.insert(item.id, QStringLiteral("attention.dismiss"));
    setAndKeep(std::move(next));

    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const AttentionCalls calls = _calls;
    try {
        co_await calls.dismiss(item.id);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return;
        AttentionListState back = state();
        back.busy.remove(item.id);
        if (attentionIsGone(error)) {
            // Gone on the backend too: it stays out.
            setState(std::move(back));
            refreshLater();
            co_return;
        }
        reopen(back, item, position);
        fail(back, item.id, error, [self, this, item, label] {
            if (self && !isDisposed())
                spawn(dismiss(item, label), "attention.retry_dismiss");
        });
        setAndKeep(std::move(back));
        co_return;
    }
    if (!self || changedSince(generation))
        co_return;
    AttentionListState after = state();
    after.busy.remove(item.id);
    setState(std::move(after));
}

QCoro::Task<void> AttentionNotifier::bringBack(AttentionItem item)
{
    if (state().busy.contains(item.id))
        co_return;
    const AttentionItem open = item.copyWith(AttentionState::open, std::nullopt);
    AttentionListState next = state();
    replace(next, item, open);
    setAndKeep(std::move(next));
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const AttentionCalls calls = _calls;
    try {
        co_await calls.restore(item.id);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return;
        AttentionListState back = state();
        replace(back, open, item);
        fail(back, item.id, error, [self, this, item] {
            if (self && !isDisposed())
                spawn(bringBack(item), "attention.retry_bring_back");
        });
        setAndKeep(std::move(back));
    }
}

QCoro::Task<void> AttentionNotifier::reply(AttentionItem item, QString text)
{
    if (!item.home || !_sender.send)
        throw UserFacingError(QStringLiteral("This has no conversation to reply in."));
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const ReplyTarget target = replyTarget(*item.home);
    {
        AttentionListState next = state();
        next.replies[item.id].append(CardReply{clientId, text, Clock::instance().now(), true,
                                               target.kind == ReplyTargetKind::underMessage
                                                   ? std::nullopt
                                                   : std::optional<QString>(target.id)});
        setState(std::move(next));
    }
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const AttentionReplySender sender = _sender;
    try {
        co_await sender.send(*item.home, text, clientId);
    } catch (...) {
        if (self && !changedSince(generation)) {
            AttentionListState back = state();
            back.replies[item.id].removeIf([&](const CardReply& r) { return r.id == clientId; });
            setState(std::move(back));
        }
        throw;
    }
    if (!self || changedSince(generation))
        co_return;
    AttentionListState after = state();
    for (CardReply& entry : after.replies[item.id]) {
        if (entry.id == clientId)
            entry.sending = false;
    }
    setState(std::move(after));
    markReplied(item);
}

void AttentionNotifier::markReplied(const AttentionItem& item)
{
    const qsizetype position = attentionPositionOf(state(), item.id);
    if (position >= 0) {
        AttentionListState next = state();
        const AttentionItem listed = next.items[position];
        const AttentionItem waiting = listed.copyWith(AttentionState::waiting, std::nullopt);
        for (AttentionItem& entry : next.items) {
            if (entry.id == item.id)
                entry = waiting;
        }
        attentionShift(next, listed, -1);
        setAndKeep(std::move(next));
    }
    refreshLater();
}

QCoro::Task<void> AttentionNotifier::undo(QString itemId)
{
    if (state().busy.contains(itemId))
        co_return;
    QPointer<StateNotifierBase> self(this);
    const AttentionCalls calls = _calls;
    const quint64 generation = _generation;
    auto again = [self, this, itemId] {
        if (self && !isDisposed())
            spawn(undo(itemId), "attention.retry_undo");
    };
    if (!state().answered.contains(itemId)) {
        const std::optional<AttentionDoneRecord> record = state().doneFor(itemId);
        if (!record || !record->undoable)
            co_return;
        AttentionListState next = state();
        reopen(next, record->item, 0);
        setAndKeep(std::move(next));
        try {
            if (record->answerId)
                co_await calls.undoAnswer(*record->answerId);
            else
                co_await calls.restore(itemId);
        } catch (const std::exception& error) {
            if (!self || changedSince(generation))
                co_return;
            AttentionListState back = state();
            complete(back, record->item, record->label, true, record->answerId);
            fail(back, itemId, error, again);
            setAndKeep(std::move(back));
            co_return;
        }
        if (self && !changedSince(generation) && record->answerId)
            refreshLater();
        co_return;
    }
    const Answered entry = state().answered.value(itemId);
    if (!entry.canUndo || !entry.answerId)
        co_return;
    AttentionListState next = state();
    next.busy.insert(itemId, QStringLiteral("attention.undo_answer"));
    next.answered.remove(itemId);
    setState(std::move(next));
    try {
        co_await calls.undoAnswer(*entry.answerId);
    } catch (const std::exception& error) {
        if (!self || changedSince(generation))
            co_return;
        AttentionListState back = state();
        back.answered.insert(itemId, entry);
        fail(back, itemId, error, again);
        setState(std::move(back));
    }
    if (!self || changedSince(generation))
        co_return;
    AttentionListState after = state();
    after.busy.remove(itemId);
    setState(std::move(after));
    refreshLater();
}

} // namespace tolvik
