#include "providers/agents/configured_agents.h"

#include "core/chat/chat_scoping.h"
#include "providers/auth/auth_notifier.h"
#include "providers/session/session_dio.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/window_owners.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/agents/agent_skills_files.h"
#include "services/auth_http/api_error_message.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/alive_token.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QString& configuredAgentsNewName()
{
    static const QString name = QStringLiteral("New agent");
    return name;
}

const QString& configuredAgentsSaveFallback()
{
    static const QString text = QStringLiteral("Couldn't save.");
    return text;
}

constexpr int kConfiguredAgentsSeatRepeats = 10;

// The previous unsaved patch without the fields `saved` set; none when nothing remains.
std::optional<ConfiguredAgentPatch> configuredAgentsWithoutSaved(const std::optional<ConfiguredAgentPatch>& previous,
                                                                 const ConfiguredAgentPatch& saved)
{
    if (!previous)
        return std::nullopt;
    ConfiguredAgentPatch rest = *previous;
    if (saved.displayName)
        rest.displayName.reset();
    if (saved.seatTeamIds)
        rest.seatTeamIds.reset();
    if (saved.model)
        rest.model.reset();
    if (saved.skillTags)
        rest.skillTags.reset();
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

// The listed agent after its last save succeeded: the server's copy, except
// the fields still unsaved (and the name unless this save set it).
ConfiguredAgent configuredAgentsReconciled(const ConfiguredAgent& local, const ConfiguredAgentChange& reply,
                                           const ConfiguredAgentPatch& patch,
                                           const std::optional<ConfiguredAgentPatch>& unsaved)
{
    const ConfiguredAgent& server = reply.agent;
    ConfiguredAgent out = local;
    if (reply.briefIncluded)
        out.brief = server.brief;
    if (patch.displayName && !(unsaved && unsaved->displayName))
        out.name = server.name.isEmpty() ? local.name : server.name;
    if (!(unsaved && unsaved->seatTeamIds))
        out.seatTeamIds = server.seatTeamIds;
    if (!(unsaved && unsaved->model))
        out.model = server.model;
    if (!(unsaved && unsaved->skillTags))
        out.skillTags = server.skillTags;
    return out;
}

// Repeats the seat list while the backend has rooms left to seat the agent in.
[[nodiscard]] QCoro::Task<ConfiguredAgentChange>
configuredAgentsFinishSeating(ConfiguredAgentsService* service, QString actorId, ConfiguredAgentPatch patch,
                              std::optional<QString> agentWorkspaceId, ConfiguredAgentChange reply)
{
    if (!patch.seatTeamIds)
        co_return reply;
    ConfiguredAgentPatch seats;
    seats.seatTeamIds = patch.seatTeamIds;
    for (int repeat = 0; reply.moreRooms && repeat < kConfiguredAgentsSeatRepeats; ++repeat)
        reply = co_await service->update(actorId, seats, agentWorkspaceId);
    // Still more rooms after the last repeat counts as saved.
    co_return reply;
}

[[nodiscard]] QCoro::Task<void> configuredAgentsAwaitTurn(std::shared_ptr<Completer<void>> previous)
{
    if (!previous)
        co_return;
    try {
        co_await previous->task();
    } catch (...) {
        // The earlier save reports its own outcome; this one only waits its turn.
        logCaughtFailure(logCategory("agents.configured"), "waiting for the earlier save", QtDebugMsg);
    }
}

} // namespace

ConfiguredAgentsState ConfiguredAgentsState::copyWith(const Changes& changes) const
{
    ConfiguredAgentsState next = *this;
    if (changes.agents)
        next.agents = *changes.agents;
    if (changes.briefDrafts)
        next.briefDrafts = *changes.briefDrafts;
    if (changes.creation)
        next.creation = changes.creation;
    if (changes.clearCreation)
        next.creation.reset();
    if (changes.error)
        next.error = changes.error;
    if (changes.clearError)
        next.error.reset();
    if (changes.hydrated)
        next.hydrated = *changes.hydrated;
    if (changes.loading)
        next.loading = *changes.loading;
    if (changes.saves)
        next.saves = *changes.saves;
    if (changes.writtenBriefs)
        next.writtenBriefs = *changes.writtenBriefs;
    return next;
}

