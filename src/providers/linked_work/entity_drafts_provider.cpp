#include "providers/linked_work/entity_drafts_provider.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/entities/entity_draft_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {
namespace {

const QLoggingCategory& entityDraftsLog()
{
    return logCategory("linked-work.drafts");
}

// Filing waits for edits in flight and resends failed ones, a few rounds at most.
constexpr int kFilingRounds = 4;

QStringList entityDraftConflictFields(const Json& details)
{
    QStringList fields;
    const Json* list = JsonRead::field(details, "fields");
    if (!list || !list->is_array())
        return fields;
    for (const Json& item : *list)
        fields.append(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                       : QString::fromStdString(item.dump()));
    return fields;
}

qsizetype entityDraftIndexOf(const QList<EntityDraft>& drafts, const QString& draftId)
{
    for (qsizetype i = drafts.size() - 1; i >= 0; --i)
        if (drafts[i].id == draftId)
            return i;
    return -1;
}

} // namespace

std::optional<EntityDraft> EntityDraftsState::current() const
{
    if (drafts.isEmpty())
        return std::nullopt;
    if (selectedDraftId)
        for (const EntityDraft& draft : drafts)
            if (draft.id == *selectedDraftId)
                return draft;
    return drafts.last();
}

std::optional<EntityDraft> EntityDraftsState::active() const
{
    if (showingLive)
        return std::nullopt;
    return current();
}

EntityDraftCalls EntityDraftCalls::over(EntityDraftService& service)
{
    EntityDraftService* s = &service;
    EntityDraftCalls calls;
    calls.list = [s](QString entityId) { return s->list(std::move(entityId)); };
    calls.update = [s](QString draftId, Json fields) { return s->update(std::move(draftId), std::move(fields)); };
    calls.discard = [s](QString draftId) { return s->discard(std::move(draftId)); };
    calls.restore = [s](QString draftId) { return s->restore(std::move(draftId)); };
    calls.publish = [s](QString draftId, std::optional<QString> fingerprint) {
        return s->publish(std::move(draftId), std::move(fingerprint));
    };
    calls.readCache = [s](QString userId, QString entityId) { return s->readCache(std::move(userId), std::move(entityId)); };
    calls.writeCache = [s](QString userId, QString entityId, QList<EntityDraft> drafts) {
        return s->writeCache(std::move(userId), std::move(entityId), std::move(drafts));
    };
    return calls;
}

// The unanswered and refused writes of one draft. It lives while a write is in flight or a
// refused change waits to be resent.
struct EntityDraftsNotifier::Writes
{
    struct Write
    {
        Json fields;
        qint64 seq = 0;
    };

    EntityDraft base; // the backend's newest answer, or the draft as shown when the queue began
    QList<Write> queued;
    qint64 lastSeq = 0;
    qint64 appliedSeq = 0;
    // Fields the backend did not take, each with the number of the write that carried it.
    Json unsent = Json::object();
    QMap<QString, qint64> unsentSeq;
    QList<Completer<>> settledWaiters;

    EntityDraft over(const EntityDraft& draft) const
    {
        EntityDraft shown = unsent.empty() ? draft : draft.withFields(unsent);
        for (const Write& write : queued)
            shown = shown.withFields(write.fields);
        return shown;
    }
    EntityDraft shown() const { return over(base); }
    bool idle() const { return queued.isEmpty() && unsent.empty(); }
    void wakeWaiters()
    {
        for (Completer<>& waiter : settledWaiters)
            waiter.complete();
        settledWaiters.clear();
    }
};

EntityDraftsNotifier::EntityDraftsNotifier(EntityDraftsDeps deps)
    : StateNotifier(EntityDraftsState{}), _deps(std::move(deps))
{
    if (_deps.initialSelection) {
        EntityDraftsState initial;
        initial.selectedDraftId = _deps.initialSelection;
        setState(std::move(initial));
    }
}

EntityDraftsNotifier::~EntityDraftsNotifier()
{
    for (auto& [id, writes] : _writes)
        writes->wakeWaiters();
}

