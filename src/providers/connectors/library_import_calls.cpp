#include "providers/connectors/library_import_calls.h"

#include "services/backend/backend_api_exception.h"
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

// A call's task holds the client only by its address: each call keeps it until the task ends.
// Spelled with the call's own signature: GCC cannot convert a generic coroutine lambda to it.
template <typename Result, typename... Args>
std::function<Result(Args...)> libraryImportCallKeepingClient(std::shared_ptr<LibraryImportsService> client,
                                                              std::function<Result(Args...)> call)
{
    return [client = std::move(client), call = std::move(call)](Args... args) -> Result {
        const std::shared_ptr<LibraryImportsService> held = client;
        co_return co_await call(std::move(args)...);
    };
}

} // namespace

LibraryImportCalls LibraryImportCalls::withTokens(std::function<std::optional<QString>()> tokens)
{
    auto client = std::make_shared<LibraryImportsService>(tokens ? BackendJsonClient(tokens)
                                                                 : BackendJsonClient::signedOut());
    LibraryImportCalls calls = libraryImportCallsThrough(client);
    calls.list = libraryImportCallKeepingClient(client, calls.list);
    calls.remove = libraryImportCallKeepingClient(client, calls.remove);
    calls.syncGoogleDrive = libraryImportCallKeepingClient(client, calls.syncGoogleDrive);
    calls.syncNotion = libraryImportCallKeepingClient(client, calls.syncNotion);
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

QString LibraryImportCalls::failureText(const std::exception& error)
{
    return LibraryImportsService::detailOf(error);
}

std::optional<QString> LibraryImportCalls::refusalText(const std::exception& error)
{
    if (const auto* refused = dynamic_cast<const LibraryImportException*>(&error))
        return refused->detail();
    return std::nullopt;
}

QString LibraryImportCalls::gitHubFailureText(const std::exception& error)
{
    if (const auto* refused = dynamic_cast<const BackendApiException*>(&error))
        return refused->message();
    return QString::fromUtf8(error.what());
}

ImportProgressFollow::ImportProgressFollow(QObject* context, const ImportProgressFeed& progress,
                                           ImportConnectHook onConnect, std::function<QCoro::Task<void>(Json data)> apply,
                                           std::function<QCoro::Task<void>()> fetch, std::optional<QString> sourceType)
{
    QPointer<QObject> alive(context);
    GatewayCatchUp<Json>::EventSource events;
    if (progress)
        events = progress(context, std::move(sourceType));
    GatewayCatchUp<Json>::Apply applyEvent = [alive, apply = std::move(apply)](Json data) -> QCoro::Task<void> {
        if (!alive)
            return []() -> QCoro::Task<void> { co_return; }();
        return apply(std::move(data));
    };
    GatewayCatchUp<Json>::Fetch fetchAgain = [alive, fetch = std::move(fetch)]() -> QCoro::Task<void> {
        if (!alive)
            return []() -> QCoro::Task<void> { co_return; }();
        return fetch();
    };
    GatewayCatchUp<Json>::Options options;
    options.onConnect = std::move(onConnect);
    _catchUp = std::make_unique<GatewayCatchUp<Json>>(std::move(applyEvent), std::move(fetchAgain), std::move(events),
                                                      options);
}

ImportProgressFollow::~ImportProgressFollow() = default;

void ImportProgressFollow::run()
{
    _catchUp->run();
}

void ImportProgressFollow::dispose()
{
    _catchUp->dispose();
}

} // namespace tolvik