QList<ConfiguredAgent> mergeConfiguredAgents(const QList<ConfiguredAgent>& fetched,
                                             const QList<ConfiguredAgent>& local,
                                             const QMap<QString, ConfiguredAgentPatch>& pending,
                                             const std::optional<QString>& workspaceId)
{
    QMap<QString, const ConfiguredAgent*> localById;
    for (const ConfiguredAgent& agent : local)
        localById.insert(agent.actorId, &agent);
    QSet<QString> fetchedIds;
    QList<ConfiguredAgent> merged;
    merged.reserve(fetched.size());
    for (const ConfiguredAgent& agent : fetched) {
        fetchedIds.insert(agent.actorId);
        const ConfiguredAgent* mine = localById.value(agent.actorId);
        const auto patch = pending.constFind(agent.actorId);
        if (!mine || patch == pending.cend()) {
            merged.append(agent);
            continue;
        }
        ConfiguredAgent kept = agent;
        if (patch->displayName)
            kept.name = mine->name;
        if (patch->seatTeamIds)
            kept.seatTeamIds = mine->seatTeamIds;
        if (patch->model)
            kept.model = mine->model;
        if (patch->skillTags)
            kept.skillTags = mine->skillTags;
        merged.append(std::move(kept));
    }
    for (const ConfiguredAgent& agent : local) {
        if (!fetchedIds.contains(agent.actorId) && agent.kind == ConfiguredAgentKind::workspace
            && agent.workspaceId != workspaceId)
            merged.append(agent);
    }
    return merged;
}

ConfiguredAgentsNotifier::ConfiguredAgentsNotifier(ConfiguredAgentsService& service, Scheduler* retries,
                                                   GatewayConnectHook onReconnect)
    : StateNotifier(ConfiguredAgentsState{}), _service(&service)
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString&) { refreshAfterFailure(); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error; });
    }
    if (onReconnect) {
        QPointer<ConfiguredAgentsNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed())
                self->refreshAfterFailure();
        });
    }
}

ConfiguredAgentsNotifier::~ConfiguredAgentsNotifier()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void ConfiguredAgentsNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
}

void ConfiguredAgentsNotifier::refreshAfterFailure()
{
    // Only a failed refresh is made again: a good list is kept fresh by its own refreshes.
    if (isDisposed() || !state().error || !state().userId || state().loading)
        return;
    spawn(refresh(*state().userId, state().workspaceId), "agents.configured.refresh.again");
}

bool ConfiguredAgentsNotifier::holds(const std::optional<QString>& userId,
                                     const std::optional<QString>& workspaceId) const
{
    return !isDisposed() && state().userId == userId && state().workspaceId == workspaceId;
}

qsizetype ConfiguredAgentsNotifier::indexOf(const QString& actorId) const
{
    const QList<ConfiguredAgent>& agents = state().agents;
    for (qsizetype i = 0; i < agents.size(); ++i) {
        if (agents[i].actorId == actorId)
            return i;
    }
    return -1;
}

void ConfiguredAgentsNotifier::commit(const QString& userId, const std::optional<QString>& workspaceId,
                                      QList<ConfiguredAgent> agents)
{
    if (!holds(userId, workspaceId))
        return;
    setState(state().copyWith({.agents = agents}));
    _service->writeCache(userId, workspaceId, agents);
}

void ConfiguredAgentsNotifier::setSave(const QString& actorId, AgentSave save)
{
    QMap<QString, AgentSave> saves = state().saves;
    saves.insert(actorId, std::move(save));
    setState(state().copyWith({.saves = std::move(saves)}));
}

ConfiguredAgentsNotifier::SaveChain ConfiguredAgentsNotifier::enqueue(const QString& actorId, const SaveChain& mine)
{
    SaveChain previous;
    if (auto it = _saveChains.find(actorId); it != _saveChains.end())
        previous = it->second;
    _saveChains[actorId] = mine;
    return previous;
}

void ConfiguredAgentsNotifier::dequeue(const QString& actorId, const SaveChain& mine)
{
    if (auto it = _saveChains.find(actorId); it != _saveChains.end() && it->second == mine)
        _saveChains.erase(it);
}

void ConfiguredAgentsNotifier::switchScope(std::optional<QString> userId, std::optional<QString> workspaceId)
{
    if (holds(userId, workspaceId))
        return;
    // A wait for the scope left behind is over.
    if (_retry)
        _retry->forget(QString());
    ConfiguredAgentsState fresh;
    fresh.userId = std::move(userId);
    fresh.workspaceId = std::move(workspaceId);
    setState(std::move(fresh));
}

