#pragma once

#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tolvik {

class ChatInboxRouter;
class LibraryImportsService;

// What the import cards ask of the library's import endpoints; each throws what its request threw.
struct LibraryImportCalls
{
    // The user's imports (of one workspace when given).
    std::function<QCoro::Task<QList<Json>>(std::optional<QString> teamId)> list;
    // The backend's effect texts.
    std::function<QCoro::Task<QString>(QString importId)> remove;
    std::function<QCoro::Task<QString>(std::optional<QString> googleEmail)> syncGoogleDrive;
    std::function<QCoro::Task<QString>()> syncNotion;
    // The repositories the GitHub account reaches (the answer, {"repos": [...]}), and the start of
    // one's import (the import's row). A minute to answer, ten seconds to connect.
    std::function<QCoro::Task<Json>()> gitHubRepos;
    std::function<QCoro::Task<Json>(Json body)> startGitHubImport;

    // Over a client of its own that speaks with the token source (empty: as nobody); every copy
    // and every call in flight keeps it.
    static LibraryImportCalls withTokens(std::function<std::optional<QString>()> tokens);
    // Through the client given (it must outlive the calls); the GitHub ones as withTokens'.
    static LibraryImportCalls over(LibraryImportsService& imports,
                                   std::function<std::optional<QString>()> tokens = {});

    // The text to show for a failure of the list, remove and sync calls.
    static QString failureText(const std::exception& error);
    // The text an imports call gave with its failure; none for any other failure.
    static std::optional<QString> refusalText(const std::exception& error);
    // A failure of the GitHub calls: a refusal's own message, else the failure's.
    static QString gitHubFailureText(const std::exception& error);
};

// The import-progress events of an inbox, delivered while `context` lives; with a source type,
// only that source's ("source_type").
using ImportProgressFeed =
    std::function<GatewayCatchUp<Json>::EventSource(QObject* context, std::optional<QString> sourceType)>;
// The router's "import.progress" events; none once the router is gone.
ImportProgressFeed importProgressFeedOf(ChatInboxRouter& router);

// Registers a callback for every gateway opening and gives its remover (see GatewayConnectHook).
using ImportConnectHook = GatewayConnectHook;

// The catch-up of an import list a screen shows: each progress event goes to `apply`, and `fetch`
// reads the list again after every gateway opening (and at `run`); neither runs once `context` is
// gone, after `dispose` or once the follow is destroyed.
class ImportProgressFollow
{
public:
    ImportProgressFollow(QObject* context, const ImportProgressFeed& progress, ImportConnectHook onConnect,
                         std::function<QCoro::Task<void>(Json data)> apply, std::function<QCoro::Task<void>()> fetch,
                         std::optional<QString> sourceType = std::nullopt);
    ~ImportProgressFollow();
    ImportProgressFollow(const ImportProgressFollow&) = delete;
    ImportProgressFollow& operator=(const ImportProgressFollow&) = delete;

    // Reads the list again now (and then after every opening).
    void run();
    void dispose();

private:
    std::unique_ptr<GatewayCatchUp<Json>> _catchUp;
};

} // namespace tolvik
