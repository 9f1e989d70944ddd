#include "providers/embeds/embeds_notifier.h"

#include "core/chat/chat_scoping.h"
#include "models/embeds/embed_changes.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/embeds/embeds_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QPointer>
#include <QPromise>

namespace tolvik {

namespace {

QString embedsScopeKey(const EmbedsScope& scope)
{
    return scope.userId.value_or(QString()) + QLatin1Char(':') + scope.teamId.value_or(QString());
}

bool sameEmbedLists(const QList<Embed>& a, const QList<Embed>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toJson() != b[i].toJson())
            return false;
    return true;
}

template <typename V>
bool sameJsonMaps(const QMap<QString, V>& a, const QMap<QString, V>& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.value().toJson() != b.value(it.key()).toJson())
            return false;
    return true;
}

} // namespace

const Embed* EmbedsState::embed(const QString& id) const
{
    for (const Embed& e : embeds)
        if (e.id == id)
            return &e;
    return nullptr;
}

KeyChanges embedsStateChanges(const EmbedsState& a, const EmbedsState& b)
{
    KeyChanges out;
    if (a.scope() != b.scope()) {
        out.noteEverything();
        return out;
    }
    QStringList ids;
    bool listChanged = a.embeds.size() != b.embeds.size();
    for (qsizetype i = 0; i < b.embeds.size(); ++i) {
        if (!listChanged && a.embeds[i].id != b.embeds[i].id)
            listChanged = true;
        const Embed* was = a.embed(b.embeds[i].id);
        if (!was || was->toJson() != b.embeds[i].toJson())
            out.note(b.embeds[i].id, EmbedChange::embed);
    }
    for (const Embed& e : a.embeds)
        if (!b.embed(e.id))
            out.note(e.id, EmbedChange::embed);
    if (listChanged || a.hydrated != b.hydrated || a.loading != b.loading || a.error != b.error ||
        a.creating != b.creating || a.createError != b.createError)
        out.note(kEmbedsListKey, EmbedChange::list);
    const auto noteMap = [&out](const auto& x, const auto& y, ChangeFields field, auto same) {
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!y.contains(it.key()) || !same(it.value(), y.value(it.key())))
                out.note(it.key(), field);
        for (auto it = y.begin(); it != y.end(); ++it)
            if (!x.contains(it.key()))
                out.note(it.key(), field);
    };
    const auto equal = [](const auto& l, const auto& r) { return l == r; };
    const auto sameJson = [](const auto& l, const auto& r) { return l.toJson() == r.toJson(); };
    noteMap(a.pending, b.pending, EmbedChange::pending, equal);
    noteMap(a.failures, b.failures, EmbedChange::failure, equal);
    for (const QString& id : a.unseated)
        if (!b.unseated.contains(id))
            out.note(id, EmbedChange::failure);
    for (const QString& id : b.unseated)
        if (!a.unseated.contains(id))
            out.note(id, EmbedChange::failure);
    noteMap(a.usage, b.usage, EmbedChange::usage, sameJson);
    noteMap(a.usageErrors, b.usageErrors, EmbedChange::usage, equal);
    noteMap(a.instructions, b.instructions, EmbedChange::instructions, sameJson);
    noteMap(a.instructionsErrors, b.instructionsErrors, EmbedChange::instructions, equal);
    return out;
}

bool EmbedsState::operator==(const EmbedsState& o) const
{
    return userId == o.userId && teamId == o.teamId && hydrated == o.hydrated && loading == o.loading &&
           error == o.error && creating == o.creating && createError == o.createError && pending == o.pending &&
           failures == o.failures && unseated == o.unseated && usageErrors == o.usageErrors &&
           instructionsErrors == o.instructionsErrors && sameEmbedLists(embeds, o.embeds) &&
           sameJsonMaps(usage, o.usage) && sameJsonMaps(instructions, o.instructions);
}

// A refresh in flight, awaited by every caller that asks meanwhile.
struct EmbedsNotifier::RefreshRun
{
    QPromise<void> promise;
};