void EntityDraftsNotifier::onDispose()
{
    if (_signalsRemover)
        std::exchange(_signalsRemover, {})();
    if (_reconnectRemover)
        std::exchange(_reconnectRemover, {})();
    for (auto& [id, writes] : _writes)
        writes->wakeWaiters();
}

QCoro::Task<void> EntityDraftsNotifier::load()
{
    if (!_deps.userId || !_deps.calls)
        co_return;
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftCalls calls = *_deps.calls;
    const QString userId = *_deps.userId;
    const QString entityId = _deps.entityId;
    if (!_cacheRead) {
        _cacheRead = true;
        std::optional<QList<EntityDraft>> stored;
        if (calls.readCache)
            stored = co_await calls.readCache(userId, entityId);
        if (!self || self->isDisposed())
            co_return;
        if (stored && !state().loaded) {
            EntityDraftsState next = state();
            next.drafts = *stored;
            next.loaded = true;
            setState(std::move(next));
        }
    }
    QList<EntityDraft> listed;
    try {
        listed = co_await calls.list(entityId);
    } catch (...) {
        logCaughtFailure(entityDraftsLog(), "reading an entity's drafts", QtInfoMsg);
        if (self && !self->isDisposed() && !self->state().loaded) {
            EntityDraftsState next = self->state();
            next.loaded = true;
            self->setState(std::move(next));
        }
        co_return;
    }
    if (!self || self->isDisposed())
        co_return;
    QList<EntityDraft> shown;
    shown.reserve(listed.size());
    for (const EntityDraft& draft : listed) {
        const auto found = _writes.find(draft.id);
        if (found == _writes.end()) {
            shown.append(draft);
            continue;
        }
        // With nothing in flight the listed version is the backend's latest: refused edits go over it.
        if (found->second->queued.isEmpty())
            found->second->base = draft;
        shown.append(found->second->over(draft));
    }
    EntityDraftsState next = state();
    next.drafts = std::move(shown);
    next.loaded = true;
    setState(std::move(next));
    if (calls.writeCache)
        spawn(calls.writeCache(userId, entityId, listed), "store an entity's drafts");
}

void EntityDraftsNotifier::listen()
{
    QPointer<EntityDraftsNotifier> self(this);
    if (_deps.draftSignals && !_signalsRemover) {
        _signalsRemover = _deps.draftSignals([self](const Json& data) {
            if (!self || self->isDisposed() || JsonRead::text(data, "entity_id") != self->entityId())
                return;
            spawn(self->load(), "reload an entity's drafts after a change");
        });
    }
    if (_deps.onReconnect && !_reconnectRemover) {
        _reconnectRemover = _deps.onReconnect([self] {
            if (self && !self->isDisposed())
                spawn(self->load(), "reload an entity's drafts after a reconnect");
        });
    }
}

QCoro::Task<bool> EntityDraftsNotifier::edit(QString draftId, Json fields)
{
    if (!fields.is_object() || fields.empty())
        co_return true;
    if (!_deps.calls)
        co_return false;
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftCalls calls = *_deps.calls;
    const qsizetype at = entityDraftIndexOf(state().drafts, draftId);
    if (at < 0) {
        try {
            static_cast<void>(co_await calls.update(draftId, std::move(fields)));
        } catch (...) {
            logCaughtFailure(entityDraftsLog(), "storing a draft's changes", QtInfoMsg);
            co_return false;
        }
        co_return true;
    }
    std::unique_ptr<Writes>& slot = _writes[draftId];
    if (!slot) {
        slot = std::make_unique<Writes>();
        slot->base = state().drafts[at];
    }
    Writes& writes = *slot;
    const qint64 seq = ++writes.lastSeq;
    writes.queued.append({fields, seq});
    showWrites(draftId);

    bool taken = false;
    std::optional<EntityDraft> answer;
    try {
        answer = co_await calls.update(draftId, fields);
        taken = true;
    } catch (...) {
        logCaughtFailure(entityDraftsLog(), "storing a draft's changes", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return taken;
    const auto found = _writes.find(draftId);
    if (found == _writes.end())
        co_return taken; // the draft was removed meanwhile
    Writes& now = *found->second;
    if (taken) {
        if (now.appliedSeq < seq) {
            now.base = *answer;
            now.appliedSeq = seq;
        }
        // A newer write that was taken supersedes an older refusal of the same field.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (now.unsentSeq.contains(key) && now.unsentSeq.value(key) < seq) {
                now.unsentSeq.remove(key);
                now.unsent.erase(it.key());
            }
        }
    } else {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!now.unsentSeq.contains(key) || now.unsentSeq.value(key) < seq) {
                now.unsentSeq.insert(key, seq);
                now.unsent[it.key()] = it.value();
            }
        }
    }
    settle(draftId, seq);
    co_return taken;
}

