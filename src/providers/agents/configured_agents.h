#pragma once

#include "models/agents/configured_agent.h"
#include "models/agents/skill_import.h"
#include "models/common/save_state.h"
#include "models/teams/team.h"
#include "providers/session/session_services.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/agents/configured_agents_service.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;

// The save status of one agent and the fields whose save has not succeeded.
struct AgentSave
{
    SaveState state;
    std::optional<ConfiguredAgentPatch> unsaved;
    bool operator==(const AgentSave&) const = default;
};

// A create that is running (no error) or failed (with the error).
struct AgentCreation
{
    ConfiguredAgentKind kind = ConfiguredAgentKind::personal;
    std::optional<QString> teamId;
    std::optional<QString> error;
    bool operator==(const AgentCreation&) const = default;
};

// The configured agents of one user in one scope (a workspace's team id, or none).
struct ConfiguredAgentsState
{
    QList<ConfiguredAgent> agents; // display order
    std::optional<QString> userId;
    std::optional<QString> workspaceId;
    bool hydrated = false; // the cached list and drafts of this scope were read
    bool loading = false;
    std::optional<QString> error; // the sentence of the last failed refresh
    std::optional<AgentCreation> creation;
    QMap<QString, AgentSave> saves;
    QSet<QString> writtenBriefs; // briefs a skill import wrote, not saved since
    QMap<QString, QString> briefDrafts;

    // userId and workspaceId are always carried over; the clear flags win
    // over a given value.
    struct Changes
    {
        std::optional<QList<ConfiguredAgent>> agents;
        std::optional<QMap<QString, QString>> briefDrafts;
        std::optional<AgentCreation> creation;
        std::optional<QString> error;
        std::optional<bool> hydrated;
        std::optional<bool> loading;
        std::optional<QMap<QString, AgentSave>> saves;
        std::optional<QSet<QString>> writtenBriefs;
        bool clearCreation = false;
        bool clearError = false;
    };
    ConfiguredAgentsState copyWith(const Changes& changes) const;

    bool operator==(const ConfiguredAgentsState&) const = default;
};

// The workspace the agent settings and the scope work in.
struct AgentWorkspace
{
    // The active workspace's team id; the personal team's id for the personal space.
    std::optional<QString> workspaceId;
    std::optional<QString> workspaceName; // my team of that id; none when not listed
    bool isPersonal = false;
    bool isAdmin = false;
    QList<Team> groups; // empty while they load or when they cannot be read
    bool operator==(const AgentWorkspace&) const = default;
};

struct ConfiguredAgentsScope
{
    std::optional<QString> userId;
    std::optional<QString> workspaceId;
    bool operator==(const ConfiguredAgentsScope&) const = default;
};

struct BriefSaveResult
{
    std::optional<QString> error;
    bool saved = false;
    bool stale = false; // the brief changed on the server; the list was reloaded
    bool operator==(const BriefSaveResult&) const = default;
};

// Takes the fetched list, keeping the local value of every field a pending
// patch sets, then keeps local workspace agents of other workspaces that the
// fetch does not list.
QList<ConfiguredAgent> mergeConfiguredAgents(const QList<ConfiguredAgent>& fetched,
                                             const QList<ConfiguredAgent>& local,
                                             const QMap<QString, ConfiguredAgentPatch>& pending,
                                             const std::optional<QString>& workspaceId);

// The configured agents of the signed-in user in the active scope: the cached
// list at once, then the backend's; every field change shown at once and the
// saves of one agent sent strictly one after another; briefs saved by content
// hash; archives with an undo. A result that arrives after the scope changed,
// or after the holder is gone, is dropped. With `retries`, a refresh that failed in a way that
// may pass is made again by itself while shown; `onReconnect` makes it again after a reconnect.
class ConfiguredAgentsNotifier final : public StateNotifier<ConfiguredAgentsState>
{
public:
    explicit ConfiguredAgentsNotifier(ConfiguredAgentsService& service, Scheduler* retries = nullptr,
                                      GatewayConnectHook onReconnect = {});
    ~ConfiguredAgentsNotifier() override;

    // Picked files read as skill files, off the interface thread: one skill when exactly one is
    // "SKILL.md", else one skill each; files without text or too large are left out by name.
    [[nodiscard]] static QCoro::Task<SkillFilesRead> readPickedSkills(QStringList paths);
    // A folder's text files as one skill collection, off the interface thread.
    [[nodiscard]] static QCoro::Task<SkillFilesRead> readSkillCollection(QString folder);
    // What the skills panel shows for a failed call: the connection sentence, the backend's own
    // words for a refusal, else "Something went wrong. Please try again."
    static QString failureText(const std::exception_ptr& failure);