EmbedsNotifier::EmbedsNotifier(EmbedsService& service, Scheduler* retries, GatewayConnectHook onReconnect)
    : KeyedStateNotifier<EmbedsState>(EmbedsState{}), _service(service)
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString&) { spawn(refreshList(), "embeds.refresh.again"); },
            [this](const QString&) {
                return !isDisposed() && (listenerCount() > 0 || keyWatcherCount() > 0) && state().error;
            });
    }
    if (onReconnect) {
        QPointer<EmbedsNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed() && self->state().error && !self->state().loading)
                spawn(self->refreshList(), "embeds.refresh.reconnect");
        });
    }
}

EmbedsNotifier::~EmbedsNotifier()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    for (const std::shared_ptr<RefreshRun>& run : std::as_const(_refreshing))
        run->promise.finish();
}

void EmbedsNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    KeyedStateNotifier<EmbedsState>::onDispose();
}

EmbedsNotifier::Captured EmbedsNotifier::capture() const
{
    return Captured{state().scope(), _generation};
}

bool EmbedsNotifier::stillIn(const Captured& captured) const
{
    return !isDisposed() && _generation == captured.generation && heldState().scope() == captured.scope;
}

void EmbedsNotifier::switchScope(std::optional<QString> userId, std::optional<QString> teamId)
{
    if (isDisposed())
        return;
    const EmbedsScope next{teamId, userId};
    if (state().scope() != next) {
        ++_generation;
        _inFlight.clear();
        if (_retry)
            _retry->forget(QString());
        EmbedsState fresh;
        fresh.userId = userId;
        fresh.teamId = teamId;
        setState(std::move(fresh));
    }
    if (next.isComplete())
        spawn(hydrate(), "embeds.hydrate");
}

QCoro::Task<void> EmbedsNotifier::hydrate()
{
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return;
    if (!state().hydrated) {
        std::optional<QList<Embed>> cached = _service.readCache(*captured.scope.userId, *captured.scope.teamId);
        if (!stillIn(captured))
            co_return;
        if (!state().hydrated) {
            EmbedsState next = state();
            if (cached)
                next.embeds = std::move(*cached);
            next.hydrated = true;
            const KeyChanges changes = embedsStateChanges(state(), next);
            setState(std::move(next), changes);
        }
    }
    co_await refreshList();
}

QCoro::Task<void> EmbedsNotifier::refreshList()
{
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return;
    const QString key = embedsScopeKey(captured.scope);
    if (const auto running = _refreshing.value(key)) {
        QFuture<void> done = running->promise.future();
        co_await done;
        co_return;
    }
    auto run = std::make_shared<RefreshRun>();
    run->promise.start();
    _refreshing.insert(key, run);
    co_await runRefresh(captured, run);
}

QCoro::Task<void> EmbedsNotifier::runRefresh(Captured captured, std::shared_ptr<RefreshRun> run)
{
    QPointer<EmbedsNotifier> self(this);
    change([](const EmbedsState& s) {
        EmbedsState next = s;
        next.loading = true;
        next.error.reset();
        return next;
    });
    std::optional<QList<Embed>> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await _service.list(*captured.scope.teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    run->promise.finish();
    if (!self)
        co_return;
    if (_refreshing.value(embedsScopeKey(captured.scope)) == run)
        _refreshing.remove(embedsScopeKey(captured.scope));
    if (!stillIn(captured))
        co_return;
    if (_retry) {
        if (failure)
            _retry->readFailed(QString(), failure);
        else
            _retry->readSucceeded(QString());
    }
    if (loaded)
        commit(captured, std::move(*loaded));
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        if (failure)
            next.error = apiErrorMessage(failure);
        next.loading = false;
        return next;
    });
}

void EmbedsNotifier::commit(const Captured& captured, QList<Embed> embeds)
{
    if (!stillIn(captured))
        return;
    _service.writeCache(*captured.scope.userId, *captured.scope.teamId, embeds);
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.embeds = std::move(embeds);
        return next;
    });
}

void EmbedsNotifier::onEmbed(const Captured& captured, const QString& embedId, const EmbedTransform& transform)
{
    QList<Embed> list = state().embeds;
    for (Embed& embed : list)
        if (embed.id == embedId)
            embed = transform(embed);
    commit(captured, std::move(list));
}

