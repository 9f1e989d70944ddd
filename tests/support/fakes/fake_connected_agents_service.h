#pragma once

#include "services/agents/connected_agents_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <exception>

namespace tolvik::test {

struct FakeConnectedAgentsStore
{
    QTemporaryDir dir;
    Preferences fakePrefs{dir.filePath(QStringLiteral("prefs.json"))};
};

// The connected-agents service over an in-memory backend: every call is
// recorded, may be held until released, and may be scripted to fail. Ids go
// through pathPart as the real client's do; the local copy is the real one.
class FakeConnectedAgentsService final : private FakeConnectedAgentsStore, public ConnectedAgentsService
{
public:
    struct Call
    {
        QString op; // "list", "createAgent", "createKey", "revoke", "disconnect"
        QString id;
        QString name;
        QStringList scopes;
    };

    FakeConnectedAgentsService() : ConnectedAgentsService(nullptr, &fakePrefs) {}

    QList<ConnectedAgent> server;
    QList<Call> calls;
    bool holdReplies = false;
    QMap<QString, QList<std::exception_ptr>> failures;

    Preferences& preferences() { return fakePrefs; }
    int held() const { return int(_gates.size()); }
    bool releaseNext()
    {
        if (_gates.isEmpty())
            return false;
        _gates.takeFirst().complete();
        return true;
    }
    bool release(int index)
    {
        if (index < 0 || index >= _gates.size())
            return false;
        _gates.takeAt(index).complete();
        return true;
    }
    void failNext(const QString& op, const std::exception_ptr& error) { failures[op].append(error); }
    void refuseNext(const QString& op)
    {
        failNext(op, std::make_exception_ptr(BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Refused."))));
    }
    QList<Call> callsOf(const QString& op) const
    {
        QList<Call> out;
        for (const Call& call : calls)
            if (call.op == op)
                out.append(call);
        return out;
    }

    [[nodiscard]] QCoro::Task<QList<ConnectedAgent>> list() override
    {
        calls.append({QStringLiteral("list"), {}, {}, {}});
        co_await gate(QStringLiteral("list"));
        co_return QList<ConnectedAgent>(server);
    }

    [[nodiscard]] QCoro::Task<IssuedAgentKey> createAgent(QString name, QStringList scopes) override
    {
        calls.append({QStringLiteral("createAgent"), {}, name, scopes});
        co_await gate(QStringLiteral("createAgent"));
        ConnectedAgent agent;
        agent.actorId = QStringLiteral("outside-%1").arg(++_made);
        agent.name = name;
        const IssuedAgentKey key = addKey(agent, QString(), scopes);
        server.append(agent);
        co_return key;
    }

    [[nodiscard]] QCoro::Task<IssuedAgentKey> createKey(QString actorId, QString name, QStringList scopes) override
    {
        const QString segment = BackendJsonClient::pathPart(actorId);
        calls.append({QStringLiteral("createKey"), actorId, name, scopes});
        co_await gate(QStringLiteral("createKey"));
        for (ConnectedAgent& agent : server) {
            if (agent.actorId == segment)
                co_return addKey(agent, name, scopes);
        }
        throw BackendApiException::notFound();
    }

    [[nodiscard]] QCoro::Task<void> revokeCredential(QString credentialId) override
    {
        (void)BackendJsonClient::pathPart(credentialId);
        calls.append({QStringLiteral("revoke"), credentialId, {}, {}});
        co_await gate(QStringLiteral("revoke"));
        for (ConnectedAgent& agent : server)
            agent.credentials.removeIf([&](const AgentCredential& c) { return c.id == credentialId; });
    }

    [[nodiscard]] QCoro::Task<void> disconnect(QString actorId) override
    {
        (void)BackendJsonClient::pathPart(actorId);
        calls.append({QStringLiteral("disconnect"), actorId, {}, {}});
        co_await gate(QStringLiteral("disconnect"));
        server.removeIf([&](const ConnectedAgent& a) { return a.actorId == actorId; });
    }

private:
    IssuedAgentKey addKey(ConnectedAgent& agent, const QString& name, const QStringList& scopes)
    {
        const QString secret = QStringLiteral("tk_fake_secret_%1").arg(++_keys);
        AgentCredential credential;
        credential.id = QStringLiteral("cred-%1").arg(_keys);
        credential.name = name;
        credential.prefix = secret.left(5);
        credential.scopes = scopes;
        agent.credentials.append(credential);
        return IssuedAgentKey{agent.actorId, credential.id, secret};
    }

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
    int _made = 0;
    int _keys = 0;
};

inline AgentCredential fakeCredential(const QString& id, const QString& name = {}, const QString& prefix = QStringLiteral("tk_9"))
{
    AgentCredential credential;
    credential.id = id;
    credential.name = name;
    credential.prefix = prefix;
    credential.scopes = {QStringLiteral("brisko:read")};
    credential.createdAt = Instant::fromSeconds(1714557600);
    return credential;
}

inline ConnectedAgent fakeConnectedAgent(const QString& actorId, const QString& name, QList<AgentCredential> credentials = {})
{
    return ConnectedAgent{actorId, name, std::move(credentials)};
}

} // namespace tolvik::test
