#pragma once

#include "models/connectors/store_tool.h"
#include "models/marketplace/marketplace_pack.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/shared_result.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// What an install cost.
struct ToolCharge
{
    qint64 charged = 0;
    std::optional<QString> currency;
    bool operator==(const ToolCharge&) const = default;
};

// The marketplace endpoints: packs, the tool catalog, installations and tool
// connections. Failures are the backend client's (BackendApiException,
// JsonFormatError for a reply of the wrong shape, RecordFormatError for an
// unreadable record).
class MarketplaceService
{
public:
    static constexpr int kPurchasesPageSize = 100;
    static constexpr int kCategoryToolsLimit = 7;

protected:
    // Signed out: for fakes that answer themselves.
    MarketplaceService() = default;

public:
    // Speaking through `client` (an account's, signed with its tokens).
    explicit MarketplaceService(BackendJsonClient client) : _client(std::move(client)) {}
    virtual ~MarketplaceService() = default;

    // GET "/marketplace/purchases", the first page.
    [[nodiscard]] virtual QCoro::Task<MarketplacePage> getPurchases();

    // GET "/tools": the whole catalog.
    [[nodiscard]] virtual QCoro::Task<QList<StoreTool>> getToolCatalog();
    // GET "/tools/<slug>".
    [[nodiscard]] virtual QCoro::Task<StoreTool> getTool(QString slug);
    // Category slug to display name; the first answer is kept.
    [[nodiscard]] virtual QCoro::Task<QMap<QString, QString>> getToolCategories();
    [[nodiscard]] virtual QCoro::Task<QList<StoreTool>> getToolsInCategory(QString category);
    // Tool slug to installation id (empty when the backend gave none).
    [[nodiscard]] virtual QCoro::Task<QMap<QString, QString>> getInstallations(ToolScope scope,
                                                                                std::optional<QString> teamId);
    [[nodiscard]] virtual QCoro::Task<ToolCharge> installTool(QString slug, ToolScope scope,
                                                              std::optional<QString> teamId);
    [[nodiscard]] virtual QCoro::Task<void> uninstallTool(QString slug, ToolScope scope,
                                                          std::optional<QString> teamId);

    [[nodiscard]] virtual QCoro::Task<QList<ToolConnection>> getConnections(std::optional<QString> teamId);
    // True when the backend resumed paused work with the new connection.
    [[nodiscard]] virtual QCoro::Task<bool> createConnection(QString installationId, QString displayName,
                                                             QString driver, Json credentials, Json config,
                                                             std::optional<QString> returnRoomId);
    [[nodiscard]] virtual QCoro::Task<void> deleteConnection(QString connectionId);

    // The answers' readers: each throws JsonFormatError for an answer that is not an object or a
    // list that is not a list, RecordFormatError for an unreadable record.
    static QList<StoreTool> readTools(const Json& reply);
    static QMap<QString, QString> readCategories(const Json& reply);
    static QMap<QString, QString> readInstallations(const Json& reply);
    static ToolCharge readCharge(const Json& reply);
    static QList<ToolConnection> readConnections(const Json& reply);
    static bool readResumed(const Json& reply);

    // Forgets the kept categories (tests).
    void forgetCategories() { _categories.reset(); }

private:
    [[nodiscard]] QCoro::Task<QMap<QString, QString>> readToolCategories();

    BackendJsonClient _client = BackendJsonClient::signedOut();
    // Kept for the life of the account's session; a failed read keeps nothing.
    std::optional<QMap<QString, QString>> _categories;
    std::unique_ptr<SharedResult<QMap<QString, QString>>> _categoriesFlight
        = std::make_unique<SharedResult<QMap<QString, QString>>>();
    AliveToken _alive;
};

} // namespace tolvik