void EmbedsNotifier::startAction(const QString& embedId, EmbedAction action)
{
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.pending[embedId].append(action);
        return next;
    });
}

void EmbedsNotifier::endAction(const QString& embedId, EmbedAction action)
{
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        auto it = next.pending.find(embedId);
        if (it == next.pending.end())
            return next;
        it->removeOne(action);
        if (it->isEmpty())
            next.pending.erase(it);
        return next;
    });
}

QCoro::Task<std::optional<Embed>> EmbedsNotifier::create(QString name)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    if (!captured.scope.isComplete() || state().creating)
        co_return std::nullopt;
    change([](const EmbedsState& s) {
        EmbedsState next = s;
        next.creating = true;
        next.createError.reset();
        return next;
    });
    std::optional<EmbedWrite> made;
    std::exception_ptr failure;
    try {
        made = co_await _service.create(name, *captured.scope.teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillIn(captured))
        co_return made ? std::optional<Embed>(made->embed) : std::nullopt;
    if (made) {
        QList<Embed> list{made->embed};
        for (const Embed& embed : state().embeds)
            if (embed.id != made->embed.id)
                list.append(embed);
        commit(captured, std::move(list));
    }
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        if (failure)
            next.createError = apiErrorMessage(failure);
        next.creating = false;
        return next;
    });
    co_return made ? std::optional<Embed>(made->embed) : std::nullopt;
}

QCoro::Task<bool> EmbedsNotifier::archive(QString embedId)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    const QList<Embed>& list = state().embeds;
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == embedId)
            index = i;
    if (!captured.scope.isComplete() || index < 0)
        co_return false;
    const Embed removed = list[index];
    startAction(embedId, EmbedAction::archive);
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.failures.remove(embedId);
        return next;
    });
    QList<Embed> without = state().embeds;
    without.removeAt(index);
    commit(captured, std::move(without));

    std::exception_ptr failure;
    try {
        co_await _service.archive(embedId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillIn(captured))
        co_return !failure;
    if (failure) {
        // A refresh may have brought it back meanwhile: never twice.
        if (!state().embed(embedId)) {
            QList<Embed> back = state().embeds;
            back.insert(std::min(index, back.size()), removed);
            commit(captured, std::move(back));
        }
        change([&](const EmbedsState& s) {
            EmbedsState next = s;
            next.failures.insert(embedId, apiErrorMessage(failure));
            return next;
        });
    }
    endAction(embedId, EmbedAction::archive);
    co_return !failure;
}

template <typename R>
QCoro::Task<std::optional<R>> EmbedsNotifier::write(QString embedId, EmbedAction action,
                                                    std::function<QCoro::Task<R>()> call,
                                                    std::function<Embed(const R&)> embedOf,
                                                    EmbedTransform optimistic, EmbedTransform rollback)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return std::nullopt;
    _inFlight[embedId] += 1;
    startAction(embedId, action);
    if (optimistic)
        onEmbed(captured, embedId, optimistic);

    std::optional<R> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<R> sent = call();
        answer.emplace(co_await std::move(sent));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return answer;
    const int n = _inFlight.value(embedId, 1);
    if (_generation == captured.generation) {
        if (n <= 1)
            _inFlight.remove(embedId);
        else
            _inFlight[embedId] = n - 1;
    }
    if (!stillIn(captured))
        co_return answer;
    endAction(embedId, action);
    if (failure) {
        const bool seating = isSeatingPending(failure);
        const auto* refusal = failureAs<BackendApiException>(failure);
        const bool conflict = refusal && refusal->status() == 409;
        if (rollback && !seating)
            onEmbed(captured, embedId, rollback);
        change([&](const EmbedsState& s) {
            EmbedsState next = s;
            next.failures.insert(embedId, apiErrorMessage(failure));
            if (seating)
                next.unseated.insert(embedId);
            else
                next.unseated.remove(embedId);
            return next;
        });
        if (conflict)
            spawn(refreshList(), "embeds.refresh-after-conflict");
        co_return std::nullopt;
    }
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.failures.remove(embedId);
        next.unseated.remove(embedId);
        return next;
    });
    // Only the last write still in flight may replace the embed: an earlier
    // answer would overwrite a newer optimistic change.
    if (n <= 1) {
        const Embed fresh = embedOf(*answer);
        onEmbed(captured, embedId, [&fresh](const Embed&) { return fresh; });
    }
    co_return answer;
}

