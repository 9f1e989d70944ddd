#include "providers/teams/transcript_words_notifier.h"

#include "providers/auth/signed_in_user.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

bool transcriptWordsHasKey(const QStringList& words, const QString& key)
{
    for (const QString& word : words) {
        if (TranscriptWords::keyOf(word) == key)
            return true;
    }
    return false;
}

void transcriptWordsDropKey(QStringList& words, const QString& key)
{
    words.removeIf([&key](const QString& word) { return TranscriptWords::keyOf(word) == key; });
}

} // namespace

QStringList TranscriptWordsState::words() const
{
    QStringList out;
    if (confirmed) {
        for (const QString& word : confirmed->words) {
            if (!pendingRemoves.contains(TranscriptWords::keyOf(word)))
                out << word;
        }
    }
    for (const QString& word : pendingAdds) {
        if (!transcriptWordsHasKey(out, TranscriptWords::keyOf(word)))
            out << word;
    }
    return out;
}

QStringList TranscriptWordsState::automatic() const
{
    QStringList out;
    if (!confirmed)
        return out;
    for (const QString& word : confirmed->automatic) {
        if (!transcriptWordsHasKey(pendingAdds, TranscriptWords::keyOf(word)))
            out << word;
    }
    return out;
}

bool TranscriptWordsState::isPendingAdd(const QString& word) const
{
    return transcriptWordsHasKey(pendingAdds, TranscriptWords::keyOf(word));
}

bool TranscriptWordsState::isPendingRemove(const QString& word) const
{
    return pendingRemoves.contains(TranscriptWords::keyOf(word));
}

TranscriptWordsNotifier::TranscriptWordsNotifier(QString userId, QString workspaceId, Ops ops, Preferences* cache)
    : StateNotifier<TranscriptWordsState>(TranscriptWordsState{})
    , _userId(std::move(userId))
    , _workspaceId(std::move(workspaceId))
    , _ops(std::move(ops))
    , _cache(cache)
{
}

TranscriptWordsNotifier::~TranscriptWordsNotifier()
{
    _alive.invalidate();
}

void TranscriptWordsNotifier::onDispose()
{
    _alive.invalidate();
}

void TranscriptWordsNotifier::writeCache(const TranscriptWords& words)
{
    if (!_cache || _userId.isEmpty())
        return;
    try {
        _cache->setString(TranscriptWords::cacheKey(_userId, _workspaceId), QString::fromStdString(words.toJson().dump()));
    } catch (const std::exception&) {
        // A cache that cannot be written only costs the next start its head start.
    }
}

QCoro::Task<void> TranscriptWordsNotifier::fetch()
{
    const AliveGuard alive = _alive.guard();
    if (!heldState().confirmed && _cache && !_userId.isEmpty()) {
        try {
            const std::optional<QString> text = _cache->getString(TranscriptWords::cacheKey(_userId, _workspaceId));
            if (text) {
                const Json json = Json::parse(text->toStdString(), nullptr, false);
                if (json.is_object() && !heldState().confirmed) {
                    TranscriptWordsState next = heldState();
                    next.confirmed = TranscriptWords::fromJson(json);
                    setState(std::move(next));
                }
            }
        } catch (const std::exception&) {
            // A broken cache entry is read as none.
        }
    }
    const quint64 writes = _writes;
    {
        TranscriptWordsState next = heldState();
        next.loading = true;
        setState(std::move(next));
    }
    try {
        if (!_ops.get)
            throw std::runtime_error("no workspace service");
        TranscriptWords words = co_await _ops.get(_workspaceId);
        if (!alive)
            co_return;
        TranscriptWordsState next = heldState();
        next.loading = false;
        if (_writes == writes) {
            next.confirmed = words;
            next.readError.reset();
            setState(std::move(next));
            writeCache(words);
        } else {
            setState(std::move(next));
        }
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        TranscriptWordsState next = heldState();
        next.loading = false;
        next.readError = apiErrorMessage(error);
        setState(std::move(next));
    }
}