QCoro::Task<void> ConfiguredAgentsNotifier::hydrate(QString userId, std::optional<QString> workspaceId)
{
    switchScope(userId, workspaceId);
    if (!state().hydrated) {
        const std::optional<QList<ConfiguredAgent>> cached = _service->readCache(userId, workspaceId);
        QMap<QString, QString> drafts = _service->readBriefDrafts(userId, workspaceId);
        if (!holds(userId, workspaceId))
            co_return;
        // A draft set while the cache was read wins over the stored one.
        const QMap<QString, QString>& current = state().briefDrafts;
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            drafts.insert(it.key(), it.value());
        ConfiguredAgentsState::Changes changes{.briefDrafts = std::move(drafts), .hydrated = true};
        if (cached)
            changes.agents = *cached;
        setState(state().copyWith(changes));
    }
    spawn(refresh(userId, workspaceId), "agents.configured.refresh");
    co_return;
}

QCoro::Task<void> ConfiguredAgentsNotifier::refresh(QString userId, std::optional<QString> workspaceId)
{
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    setState(state().copyWith({.loading = true, .clearError = true}));
    std::optional<QList<ConfiguredAgent>> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await service->list(workspaceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (fetched) {
        fetched->removeIf([this](const ConfiguredAgent& agent) { return _archived.contains(agent.actorId); });
        QMap<QString, ConfiguredAgentPatch> pending;
        for (auto it = state().saves.cbegin(); it != state().saves.cend(); ++it) {
            if (it->unsaved)
                pending.insert(it.key(), *it->unsaved);
        }
        for (auto it = _queued.cbegin(); it != _queued.cend(); ++it) {
            const auto known = pending.constFind(it.key());
            pending.insert(it.key(), known == pending.cend() ? *it : known->merge(*it));
        }
        if (_retry && holds(userId, workspaceId))
            _retry->readSucceeded(QString());
        commit(userId, workspaceId, mergeConfiguredAgents(*fetched, state().agents, pending, workspaceId));
    } else if (holds(userId, workspaceId)) {
        if (_retry)
            _retry->readFailed(QString(), failure);
        setState(state().copyWith({.error = apiErrorMessage(failure, QStringLiteral("Couldn't load your agents."))}));
    }
    // Whatever scope the state holds now, this refresh is over.
    setState(state().copyWith({.loading = false}));
}

QCoro::Task<std::optional<QString>> ConfiguredAgentsNotifier::create(QString userId, ConfiguredAgentKind kind,
                                                                     std::optional<QString> teamId)
{
    if (state().creation && !state().creation->error)
        co_return std::nullopt;
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    const std::optional<QString> scope = state().workspaceId;
    setState(state().copyWith({.creation = AgentCreation{kind, teamId, std::nullopt}}));
    std::optional<ConfiguredAgentChange> change;
    std::exception_ptr failure;
    try {
        change = co_await service->create(kind, configuredAgentsNewName(), teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !holds(userId, scope))
        co_return std::nullopt;
    if (!change) {
        setState(state().copyWith({.creation = AgentCreation{kind, teamId, apiErrorMessage(failure)}}));
        co_return std::nullopt;
    }
    ConfiguredAgent agent = change->agent;
    if (agent.name.isEmpty())
        agent.name = configuredAgentsNewName();
    QList<ConfiguredAgent> agents = state().agents;
    agents.removeIf([&agent](const ConfiguredAgent& listed) { return listed.actorId == agent.actorId; });
    agents.append(agent);
    commit(userId, scope, std::move(agents));
    setState(state().copyWith({.clearCreation = true}));
    co_return agent.actorId;
}

QCoro::Task<std::optional<QString>> ConfiguredAgentsNotifier::retryCreate(QString userId)
{
    const std::optional<AgentCreation> marker = state().creation;
    if (!marker || !marker->error)
        co_return std::nullopt;
    co_return co_await create(std::move(userId), marker->kind, marker->teamId);
}

const ConfiguredAgentsState& ConfiguredAgentsNotifier::dismissCreation()
{
    setState(state().copyWith({.clearCreation = true}));
    return state();
}

QCoro::Task<void> ConfiguredAgentsNotifier::update(QString userId, QString actorId, ConfiguredAgentPatch patch)
{
    const qsizetype index = indexOf(actorId);
    if (index < 0 || patch.isEmpty())
        co_return;
    const std::optional<QString> agentWorkspace = state().agents[index].workspaceId;
    const std::optional<QString> scope = state().workspaceId;

    QList<ConfiguredAgent> agents = state().agents;
    agents[index] = agents[index].applying(patch);
    commit(userId, scope, std::move(agents));

    _inFlight[actorId] += 1;
    const auto queued = _queued.constFind(actorId);
    _queued.insert(actorId, queued == _queued.cend() ? patch : queued->merge(patch));

    const std::optional<ConfiguredAgentPatch> unsaved = state().saves.value(actorId).unsaved;
    setSave(actorId, AgentSave{SaveState{SaveStatus::saving, std::nullopt}, unsaved});

    auto mine = std::make_shared<Completer<void>>();
    SaveChain previous = enqueue(actorId, mine);
    spawn(saveRun(userId, actorId, patch, agentWorkspace, scope, std::move(previous), mine), "agents.configured.save");
    co_await mine->task();
}

QCoro::Task<void> ConfiguredAgentsNotifier::saveRun(QString userId, QString actorId, ConfiguredAgentPatch patch,
                                                    std::optional<QString> agentWorkspaceId,
                                                    std::optional<QString> scopeWorkspaceId, SaveChain previous,
                                                    SaveChain mine)
{
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    co_await configuredAgentsAwaitTurn(std::move(previous));

    std::optional<ConfiguredAgentChange> reply;
    std::optional<QString> failure;
    try {
        const ConfiguredAgentChange first = co_await service->update(actorId, patch, agentWorkspaceId);
        reply = co_await configuredAgentsFinishSeating(service, actorId, patch, agentWorkspaceId, first);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception(), configuredAgentsSaveFallback());
    }
    if (alive && !isDisposed()) {
        finishSave(userId, actorId, patch, scopeWorkspaceId, reply, failure);
        dequeue(actorId, mine);
    }
    mine->complete();
}

void ConfiguredAgentsNotifier::finishSave(const QString& userId, const QString& actorId,
                                          const ConfiguredAgentPatch& patch,
                                          const std::optional<QString>& scopeWorkspaceId,
                                          const std::optional<ConfiguredAgentChange>& reply,
                                          const std::optional<QString>& failure)
{
    const int count = _inFlight.value(actorId, 1);
    const bool last = count <= 1;
    if (last) {
        _inFlight.remove(actorId);
        _queued.remove(actorId);
    } else {
        _inFlight.insert(actorId, count - 1);
    }
    if (!holds(userId, scopeWorkspaceId))
        return;

    const auto known = state().saves.constFind(actorId);
    const std::optional<AgentSave> before =
        known == state().saves.cend() ? std::nullopt : std::optional<AgentSave>(*known);
    const std::optional<ConfiguredAgentPatch> previousUnsaved = before ? before->unsaved : std::nullopt;

    if (failure) {
        const ConfiguredAgentPatch unsaved = previousUnsaved.value_or(ConfiguredAgentPatch::empty()).merge(patch);
        const SaveState status = last ? SaveState{SaveStatus::error, failure} : SaveState{SaveStatus::saving, {}};
        setSave(actorId, AgentSave{status, unsaved});
        return;
    }

    const std::optional<ConfiguredAgentPatch> unsaved = configuredAgentsWithoutSaved(previousUnsaved, patch);
    if (count == 1) {
        if (const qsizetype index = indexOf(actorId); index >= 0) {
            QList<ConfiguredAgent> agents = state().agents;
            agents[index] = configuredAgentsReconciled(agents[index], *reply, patch, unsaved);
            commit(userId, scopeWorkspaceId, std::move(agents));
        }
    }
    SaveState status{SaveStatus::saving, std::nullopt};
    if (last && !unsaved)
        status = SaveState{SaveStatus::saved, std::nullopt};
    else if (last)
        status = SaveState{SaveStatus::error,
                           before && before->state.message ? before->state.message : configuredAgentsSaveFallback()};
    setSave(actorId, AgentSave{status, unsaved});
}

QCoro::Task<void> ConfiguredAgentsNotifier::retry(QString userId, QString actorId)
{
    const std::optional<ConfiguredAgentPatch> unsaved = state().saves.value(actorId).unsaved;
    if (!unsaved)
        co_return;
    co_await update(std::move(userId), std::move(actorId), *unsaved);
}

QCoro::Task<void> ConfiguredAgentsNotifier::addSkillTag(QString userId, QString actorId, QString tag)
{
    const qsizetype index = indexOf(actorId);
    if (index < 0 || tag.isEmpty() || state().agents[index].skillTags.contains(tag))
        co_return;
    ConfiguredAgentPatch patch;
    patch.skillTags = state().agents[index].skillTags + QStringList{tag};
    co_await update(std::move(userId), std::move(actorId), std::move(patch));
}

void ConfiguredAgentsNotifier::applyImport(const QString& userId, const SkillImportAgent& record)
{
    const auto queued = _queued.constFind(record.id);
    const std::optional<ConfiguredAgentPatch> unsaved = state().saves.value(record.id).unsaved;
    const bool pending = (queued != _queued.cend() && queued->skillTags) || (unsaved && unsaved->skillTags);
    const std::optional<QString> scope = state().workspaceId;
    if (const qsizetype index = indexOf(record.id); index >= 0 && !pending) {
        QList<ConfiguredAgent> agents = state().agents;
        agents[index] = agents[index].copyWith({.skillTags = record.skillTags});
        commit(userId, scope, std::move(agents));
    }
    if (record.briefWritten && !isDisposed()) {
        QSet<QString> written = state().writtenBriefs;
        written.insert(record.id);
        setState(state().copyWith({.writtenBriefs = std::move(written)}));
        spawn(refresh(userId, scope), "agents.configured.refresh");
    }
}

QCoro::Task<BriefSaveResult> ConfiguredAgentsNotifier::saveBrief(QString userId, QString actorId, QString text)
{
    const qsizetype index = indexOf(actorId);
    if (index < 0 || !state().agents[index].briefCanEdit)
        co_return BriefSaveResult{};
    const std::optional<QString> agentWorkspace = state().agents[index].workspaceId;
    const std::optional<QString> scope = state().workspaceId;
    auto mine = std::make_shared<Completer<void>>();
    SaveChain previous = enqueue(actorId, mine);
    co_return co_await briefRun(std::move(userId), std::move(actorId), std::move(text), agentWorkspace, scope,
                                std::move(previous), mine);
}

QCoro::Task<BriefSaveResult> ConfiguredAgentsNotifier::briefRun(QString userId, QString actorId, QString text,
                                                                std::optional<QString> agentWorkspaceId,
                                                                std::optional<QString> scopeWorkspaceId,
                                                                SaveChain previous, SaveChain mine)
{
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    co_await configuredAgentsAwaitTurn(std::move(previous));
    if (!alive || isDisposed()) {
        mine->complete();
        co_return BriefSaveResult{};
    }
    // Read when the turn comes, so a brief queued behind another builds on its result.
    std::optional<QString> baseHash;
    if (const qsizetype index = indexOf(actorId); index >= 0)
        baseHash = state().agents[index].brief.contentSha256;

    // Named, not a braced temporary in the co_await: GCC 12 frees such a
    // temporary while the call it was handed to still runs.
    std::optional<ConfiguredAgentBriefEdit> edit = ConfiguredAgentBriefEdit{text, baseHash};
    std::optional<ConfiguredAgentChange> reply;
    std::exception_ptr failure;
    try {
        reply = co_await service->update(actorId, ConfiguredAgentPatch::empty(), agentWorkspaceId, std::move(edit));
    } catch (...) {
        failure = std::current_exception();
    }

    BriefSaveResult result;
    if (reply) {
        if (alive && holds(userId, scopeWorkspaceId)) {
            if (const qsizetype index = indexOf(actorId); index >= 0) {
                QList<ConfiguredAgent> agents = state().agents;
                agents[index] = agents[index].copyWith({.brief = reply->agent.brief});
                commit(userId, scopeWorkspaceId, std::move(agents));
            }
            const auto draft = state().briefDrafts.constFind(actorId);
            if (draft != state().briefDrafts.cend() && *draft == text)
                setBriefDraft(userId, actorId, std::nullopt);
            QSet<QString> written = state().writtenBriefs;
            if (written.remove(actorId))
                setState(state().copyWith({.writtenBriefs = std::move(written)}));
            result.saved = true;
        }
    } else if (apiErrorCode(failure) == QLatin1String("document_modified")) {
        // Someone else changed the brief: show theirs; nothing is sent again by itself.
        if (alive && holds(userId, scopeWorkspaceId))
            co_await refresh(userId, scopeWorkspaceId);
        result.stale = true;
    } else {
        result.error = apiErrorMessage(failure, configuredAgentsSaveFallback());
    }
    if (alive && !isDisposed())
        dequeue(actorId, mine);
    mine->complete();
    co_return result;
}

void ConfiguredAgentsNotifier::setBriefDraft(const QString& userId, const QString& actorId,
                                             const std::optional<QString>& text)
{
    const std::optional<QString> scope = isDisposed() ? std::nullopt : state().workspaceId;
    if (!holds(userId, scope))
        return;
    QMap<QString, QString> drafts = state().briefDrafts;
    drafts.remove(actorId);
    if (text)
        drafts.insert(actorId, *text);
    setState(state().copyWith({.briefDrafts = drafts}));
    // Before hydration the state does not hold the stored drafts yet: writing
    // it alone would erase the other agents' unsent drafts.
    QMap<QString, QString> stored = state().hydrated ? QMap<QString, QString>() : _service->readBriefDrafts(userId, scope);
    stored.remove(actorId);
    stored.insert(drafts);
    _service->writeBriefDrafts(userId, scope, stored);
}

QCoro::Task<std::optional<QString>> ConfiguredAgentsNotifier::archive(QString userId, QString actorId)
{
    const qsizetype index = indexOf(actorId);
    if (index < 0 || !state().agents[index].canEdit)
        co_return std::nullopt;
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    const ArchivedAgent record{state().agents[index], index, state().workspaceId};
    _archived.insert(actorId, record);
    QList<ConfiguredAgent> agents = state().agents;
    agents.removeAt(index);
    commit(userId, record.workspaceId, std::move(agents));

    std::exception_ptr failure;
    try {
        co_await service->archive(actorId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    if (alive && !isDisposed()) {
        _archived.remove(actorId);
        putBack(userId, record);
    }
    co_return apiErrorMessage(failure);
}

QCoro::Task<std::optional<QString>> ConfiguredAgentsNotifier::restore(QString userId, QString actorId)
{
    const auto found = _archived.constFind(actorId);
    if (found == _archived.cend())
        co_return std::nullopt;
    const ArchivedAgent record = *found;
    _archived.erase(found);
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    putBack(userId, record);

    std::exception_ptr failure;
    try {
        co_await service->restore(actorId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    if (alive && !isDisposed()) {
        _archived.insert(actorId, record);
        if (holds(userId, record.workspaceId)) {
            QList<ConfiguredAgent> agents = state().agents;
            const QString removed = record.agent.actorId; // lambdas in coroutines capture no parameters (GCC 12)
            agents.removeIf([&removed](const ConfiguredAgent& agent) { return agent.actorId == removed; });
            commit(userId, record.workspaceId, std::move(agents));
        }
    }
    co_return apiErrorMessage(failure);
}

void ConfiguredAgentsNotifier::putBack(const QString& userId, const ArchivedAgent& record)
{
    if (!holds(userId, record.workspaceId) || indexOf(record.agent.actorId) >= 0)
        return;
    QList<ConfiguredAgent> agents = state().agents;
    agents.insert(std::min(record.index, agents.size()), record.agent);
    commit(userId, record.workspaceId, std::move(agents));
}

AgentModelOptionsNotifier::AgentModelOptionsNotifier(ConfiguredAgentsService& service)
    : StateNotifier(QList<AgentModelOption>{}), _service(&service)
{
}

QCoro::Task<void> AgentModelOptionsNotifier::load()
{
    if (_loaded)
        co_return;
    if (const std::shared_ptr<Completer<void>> running = _loading) {
        co_await running->task();
        co_return;
    }
    const auto mine = std::make_shared<Completer<void>>();
    _loading = mine;
    const AliveGuard alive(this);
    ConfiguredAgentsService* service = _service;
    std::optional<QList<AgentModelOption>> options;
    try {
        options = co_await service->availableModels();
    } catch (...) {
        // Shown as no options; not kept, so the next reader asks again.
        logCaughtFailure(logCategory("agents.configured"), "loading the model options", QtInfoMsg);
    }
    if (alive && !isDisposed()) {
        _loading.reset();
        if (options) {
            _loaded = true;
            setState(std::move(*options));
        }
    }
    mine->complete();
}

const Computed<std::optional<QString>> configuredAgentsOwnerIdProvider{
    "configuredAgentsOwnerIdProvider", [](Watch& w) -> std::optional<QString> {
        const AppAuthState& auth = w.watch(authProvider);
        if (!auth.user || auth.user->id.isEmpty())
            return std::nullopt;
        return auth.user->id;
    }};

const Computed<AgentWorkspace> agentWorkspaceProvider{"agentWorkspaceProvider", [](Watch& w) {
    AgentWorkspace workspace;
    workspace.workspaceId = w.watch(activeWorkspaceTeamIdProvider);
    if (workspace.workspaceId) {
        for (const Team& team : w.watch(myTeamsProvider).teams) {
            if (team.id == *workspace.workspaceId) {
                workspace.workspaceName = team.name;
                break;
            }
        }
    }
    workspace.isPersonal = w.watch(workspaceProvider) == QLatin1String(kPersonalWorkspace);
    workspace.isAdmin = w.watch(isActiveTeamAdminProvider);
    const SubTeamsState& groups = w.watch(subTeamsProvider);
    if (!groups.isLoading && !groups.error)
        workspace.groups = groups.teams;
    return workspace;
}};

// The workspace id is agentWorkspaceProvider's, read from its own source so
// the scope (and the composer that reads the agents) does not start the
// group and admin lookups.
const Computed<ConfiguredAgentsScope> configuredAgentsScopeProvider{
    "configuredAgentsScopeProvider", [](Watch& w) {
        return ConfiguredAgentsScope{w.watch(configuredAgentsOwnerIdProvider), w.watch(activeWorkspaceTeamIdProvider)};
    }};

const Provider<AccountServiceNotifier<ConfiguredAgentsService>> configuredAgentsServiceProvider{
    "configuredAgentsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<ConfiguredAgentsService>(container, [](AccountSession* session) {
            return std::make_unique<ConfiguredAgentsService>(session ? sessionDio(*session) : nullptr,
                                                        session ? &session->process().preferences : nullptr);
        });
    }};

const Provider<ConfiguredAgentsNotifier> configuredAgentsProvider{
    "configuredAgentsProvider", [](StateContainer& container) {
        AccountSession* owner = sessionOrNoAccount(container);
        auto holder = std::make_unique<ConfiguredAgentsNotifier>(*container.read(configuredAgentsServiceProvider).state(),
                                                                 windowProcessScheduler(container),
                                                                 owner ? gatewayReconnects(owner->gateway())
                                                                       : GatewayConnectHook());
        QPointer<ConfiguredAgentsNotifier> target = holder.get();
        listen(container.read(configuredAgentsScopeProvider), holder.get(),
               [target](const ConfiguredAgentsScope& scope) {
                   if (target && !target->isDisposed())
                       target->switchScope(scope.userId, scope.workspaceId);
               });
        return holder;
    }};

const Provider<AgentModelOptionsNotifier> agentModelOptionsProvider{
    "agentModelOptionsProvider", [](StateContainer& container) {
        auto holder = std::make_unique<AgentModelOptionsNotifier>(*container.read(configuredAgentsServiceProvider).state());
        spawn(holder->load(), "agents.configured.models");
        return holder;
    }};

QCoro::Task<SkillImportResult> importAgentSkills(StateContainer& state, SkillImportRequest request)
{
    co_return co_await state.read(configuredAgentsServiceProvider).state()->importSkills(std::move(request));
}

QCoro::Task<QList<SkillTagCount>> publishedAgentSkillTags(StateContainer& state, std::optional<QString> teamId)
{
    co_return co_await state.read(configuredAgentsServiceProvider).state()->publishedSkillTags(std::move(teamId));
}

QCoro::Task<SkillFilesRead> ConfiguredAgentsNotifier::readPickedSkills(QStringList paths)
{
    QCoro::Task<SkillFilesRead> reading = runOnPool([paths] { return readPickedSkillFiles(paths); });
    SkillFilesRead read = co_await std::move(reading);
    read.files = skillImportFiles(read.files);
    co_return read;
}

QCoro::Task<SkillFilesRead> ConfiguredAgentsNotifier::readSkillCollection(QString folder)
{
    QCoro::Task<SkillFilesRead> reading = runOnPool([folder] { return readSkillFolder(folder); });
    co_return co_await std::move(reading);
}

QString ConfiguredAgentsNotifier::failureText(const std::exception_ptr& failure)
{
    return apiErrorMessage(failure);
}

} // namespace tolvik