QCoro::Task<bool> EmbedsNotifier::update(QString embedId, EmbedChanges changes)
{
    const Embed* found = state().embed(embedId);
    if (!found || changes.isEmpty())
        co_return false;
    const Embed before = *found;
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedWrite>()> call = [service, embedId, changes] {
        return service->update(embedId, changes);
    };
    EmbedTransform optimistic = [changes](const Embed& e) { return e.applying(changes); };
    EmbedTransform rollback = [changes, before](const Embed& e) { return e.undoing(changes, before); };
    std::function<Embed(const EmbedWrite&)> embedOf = [](const EmbedWrite& w) { return w.embed; };
    QCoro::Task<std::optional<EmbedWrite>> task =
        write<EmbedWrite>(embedId, EmbedAction::update, std::move(call), std::move(embedOf), std::move(optimistic),
                          std::move(rollback));
    const std::optional<EmbedWrite> answer = co_await std::move(task);
    co_return answer.has_value();
}

QCoro::Task<EmbedPreview> EmbedsNotifier::previewUpdate(QString embedId, EmbedChanges changes)
{
    EmbedPreview out;
    try {
        const EmbedWrite answer = co_await _service.update(embedId, changes, true);
        out.changed = answer.changed;
    } catch (...) {
        out.error = apiErrorMessage(std::current_exception());
    }
    co_return out;
}

QCoro::Task<bool> EmbedsNotifier::setAvatar(QString embedId, QByteArray bytes, QString fileName)
{
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedWrite>()> call = [service, embedId, bytes, fileName] {
        return service->setAvatar(embedId, bytes, fileName);
    };
    std::function<Embed(const EmbedWrite&)> embedOf = [](const EmbedWrite& w) { return w.embed; };
    QCoro::Task<std::optional<EmbedWrite>> task =
        write<EmbedWrite>(embedId, EmbedAction::avatar, std::move(call), std::move(embedOf), {}, {});
    const std::optional<EmbedWrite> answer = co_await std::move(task);
    co_return answer.has_value();
}

QCoro::Task<std::optional<qint64>> EmbedsNotifier::revokeSessions(QString embedId)
{
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedWrite>()> call = [service, embedId] { return service->revokeSessions(embedId); };
    std::function<Embed(const EmbedWrite&)> embedOf = [](const EmbedWrite& w) { return w.embed; };
    QCoro::Task<std::optional<EmbedWrite>> task =
        write<EmbedWrite>(embedId, EmbedAction::revoke, std::move(call), std::move(embedOf), {}, {});
    const std::optional<EmbedWrite> answer = co_await std::move(task);
    co_return answer ? std::optional<qint64>(answer->revokedSessions) : std::nullopt;
}

QCoro::Task<bool> EmbedsNotifier::rotateSecret(QString embedId, bool immediately)
{
    const Embed* found = state().embed(embedId);
    const bool hadSecret = found && found->hasSecret;
    const std::optional<QString> expiry = found ? found->previousSecretExpiresAt : std::nullopt;
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedWrite>()> call = [service, embedId, immediately] {
        return service->rotateSecret(embedId, immediately);
    };
    EmbedTransform optimistic = [immediately](const Embed& e) {
        Embed::CopyArgs args;
        args.hasSecret = std::optional<bool>(false);
        if (immediately)
            args.previousSecretExpiresAt = std::optional<QString>();
        return e.copyWith(args);
    };
    EmbedTransform rollback = [hadSecret, expiry](const Embed& e) {
        Embed::CopyArgs args;
        args.hasSecret = std::optional<bool>(hadSecret);
        args.previousSecretExpiresAt = expiry;
        return e.copyWith(args);
    };
    std::function<Embed(const EmbedWrite&)> embedOf = [](const EmbedWrite& w) { return w.embed; };
    QCoro::Task<std::optional<EmbedWrite>> task =
        write<EmbedWrite>(embedId, EmbedAction::rotate, std::move(call), std::move(embedOf), std::move(optimistic),
                          std::move(rollback));
    const std::optional<EmbedWrite> answer = co_await std::move(task);
    co_return answer.has_value();
}

