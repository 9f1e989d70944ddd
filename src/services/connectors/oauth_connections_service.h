#pragma once

#include "models/connectors/connector_accounts.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace tolvik {

class ChatInboxRouter;
struct InboxEvent;

// A vendor team filed into a group: the backend's sentence and the team as it now is.
struct FiledVendorTeam
{
    QString effect;
    std::optional<WorkspaceVendorTeam> team;
};

// A channel mirrored into a room (or no longer).
struct MirroredVendorChannel
{
    std::optional<WorkspaceVendorChannel> channel;
    QString effect;
};

// A vendor workspace's home team as the backend now has it (none: no home).
struct WorkspaceHomeChange
{
    QString effect;
    std::optional<QString> vendorTeamId;
};

// The user's OAuth accounts at outside providers and the vendor workspaces of
// the user's workspaces, over "/oauth". Every failure of a plain operation
// reaches the caller as it is (BackendApiException, JsonFormatError for an
// answer that is no object, RecordFormatError for a member of the wrong type).
// A sign-in opens the provider's page in the browser and waits until the
// realtime gateway says the connection was made, a catch-up read finds it, or
// five minutes passed.
class OAuthConnectionsService
{
public:
    static constexpr qint64 kWaitLimitMs = 300000;

    // Opens a sign-in page; true when a browser page opened.
    using UrlOpener = std::function<bool(const QUrl&)>;
    using IntegrationEvents = std::function<std::function<void()>(std::function<void(InboxEvent)>)>;

    struct Deps
    {
        UrlOpener openUrl;              // empty: the desktop's web-link opener (http and https only)
        IntegrationEvents integrations; // empty: none heard (a connect settles on its catch-up reads)
        GatewayConnectHook onConnect;   // empty: no gateway openings (signed out)
        AccessTokenSource tokens;       // the account's; empty: nothing is sent (signed out)
    };

    explicit OAuthConnectionsService(Deps deps = {});
    // The integration events of an account's inbox router.
    static IntegrationEvents integrationsOf(ChatInboxRouter& router);
    virtual ~OAuthConnectionsService();
    OAuthConnectionsService(const OAuthConnectionsService&) = delete;
    OAuthConnectionsService& operator=(const OAuthConnectionsService&) = delete;

    [[nodiscard]] virtual QCoro::Task<QList<OAuthAccount>> listAccounts();
    // Asks the backend to re-check the stored accounts.
    [[nodiscard]] virtual QCoro::Task<void> checkAccounts();
    // True once a new working account at the provider exists; false when no
    // page came back or opened, or after the wait limit.
    [[nodiscard]] virtual QCoro::Task<bool> authorize(QString provider, std::optional<QString> teamId);
    // Answers the workspace the account now belongs to (none: personal).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> moveConnection(QString connection, bool moveImports,
                                                                             QString provider,
                                                                             std::optional<QString> teamId);
    [[nodiscard]] virtual QCoro::Task<void> disconnectAccount(QString accountId);

    [[nodiscard]] virtual QCoro::Task<WorkspaceConnection> workspaceConnection(QString vendor, QString teamId);
    // Fails "no_url" when no sign-in page came back; false when it did not open.
    [[nodiscard]] virtual QCoro::Task<bool> connectWorkspace(QString vendor, QString teamId);
    [[nodiscard]] virtual QCoro::Task<void> disconnectWorkspace(QString vendor, QString teamId);
    // The backend's sentence, else "Syncing".
    [[nodiscard]] virtual QCoro::Task<QString> syncWorkspace(QString vendor, QString teamId);
    [[nodiscard]] virtual QCoro::Task<WorkspaceVendorTeams> workspaceTeams(QString vendor, QString teamId);
    // No group takes the vendor team out of its group.
    [[nodiscard]] virtual QCoro::Task<FiledVendorTeam> fileWorkspaceTeam(QString vendor, QString teamId,
                                                                         QString vendorTeamId,
                                                                         std::optional<QString> groupId);
    // No vendor team clears the home.
    [[nodiscard]] virtual QCoro::Task<WorkspaceHomeChange> setWorkspaceHome(QString vendor, QString teamId,
                                                                            std::optional<QString> vendorTeamId);
    [[nodiscard]] virtual QCoro::Task<WorkspaceVendorChannels> workspaceChannels(QString vendor, QString teamId);
    // No room stops the mirroring.
    [[nodiscard]] virtual QCoro::Task<MirroredVendorChannel> mirrorWorkspaceChannel(QString vendor, QString teamId,
                                                                                    QString channelId,
                                                                                    std::optional<QString> roomId);

private:
    [[nodiscard]] QCoro::Task<int> workingAccounts(QString provider);
    [[nodiscard]] QCoro::Task<bool> moreWorkingAccountsThan(QString provider, int baseline);
    [[nodiscard]] QCoro::Task<bool> workspaceNowConnected(QString vendor, QString teamId, bool wasConnected);
    std::function<QCoro::Task<bool>()> accountsCheck(const QString& provider, int baseline);
    std::function<QCoro::Task<bool>()> workspaceCheck(const QString& vendor, const QString& teamId, bool wasConnected);
    struct Wait;
    Wait startWait(const QString& provider, std::function<QCoro::Task<bool>()> check);
    // Settles once: a matching event, a check saying true, or the wait limit.
    [[nodiscard]] QCoro::Task<bool> awaitConnected(QString provider, std::function<QCoro::Task<bool>()> check);
    bool open(const QString& address) const;

    BackendJsonClient _client;
    Deps _deps;
    // False once the service is gone: a sign-in wait outlives it (until its limit) but asks
    // nothing more of it.
    AliveToken _alive;
};

} // namespace tolvik
