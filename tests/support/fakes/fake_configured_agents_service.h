#pragma once

#include "services/agents/configured_agents_service.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace tolvik::test {

// Built before the service base, which keeps a pointer to the preferences.
struct FakeConfiguredAgentsStore
{
    QTemporaryDir dir;
    Preferences fakePrefs{dir.filePath(QStringLiteral("prefs.json"))};
};

// The configured-agents service over an in-memory backend of its own: every
// call is recorded, may be held until the test releases it, and may be
// scripted to fail. The caches are the real ones, in a private preferences file.
class FakeConfiguredAgentsService final : private FakeConfiguredAgentsStore, public ConfiguredAgentsService
{
public:
    struct Call
    {
        QString op; // "list", "create", "update", "archive", "restore", "models"
        QString actorId;
        ConfiguredAgentPatch patch;
        std::optional<ConfiguredAgentBriefEdit> brief;
        std::optional<QString> teamId; // list/create: the team id; update: the workspace id
    };

    FakeConfiguredAgentsService() : ConfiguredAgentsService(nullptr, &fakePrefs) {}

    // The backend's agents.
    QList<ConfiguredAgent> server;
    QList<Call> calls;
    // While set, every call waits for releaseNext().
    bool holdReplies = false;
    // The next calls of an operation fail with these, oldest first.
    QMap<QString, QList<std::exception_ptr>> failures;
    // The next seat changes answer "more_rooms".
    int moreRoomsLeft = 0;
    // What the backend makes of a name it stores.
    std::function<QString(const QString&)> storedName = [](const QString& name) { return name; };
    QString createdName; // the name a create answers with (the asked one when empty)
    QList<AgentModelOption> models;

    Preferences& preferences() { return fakePrefs; }

    int held() const { return int(_gates.size()); }
    // Lets the oldest held call answer; false when none waits.
    bool releaseNext()
    {
        if (_gates.isEmpty())
            return false;
        _gates.takeFirst().complete();
        return true;
    }

    // Lets the held call at `index` (oldest first) answer.
    bool release(int index)
    {
        if (index < 0 || index >= _gates.size())
            return false;
        _gates.takeAt(index).complete();
        return true;
    }

    QList<Call> callsOf(const QString& op) const
    {
        QList<Call> out;
        for (const Call& call : calls) {
            if (call.op == op)
                out.append(call);
        }
        return out;
    }

    void failNext(const QString& op, const std::exception_ptr& error) { failures[op].append(error); }
    void refuseNext(const QString& op, int status, const QString& code, const QString& message)
    {
        failNext(op, std::make_exception_ptr(BackendApiException(status, code, message)));
    }

    [[nodiscard]] QCoro::Task<QList<ConfiguredAgent>> list(std::optional<QString> teamId) override
    {
        calls.append(Call{QStringLiteral("list"), {}, {}, {}, teamId});
        co_await gate(QStringLiteral("list"));
        co_return QList<ConfiguredAgent>(server); // a copy: co_return would move from the member
    }

    [[nodiscard]] QCoro::Task<ConfiguredAgentChange> create(ConfiguredAgentKind kind, QString displayName,
                                                            std::optional<QString> teamId) override
    {
        calls.append(Call{QStringLiteral("create"), {}, {}, {}, teamId});
        co_await gate(QStringLiteral("create"));
        ConfiguredAgent agent;
        agent.actorId = QStringLiteral("agent-%1").arg(++_created);
        agent.name = createdName.isNull() ? displayName : createdName;
        agent.kind = kind;
        agent.canEdit = agent.briefCanEdit = true;
        if (kind == ConfiguredAgentKind::workspace)
            agent.workspaceId = teamId;
        server.append(agent);
        co_return ConfiguredAgentChange{agent, false, true};
    }

    [[nodiscard]] QCoro::Task<ConfiguredAgentChange> update(QString actorId, ConfiguredAgentPatch patch,
                                                            std::optional<QString> workspaceId,
                                                            std::optional<ConfiguredAgentBriefEdit> brief) override
    {
        calls.append(Call{QStringLiteral("update"), actorId, patch, brief, workspaceId});
        co_await gate(QStringLiteral("update"));
        ConfiguredAgent* stored = find(actorId);
        if (!stored)
            throw BackendApiException::notFound();
        if (brief && brief->baseContentSha256 != stored->brief.contentSha256)
            throw BackendApiException(409, QStringLiteral("document_modified"), QStringLiteral("The brief changed."));
        *stored = stored->applying(patch);
        if (patch.displayName)
            stored->name = storedName(*patch.displayName);
        if (brief) {
            stored->brief.content = brief->content;
            stored->brief.contentSha256 = QStringLiteral("sha-%1").arg(++_briefs);
        }
        bool moreRooms = false;
        if (patch.seatTeamIds && moreRoomsLeft > 0) {
            --moreRoomsLeft;
            moreRooms = true;
        }
        co_return ConfiguredAgentChange{*stored, moreRooms, brief.has_value()};
    }

    [[nodiscard]] QCoro::Task<void> archive(QString actorId) override
    {
        calls.append(Call{QStringLiteral("archive"), actorId, {}, {}, {}});
        co_await gate(QStringLiteral("archive"));
    }

    [[nodiscard]] QCoro::Task<void> restore(QString actorId) override
    {
        calls.append(Call{QStringLiteral("restore"), actorId, {}, {}, {}});
        co_await gate(QStringLiteral("restore"));
    }

    [[nodiscard]] QCoro::Task<QList<AgentModelOption>> availableModels() override
    {
        calls.append(Call{QStringLiteral("models"), {}, {}, {}, {}});
        co_await gate(QStringLiteral("models"));
        co_return QList<AgentModelOption>(models);
    }

    // Skill imports: every request kept; the answer is importReply's (an empty result without one).
    QList<SkillImportRequest> imports;
    std::function<SkillImportResult(const SkillImportRequest&)> importReply;
    QList<SkillTagCount> publishedTags;

    [[nodiscard]] QCoro::Task<SkillImportResult> importSkills(SkillImportRequest request) override
    {
        calls.append(Call{QStringLiteral("import"), request.agentId.value_or(QString()), {}, {}, request.teamId});
        imports.append(request);
        co_await gate(QStringLiteral("import"));
        co_return importReply ? importReply(request) : SkillImportResult{};
    }

    [[nodiscard]] QCoro::Task<QList<SkillTagCount>> publishedSkillTags(std::optional<QString> teamId) override
    {
        calls.append(Call{QStringLiteral("tags"), {}, {}, {}, teamId});
        co_await gate(QStringLiteral("tags"));
        co_return QList<SkillTagCount>(publishedTags);
    }

    ConfiguredAgent* find(const QString& actorId)
    {
        for (ConfiguredAgent& agent : server) {
            if (agent.actorId == actorId)
                return &agent;
        }
        return nullptr;
    }

private:
    // Waits when replies are held, then fails when a failure is scripted.
    [[nodiscard]] QCoro::Task<void> gate(QString op)
    {
        if (holdReplies) {
            Completer<void> turn;
            _gates.append(turn);
            co_await turn.task();
        }
        QList<std::exception_ptr>& scripted = failures[op];
        if (!scripted.isEmpty())
            std::rethrow_exception(scripted.takeFirst());
    }

    QList<Completer<void>> _gates;
    int _created = 0;
    int _briefs = 0;
};

} // namespace tolvik::test