QCoro::Task<bool> EmbedsNotifier::revokePreviousSecret(QString embedId)
{
    const Embed* found = state().embed(embedId);
    const qint64 version = found ? found->secretVersion : 0;
    const std::optional<QString> expiry = found ? found->previousSecretExpiresAt : std::nullopt;
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedWrite>()> call = [service, embedId, version] {
        return service->revokePreviousSecret(embedId, version);
    };
    EmbedTransform optimistic = [](const Embed& e) {
        Embed::CopyArgs args;
        args.previousSecretExpiresAt = std::optional<QString>();
        return e.copyWith(args);
    };
    EmbedTransform rollback = [expiry](const Embed& e) {
        Embed::CopyArgs args;
        args.previousSecretExpiresAt = expiry;
        return e.copyWith(args);
    };
    std::function<Embed(const EmbedWrite&)> embedOf = [](const EmbedWrite& w) { return w.embed; };
    QCoro::Task<std::optional<EmbedWrite>> task =
        write<EmbedWrite>(embedId, EmbedAction::revokePrevious, std::move(call), std::move(embedOf),
                          std::move(optimistic), std::move(rollback));
    const std::optional<EmbedWrite> answer = co_await std::move(task);
    co_return answer.has_value();
}

QCoro::Task<std::optional<QString>> EmbedsNotifier::revealSecret(QString embedId)
{
    EmbedsService* service = &_service;
    std::function<QCoro::Task<EmbedSecret>()> call = [service, embedId] { return service->revealSecret(embedId); };
    std::function<Embed(const EmbedSecret&)> embedOf = [](const EmbedSecret& s) { return s.embed(); };
    QCoro::Task<std::optional<EmbedSecret>> task =
        write<EmbedSecret>(embedId, EmbedAction::reveal, std::move(call), std::move(embedOf), {}, {});
    const std::optional<EmbedSecret> answer = co_await std::move(task);
    co_return answer ? std::optional<QString>(answer->secret()) : std::nullopt;
}

QCoro::Task<void> EmbedsNotifier::loadUsage(QString embedId)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return;
    const QString userId = *captured.scope.userId;
    if (!state().usage.contains(embedId)) {
        if (std::optional<EmbedUsage> cached = _service.readUsageCache(userId, embedId); cached) {
            change([&](const EmbedsState& s) {
                EmbedsState next = s;
                if (!next.usage.contains(embedId))
                    next.usage.insert(embedId, *cached);
                return next;
            });
        }
    }
    std::optional<EmbedUsage> fresh;
    std::exception_ptr failure;
    try {
        fresh = co_await _service.usage(embedId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillIn(captured))
        co_return;
    if (fresh)
        _service.writeUsageCache(userId, embedId, *fresh);
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        if (fresh) {
            next.usage.insert(embedId, *fresh);
            next.usageErrors.remove(embedId);
        } else {
            next.usageErrors.insert(embedId, apiErrorMessage(failure));
        }
        return next;
    });
}

void EmbedsNotifier::commitInstructions(const Captured& captured, const QString& embedId,
                                        const EmbedInstructions& page)
{
    if (!stillIn(captured))
        return;
    _service.writeInstructionsCache(*captured.scope.userId, embedId, page);
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.instructions.insert(embedId, page);
        next.instructionsErrors.remove(embedId);
        return next;
    });
}

