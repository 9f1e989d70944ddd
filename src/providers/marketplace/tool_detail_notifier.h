#pragma once

#include "models/connectors/store_tool.h"
#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <exception>
#include <optional>

namespace tolvik {

class SnapshotCache;

// Everything the page of one marketplace tool shows.
struct ToolDetailState
{
    std::optional<StoreTool> tool;
    std::optional<QString> categoryName;
    QList<StoreTool> related;
    std::optional<QString> userInstallationId; // present: installed for me
    std::optional<QString> teamInstallationId; // present: installed for the workspace
    QList<ToolConnection> connections;
    bool installsKnown = false;
    bool isLoading = true;
    bool notFound = false;
    std::optional<ToolScope> busyScope;

    using Maybe = std::function<std::optional<QString>()>;
    ToolDetailState copyWith(std::optional<std::optional<StoreTool>> tool = std::nullopt,
                             std::optional<std::optional<QString>> categoryName = std::nullopt,
                             std::optional<QList<StoreTool>> related = std::nullopt,
                             Maybe userInstallationId = nullptr, Maybe teamInstallationId = nullptr,
                             std::optional<QList<ToolConnection>> connections = std::nullopt,
                             std::optional<bool> installsKnown = std::nullopt,
                             std::optional<bool> isLoading = std::nullopt, std::optional<bool> notFound = std::nullopt,
                             std::function<std::optional<ToolScope>()> busyScope = nullptr) const;

    // The tool's "cli" and "http" methods in its order.
    QList<ConnectionMethod> selfServeMethods() const;
    bool installedAt(ToolScope scope) const;

    // The cached snapshot form.
    Json toJson() const;
    static ToolDetailState fromJson(const Json& json);

    // Records carry no equality: compared by their JSON forms.
    bool operator==(const ToolDetailState& other) const;
};

// "marketplace:tool:<slug>:<team id or ->".
QString toolDetailCacheKey(const QString& slug, const std::optional<QString>& teamId);

// One tool's page state: the cached snapshot first, then the backend's.
class ToolDetailNotifier final : public StateNotifier<ToolDetailState>
{
public:
    // A refused request's own message; none for any other failure.
    static std::optional<QString> refusalText(const std::exception_ptr& failure);
    struct Deps
    {
        SnapshotCache* cache = nullptr;         // none: no snapshot is read or written
        std::optional<QString> userId;
        std::optional<QString> teamId;          // the active workspace's
        MarketplaceService* service = nullptr;  // required
        // Run after a connection was made or removed: the lists of connections elsewhere read again.
        std::function<void()> connectionsChanged;
    };

    ToolDetailNotifier(QString slug, Deps deps);

    const QString& slug() const { return _slug; }
    const std::optional<QString>& teamId() const { return _deps.teamId; }
    const std::optional<QString>& userId() const { return _deps.userId; }

    [[nodiscard]] QCoro::Task<void> refreshTool();
    // The install's charge; a removal charges nothing. Failures are the backend's.
    [[nodiscard]] QCoro::Task<ToolCharge> setInstalled(ToolScope scope, bool install);
    // Whether the backend resumed paused work with the new connection.
    [[nodiscard]] QCoro::Task<bool> connect(Json config, Json credentials, QString displayName,
                                            QString installationId, ConnectionMethod method,
                                            std::optional<QString> returnRoomId);
    [[nodiscard]] QCoro::Task<void> disconnect(QString connectionId);

private:
    [[nodiscard]] static QCoro::Task<void> load(QPointer<ToolDetailNotifier> self);
    [[nodiscard]] static QCoro::Task<void> readInstalls(QPointer<ToolDetailNotifier> self);
    [[nodiscard]] static QCoro::Task<void> readCategory(QPointer<ToolDetailNotifier> self, StoreTool tool);
    [[nodiscard]] static QCoro::Task<void> readConnections(QPointer<ToolDetailNotifier> self);
    [[nodiscard]] static QCoro::Task<void> save(QPointer<ToolDetailNotifier> self);
    bool alive() const { return !isDisposed(); }

    QString _slug;
    Deps _deps;
    MarketplaceService* _service;
};

// One holder per tool slug while a page shows it; made afresh when the user
// or the workspace changes.
extern const FamilyProvider<ToolDetailNotifier, QString> toolDetailProvider;
// Counts the tool connections a tool page made or removed: the other lists of connections
// (Settings > Connectors) read theirs again on each change.
extern const Provider<ValueNotifier<int>> toolConnectionsChangedProvider;

// The account's marketplace client.
MarketplaceService& sessionMarketplace(AccountSession& session);
// The window's account's marketplace client (signed out: one that sends no token).
extern const Provider<AccountServiceNotifier<MarketplaceService>> marketplaceServiceProvider;

} // namespace tolvik
