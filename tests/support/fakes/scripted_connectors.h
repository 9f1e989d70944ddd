#pragma once

#include "providers/connectors/google_connection_provider.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "utils/async/completer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik::test {

inline BackendApiException connectorsRefusal(const QString& message = QStringLiteral("Refused"))
{
    return BackendApiException(500, QStringLiteral("server_error"), message);
}

// Each scripted read answers from the fields a test sets; a gate, when set,
// holds the next answer back until the test completes it.
class ScriptedOAuthConnections final : public OAuthConnectionsService
{
public:
    QList<OAuthAccount> accounts;
    bool listFails = false;
    std::optional<Completer<void>> listGate;
    bool refuseWrites = false;
    std::optional<QString> movedTo; // the workspace a move answers
    QStringList calls;

    QCoro::Task<QList<OAuthAccount>> listAccounts() override
    {
        calls << QStringLiteral("list");
        const bool fails = listFails;
        const QList<OAuthAccount> answer = accounts;
        if (auto gate = std::exchange(listGate, std::nullopt))
            co_await gate->task();
        if (fails)
            throw connectorsRefusal();
        co_return answer;
    }
    QCoro::Task<void> checkAccounts() override
    {
        calls << QStringLiteral("check");
        co_return;
    }
    QCoro::Task<std::optional<QString>> moveConnection(QString connection, bool moveImports, QString provider,
                                                       std::optional<QString> teamId) override
    {
        calls << QStringLiteral("move ") + connection + (moveImports ? QStringLiteral(" imports ") : QStringLiteral(" "))
                     + provider + QStringLiteral(" to ") + teamId.value_or(QStringLiteral("personal"));
        if (refuseWrites)
            throw connectorsRefusal();
        for (OAuthAccount& account : accounts) {
            if (account.id == connection)
                account.teamId = movedTo;
        }
        co_return movedTo;
    }
    QCoro::Task<void> disconnectAccount(QString accountId) override
    {
        calls << QStringLiteral("disconnect ") + accountId;
        if (refuseWrites)
            throw connectorsRefusal();
        accounts.removeIf([&accountId](const OAuthAccount& account) { return account.id == accountId; });
        co_return;
    }
};

class ScriptedMcp final : public McpService
{
public:
    QList<McpServer> servers;
    bool listFails = false;
    QStringList calls;

    QCoro::Task<QList<McpServer>> listServers(QString teamId) override
    {
        calls << QStringLiteral("list ") + teamId;
        if (listFails)
            throw connectorsRefusal();
        const QList<McpServer> copy = servers; // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<void> disconnectServer(McpServer server) override
    {
        calls << QStringLiteral("disconnect ") + server.id;
        co_return;
    }
};

// The Google side: reads, connects and app switches from fields.
class ScriptedGoogle final : public GoogleConnections
{
public:
    GoogleConnectionState state;
    std::optional<GoogleAppsChange> appsAnswer; // none: refused
    std::optional<Completer<void>> appsGate;
    bool connectAnswer = true;
    std::optional<Completer<void>> connectGate;
    std::exception_ptr connectFailure;
    bool refuseDisconnect = false;
    int reads = 0;
    QStringList calls;

    QCoro::Task<GoogleConnectionState> read() override
    {
        ++reads;
        const GoogleConnectionState copy = state;
        co_return copy;
    }
    QCoro::Task<bool> connect(QStringList apps, std::optional<QString> teamId, std::optional<QString> account) override
    {
        calls << QStringLiteral("connect ") + apps.join(QLatin1Char(',')) + QLatin1Char(' ')
                     + teamId.value_or(QStringLiteral("personal")) + QLatin1Char(' ') + account.value_or(QString());
        const bool answer = connectAnswer;
        const std::exception_ptr failure = connectFailure;
        if (auto gate = std::exchange(connectGate, std::nullopt))
            co_await gate->task();
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
    QCoro::Task<void> disconnect(QString googleEmail) override
    {
        calls << QStringLiteral("disconnect ") + googleEmail;
        if (refuseDisconnect)
            throw connectorsRefusal(QStringLiteral("Google refused"));
        co_return;
    }
    QCoro::Task<GoogleAppsChange> setApps(QString googleEmail, std::optional<bool> gmail, std::optional<bool> calendar,
                                          std::optional<bool> drive) override
    {
        const auto flag = [](const char* name, std::optional<bool> value) {
            return value ? QString::fromLatin1(name) + (*value ? QStringLiteral("=on") : QStringLiteral("=off")) : QString();
        };
        calls << QStringLiteral("apps ") + googleEmail + QLatin1Char(' ') + flag("gmail", gmail) + flag("calendar", calendar)
                     + flag("drive", drive);
        const std::optional<GoogleAppsChange> answer = appsAnswer;
        if (auto gate = std::exchange(appsGate, std::nullopt))
            co_await gate->task();
        if (!answer)
            throw connectorsRefusal(QStringLiteral("Google refused"));
        co_return *answer;
    }
};

} // namespace tolvik::test