QCoro::Task<void> EmbedsNotifier::loadInstructions(QString embedId)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return;
    const QString userId = *captured.scope.userId;
    if (!state().instructions.contains(embedId)) {
        if (std::optional<EmbedInstructions> cached = _service.readInstructionsCache(userId, embedId); cached) {
            change([&](const EmbedsState& s) {
                EmbedsState next = s;
                if (!next.instructions.contains(embedId))
                    next.instructions.insert(embedId, *cached);
                return next;
            });
        }
    }
    std::optional<EmbedInstructions> fresh;
    std::exception_ptr failure;
    try {
        fresh = co_await _service.instructions(embedId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillIn(captured))
        co_return;
    if (fresh) {
        commitInstructions(captured, embedId, *fresh);
        co_return;
    }
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.instructionsErrors.insert(embedId, apiErrorMessage(failure));
        return next;
    });
}

QCoro::Task<EmbedInstructionsSave> EmbedsNotifier::saveInstructions(QString embedId, QString content)
{
    QPointer<EmbedsNotifier> self(this);
    const Captured captured = capture();
    if (!captured.scope.isComplete())
        co_return EmbedInstructionsSave{};
    std::optional<QString> base;
    if (const auto it = state().instructions.constFind(embedId); it != state().instructions.constEnd())
        base = it->contentSha256;
    std::optional<EmbedInstructions> saved;
    std::exception_ptr failure;
    try {
        saved = co_await _service.setInstructions(embedId, content, base);
    } catch (...) {
        failure = std::current_exception();
    }
    if (saved) {
        if (self && stillIn(captured)) {
            commitInstructions(captured, embedId, *saved);
            const std::optional<QString> docId = saved->documentId;
            onEmbed(captured, embedId, [docId](const Embed& e) {
                Embed::CopyArgs args;
                args.instructionsDocId = docId;
                return e.copyWith(args);
            });
        }
        co_return EmbedInstructionsSave{std::nullopt, true, false};
    }
    const auto* refusal = failureAs<BackendApiException>(failure);
    if (refusal && refusal->status() == 409 && refusal->code() == QLatin1String("document_modified")) {
        if (self) {
            QCoro::Task<void> reload = loadInstructions(embedId);
            co_await std::move(reload);
        }
        co_return EmbedInstructionsSave{std::nullopt, false, true};
    }
    co_return EmbedInstructionsSave{apiErrorMessage(failure), false, false};
}

EmbedsState EmbedsNotifier::dismissFailure(const QString& embedId)
{
    change([&](const EmbedsState& s) {
        EmbedsState next = s;
        next.failures.remove(embedId);
        next.unseated.remove(embedId);
        return next;
    });
    return state();
}

void EmbedsNotifier::clearFailures()
{
    if (state().failures.isEmpty() && state().unseated.isEmpty())
        return;
    change([](const EmbedsState& s) {
        EmbedsState next = s;
        next.failures.clear();
        next.unseated.clear();
        return next;
    });
}

const Computed<EmbedsScope> embedsScopeProvider{"embedsScopeProvider", [](Watch& w) {
    EmbedsScope scope;
    scope.userId = w.watch(teamsUserProvider);
    const QString& mode = w.watch(workspaceProvider);
    if (scope.userId && mode != QLatin1String(kPersonalWorkspace) && w.watch(isActiveTeamAdminProvider))
        scope.teamId = w.watch(activeWorkspaceTeamIdProvider);
    return scope;
}};

const Provider<EmbedsNotifier> embedsProvider{"embedsProvider", [](StateContainer& c) {
    AccountSession* session = sessionOrNoAccount(c);
    auto notifier = std::make_unique<EmbedsNotifier>(EmbedsService::of(*session), windowProcessScheduler(c),
                                                     gatewayReconnects(session->gateway()));
    EmbedsNotifier* holder = notifier.get();
    listen(
        c.read(embedsScopeProvider), holder,
        [holder](const EmbedsScope& scope) { holder->switchScope(scope.userId, scope.teamId); }, true);
    return notifier;
}};

const Computed<bool> embedsSectionVisibleProvider{"embedsSectionVisibleProvider", [](Watch& w) {
    const EmbedsScope scope = w.watch(embedsScopeProvider);
    if (!scope.isComplete())
        return false;
    if (w.watch(featurePolicyDecisionProvider(AppFeature::embed)).available)
        return true;
    const EmbedsState& state = w.watch(embedsProvider);
    return state.scope() == scope && !state.embeds.isEmpty();
}};

} // namespace tolvik