void EntityDraftsNotifier::showWrites(const QString& draftId)
{
    const auto found = _writes.find(draftId);
    if (found == _writes.end())
        return;
    EntityDraftsState next = state();
    const qsizetype at = entityDraftIndexOf(next.drafts, draftId);
    if (at < 0)
        return;
    next.drafts[at] = found->second->shown();
    setState(std::move(next));
}

void EntityDraftsNotifier::settle(const QString& draftId, qint64 seq)
{
    const auto found = _writes.find(draftId);
    if (found == _writes.end())
        return;
    Writes& writes = *found->second;
    writes.queued.removeIf([seq](const Writes::Write& write) { return write.seq == seq; });
    const EntityDraft shown = writes.shown();
    QList<Completer<>> waiters;
    if (writes.queued.isEmpty())
        waiters = std::exchange(writes.settledWaiters, {});
    if (writes.idle())
        _writes.erase(found);
    EntityDraftsState next = state();
    const qsizetype at = entityDraftIndexOf(next.drafts, draftId);
    if (at >= 0)
        next.drafts[at] = shown;
    setState(std::move(next));
    markUnsent();
    if (at >= 0)
        persist();
    // Last: a filing waiting for these writes goes on from the state as it now is.
    for (Completer<>& waiter : waiters)
        waiter.complete();
}

void EntityDraftsNotifier::markUnsent()
{
    QStringList unsent;
    for (const auto& [id, writes] : _writes)
        if (!writes->unsent.empty())
            unsent.append(id);
    if (unsent == state().unsentDraftIds)
        return;
    EntityDraftsState next = state();
    next.unsentDraftIds = std::move(unsent);
    setState(std::move(next));
}

void EntityDraftsNotifier::persist()
{
    if (!_deps.userId || !_deps.calls || !_deps.calls->writeCache || isDisposed())
        return;
    spawn(_deps.calls->writeCache(*_deps.userId, _deps.entityId, state().drafts), "store an entity's drafts");
}

EntityDraftsState EntityDraftsNotifier::focus(const QString& draftId)
{
    EntityDraftsState next = state();
    next.selectedDraftId = draftId;
    next.showingLive = false;
    setState(std::move(next));
    return state();
}

EntityDraftsState EntityDraftsNotifier::showLive(bool live)
{
    EntityDraftsState next = state();
    next.showingLive = live;
    setState(std::move(next));
    return state();
}

