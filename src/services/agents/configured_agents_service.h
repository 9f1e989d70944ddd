#pragma once

#include "models/agents/configured_agent.h"
#include "models/agents/skill_import.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class DioService;
class Preferences;
struct DioRequest;

// A model an agent may run on.
struct AgentModelOption
{
    QString id;
    QString label;
    QString provider;
    bool operator==(const AgentModelOption&) const = default;
};

// A whole new brief and the content hash of the brief the edit began from.
struct ConfiguredAgentBriefEdit
{
    QString content;
    std::optional<QString> baseContentSha256;
};

// How often one skill tag is used by published skills.
struct SkillTagCount
{
    QString tag;
    int count = 0;
    bool operator==(const SkillTagCount&) const = default;
};

// The client of the configured-agent, skill-import and model-list endpoints,
// and the keeper of each user's cached agent list and unsent brief drafts per
// scope (a team id, or none). Holds no state besides its collaborators;
// ordering the saves of one agent is its caller's work.
//
// Network calls fail with the shared client's DioException (status and body of
// a refusal), or RecordFormatError for a reply of the wrong shape. The local
// stores never fail their callers.
class ConfiguredAgentsService
{
public:
    // `dio`: the account's signed client (none: nobody's, whose calls go without a token);
    // `prefs` none: the process preferences.
    ConfiguredAgentsService(std::shared_ptr<DioService> dio, Preferences* prefs);
    virtual ~ConfiguredAgentsService() = default;
    ConfiguredAgentsService(const ConfiguredAgentsService&) = delete;
    ConfiguredAgentsService& operator=(const ConfiguredAgentsService&) = delete;

    static constexpr qint64 kImportReceiveTimeoutMs = 60000;

    // The first 100 agents of the scope (no paging). A reply without an
    // "items" list fails with RecordFormatError rather than reading as none.
    [[nodiscard]] virtual QCoro::Task<QList<ConfiguredAgent>> list(std::optional<QString> teamId);
    // "team_id" goes only with a workspace agent.
    [[nodiscard]] virtual QCoro::Task<ConfiguredAgentChange> create(ConfiguredAgentKind kind, QString displayName,
                                                                    std::optional<QString> teamId);
    // An actor id that cannot be a path segment fails with a 404 "not_found"
    // BackendApiException before anything is sent (also archive and restore).
    [[nodiscard]] virtual QCoro::Task<ConfiguredAgentChange>
    update(QString actorId, ConfiguredAgentPatch patch, std::optional<QString> workspaceId,
           std::optional<ConfiguredAgentBriefEdit> brief = std::nullopt);
    [[nodiscard]] virtual QCoro::Task<void> archive(QString actorId);
    [[nodiscard]] virtual QCoro::Task<void> restore(QString actorId);
    [[nodiscard]] virtual QCoro::Task<SkillImportResult> importSkills(SkillImportRequest request);
    // Tags in the order they first appear.
    [[nodiscard]] virtual QCoro::Task<QList<SkillTagCount>> publishedSkillTags(std::optional<QString> teamId);
    [[nodiscard]] virtual QCoro::Task<QList<AgentModelOption>> availableModels();

    // None when nothing usable is stored.
    virtual std::optional<QList<ConfiguredAgent>> readCache(const QString& userId,
                                                            const std::optional<QString>& teamId) const;
    virtual void writeCache(const QString& userId, const std::optional<QString>& teamId,
                            const QList<ConfiguredAgent>& agents);
    virtual QMap<QString, QString> readBriefDrafts(const QString& userId, const std::optional<QString>& teamId) const;
    virtual void writeBriefDrafts(const QString& userId, const std::optional<QString>& teamId,
                                  const QMap<QString, QString>& drafts);

    // "configured_agents_v3_<user>_<team or personal>".
    static QString cacheKey(const QString& userId, const std::optional<QString>& teamId);
    // "configured_agent_brief_drafts_v1_<user>_<team or personal>".
    static QString briefDraftsCacheKey(const QString& userId, const std::optional<QString>& teamId);

private:
    using Query = QList<QPair<QString, QString>>;
    DioRequest request(const QByteArray& method, const QString& url, const Query& query = {}) const;
    [[nodiscard]] QCoro::Task<QByteArray> send(DioRequest request);
    DioService& dio() const;
    Preferences& prefs() const;

    // Kept alive while a call is in flight; its tokens are the account's that made the service.
    std::shared_ptr<DioService> _dio;
    Preferences* _prefs;
};

} // namespace tolvik