QCoro::Task<bool> TranscriptWordsNotifier::add(QString word)
{
    const QString normalized = TranscriptWords::normalize(word);
    if (normalized.isEmpty())
        co_return true;
    const AliveGuard alive = _alive.guard();
    const QString key = TranscriptWords::keyOf(normalized);
    {
        TranscriptWordsState next = heldState();
        next.addError.reset();
        const bool listed = transcriptWordsHasKey(next.words(), key);
        if (!listed)
            next.pendingAdds << normalized;
        setState(std::move(next));
        if (listed)
            co_return true;
    }
    ++_writes;
    try {
        if (!_ops.add)
            throw std::runtime_error("no workspace service");
        const QString stored = co_await _ops.add(_workspaceId, normalized);
        if (!alive)
            co_return true;
        TranscriptWordsState next = heldState();
        TranscriptWords confirmed = next.confirmed.value_or(TranscriptWords{});
        const QString storedKey = TranscriptWords::keyOf(stored);
        if (!transcriptWordsHasKey(confirmed.words, storedKey))
            confirmed.words << stored;
        transcriptWordsDropKey(confirmed.automatic, storedKey);
        next.confirmed = std::move(confirmed);
        transcriptWordsDropKey(next.pendingAdds, key);
        setState(std::move(next));
        settle();
        co_return true;
    } catch (const std::exception& error) {
        if (!alive)
            co_return false;
        TranscriptWordsState next = heldState();
        transcriptWordsDropKey(next.pendingAdds, key);
        next.addError = apiErrorMessage(error);
        setState(std::move(next));
        co_return false;
    }
}

QCoro::Task<void> TranscriptWordsNotifier::remove(QString word)
{
    const QString key = TranscriptWords::keyOf(word);
    if (heldState().pendingRemoves.contains(key))
        co_return;
    const AliveGuard alive = _alive.guard();
    ++_writes;
    {
        TranscriptWordsState next = heldState();
        next.pendingRemoves << key;
        next.removeErrors.remove(key);
        setState(std::move(next));
    }
    try {
        if (!_ops.remove)
            throw std::runtime_error("no workspace service");
        co_await _ops.remove(_workspaceId, word);
        if (!alive)
            co_return;
        TranscriptWordsState next = heldState();
        next.pendingRemoves.removeAll(key);
        if (!next.confirmed) {
            const bool idle = next.pendingAdds.isEmpty() && next.pendingRemoves.isEmpty();
            setState(std::move(next));
            if (idle)
                spawn(fetch(), "transcript words read after a removal");
            co_return;
        }
        transcriptWordsDropKey(next.confirmed->words, key);
        setState(std::move(next));
        settle();
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        TranscriptWordsState next = heldState();
        next.pendingRemoves.removeAll(key);
        next.removeErrors.insert(key, apiErrorMessage(error));
        setState(std::move(next));
    }
}

void TranscriptWordsNotifier::settle()
{
    const TranscriptWordsState& now = heldState();
    if (!now.pendingAdds.isEmpty() || !now.pendingRemoves.isEmpty())
        return;
    if (now.confirmed)
        writeCache(*now.confirmed);
    spawn(fetch(), "transcript words read after a write");
}

void TranscriptWordsNotifier::dismissAddError()
{
    if (!heldState().addError)
        return;
    TranscriptWordsState next = heldState();
    next.addError.reset();
    setState(std::move(next));
}

void TranscriptWordsNotifier::dismissRemoveError(const QString& word)
{
    const QString key = TranscriptWords::keyOf(word);
    if (!heldState().removeErrors.contains(key))
        return;
    TranscriptWordsState next = heldState();
    next.removeErrors.remove(key);
    setState(std::move(next));
}

const FamilyProvider<TranscriptWordsNotifier, QString> transcriptWordsProvider{
    "transcriptWordsProvider",
    [](StateContainer& container, const QString& workspaceId) {
        auto& own = container.read(ownUserIdProvider);
        const QString userId = own.state().value_or(QString());
        AccountSession* session = sessionOf(container);
        TranscriptWordsNotifier::Ops ops;
        Preferences* cache = nullptr;
        if (session) {
            TeamService* teams = &session->teams();
            ops.get = [teams](QString teamId) { return teams->getTranscriptWords(std::move(teamId)); };
            ops.add = [teams](QString teamId, QString word) -> QCoro::Task<QString> {
                const TranscriptWordAdded added = co_await teams->addTranscriptWord(std::move(teamId), std::move(word));
                co_return added.word;
            };
            ops.remove = [teams](QString teamId, QString word) {
                return teams->removeTranscriptWord(std::move(teamId), std::move(word));
            };
            cache = &session->process().preferences;
        }
        auto notifier = std::make_unique<TranscriptWordsNotifier>(userId, workspaceId, std::move(ops), cache);
        // Another user (or none) gets a holder of its own, never this one's list.
        QPointer<StateContainer> owner(&container);
        QPointer<StateNotifierBase> guard(&own);
        QObject::connect(&own, &StateNotifierBase::changed, notifier.get(), [owner, guard, &own, userId, workspaceId] {
            if (owner && guard && !guard->isDisposed() && own.state().value_or(QString()) != userId)
                owner->invalidate(transcriptWordsProvider(workspaceId));
        }, Qt::QueuedConnection);
        return notifier;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