QCoro::Task<bool> EntityDraftsNotifier::runAction(EntityDraftAction action, std::function<QCoro::Task<void>()> work)
{
    if (state().pending)
        co_return false;
    QPointer<EntityDraftsNotifier> self(this);
    {
        EntityDraftsState next = state();
        next.pending = action;
        next.conflictFields.reset();
        next.error.reset();
        setState(std::move(next));
    }
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(entityDraftsLog(), "running a draft action", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return !failure;
    EntityDraftsState next = self->state();
    next.pending.reset();
    if (!failure) {
        self->setState(std::move(next));
        co_return true;
    }
    const BackendApiException* refusal = failureAs<BackendApiException>(failure);
    // A refusal is an answer of the backend; anything else (no answer, an unreadable one) is not.
    if (!refusal || !refusal->status()) {
        next.error = QString::fromLatin1(kUnreachable);
        self->setState(std::move(next));
        co_return false;
    }
    bool reload = false;
    if (refusal->code() == QLatin1String("draft_conflict")) {
        next.conflictFields = entityDraftConflictFields(refusal->details());
    } else if (refusal->code() == QLatin1String("draft_changed")) {
        next.error = QString::fromLatin1(kDraftChanged);
        reload = true;
    } else {
        next.error = refusal->message();
    }
    self->setState(std::move(next));
    if (reload)
        spawn(self->load(), "reload a changed draft");
    co_return false;
}

void EntityDraftsNotifier::removeDraft(const QString& draftId)
{
    if (isDisposed())
        return;
    QList<Completer<>> waiters;
    if (const auto found = _writes.find(draftId); found != _writes.end()) {
        waiters = std::exchange(found->second->settledWaiters, {});
        _writes.erase(found);
    }
    EntityDraftsState next = state();
    next.drafts.removeIf([&draftId](const EntityDraft& draft) { return draft.id == draftId; });
    next.showingLive = false;
    setState(std::move(next));
    markUnsent();
    persist();
    for (Completer<>& waiter : waiters)
        waiter.complete();
}

QCoro::Task<std::optional<EntityDraft>> EntityDraftsNotifier::discard(QString draftId)
{
    if (!_deps.calls)
        co_return std::nullopt;
    const qsizetype at = entityDraftIndexOf(state().drafts, draftId);
    const std::optional<EntityDraft> shown = at >= 0 ? std::optional<EntityDraft>(state().drafts[at]) : std::nullopt;
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftCalls calls = *_deps.calls;
    std::function<QCoro::Task<void>()> work = [self, calls, draftId]() -> QCoro::Task<void> {
        static_cast<void>(co_await calls.discard(draftId));
        if (self)
            self->removeDraft(draftId);
    };
    const bool done = co_await runAction(EntityDraftAction::discard, std::move(work));
    co_return done ? shown : std::nullopt;
}

QCoro::Task<bool> EntityDraftsNotifier::restore(QString draftId)
{
    if (!_deps.calls)
        co_return false;
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftCalls calls = *_deps.calls;
    std::function<QCoro::Task<void>()> work = [self, calls, draftId]() -> QCoro::Task<void> {
        const EntityDraft restored = co_await calls.restore(draftId);
        if (!self || self->isDisposed())
            co_return;
        EntityDraftsState next = self->state();
        next.drafts.removeIf([&restored](const EntityDraft& draft) { return draft.id == restored.id; });
        next.drafts.append(restored);
        next.selectedDraftId = restored.id;
        next.showingLive = false;
        self->setState(std::move(next));
        self->persist();
    };
    co_return co_await runAction(EntityDraftAction::restore, std::move(work));
}

QCoro::Task<void> EntityDraftsNotifier::fileDraft(QString draftId)
{
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftCalls calls = *_deps.calls;
    for (int round = 0; round < kFilingRounds; ++round) {
        const auto found = _writes.find(draftId);
        if (found == _writes.end())
            break;
        Writes& writes = *found->second;
        if (!writes.queued.isEmpty()) {
            // Edits still in flight: file only once each was answered.
            Completer<> settled;
            writes.settledWaiters.append(settled);
            co_await settled.task();
            if (!self || self->isDisposed())
                co_return;
            continue;
        }
        if (writes.unsent.empty())
            break;
        // Refused edits go again first; a second refusal stops the filing.
        const Json resent = writes.unsent;
        const EntityDraft answer = co_await calls.update(draftId, resent);
        if (!self || self->isDisposed())
            co_return;
        const auto still = _writes.find(draftId);
        if (still == _writes.end())
            break;
        Writes& now = *still->second;
        now.base = answer;
        now.appliedSeq = now.lastSeq;
        for (auto it = resent.begin(); it != resent.end(); ++it) {
            const auto kept = now.unsent.find(it.key());
            if (kept != now.unsent.end() && *kept == *it) {
                now.unsent.erase(kept);
                now.unsentSeq.remove(QString::fromStdString(it.key()));
            }
        }
        const EntityDraft shown = now.shown();
        if (now.idle())
            _writes.erase(still);
        EntityDraftsState next = state();
        const qsizetype at = entityDraftIndexOf(next.drafts, draftId);
        if (at >= 0)
            next.drafts[at] = shown;
        setState(std::move(next));
        markUnsent();
        persist();
    }
    if (_writes.contains(draftId))
        throw BackendApiException::networkError(QStringLiteral("the draft's edits are still being saved"));
    // The backend's last answer for the draft is the one shown now: it carries its fingerprint.
    std::optional<QString> fingerprint;
    if (const qsizetype at = entityDraftIndexOf(state().drafts, draftId); at >= 0)
        fingerprint = state().drafts[at].fingerprint;
    static_cast<void>(co_await calls.publish(draftId, fingerprint));
    if (self)
        self->removeDraft(draftId);
}

QCoro::Task<bool> EntityDraftsNotifier::publish(QString draftId)
{
    if (!_deps.calls)
        co_return false;
    QPointer<EntityDraftsNotifier> self(this);
    std::function<QCoro::Task<void>()> work = [self, draftId]() -> QCoro::Task<void> {
        if (self)
            co_await self->fileDraft(draftId);
    };
    co_return co_await runAction(EntityDraftAction::publish, std::move(work));
}

const Provider<ValueNotifier<EntityDraftFocus>> entityDraftFocusProvider{
    "entityDraftFocusProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<EntityDraftFocus>>(); }};

const FamilyProvider<EntityDraftsNotifier, QString> entityDraftsProvider{
    "entityDraftsProvider",
    [](StateContainer& container, const QString& entityId) {
        EntityDraftsDeps deps;
        deps.entityId = entityId;
        ValueNotifier<EntityDraftFocus>& focus = container.read(entityDraftFocusProvider);
        if (const auto entry = focus.state().constFind(entityId); entry != focus.state().constEnd())
            deps.initialSelection = *entry;
        auto& policy = container.read(featurePolicyDecisionProvider(AppFeature::entityDrafts));
        const bool allowed = policy.state().available;
        if (AccountSession* session = sessionOf(container)) {
            deps.calls = EntityDraftCalls::over(EntityDraftService::of(*session));
            if (allowed && !session->userId().isEmpty()) {
                deps.userId = session->userId();
                ChatInboxRouter* router = &session->inboxRouter();
                deps.draftSignals = [router](std::function<void(const Json&)> sink) {
                    return listenToInboxStream(*router, &ChatInboxRouter::entityDrafts,
                                               [sink = std::move(sink)](const InboxEvent& event) { sink(event.data); });
                };
                ChatGateway* gateway = &session->gateway();
                deps.onReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };
            }
        }
        const bool live = deps.userId.has_value();
        auto notifier = std::make_unique<EntityDraftsNotifier>(std::move(deps));
        EntityDraftsNotifier* raw = notifier.get();
        listen(focus, raw, [raw, entityId](const EntityDraftFocus& map) {
            if (const auto entry = map.constFind(entityId); entry != map.constEnd() && !raw->isDisposed())
                raw->focus(*entry);
        });
        // The feature turned on or off: the holder is made again (after this turn, not while the
        // decision is being told), and its watchers read the new one.
        QPointer<StateContainer> owner(&container);
        listen(policy, raw, [raw, owner, entityId, allowed](const FeaturePolicyDecision& decision) {
            if (decision.available == allowed || raw->isDisposed())
                return;
            QMetaObject::invokeMethod(
                raw,
                [raw, owner, entityId] {
                    if (owner && !raw->isDisposed())
                        owner->remove(entityDraftsProvider(entityId));
                },
                Qt::QueuedConnection);
        });
        if (live) {
            raw->listen();
            spawn(raw->load(), "read an entity's drafts");
        }
        return notifier;
    },
    FamilyOptions{.autoDispose = true}};

QCoro::Task<bool> updateEntityDraftIn(QPointer<StateContainer> container, QString draftId, Json changes)
{
    AccountSession* session = container ? container->session() : nullptr;
    if (!session)
        co_return false;
    try {
        static_cast<void>(co_await EntityDraftService::of(*session).update(std::move(draftId), std::move(changes)));
    } catch (...) {
        logCaughtFailure(entityDraftsLog(), "storing a draft's changes");
        co_return false;
    }
    co_return true;
}

} // namespace tolvik