    // Shows the scope's cache, then refreshes without waiting.
    [[nodiscard]] QCoro::Task<void> hydrate(QString userId, std::optional<QString> workspaceId);
    // Starts the scope over (the bookkeeping of saves and archives stays).
    void switchScope(std::optional<QString> userId, std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<void> refresh(QString userId, std::optional<QString> workspaceId);

    // The new agent's actor id, or none (also while another create runs).
    [[nodiscard]] QCoro::Task<std::optional<QString>> create(QString userId, ConfiguredAgentKind kind,
                                                             std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> retryCreate(QString userId);
    const ConfiguredAgentsState& dismissCreation();

    // Done when this save has finished.
    [[nodiscard]] QCoro::Task<void> update(QString userId, QString actorId, ConfiguredAgentPatch patch);
    // Sends the fields whose save failed.
    [[nodiscard]] QCoro::Task<void> retry(QString userId, QString actorId);
    [[nodiscard]] QCoro::Task<void> addSkillTag(QString userId, QString actorId, QString tag);
    // After a committed skill import.
    void applyImport(const QString& userId, const SkillImportAgent& record);

    [[nodiscard]] QCoro::Task<BriefSaveResult> saveBrief(QString userId, QString actorId, QString text);
    // None removes the draft; an empty text is a draft.
    void setBriefDraft(const QString& userId, const QString& actorId, const std::optional<QString>& text);

    // An error sentence, or none on success.
    [[nodiscard]] QCoro::Task<std::optional<QString>> archive(QString userId, QString actorId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restore(QString userId, QString actorId);

protected:
    // The holder's stale hook stays visible beside the scope refresh above.
    using StateNotifier<ConfiguredAgentsState>::refresh;
    void onDispose() override;

private:
    struct ArchivedAgent
    {
        ConfiguredAgent agent;
        qsizetype index = 0;
        std::optional<QString> workspaceId;
    };
    using SaveChain = std::shared_ptr<Completer<void>>;

    bool holds(const std::optional<QString>& userId, const std::optional<QString>& workspaceId) const;
    qsizetype indexOf(const QString& actorId) const;
    void commit(const QString& userId, const std::optional<QString>& workspaceId, QList<ConfiguredAgent> agents);
    void putBack(const QString& userId, const ArchivedAgent& record);
    void setSave(const QString& actorId, AgentSave save);
    // Makes `mine` the agent's last queued save; answers the one before it.
    SaveChain enqueue(const QString& actorId, const SaveChain& mine);
    void dequeue(const QString& actorId, const SaveChain& mine);
    // A refresh of the scope shown now, after a failed one.
    void refreshAfterFailure();

    [[nodiscard]] QCoro::Task<void> saveRun(QString userId, QString actorId, ConfiguredAgentPatch patch,
                                            std::optional<QString> agentWorkspaceId,
                                            std::optional<QString> scopeWorkspaceId, SaveChain previous,
                                            SaveChain mine);
    [[nodiscard]] QCoro::Task<BriefSaveResult> briefRun(QString userId, QString actorId, QString text,
                                                        std::optional<QString> agentWorkspaceId,
                                                        std::optional<QString> scopeWorkspaceId, SaveChain previous,
                                                        SaveChain mine);
    void finishSave(const QString& userId, const QString& actorId, const ConfiguredAgentPatch& patch,
                    const std::optional<QString>& scopeWorkspaceId, const std::optional<ConfiguredAgentChange>& reply,
                    const std::optional<QString>& failure);

    ConfiguredAgentsService* _service;
    std::map<QString, SaveChain> _saveChains;
    QMap<QString, int> _inFlight;
    QMap<QString, ConfiguredAgentPatch> _queued;
    QMap<QString, ArchivedAgent> _archived;
    std::unique_ptr<FailedReadRetry> _retry;
    std::function<void()> _stopReconnects;
};

// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> configuredAgentsOwnerIdProvider;
extern const Computed<AgentWorkspace> agentWorkspaceProvider;
extern const Computed<ConfiguredAgentsScope> configuredAgentsScopeProvider;
extern const Provider<AccountServiceNotifier<ConfiguredAgentsService>> configuredAgentsServiceProvider;

// A skill import (or its dry run) and the workspace's published skill tags, asked of the window's
// account's agents client of the time of the call; they throw what it threw.
[[nodiscard]] QCoro::Task<SkillImportResult> importAgentSkills(StateContainer& state, SkillImportRequest request);
[[nodiscard]] QCoro::Task<QList<SkillTagCount>> publishedAgentSkillTags(StateContainer& state,
                                                                        std::optional<QString> teamId);
// Follows configuredAgentsScopeProvider (switchScope on every change; the
// first scope is set by hydrate). Lives as long as its container.
extern const Provider<ConfiguredAgentsNotifier> configuredAgentsProvider;

// The model options, read once; a failed read is not kept, so the next
// reader asks again.
class AgentModelOptionsNotifier final : public StateNotifier<QList<AgentModelOption>>
{
public:
    explicit AgentModelOptionsNotifier(ConfiguredAgentsService& service);
    // Asks the backend unless an answer is held; done when it answered (a
    // read under way is shared).
    [[nodiscard]] QCoro::Task<void> load();
    bool loaded() const { return _loaded; }

private:
    ConfiguredAgentsService* _service;
    bool _loaded = false;
    std::shared_ptr<Completer<void>> _loading; // the read under way; later readers wait for it
};
extern const Provider<AgentModelOptionsNotifier> agentModelOptionsProvider;

} // namespace tolvik
