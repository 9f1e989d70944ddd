#include "providers/connectors/library_import_calls.h"

#include "services/backend/backend_json_client.h"
#include "services/documents/library_imports_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

template <typename Client>
LibraryImportCalls libraryImportCallsThrough(Client client)
{
    LibraryImportCalls calls;
    calls.list = [client](std::optional<QString> teamId) { return client->list(std::move(teamId)); };
    calls.remove = [client](QString importId) { return client->remove(std::move(importId)); };
    calls.syncGoogleDrive = [client](std::optional<QString> googleEmail) {
        return client->syncGoogleDrive(std::move(googleEmail));
    };
    calls.syncNotion = [client] { return client->syncNotion(); };
    return calls;
}

constexpr qint64 kGitHubImportConnectMs = 10000;
constexpr qint64 kGitHubImportReceiveMs = 60000;

void libraryImportCallsAddGitHub(LibraryImportCalls& calls, const std::function<std::optional<QString>()>& tokens)
{
    const BackendJsonClient client =
        tokens ? BackendJsonClient(tokens, QStringLiteral("/api/v1"), kGitHubImportReceiveMs, kGitHubImportConnectMs)
               : BackendJsonClient::signedOut(QStringLiteral("/api/v1"), kGitHubImportReceiveMs, kGitHubImportConnectMs);
    calls.gitHubRepos = [client]() -> QCoro::Task<Json> {
        const BackendJsonClient held = client;
        co_return co_await held.get(QStringLiteral("/imports/github/repos"));
    };
    calls.startGitHubImport = [client](Json body) -> QCoro::Task<Json> {
        const BackendJsonClient held = client;
        co_return co_await held.post(QStringLiteral("/imports/github"), std::move(body));
    };
}

} // namespace

LibraryImportCalls LibraryImportCalls::withTokens(std::function<std::optional<QString>()> tokens)
{
    auto client = std::make_shared<LibraryImportsService>(tokens ? BackendJsonClient(tokens)
                                                                 : BackendJsonClient::signedOut());
    LibraryImportCalls calls = libraryImportCallsThrough(client);
    // A call's task holds the client only by its address: each call keeps it until the task ends.
    // Spelled with the call's own types: GCC 12 cannot deduce a generic coroutine lambda's return.
    const auto keep = [client]<typename R, typename... A>(std::function<R(A...)> call) {
        return std::function<R(A...)>([client, call](A... args) -> R {
            const std::shared_ptr<LibraryImportsService> held = client;
            co_return co_await call(std::move(args)...);
        });
    };
    calls.list = keep(calls.list);
    calls.remove = keep(calls.remove);
    calls.syncGoogleDrive = keep(calls.syncGoogleDrive);
    calls.syncNotion = keep(calls.syncNotion);
    libraryImportCallsAddGitHub(calls, tokens);
    return calls;
}

LibraryImportCalls LibraryImportCalls::over(LibraryImportsService& imports,
                                            std::function<std::optional<QString>()> tokens)
{
    LibraryImportCalls calls = libraryImportCallsThrough(&imports);
    libraryImportCallsAddGitHub(calls, tokens);
    return calls;
}

ImportProgressFeed importProgressFeedOf(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> routerGuard(&router);
    return [routerGuard](QObject* context, std::optional<QString> sourceType) -> GatewayCatchUp<Json>::EventSource {
        QPointer<QObject> contextGuard(context);
        return [routerGuard, contextGuard, sourceType](std::function<void(Json)> sink) {
            if (!routerGuard || !contextGuard)
                return std::function<void()>();
            const QMetaObject::Connection connection =
                QObject::connect(routerGuard.data(), &ChatInboxRouter::imports, contextGuard.data(),
                                 [sourceType, sink](const InboxEvent& event) {
                                     if (sourceType) {
                                         const auto type = event.data.find("source_type");
                                         if (type == event.data.end() || !type->is_string()
                                             || type->get<std::string>() != sourceType->toStdString())
                                             return;
                                     }
                                     sink(event.data);
                                 });
            return std::function<void()>([connection] { QObject::disconnect(connection); });
        };
    };
}

} // namespace tolvik
